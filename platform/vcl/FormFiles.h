#pragma once
// Form files: a component tree as text, `object Name: TClass` ... `end`
// blocks with `Property = value` lines (docs/forms.md has the syntax).
// Published properties come from the class tables (TypInfo.h); other data
// comes through DefineProperties with the reader and writer below.
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Classes.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

namespace kiv {

// A form that cannot be read: the line (1-based) and the reason.
class EFormError : public EReadError {
public:
    // The message reads "Line N: reason".
    EFormError(int line, const QString& reason);
    // Line of the form text the fault is on, from 1.
    int Line() const { return FLine; }
    // The fault without the line number.
    const QString& Reason() const { return FReason; }

private:
    int FLine;
    QString FReason;
};

// The kind of a value of a form file; vaNull is the end of a list.
enum class TValueType { vaNull, vaInteger, vaFloat, vaString, vaIdent, vaSet, vaList, vaBinary };

// One value of a form file.
struct TFormValue {
    TValueType Type = TValueType::vaNull;
    int Line = 0;
    int64_t Int = 0;
    double Float = 0;
    QString Text;                   // string, identifier
    QStringList SetItems;           // set
    std::vector<TFormValue> Items;  // list
    QByteArray Bytes;               // binary
};

class TReader;
class TWriter;

// Passed to DefineProperties: reading, it calls the reader of the property
// being read; writing, it asks the writer for the data of each property
// whose HasData is true.
class TFiler {
public:
    // A filer for the form whose root is Root.
    explicit TFiler(TComponent* root) : FRoot(root) {}
    virtual ~TFiler() = default;
    TFiler(const TFiler&) = delete;
    TFiler& operator=(const TFiler&) = delete;
    // The root of the form being read or written.
    TComponent* Root() const { return FRoot; }
    // Declares a property stored beside the published ones: ReadData reads its value back, WriteData writes it
    // when HasData is true.
    virtual void DefineProperty(const QString& name, const std::function<void(TReader&)>& readData,
                                const std::function<void(TWriter&)>& writeData, bool hasData) = 0;
    // Binary data: written as a { hex } block, read back into a stream.
    virtual void DefineBinaryProperty(const QString& name, const std::function<void(TStream&)>& readData,
                                      const std::function<void(TStream&)>& writeData, bool hasData) = 0;

private:
    TComponent* FRoot;
};

// Reads the value of one defined property. Every Read raises EReadError when
// the next value is of another kind; the value must be read to its end.
class TReader : public TFiler {
public:
    // A reader of Value, the value the form gives the defined property PropName.
    TReader(TComponent* root, const QString& propName, const TFormValue& value);
    // Calls ReadData when Name is the property being read (without regard to case) and nothing has read it yet.
    void DefineProperty(const QString& name, const std::function<void(TReader&)>& readData,
                        const std::function<void(TWriter&)>& writeData, bool hasData) override;
    void DefineBinaryProperty(const QString& name, const std::function<void(TStream&)>& readData,
                              const std::function<void(TStream&)>& writeData, bool hasData) override;

    // Kind of the next value; vaNull at the end of a list.
    TValueType NextValue() const;
    // The next integer; raises EReadError for another kind of value or one outside 32 bits.
    int32_t ReadInteger();
    // The next integer, in 64 bits.
    int64_t ReadInt64();
    // The next number; an integer is taken too.
    double ReadFloat();
    // The next quoted string.
    QString ReadString();
    // The next identifier.
    QString ReadIdent();
    // The next identifier, which must be True or False (any case).
    bool ReadBoolean();
    // Enters the next value, which must be a parenthesised list.
    void ReadListBegin();
    // Leaves the list entered last; raises EReadError when values of it are left unread or no list is open.
    void ReadListEnd();
    // True when every value of the list entered last (or of the property) has been read.
    bool EndOfList() const;

    // True once a DefineProperty call has read the property.
    bool Found() const { return FFound; }
    // True when the whole value of the property has been read, outside any list.
    bool AtEnd() const;
    // Line of the value read last.
    int Line() const { return FLine; }

private:
    const TFormValue& Next(TValueType expected, const char* what);
    QString FPropName;
    TFormValue FTop;
    struct Level {
        const std::vector<TFormValue>* Items;
        size_t Index;
    };
    std::vector<Level> FStack;
    bool FFound = false;
    int FLine;
};

// Writes the value of one defined property: one value (a list holds many).
class TWriter : public TFiler {
public:
    // A writer that hands each defined property's name and value to EmitValue.
    TWriter(TComponent* root, std::function<void(const QString& name, const TFormValue& value)> emitValue);
    // When HasData is true, calls WriteData and emits the one value it wrote; raises EWriteError when it wrote
    // none, several or left a list open.
    void DefineProperty(const QString& name, const std::function<void(TReader&)>& readData,
                        const std::function<void(TWriter&)>& writeData, bool hasData) override;
    void DefineBinaryProperty(const QString& name, const std::function<void(TStream&)>& readData,
                              const std::function<void(TStream&)>& writeData, bool hasData) override;

    // Writes an integer.
    void WriteInteger(int64_t value);
    // Writes a number; raises EWriteError for infinity or NaN.
    void WriteFloat(double value);
    // Writes a quoted string.
    void WriteString(const QString& value);
    // Writes an identifier (dots allowed); raises EWriteError for anything else.
    void WriteIdent(const QString& value);
    // Writes True or False.
    void WriteBoolean(bool value);
    // Opens a list; the values written until WriteListEnd go into it. Raises EWriteError when lists nest too deeply.
    void WriteListBegin();
    // Closes the list opened last; raises EWriteError when none is open.
    void WriteListEnd();

private:
    void Append(TFormValue v);
    std::function<void(const QString&, const TFormValue&)> FEmit;
    std::vector<TFormValue> FStack;  // open lists
    std::vector<TFormValue> FDone;   // finished top-level values
    QString FName;
};

// Writes Root and the components it holds (GetChildren) as form text. Raises
// EWriteError for an object whose class has no property table of its own, a
// reference to an unnamed component or a value that has no text form.
QString WriteFormText(TComponent* root);
// Reads form text into Root (of the class the text names): sets its
// properties, creates the components inside it (owned by Root), resolves
// references, binds events to Root's handler table, then calls Loaded on
// Root and every created component. A malformed form raises EFormError; then
// every component made by the read is freed and Root's properties read so
// far are put back.
void ReadFormText(const QString& text, TComponent* root);
// Creates the root from the class registry (owned by Owner) and reads it;
// on failure nothing is left.
TComponent* CreateFromFormText(const QString& text, TComponent* owner);

// From a Loaded override: calls Action once every component of the form
// being read has been loaded, before the read returns (a component's
// Loaded may come before those of the components read after it). Not
// called when the read fails or Component is freed first; at once when no
// form is being read.
void AfterFormLoaded(TComponent* component, std::function<void()> action);

// The same through streams (UTF-8) and files. Reading refuses text that is
// not UTF-8 or larger than MaxFormFileSize.
constexpr int64_t MaxFormFileSize = 64 * 1024 * 1024;
// Writes Root as form text in UTF-8 at the stream's position.
void WriteForm(TStream& stream, TComponent* root);
// Reads the form text from the stream's position to its end into Root; a byte-order mark is skipped.
void ReadForm(TStream& stream, TComponent* root);
// Writes Root to the file, replacing it only once the whole text is written, and records the file as Root's.
void SaveFormFile(const QString& fileName, TComponent* root);
// Reads the file into Root; raises EFOpenError when it cannot be opened.
void LoadFormFile(const QString& fileName, TComponent* root);

// The form file a root was last read from or written to (the loaders and
// savers above record it, before reading); a component's is that of the
// nearest of its owners that has one. Empty when none has.
QString FormFileOf(const TComponent* component);
void SetFormFileOf(TComponent* root, const QString& fileName);

} // namespace kiv

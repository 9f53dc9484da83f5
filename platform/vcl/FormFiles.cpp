/*
 * Reads forms from text and writes them back. TReader and TWriter carry the one value of a
 * property that a component defines itself through DefineProperties. TFormReader makes components
 * from parsed object nodes: it sets their published properties, keeps component references as
 * fixups until every object exists, then calls Loaded and runs the queued after-load actions. Any
 * failure frees what the read made and restores the root's saved values and state. Reads nest
 * through ReaderNow. The stream and file functions decode strict UTF-8, save files atomically and
 * remember each root's file in a table kept for the whole process.
 */
#include "platform/vcl/FormFiles.h"

#include <map>
#include "platform/rtl/AtomicFile.h"
#include "platform/vcl/FormText.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Threads.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TypInfo.h"

#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <utility>
#include <QStringDecoder>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <utility>

namespace kiv {

using namespace formtext;

namespace formtext {

namespace {
// Derives only to reach the protected SetComponentStateFlag; the member pointer taken through it
// is then applied to any TComponent.
struct StateAccess : TComponent {
    using TComponent::SetComponentStateFlag;
};
} // namespace

void SetFormStateFlag(TComponent* c, TComponentStateFlag flag, bool on)
{
    (c->*(&StateAccess::SetComponentStateFlag))(flag, on);
}

} // namespace formtext

namespace {
void SetStateFlag(TComponent* c, TComponentStateFlag flag, bool on) { SetFormStateFlag(c, flag, on); }
} // namespace

// The message carries the line as "Line N: reason"; the line and the bare reason are also kept
// apart for callers.
EFormError::EFormError(int line, const QString& reason)
    : EReadError(QStringLiteral("Line %1: %2").arg(line).arg(reason)), FLine(line), FReason(reason)
{
}


// ======================================================================
// TReader

TReader::TReader(TComponent* root, const QString& propName, const TFormValue& value)
    : TFiler(root), FPropName(propName), FLine(value.Line)
{
    // The single value is wrapped in a list at the bottom of the stack, so reads walk it like a
    // list's items and AtEnd can tell when exactly that one value was read.
    FTop.Type = TValueType::vaList;
    FTop.Line = value.Line;
    FTop.Items.push_back(value);
    FStack.push_back(Level{&FTop.Items, 0});
}

void TReader::DefineProperty(const QString& name, const std::function<void(TReader&)>& readData,
                             const std::function<void(TWriter&)>&, bool)
{
    // Only the first definition that matches (name compared ignoring case) and has a reader is
    // read; later ones are ignored, and Found tells the caller whether any matched.
    if (FFound || !readData || name.compare(FPropName, Qt::CaseInsensitive) != 0)
        return;
    FFound = true;
    readData(*this);
}

void TReader::DefineBinaryProperty(const QString& name, const std::function<void(TStream&)>& readData,
                                   const std::function<void(TStream&)>&, bool)
{
    if (FFound || !readData || name.compare(FPropName, Qt::CaseInsensitive) != 0)
        return;
    FFound = true;
    // The binary value is copied into a memory stream that is rewound to 0, so the callback starts
    // at the first byte; empty data gives an empty stream.
    const TFormValue& v = Next(TValueType::vaBinary, "Binary data");
    TMemoryStream stream;
    if (!v.Bytes.isEmpty())
        stream.WriteBuffer(v.Bytes.constData(), v.Bytes.size());
    stream.SetPosition(0);
    readData(stream);
}

TValueType TReader::NextValue() const
{
    const Level& l = FStack.back();
    // vaNull stands for the end of the current list, not for a stored value.
    if (l.Index >= l.Items->size())
        return TValueType::vaNull;
    return (*l.Items)[l.Index].Type;
}

const TFormValue& TReader::Next(TValueType expected, const char* what)
{
    Level& l = FStack.back();
    if (l.Index >= l.Items->size())
        throw EReadError(QStringLiteral("%1 expected, found the end of the value").arg(QLatin1String(what)));
    const TFormValue& v = (*l.Items)[l.Index];
    // The line is taken before the type check, so an error reports the line of the value that
    // failed.
    FLine = v.Line;
    bool ok = v.Type == expected;
    // An integer is accepted where a float is expected; ReadFloat converts it.
    if (!ok && expected == TValueType::vaFloat && v.Type == TValueType::vaInteger)
        ok = true;
    if (!ok)
        throw EReadError(QStringLiteral("%1 expected").arg(QLatin1String(what)));
    // The position advances only after the type matched, so a failed read leaves it where it was.
    ++l.Index;
    return v;
}

int32_t TReader::ReadInteger()
{
    const TFormValue& v = Next(TValueType::vaInteger, "Integer");
    // Values are held as 64-bit; one outside the int32 range, for example 3000000000, throws
    // rather than being truncated.
    if (v.Int < INT32_MIN || v.Int > INT32_MAX)
        throw EReadError(QStringLiteral("Integer out of range: %1").arg(v.Int));
    return int32_t(v.Int);
}

int64_t TReader::ReadInt64() { return Next(TValueType::vaInteger, "Integer").Int; }

double TReader::ReadFloat()
{
    const TFormValue& v = Next(TValueType::vaFloat, "Number");
    return v.Type == TValueType::vaInteger ? double(v.Int) : v.Float;
}

QString TReader::ReadString() { return Next(TValueType::vaString, "String").Text; }

QString TReader::ReadIdent() { return Next(TValueType::vaIdent, "Identifier").Text; }

bool TReader::ReadBoolean()
{
    // A boolean is the identifier True or False in any case; any other identifier throws.
    const QString s = Next(TValueType::vaIdent, "True or False").Text;
    if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    throw EReadError(QStringLiteral("True or False expected"));
}

void TReader::ReadListBegin()
{
    const TFormValue& v = Next(TValueType::vaList, "List");
    // The new level points into the value tree, which is not changed while reading, so the pointer
    // stays valid until ReadListEnd pops it.
    FStack.push_back(Level{&v.Items, 0});
}

void TReader::ReadListEnd()
{
    // The bottom level is the wrapper, so fewer than two levels means no list was begun; a list
    // must also be fully read before it is ended.
    if (FStack.size() < 2)
        throw EReadError(QStringLiteral("No list to end"));
    if (!EndOfList())
        throw EReadError(QStringLiteral("End of list expected"));
    FStack.pop_back();
}

bool TReader::EndOfList() const
{
    const Level& l = FStack.back();
    return l.Index >= l.Items->size();
}

// True only when no list is open and the wrapper's one value has been read; ReadDefined uses it to
// refuse data that was left unread.
bool TReader::AtEnd() const { return FStack.size() == 1 && FStack.back().Index >= FStack.back().Items->size(); }

// ======================================================================
// TWriter

TWriter::TWriter(TComponent* root, std::function<void(const QString&, const TFormValue&)> emitValue)
    : TFiler(root), FEmit(std::move(emitValue))
{
}

void TWriter::DefineProperty(const QString& name, const std::function<void(TReader&)>&,
                             const std::function<void(TWriter&)>& writeData, bool hasData)
{
    // A property without data or without a writer is skipped, not written empty.
    if (!hasData || !writeData)
        return;
    // The state is reset for each property, so every defined property is written on its own.
    FStack.clear();
    FDone.clear();
    FName = name;
    writeData(*this);
    // The callback must close every list it opened and give exactly one top-level value; two
    // WriteInteger calls at the top, for example, throw.
    if (!FStack.empty())
        throw EWriteError(QStringLiteral("Property %1: a list was not ended").arg(name));
    if (FDone.size() != 1)
        throw EWriteError(QStringLiteral("Property %1 must write one value").arg(name));
    FEmit(name, FDone.front());
    FDone.clear();
}

void TWriter::DefineBinaryProperty(const QString& name, const std::function<void(TStream&)>&,
                                   const std::function<void(TStream&)>& writeData, bool hasData)
{
    if (!hasData || !writeData)
        return;
    TMemoryStream stream;
    writeData(stream);
    TFormValue v;
    v.Type = TValueType::vaBinary;
    // The whole stream is taken from its memory, whatever its position.
    v.Bytes = QByteArray(reinterpret_cast<const char*>(stream.Memory()), qsizetype(stream.Size()));
    FEmit(name, v);
}

void TWriter::Append(TFormValue v)
{
    // Inside an open list the value becomes the list's next item; otherwise it is a finished
    // top-level value.
    if (!FStack.empty())
        FStack.back().Items.push_back(std::move(v));
    else
        FDone.push_back(std::move(v));
}

void TWriter::WriteInteger(int64_t value)
{
    TFormValue v;
    v.Type = TValueType::vaInteger;
    v.Int = value;
    Append(std::move(v));
}

void TWriter::WriteFloat(double value)
{
    // NaN and infinities are refused, naming the property in the error.
    if (!std::isfinite(value))
        throw EWriteError(QStringLiteral("Property %1: a number that is not finite cannot be written").arg(FName));
    TFormValue v;
    v.Type = TValueType::vaFloat;
    v.Float = value;
    Append(std::move(v));
}

void TWriter::WriteString(const QString& value)
{
    TFormValue v;
    v.Type = TValueType::vaString;
    v.Text = value;
    Append(std::move(v));
}

void TWriter::WriteIdent(const QString& value)
{
    // Identifiers are checked when written, so the error names the property instead of the text
    // failing later.
    if (!IsValidIdent(value, true))
        throw EWriteError(QStringLiteral("Property %1: '%2' is not an identifier").arg(FName, value));
    TFormValue v;
    v.Type = TValueType::vaIdent;
    v.Text = value;
    Append(std::move(v));
}

void TWriter::WriteBoolean(bool value) { WriteIdent(value ? QStringLiteral("True") : QStringLiteral("False")); }

void TWriter::WriteListBegin()
{
    // At most MaxValueDepth lists may be open at once.
    if (FStack.size() >= size_t(MaxValueDepth))
        throw EWriteError(QStringLiteral("Property %1: lists nested too deeply").arg(FName));
    TFormValue v;
    v.Type = TValueType::vaList;
    FStack.push_back(std::move(v));
}

void TWriter::WriteListEnd()
{
    if (FStack.empty())
        throw EWriteError(QStringLiteral("Property %1: no list to end").arg(FName));
    // An ended list moves into its parent list, or into the finished values, so nested lists are
    // built from the inside out.
    TFormValue v = std::move(FStack.back());
    FStack.pop_back();
    Append(std::move(v));
}


// ======================================================================
// Reading a form

namespace {

// Follows the components a read has made (and the ones it must not keep
// pointers to): a component freed while the read runs leaves every list.
class TReadWatch : public TComponent {
public:
    TReadWatch() : TComponent(nullptr) {}
    // Components made by the current read, in the order they were made; each one is watched, so a
    // freed one is erased from here.
    std::vector<TComponent*> Created;
    // Called after a freed component has left Created; TFormReader uses it to drop fixups and
    // saved targets that point to it.
    std::function<void(TComponent*)> OnGone;
    // Registers for the free notification of C, which reaches Notification as opRemove.
    void Watch(TComponent* c) { FreeNotification(c); }

protected:
    void Notification(TComponent* c, TOperation op) override
    {
        // Only removals matter; other operations are ignored.
        if (op != TOperation::opRemove)
            return;
        Created.erase(std::remove(Created.begin(), Created.end(), c), Created.end());
        if (OnGone)
            OnGone(c);
    }
};

class TFormReader;
// Each TFormReader saves the previous value here and puts it back in its destructor, so nested
// reads form a stack and AfterFormLoaded queues work on the innermost one.
TFormReader* ReaderNow = nullptr;  // the innermost read in progress

class TFormReader {
public:
    // Components are made and named against process-wide state (classes,
    // handles, the printer list): forms are read on the application's thread.
    TFormReader(TComponent* root) : FRoot(root)
    {
        KivRequireMainThread("ReadFormText");
        // The watch has no owner and lives exactly as long as this reader.
        FWatch = new TReadWatch;
        FWatch->OnGone = [this](TComponent* c) { Forget(c); };
        FOuter = std::exchange(ReaderNow, this);
    }
    ~TFormReader()
    {
        ReaderNow = FOuter;
        // OnGone is cleared before the watch is freed, so nothing calls back into the reader being
        // destroyed.
        FWatch->OnGone = nullptr;
        FWatch->Free();
    }

    // Called for the root and for each component right after it is made, named and placed, before
    // its properties are read.
    std::function<void(const TObjectNode&, TComponent*)> Made;
    // When set, a reference to a component that is absent or of the wrong class is reported here
    // and skipped instead of failing the read.
    std::function<void(const QString&)> Missing;

    // Queued actions run after every Loaded, in queue order, and only for components still alive.
    void AfterLoaded(TComponent* c, std::function<void()> action) { FAfterLoaded.emplace_back(c, std::move(action)); }

    void Read(const TObjectNode& node, bool newRoot)
    {
        // The root's state is saved so Rollback can put csReading and csLoading back as they were.
        const TComponentState oldState = FRoot->ComponentState();
        // The root's handler table, used to bind event handlers by name.
        FHandlers = FRoot->MethodTable();
        FFileRootName = node.Name;
        FDesigning = FRoot->HasState(csDesigning);
        try {
            // The file's top class must equal the root's class name, ignoring case.
            if (node.ClassName.compare(FRoot->ClassName(), Qt::CaseInsensitive) != 0)
                throw EFormError(node.Line, QStringLiteral("The form holds a %1, not a %2").arg(node.ClassName, FRoot->ClassName()));
            SetStateFlag(FRoot, csLoading, true);
            SetStateFlag(FRoot, csReading, true);
            // The root takes the file's name only when it is a new root or has no name; its old
            // name is queued for restore first.
            if (!node.Name.isEmpty() && (newRoot || FRoot->Name().isEmpty())) {
                const QString oldName = FRoot->Name();
                TComponent* root = FRoot;
                FRestores.push_back([root, oldName] { root->SetName(oldName); });
                Guard(node.Line, [&] { FRoot->SetName(node.Name); });
            }
            if (Made)
                Made(node, FRoot);
            ReadObject(node, FRoot);
            // References are resolved only after all objects exist, so a property may name a
            // component that appears later in the file.
            ResolveFixups();
            // csReading is cleared on the root and on every made component before any Loaded runs.
            for (TComponent* c : FWatch->Created)
                SetStateFlag(c, csReading, false);
            SetStateFlag(FRoot, csReading, false);
            // Loaded: the root, then the components in the order they were made.
            std::vector<TComponent*> loaded;
            loaded.push_back(FRoot);
            loaded.insert(loaded.end(), FWatch->Created.begin(), FWatch->Created.end());
            for (TComponent* c : loaded) {
                if (c != FRoot && !Alive(c))
                    continue;  // freed by an earlier Loaded
                // An error in Loaded is reported at the line of the component's own object.
                Guard(LineOf(c, node.Line), [&] { c->Loaded(); });
            }
            RunAfterLoaded(node.Line);
        } catch (...) {
            // Any failure, whether from the tree, a setter or Loaded, undoes the read before it is
            // rethrown.
            Rollback(oldState);
            throw;
        }
    }

    // Blocks read as new components of the form in Parent.
    std::vector<TComponent*> ReadInto(const std::vector<TObjectNode>& nodes, TComponent* parent,
                                      const std::function<TComponent*(const TObjectNode&)>& parentOf = {})
    {
        // The file root name is not set here, so only the root's current name counts as the root
        // in clashes and references.
        const TComponentState oldState = FRoot->ComponentState();
        FHandlers = FRoot->MethodTable();
        FDesigning = FRoot->HasState(csDesigning);
        std::vector<TComponent*> tops;
        try {
            for (const TObjectNode& node : nodes) {
                // The first component made while reading a block is the block's top component; a
                // block that made nothing adds no entry.
                const size_t before = FWatch->Created.size();
                // ParentOf may choose another parent for each block; null falls back to Parent.
                TComponent* into = parentOf ? parentOf(node) : nullptr;
                ReadChild(node, into ? into : parent);
                if (FWatch->Created.size() > before)
                    tops.push_back(FWatch->Created[before]);
            }
            ResolveFixups();
            for (TComponent* c : FWatch->Created)
                SetStateFlag(c, csReading, false);
            // Copied because Loaded may free components, which erases them from Created while the
            // loop runs.
            const std::vector<TComponent*> loaded = FWatch->Created;
            for (TComponent* c : loaded)
                if (Alive(c))
                    Guard(LineOf(c, nodes.front().Line), [&] { c->Loaded(); });
            RunAfterLoaded(nodes.front().Line);
        } catch (...) {
            Rollback(oldState);
            throw;
        }
        // Only the top components that outlived Loaded and the queued actions are returned.
        std::vector<TComponent*> alive;
        for (TComponent* c : tops)
            if (std::find(FWatch->Created.begin(), FWatch->Created.end(), c) != FWatch->Created.end())
                alive.push_back(c);
        return alive;
    }

private:
    // A component reference that was read but not yet set: Target is the name as written, set on
    // Object through Prop once every object exists.
    struct Fixup {
        TComponent* Owner;  // the component whose (sub-)object holds the property
        TPersistent* Object;
        const TPropInfo* Prop;
        QString Target;
        int Line;
    };

    // The root always counts as alive; any other component only while it is still in Created,
    // which the watch prunes when a component is freed.
    bool Alive(TComponent* c) const
    {
        return c == FRoot || std::find(FWatch->Created.begin(), FWatch->Created.end(), c) != FWatch->Created.end();
    }

    void RunAfterLoaded(int line)
    {
        // The loop uses an index because an action may queue more through AfterFormLoaded, which
        // appends to this vector; each entry is moved out before it runs.
        for (size_t i = 0; i < FAfterLoaded.size(); ++i) {
            auto [c, action] = std::move(FAfterLoaded[i]);
            if (Alive(c))
                Guard(line, action);
        }
        FAfterLoaded.clear();
    }

    // Fixups owned by the freed component are dropped, and a saved old target equal to it becomes
    // null, so Rollback never sets a reference to a freed component.
    void Forget(TComponent* c)
    {
        FFixups.erase(std::remove_if(FFixups.begin(), FFixups.end(), [c](const Fixup& f) { return f.Owner == c; }),
                      FFixups.end());
        for (auto& r : FRefRestores)
            if (r.OldTarget == c)
                r.OldTarget = nullptr;
    }

    // Runs F and turns a failure into an EFormError at Line: an EFormError passes unchanged,
    // EAbort becomes a refusal, and Exception or std::exception keep their message; other
    // exception types are not caught.
    template <typename F>
    void Guard(int line, F&& f)
    {
        try {
            f();
        } catch (const EFormError&) {
            throw;
        } catch (const EAbort&) {
            throw EFormError(line, QStringLiteral("The operation was refused"));
        } catch (const Exception& e) {
            throw EFormError(line, e.Message());
        } catch (const std::exception& e) {
            throw EFormError(line, QString::fromUtf8(e.what()));
        }
    }

    // Properties come before children, so a component's values are set before anything is made
    // inside it.
    void ReadObject(const TObjectNode& node, TComponent* comp)
    {
        for (const TPropNode& p : node.Props)
            ReadProperty(comp, p);
        for (const TObjectNode& child : node.Children)
            ReadChild(child, comp);
    }

    // The line of the object a component was made from.
    int LineOf(const TComponent* c, int otherwise) const
    {
        const auto it = FLines.find(c);
        return it == FLines.end() ? otherwise : it->second;
    }
    std::map<const TComponent*, int> FLines;

    void ReadChild(const TObjectNode& node, TComponent* parent)
    {
        // The class must be registered and must have a creator.
        const TClassInfo* cls = FindClass(node.ClassName);
        if (!cls)
            throw EFormError(node.Line, QStringLiteral("Class %1 not found").arg(node.ClassName));
        if (!cls->Creator())
            throw EFormError(node.Line, QStringLiteral("Class %1 cannot be created").arg(node.ClassName));
        // A name must be new: not a component of the root, not the root's current name and not the
        // root's name in the file, all ignoring case.
        if (!node.Name.isEmpty()) {
            if (FRoot->FindComponent(node.Name) ||
                (!FRoot->Name().isEmpty() && FRoot->Name().compare(node.Name, Qt::CaseInsensitive) == 0) ||
                FFileRootName.compare(node.Name, Qt::CaseInsensitive) == 0)
                throw EFormError(node.Line, QStringLiteral("A component named %1 already exists").arg(node.Name));
        }
        TComponent* comp = nullptr;
        // Every component is created with the root as its owner.
        Guard(node.Line, [&] { comp = cls->Creator()(FRoot); });
        if (!comp)
            throw EFormError(node.Line, QStringLiteral("Class %1 cannot be created").arg(node.ClassName));
        // It is recorded and watched before any further check, so a component that is refused or
        // fails later is still freed by Rollback.
        FWatch->Created.push_back(comp);
        FWatch->Watch(comp);
        FLines[comp] = node.Line;
        if (comp->Owner() != FRoot) {
            // A factory that does not give the component to Root is refused.
            throw EFormError(node.Line, QStringLiteral("%1 was not created in the form").arg(node.ClassName));
        }
        if (FDesigning)
            comp->SetDesigning(true);
        SetStateFlag(comp, csLoading, true);
        SetStateFlag(comp, csReading, true);
        Guard(node.Line, [&] { comp->SetName(node.Name); });
        // The parent is set unless it is the root and the root is not a TWinControl; a parent that
        // refuses the child with EAbort gives a message naming both, by name or by class when
        // unnamed.
        Guard(node.Line, [&] {
            try {
                // Controls at the top of a form that is no window stay without parent.
                if (parent != FRoot || dynamic_cast<TWinControl*>(parent))
                    comp->SetParentComponent(parent);
            } catch (const EAbort&) {
                throw EFormError(node.Line, QStringLiteral("%1 cannot be placed in %2")
                                                .arg(node.Name.isEmpty() ? node.ClassName : node.Name,
                                                     parent->Name().isEmpty() ? parent->ClassName() : parent->Name()));
            }
        });
        if (Made)
            Made(node, comp);
        ReadObject(node, comp);
    }

    void ReadProperty(TComponent* comp, const TPropNode& node)
    {
        // A dotted name walks class-typed properties to a sub-object; for Font.Size, Size is
        // looked up on the object that Font holds. Each step must be a class property that holds
        // an object.
        const QStringList parts = node.Name.split(QLatin1Char('.'));
        TPersistent* obj = comp;
        QString path;
        for (int i = 0; i + 1 < parts.size(); ++i) {
            const TPropInfo* p = obj->ClassInfo()->FindProperty(parts[i]);
            if (!p || p->Kind != TTypeKind::tkClass)
                throw EFormError(node.Line, QStringLiteral("Unknown property %1 of %2").arg(node.Name, comp->ClassName()));
            obj = p->GetObject(*obj);
            if (!obj)
                throw EFormError(node.Line, QStringLiteral("Property %1 holds no object").arg(parts.mid(0, i + 1).join('.')));
        }
        const QString last = parts.back();
        const TPropInfo* p = obj->ClassInfo()->FindProperty(last);
        // A name with no published property must be one the object defines itself, or the read
        // fails.
        if (!p) {
            ReadDefined(comp, obj, last, node, true);
            return;
        }
        // No published property takes a list or binary data: older forms
        // stored some of today's properties as data of their own.
        if ((node.Value.Type == TValueType::vaList || node.Value.Type == TValueType::vaBinary) &&
            ReadDefined(comp, obj, last, node, false))
            return;
        // Only the root's old values are saved, because components made by the read are freed on
        // failure anyway.
        if (comp == FRoot)
            SaveRootValue(obj, *p);
        Guard(node.Line, [&] { SetValue(comp, obj, *p, node); });
    }

    // Whether Obj reads a defined property Name (nothing is read).
    bool Defines(TPersistent* obj, const QString& name) const
    {
        // A probe filer records whether Obj's DefineProperties registers a reader for Name,
        // without reading anything.
        struct TProbe : TFiler {
            using TFiler::TFiler;
            QString Name;
            bool Found = false;
            void DefineProperty(const QString& n, const std::function<void(TReader&)>& read,
                                const std::function<void(TWriter&)>&, bool) override
            {
                Found = Found || (read && n.compare(Name, Qt::CaseInsensitive) == 0);
            }
            void DefineBinaryProperty(const QString& n, const std::function<void(TStream&)>& read,
                                      const std::function<void(TStream&)>&, bool) override
            {
                Found = Found || (read && n.compare(Name, Qt::CaseInsensitive) == 0);
            }
        } probe(FRoot);
        probe.Name = name;
        obj->DefineProperties(probe);
        return probe.Found;
    }

    // False when Obj defines no property Name and Required is not set.
    bool ReadDefined(TComponent* comp, TPersistent* obj, const QString& name, const TPropNode& node, bool required)
    {
        // With Required unset, a name that is not defined gives false and leaves nothing read.
        if (!required && !Defines(obj, name))
            return false;
        // The reader starts on the node's value; Obj's DefineProperties hands it to the one
        // matching reader.
        TReader reader(FRoot, name, node.Value);
        if (comp == FRoot)
            SaveRootDefined(obj, name);
        try {
            obj->DefineProperties(reader);
        } catch (const EFormError&) {
            throw;
        } catch (const EAbort&) {
            throw EFormError(reader.Line(), QStringLiteral("Property %1: the value was refused").arg(node.Name));
        } catch (const Exception& e) {
            throw EFormError(reader.Line(), QStringLiteral("Property %1: %2").arg(node.Name, e.Message()));
        } catch (const std::exception& e) {
            throw EFormError(reader.Line(), QStringLiteral("Property %1: %2").arg(node.Name, QString::fromUtf8(e.what())));
        }
        // A required name that no definition matched is an unknown property.
        if (!reader.Found())
            throw EFormError(node.Line, QStringLiteral("Unknown property %1 of %2").arg(node.Name, comp->ClassName()));
        // A reader that leaves data unread fails, for example one that begins a list of three
        // items and reads only two.
        if (!reader.AtEnd())
            throw EFormError(reader.Line(), QStringLiteral("Property %1: more data than was read").arg(node.Name));
        return true;
    }

    [[noreturn]] static void Bad(const TPropNode& node, const QString& what)
    {
        // Points at the value's own line when it has one, else at the property's line.
        throw EFormError(node.Value.Line ? node.Value.Line : node.Line,
                         QStringLiteral("Invalid value for property %1: %2").arg(node.Name, what));
    }

    void SetValue(TComponent* comp, TPersistent* obj, const TPropInfo& p, const TPropNode& node)
    {
        const TFormValue& v = node.Value;
        switch (p.Kind) {
        // An integer takes a number or, when the property has an identifier table, a named
        // constant; the result must lie within MinValue and MaxValue, inclusive.
        case TTypeKind::tkInteger: {
            int64_t value = 0;
            if (v.Type == TValueType::vaInteger) {
                value = v.Int;
            } else if (v.Type == TValueType::vaIdent && p.Idents) {
                auto id = p.Idents->ValueOf(v.Text);
                if (!id)
                    Bad(node, QStringLiteral("%1 is not a known identifier").arg(v.Text));
                value = *id;
            } else {
                Bad(node, QStringLiteral("integer expected"));
            }
            if (value < p.MinValue || value > p.MaxValue)
                Bad(node, QStringLiteral("%1 is out of range").arg(value));
            p.SetOrd(*obj, value);
            return;
        }
        // True and False are matched ignoring case and stored as 1 and 0.
        case TTypeKind::tkBool:
            if (v.Type == TValueType::vaIdent && v.Text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
                p.SetOrd(*obj, 1);
            else if (v.Type == TValueType::vaIdent && v.Text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
                p.SetOrd(*obj, 0);
            else
                Bad(node, QStringLiteral("True or False expected"));
            return;
        // An enum value is stored as the identifier's index in its type.
        case TTypeKind::tkEnum: {
            if (v.Type != TValueType::vaIdent)
                Bad(node, QStringLiteral("a value of %1 expected").arg(p.Enum->TypeName));
            const int i = p.Enum->IndexOf(v.Text);
            if (i < 0)
                Bad(node, QStringLiteral("%1 is not a value of %2").arg(v.Text, p.Enum->TypeName));
            p.SetOrd(*obj, i);
            return;
        }
        // A set becomes a bit mask: the item at index i sets bit i, so items at indexes 0 and 2
        // give 5; indexes of 64 and above do not fit and fail.
        case TTypeKind::tkSet: {
            if (v.Type != TValueType::vaSet)
                Bad(node, QStringLiteral("a set expected"));
            uint64_t mask = 0;
            for (const QString& item : v.SetItems) {
                const int i = p.Enum->IndexOf(item);
                if (i < 0 || i >= 64)
                    Bad(node, QStringLiteral("%1 is not a value of %2").arg(item, p.Enum->TypeName));
                mask |= uint64_t(1) << i;
            }
            p.SetOrd(*obj, int64_t(mask));
            return;
        }
        // An integer is accepted for a float property and converted.
        case TTypeKind::tkFloat:
            if (v.Type == TValueType::vaFloat)
                p.SetFloat(*obj, v.Float);
            else if (v.Type == TValueType::vaInteger)
                p.SetFloat(*obj, double(v.Int));
            else
                Bad(node, QStringLiteral("number expected"));
            return;
        case TTypeKind::tkString:
            if (v.Type != TValueType::vaString)
                Bad(node, QStringLiteral("string expected"));
            p.SetString(*obj, v.Text);
            return;
        // The reference is only recorded here; ResolveFixups sets it after every object exists.
        case TTypeKind::tkComponent:
            if (v.Type != TValueType::vaIdent)
                Bad(node, QStringLiteral("component name expected"));
            FFixups.push_back(Fixup{comp, obj, &p, v.Text, node.Line});
            return;
        case TTypeKind::tkMethod: {
            if (v.Type != TValueType::vaIdent || !IsValidIdent(v.Text))
                Bad(node, QStringLiteral("handler name expected"));
            TEventBase* ev = p.GetEvent(*obj);
            // At design time only the handler's name is recorded, and any bound handler is
            // cleared.
            if (FDesigning) {
                ev->Clear();
                ev->SetHandlerName(v.Text);
                return;
            }
            if (!FHandlers)
                throw EFormError(node.Line, QStringLiteral("Event %1: the form has no handlers").arg(node.Name));
            // At run time the name must bind in the root's handler table; a failure tells a
            // handler of the wrong kind from one that is missing.
            if (!ev->Bind(*FHandlers, v.Text)) {
                if (FHandlers->Contains(v.Text))
                    throw EFormError(node.Line, QStringLiteral("Handler %1 does not suit event %2").arg(v.Text, node.Name));
                throw EFormError(node.Line, QStringLiteral("Handler %1 not found").arg(v.Text));
            }
            return;
        }
        case TTypeKind::tkClass:
            // A class property cannot take a value as a whole; only its sub-properties are set,
            // through dotted names.
            Bad(node, QStringLiteral("an object's properties are given one by one"));
        }
    }

    TComponent* FindTarget(const QString& name) const
    {
        // A plain name is looked up in the root; Form.Component is looked up in a form the
        // application owns, or in the root when Form is its name. A name with more than one dot
        // finds nothing.
        const int dot = name.indexOf(QLatin1Char('.'));
        if (dot < 0) {
            if (TComponent* c = FRoot->FindComponent(name))
                return c;
            // The root by its name here or in the file.
            if ((!FRoot->Name().isEmpty() && FRoot->Name().compare(name, Qt::CaseInsensitive) == 0) ||
                (!FFileRootName.isEmpty() && FFileRootName.compare(name, Qt::CaseInsensitive) == 0))
                return FRoot;
            return nullptr;
        }
        // Form.Component: a component of another form of the application.
        const QString formName = name.left(dot);
        const QString rest = name.mid(dot + 1);
        if (rest.contains(QLatin1Char('.')))
            return nullptr;
        TComponent* form = Application().FindComponent(formName);
        if (!form && FRoot->Name().compare(formName, Qt::CaseInsensitive) == 0)
            form = FRoot;
        return form ? form->FindComponent(rest) : nullptr;
    }

    void ResolveFixups()
    {
        // Fixups can be dropped while others are applied (a setter freeing a
        // component), so they are taken one at a time from the front.
        while (!FFixups.empty()) {
            Fixup f = FFixups.front();
            FFixups.erase(FFixups.begin());
            TComponent* target = FindTarget(f.Target);
            // A null class type lets any component be the target.
            const TClassInfo* cls = f.Prop->ClassType();
            // With Missing set, an absent or ill-typed target is reported and skipped; without it,
            // the read fails.
            if (Missing && (!target || (cls && !target->ClassInfo()->InheritsFrom(*cls)))) {
                Missing(f.Target);
                continue;
            }
            if (!target)
                throw EFormError(f.Line, QStringLiteral("Component %1 not found").arg(f.Target));
            if (cls && !target->ClassInfo()->InheritsFrom(*cls))
                throw EFormError(f.Line, QStringLiteral("%1 is not a %2").arg(f.Target, cls->Name()));
            Guard(f.Line, [&] { f.Prop->SetRef(*f.Object, target); });
        }
    }

    // ---- putting the root back after a failed read

    struct RefRestore {
        // A reference property of the root and the target it held before the read; Forget sets
        // OldTarget to null if that target is freed.
        TPersistent* Object;
        const TPropInfo* Prop;
        TComponent* OldTarget;
    };

    // Saves a published property's current value as an undo step: ordinal kinds, floats and
    // strings by value, references in FRefRestores with their old target watched, events as a
    // clone; class properties save nothing.
    void SaveRootValue(TPersistent* obj, const TPropInfo& p)
    {
        switch (p.Kind) {
        case TTypeKind::tkInteger:
        case TTypeKind::tkBool:
        case TTypeKind::tkEnum:
        case TTypeKind::tkSet: {
            const int64_t old = p.GetOrd(*obj);
            FRestores.push_back([obj, &p, old] { p.SetOrd(*obj, old); });
            break;
        }
        case TTypeKind::tkFloat: {
            const double old = p.GetFloat(*obj);
            FRestores.push_back([obj, &p, old] { p.SetFloat(*obj, old); });
            break;
        }
        case TTypeKind::tkString: {
            const QString old = p.GetString(*obj);
            FRestores.push_back([obj, &p, old] { p.SetString(*obj, old); });
            break;
        }
        case TTypeKind::tkComponent: {
            TComponent* old = p.GetRef(*obj);
            if (old)
                FWatch->Watch(old);
            FRefRestores.push_back(RefRestore{obj, &p, old});
            break;
        }
        case TTypeKind::tkMethod: {
            std::shared_ptr<TEventBase> old(p.GetEvent(*obj)->Clone());
            FRestores.push_back([obj, &p, old] { p.GetEvent(*obj)->CopyFrom(*old); });
            break;
        }
        case TTypeKind::tkClass:
            break;
        }
    }

    void SaveRootDefined(TPersistent* obj, const QString& name)
    {
        // The data the root would write now is read back on failure.
        std::shared_ptr<TFormValue> saved;
        // The current data is captured by running DefineProperties through a writer and keeping
        // the one value whose name matches, ignoring case.
        TWriter writer(FRoot, [&](const QString& n, const TFormValue& v) {
            if (n.compare(name, Qt::CaseInsensitive) == 0)
                saved = std::make_shared<TFormValue>(v);
        });
        try {
            obj->DefineProperties(writer);
        } catch (...) {
            // If writing fails or gives no matching value, there is nothing to restore.
            return;
        }
        if (!saved)
            return;
        TComponent* root = FRoot;
        // Restoring reads the saved value back through a reader on the same name.
        FRestores.push_back([obj, name, saved, root] {
            TReader reader(root, name, *saved);
            obj->DefineProperties(reader);
        });
    }

    void Rollback(TComponentState oldState)
    {
        // Components made by the read go, newest first.
        while (!FWatch->Created.empty()) {
            TComponent* c = FWatch->Created.back();
            FWatch->Created.pop_back();
            try {
                c->Free();
            } catch (...) {
            }
        }
        for (auto it = FRefRestores.rbegin(); it != FRefRestores.rend(); ++it) {
            try {
                it->Prop->SetRef(*it->Object, it->OldTarget);
            } catch (...) {
            }
        }
        // Reverse order means that for a property set twice, the value saved first, which is the
        // one from before the read, is applied last.
        for (auto it = FRestores.rbegin(); it != FRestores.rend(); ++it) {
            try {
                (*it)();
            } catch (...) {
            }
        }
        // The root's reading and loading flags return to what they were before the read.
        SetStateFlag(FRoot, csReading, (oldState & csReading) != 0);
        SetStateFlag(FRoot, csLoading, (oldState & csLoading) != 0);
    }

    TComponent* FRoot;
    TReadWatch* FWatch = nullptr;
    THandlerTable* FHandlers = nullptr;
    // The root's name as written in the file, used to spot clashes and references under that name
    // even when the root keeps its own name.
    QString FFileRootName;
    bool FDesigning = false;
    // References waiting for ResolveFixups, in the order they were read.
    std::vector<Fixup> FFixups;
    std::vector<std::function<void()>> FRestores;
    std::vector<RefRestore> FRefRestores;
    std::vector<std::pair<TComponent*, std::function<void()>>> FAfterLoaded;
    // The read that was innermost before this one, restored into ReaderNow on destruction.
    TFormReader* FOuter = nullptr;
};

} // namespace

// Inside a read, the action is queued on the innermost read and runs after every Loaded; outside
// any read, it runs at once.
void AfterFormLoaded(TComponent* component, std::function<void()> action)
{
    if (ReaderNow)
        ReaderNow->AfterLoaded(component, std::move(action));
    else
        action();
}

// Parses the text into object blocks and reads them as new components of Root under Parent;
// NewName supplies names for clashes.
std::vector<TComponent*> formtext::ReadComponentsText(const QString& text, TComponent* root, TComponent* parent,
                                                      const std::function<QString(const QString&)>& newName)
{
    TPasteRead read;
    read.NewName = newName;
    return ReadComponentNodes(ParseFormObjects(text), root, parent, read);
}

// Visits each identifier-valued property, in Node and its children, whose dotted path leads
// through class types to a component reference; an unknown class skips only that node's
// properties.
void formtext::ForEachReference(TObjectNode& node, const std::function<void(TPropNode&)>& visit)
{
    if (const TClassInfo* cls = FindClass(node.ClassName)) {
        for (TPropNode& p : node.Props) {
            if (p.Value.Type != TValueType::vaIdent)
                continue;
            // Along the dotted way through the sub-objects' classes.
            const QStringList parts = p.Name.split(QLatin1Char('.'));
            const TClassInfo* in = cls;
            const TPropInfo* prop = nullptr;
            for (const QString& part : parts) {
                prop = in ? in->FindProperty(part) : nullptr;
                if (!prop)
                    break;
                in = prop->Kind == TTypeKind::tkClass ? prop->ClassType() : nullptr;
            }
            if (prop && prop->Kind == TTypeKind::tkComponent)
                visit(p);
        }
    }
    for (TObjectNode& child : node.Children)
        ForEachReference(child, visit);
}

std::vector<TComponent*> formtext::ReadComponentNodes(std::vector<TObjectNode> nodes, TComponent* root,
                                                      TComponent* parent, const TPasteRead& read)
{
    // Both the root and the parent must be given.
    if (!root || !parent)
        throw EReadError(QStringLiteral("No component to read into"));
    if (nodes.empty())
        return {};
    // Names already taken (or taken twice in the text) are replaced.
    QStringList taken;
    QHash<QString, QString> renamed;
    // Walks the blocks depth first. A name that clashes with the root, one of its components or an
    // earlier name in the text is replaced by NewName, asked again while its answer was already
    // taken in the text. Only the first new name for an old name, ignoring case, is recorded for
    // references.
    std::function<void(TObjectNode&)> rename = [&](TObjectNode& n) {
        if (!n.Name.isEmpty()) {
            if (root->FindComponent(n.Name) || taken.contains(n.Name, Qt::CaseInsensitive) ||
                root->Name().compare(n.Name, Qt::CaseInsensitive) == 0) {
                QString name;
                do
                    name = read.NewName(n.ClassName);
                while (taken.contains(name, Qt::CaseInsensitive));
                if (!renamed.contains(n.Name.toUpper()))
                    renamed.insert(n.Name.toUpper(), name);
                n.Name = name;
            }
            taken << n.Name;
        }
        for (TObjectNode& child : n.Children)
            rename(child);
    };
    for (TObjectNode& n : nodes)
        rename(n);
    // References in the blocks are rewritten to the new names, with the old names compared
    // ignoring case.
    if (!renamed.isEmpty())
        for (TObjectNode& n : nodes)
            ForEachReference(n, [&](TPropNode& p) {
                if (const auto it = renamed.constFind(p.Value.Text.toUpper()); it != renamed.constEnd())
                    p.Value.Text = *it;
            });
    TFormReader reader(root);
    reader.Missing = read.Missing;
    return reader.ReadInto(nodes, parent, read.ParentOf);
}

void formtext::ReadFormTree(const TObjectNode& node, TComponent* root, bool newRoot,
                            const std::function<void(const TObjectNode&, TComponent*)>& made)
{
    if (!root)
        throw EReadError(QStringLiteral("No component to read into"));
    // Made sees the root and each component as it is made.
    TFormReader reader(root);
    reader.Made = made;
    reader.Read(node, newRoot);
}

void ReadFormText(const QString& text, TComponent* root)
{
    if (!root)
        throw EReadError(QStringLiteral("No component to read into"));
    const TObjectNode node = ParseFormText(text);
    // The root keeps its name unless it has none.
    TFormReader(root).Read(node, false);
}

TComponent* CreateFromFormText(const QString& text, TComponent* owner)
{
    KivRequireMainThread("ReadFormText");
    const TObjectNode node = ParseFormText(text);
    const TClassInfo* cls = FindClass(node.ClassName);
    if (!cls)
        throw EFormError(node.Line, QStringLiteral("Class %1 not found").arg(node.ClassName));
    if (!cls->Creator())
        throw EFormError(node.Line, QStringLiteral("Class %1 cannot be created").arg(node.ClassName));
    // The root is made from the file's class with Owner as owner and read as a new root, so it
    // takes the file's name; it is freed if the read fails.
    TComponent* root = cls->Creator()(owner);
    try {
        TFormReader(root).Read(node, true);
    } catch (...) {
        root->Free();
        throw;
    }
    return root;
}

void WriteForm(TStream& stream, TComponent* root)
{
    // Writes the form's text as UTF-8 at the stream's position.
    const QByteArray bytes = WriteFormText(root).toUtf8();
    stream.WriteBuffer(bytes.constData(), bytes.size());
}

QString formtext::ReadFormStreamText(TStream& stream, bool* bom)
{
    // Only the rest of the stream is read, and at most MaxFormFileSize bytes.
    const int64_t size = stream.Remaining();
    if (size > MaxFormFileSize)
        throw EReadError(QStringLiteral("The form file is too large"));
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    if (size > 0)
        stream.ReadBuffer(bytes.data(), size);
    // ConvertInitialBom keeps a leading mark as U+FEFF in the text, so it can be found and removed
    // below; any invalid UTF-8 fails the read.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw EReadError(QStringLiteral("The form file is not UTF-8 text"));
    // A byte-order mark is no part of the form.
    const bool mark = text.startsWith(QChar(0xFEFF));
    if (mark)
        text.remove(0, 1);
    if (bom)
        *bom = mark;
    return text;
}

void ReadForm(TStream& stream, TComponent* root) { ReadFormText(ReadFormStreamText(stream), root); }

void formtext::SaveFormBytes(const QString& fileName, const QByteArray& bytes)
{
    // The bytes are written through KivWriteFileAtomic.
    KivWriteFileAtomic(fileName, bytes);
}

void SaveFormFile(const QString& fileName, TComponent* root)
{
    SaveFormBytes(fileName, WriteFormText(root).toUtf8());
    // The file is remembered only after saving succeeded.
    SetFormFileOf(root, fileName);
}

void LoadFormFile(const QString& fileName, TComponent* root)
{
    TFileStream f(fileName, fmOpenRead);
    // The file is remembered before reading, so FormFileOf answers during the read; it stays
    // remembered even if the read fails.
    SetFormFileOf(root, fileName);
    ReadForm(f, root);
}

namespace {

// The roots' files; an entry goes with its root.
class TFormFiles : public TComponent {
public:
    TFormFiles() : TComponent(nullptr) {}
    QHash<const TComponent*, QString> Files;

    // Each root is watched once; its path is stored as an absolute file path.
    void Set(TComponent* root, const QString& fileName)
    {
        if (!Files.contains(root))
            FreeNotification(root);
        Files.insert(root, QFileInfo(fileName).absoluteFilePath());
    }

protected:
    // A freed root's entry is removed with it.
    void Notification(TComponent* component, TOperation operation) override
    {
        TComponent::Notification(component, operation);
        if (operation == TOperation::opRemove)
            Files.remove(component);
    }
};

TFormFiles& FormFiles()
{
    // Created once and never freed, so the table outlives every root.
    static TFormFiles* files = new TFormFiles;  // lives as long as the process
    return *files;
}

} // namespace

// Walks from Component up through its owners; the nearest one with a file gives the result, or an
// empty string when none has one.
QString FormFileOf(const TComponent* component)
{
    const auto& files = FormFiles().Files;
    for (const TComponent* c = component; c; c = c->Owner())
        if (auto at = files.constFind(c); at != files.constEnd())
            return *at;
    return QString();
}

void SetFormFileOf(TComponent* root, const QString& fileName)
{
    // A null root or an empty file name changes nothing.
    if (root && !fileName.isEmpty())
        FormFiles().Set(root, fileName);
}

} // namespace kiv


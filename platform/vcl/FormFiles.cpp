#include "platform/vcl/FormFiles.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TypInfo.h"

#include <QStringDecoder>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <utility>

namespace kiv {

namespace {

constexpr int MaxObjectDepth = 200;
constexpr int MaxValueDepth = 32;
constexpr int MaxSubObjectDepth = 16;

// The streaming flags of a component are set by the reader and the writer only.
struct StateAccess : TComponent {
    using TComponent::SetComponentStateFlag;
};
void SetStateFlag(TComponent* c, TComponentStateFlag flag, bool on)
{
    (c->*(&StateAccess::SetComponentStateFlag))(flag, on);
}


} // namespace

EFormError::EFormError(int line, const QString& reason)
    : EReadError(QStringLiteral("Line %1: %2").arg(line).arg(reason)), FLine(line), FReason(reason)
{
}

// ======================================================================
// Lexer

namespace {

enum class TTok { End, Ident, Integer, Float, String, Binary, Symbol };

struct TToken {
    TTok Kind = TTok::End;
    int Line = 1;
    QString Text;   // identifier, string, symbol
    int64_t Int = 0;
    double Float = 0;
    QByteArray Bytes;
};

bool IsIdentStart(char16_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsIdentChar(char16_t c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char16_t c) { return c >= '0' && c <= '9'; }
int HexValue(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

class TLexer {
public:
    explicit TLexer(const QString& text) : FText(text) {}

    TToken Next()
    {
        SkipBlanks();
        TToken t;
        t.Line = FLine;
        if (FPos >= FText.size())
            return t;
        const char16_t c = At(FPos);
        if (IsIdentStart(c))
            return Ident(t);
        if (IsDigit(c) || (c == '-' && FPos + 1 < FText.size() && IsDigit(At(FPos + 1))))
            return Number(t);
        if (c == '\'' || c == '#')
            return String(t);
        if (c == '{')
            return Binary(t);
        if (c == '=' || c == ':' || c == '[' || c == ']' || c == '(' || c == ')' || c == ',' || c == '+') {
            t.Kind = TTok::Symbol;
            t.Text = QChar(c);
            ++FPos;
            return t;
        }
        if (c < 32 || c > 126)
            throw EFormError(FLine, QStringLiteral("Unexpected character #%1").arg(int(c)));
        throw EFormError(FLine, QStringLiteral("Unexpected character '%1'").arg(QChar(c)));
    }

private:
    char16_t At(qsizetype i) const { return FText.at(i).unicode(); }

    void SkipBlanks()
    {
        while (FPos < FText.size()) {
            const char16_t c = At(FPos);
            if (c == '\n')
                ++FLine;
            else if (c != ' ' && c != '\t' && c != '\r')
                break;
            ++FPos;
        }
    }

    TToken Ident(TToken t)
    {
        const qsizetype start = FPos;
        while (FPos < FText.size()) {
            if (IsIdentChar(At(FPos)))
                ++FPos;
            else if (At(FPos) == '.' && FPos + 1 < FText.size() && IsIdentStart(At(FPos + 1)))
                FPos += 2;
            else
                break;
        }
        t.Kind = TTok::Ident;
        t.Text = FText.mid(start, FPos - start);
        return t;
    }

    TToken Number(TToken t)
    {
        const qsizetype start = FPos;
        if (At(FPos) == '-')
            ++FPos;
        while (FPos < FText.size() && IsDigit(At(FPos)))
            ++FPos;
        bool isFloat = false;
        if (FPos + 1 < FText.size() && At(FPos) == '.' && IsDigit(At(FPos + 1))) {
            isFloat = true;
            ++FPos;
            while (FPos < FText.size() && IsDigit(At(FPos)))
                ++FPos;
        }
        if (FPos < FText.size() && (At(FPos) == 'e' || At(FPos) == 'E')) {
            qsizetype p = FPos + 1;
            if (p < FText.size() && (At(p) == '+' || At(p) == '-'))
                ++p;
            if (p < FText.size() && IsDigit(At(p))) {
                isFloat = true;
                FPos = p;
                while (FPos < FText.size() && IsDigit(At(FPos)))
                    ++FPos;
            }
        }
        if (FPos < FText.size() && IsIdentChar(At(FPos)))
            throw EFormError(FLine, QStringLiteral("Invalid number"));
        const QByteArray digits = FText.mid(start, FPos - start).toLatin1();
        const char* b = digits.constData();
        const char* e = b + digits.size();
        if (isFloat) {
            double v = 0;
            auto r = std::from_chars(b, e, v);
            if (r.ec != std::errc() || r.ptr != e || !std::isfinite(v))
                throw EFormError(FLine, QStringLiteral("Invalid number %1").arg(QString::fromLatin1(digits)));
            t.Kind = TTok::Float;
            t.Float = v;
        } else {
            int64_t v = 0;
            auto r = std::from_chars(b, e, v);
            if (r.ec != std::errc() || r.ptr != e)
                throw EFormError(FLine, QStringLiteral("Integer out of range: %1").arg(QString::fromLatin1(digits)));
            t.Kind = TTok::Integer;
            t.Int = v;
        }
        return t;
    }

    // 'text' parts and #nnn characters, written next to each other.
    TToken String(TToken t)
    {
        QString s;
        for (;;) {
            if (FPos >= FText.size())
                break;
            const char16_t c = At(FPos);
            if (c == '\'') {
                ++FPos;
                for (;;) {
                    if (FPos >= FText.size() || At(FPos) == '\n' || At(FPos) == '\r')
                        throw EFormError(FLine, QStringLiteral("Unterminated string"));
                    const char16_t d = At(FPos++);
                    if (d == '\'') {
                        if (FPos < FText.size() && At(FPos) == '\'') {
                            s += QLatin1Char('\'');
                            ++FPos;
                            continue;
                        }
                        break;
                    }
                    s += QChar(d);
                }
            } else if (c == '#') {
                ++FPos;
                qsizetype start = FPos;
                uint32_t v = 0;
                while (FPos < FText.size() && IsDigit(At(FPos)) && FPos - start < 6) {
                    v = v * 10 + uint32_t(At(FPos) - '0');
                    ++FPos;
                }
                if (FPos == start || v > 0xFFFF || (FPos < FText.size() && IsDigit(At(FPos))))
                    throw EFormError(FLine, QStringLiteral("Invalid character code in string"));
                s += QChar(char16_t(v));
            } else {
                break;
            }
        }
        t.Kind = TTok::String;
        t.Text = s;
        return t;
    }

    TToken Binary(TToken t)
    {
        ++FPos;  // {
        QByteArray bytes;
        int high = -1;
        for (;;) {
            if (FPos >= FText.size())
                throw EFormError(FLine, QStringLiteral("'}' expected at the end of binary data"));
            const char16_t c = At(FPos++);
            if (c == '}')
                break;
            if (c == '\n') {
                ++FLine;
                continue;
            }
            if (c == ' ' || c == '\t' || c == '\r')
                continue;
            const int h = HexValue(c);
            if (h < 0)
                throw EFormError(FLine, QStringLiteral("Invalid hexadecimal digit in binary data"));
            if (high < 0) {
                high = h;
            } else {
                bytes.append(char((high << 4) | h));
                high = -1;
            }
        }
        if (high >= 0)
            throw EFormError(FLine, QStringLiteral("Odd number of hexadecimal digits in binary data"));
        t.Kind = TTok::Binary;
        t.Bytes = bytes;
        return t;
    }

    const QString& FText;
    qsizetype FPos = 0;
    int FLine = 1;
};

// ======================================================================
// Parser: text to a tree of objects, properties and values.

struct TPropNode {
    QString Name;
    int Line = 0;
    TFormValue Value;
};

struct TObjectNode {
    QString Name;
    QString ClassName;
    int Line = 0;
    std::vector<TPropNode> Props;
    std::vector<TObjectNode> Children;
};

class TParser {
public:
    explicit TParser(const QString& text) : FLexer(text) { Advance(); }

    TObjectNode ParseForm()
    {
        TObjectNode root = ParseObject(0);
        if (FTok.Kind != TTok::End)
            throw EFormError(FTok.Line, QStringLiteral("Text after the end of the form"));
        return root;
    }

private:
    void Advance() { FTok = FLexer.Next(); }
    bool IsKeyword(const char* kw) const
    {
        return FTok.Kind == TTok::Ident && FTok.Text.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0;
    }
    bool IsSymbol(char c) const { return FTok.Kind == TTok::Symbol && FTok.Text == QLatin1Char(c); }
    void Expect(char c)
    {
        if (!IsSymbol(c))
            throw EFormError(FTok.Line, QStringLiteral("'%1' expected").arg(QLatin1Char(c)));
        Advance();
    }
    static bool IsPlainIdent(const QString& s) { return IsValidIdent(s, false); }

    TObjectNode ParseObject(int depth)
    {
        if (!IsKeyword("object"))
            throw EFormError(FTok.Line, FTok.Kind == TTok::End ? QStringLiteral("'object' expected, found the end of the file")
                                                               : QStringLiteral("'object' expected"));
        const int line = FTok.Line;
        Advance();
        return ParseNested(depth, line);
    }

    // An object after its keyword: [Name ':'] Class, properties, objects, 'end'.
    TObjectNode ParseNested(int depth, int line)
    {
        if (depth > MaxObjectDepth)
            throw EFormError(line, QStringLiteral("Objects nested too deeply"));
        TObjectNode node;
        node.Line = line;
        if (FTok.Kind != TTok::Ident || !IsPlainIdent(FTok.Text))
            throw EFormError(FTok.Line, QStringLiteral("Component name or class name expected"));
        QString first = FTok.Text;
        Advance();
        if (IsSymbol(':')) {
            Advance();
            if (FTok.Kind != TTok::Ident || !IsPlainIdent(FTok.Text))
                throw EFormError(FTok.Line, QStringLiteral("Class name expected"));
            node.Name = first;
            node.ClassName = FTok.Text;
            Advance();
        } else {
            node.ClassName = first;
        }
        ParseBody(node, depth);
        return node;
    }

    void ParseBody(TObjectNode& node, int depth)
    {
        for (;;) {
            if (FTok.Kind == TTok::End)
                throw EFormError(FTok.Line, QStringLiteral("'end' expected for object %1 begun at line %2")
                                                .arg(node.Name.isEmpty() ? node.ClassName : node.Name)
                                                .arg(node.Line));
            if (FTok.Kind != TTok::Ident)
                throw EFormError(FTok.Line, QStringLiteral("Property name expected"));
            const TToken nameTok = FTok;
            Advance();
            if (IsSymbol('=')) {
                Advance();
                TPropNode p;
                p.Name = nameTok.Text;
                p.Line = nameTok.Line;
                p.Value = ParseValue(0);
                node.Props.push_back(std::move(p));
                continue;
            }
            if (nameTok.Text.compare(QLatin1String("end"), Qt::CaseInsensitive) == 0)
                break;
            if (nameTok.Text.compare(QLatin1String("object"), Qt::CaseInsensitive) == 0) {
                node.Children.push_back(ParseNested(depth + 1, nameTok.Line));
                continue;
            }
            throw EFormError(nameTok.Line, QStringLiteral("'=' expected after %1").arg(nameTok.Text));
        }
    }

    TFormValue ParseValue(int depth)
    {
        if (depth > MaxValueDepth)
            throw EFormError(FTok.Line, QStringLiteral("Lists nested too deeply"));
        TFormValue v;
        v.Line = FTok.Line;
        switch (FTok.Kind) {
        case TTok::Integer:
            v.Type = TValueType::vaInteger;
            v.Int = FTok.Int;
            Advance();
            return v;
        case TTok::Float:
            v.Type = TValueType::vaFloat;
            v.Float = FTok.Float;
            Advance();
            return v;
        case TTok::String:
            v.Type = TValueType::vaString;
            v.Text = FTok.Text;
            Advance();
            while (IsSymbol('+')) {
                Advance();
                if (FTok.Kind != TTok::String)
                    throw EFormError(FTok.Line, QStringLiteral("String expected after '+'"));
                v.Text += FTok.Text;
                Advance();
            }
            return v;
        case TTok::Ident:
            v.Type = TValueType::vaIdent;
            v.Text = FTok.Text;
            Advance();
            return v;
        case TTok::Binary:
            v.Type = TValueType::vaBinary;
            v.Bytes = FTok.Bytes;
            Advance();
            return v;
        case TTok::Symbol:
            if (IsSymbol('[')) {
                v.Type = TValueType::vaSet;
                Advance();
                if (!IsSymbol(']')) {
                    for (;;) {
                        if (FTok.Kind != TTok::Ident || !IsPlainIdent(FTok.Text))
                            throw EFormError(FTok.Line, QStringLiteral("Set element expected"));
                        v.SetItems << FTok.Text;
                        Advance();
                        if (IsSymbol(','))
                            Advance();
                        else
                            break;
                    }
                }
                Expect(']');
                return v;
            }
            if (IsSymbol('(')) {
                v.Type = TValueType::vaList;
                Advance();
                while (!IsSymbol(')')) {
                    if (FTok.Kind == TTok::End)
                        throw EFormError(FTok.Line, QStringLiteral("')' expected, found the end of the file"));
                    v.Items.push_back(ParseValue(depth + 1));
                }
                Advance();
                return v;
            }
            break;
        case TTok::End:
            throw EFormError(FTok.Line, QStringLiteral("Value expected, found the end of the file"));
        }
        throw EFormError(FTok.Line, QStringLiteral("Value expected"));
    }

    TLexer FLexer;
    TToken FTok;
};

} // namespace

// ======================================================================
// TReader

TReader::TReader(TComponent* root, const QString& propName, const TFormValue& value)
    : TFiler(root), FPropName(propName), FLine(value.Line)
{
    FTop.Type = TValueType::vaList;
    FTop.Line = value.Line;
    FTop.Items.push_back(value);
    FStack.push_back(Level{&FTop.Items, 0});
}

void TReader::DefineProperty(const QString& name, const std::function<void(TReader&)>& readData,
                             const std::function<void(TWriter&)>&, bool)
{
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
    FLine = v.Line;
    bool ok = v.Type == expected;
    if (!ok && expected == TValueType::vaFloat && v.Type == TValueType::vaInteger)
        ok = true;
    if (!ok)
        throw EReadError(QStringLiteral("%1 expected").arg(QLatin1String(what)));
    ++l.Index;
    return v;
}

int32_t TReader::ReadInteger()
{
    const TFormValue& v = Next(TValueType::vaInteger, "Integer");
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
    FStack.push_back(Level{&v.Items, 0});
}

void TReader::ReadListEnd()
{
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
    if (!hasData || !writeData)
        return;
    FStack.clear();
    FDone.clear();
    FName = name;
    writeData(*this);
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
    v.Bytes = QByteArray(reinterpret_cast<const char*>(stream.Memory()), qsizetype(stream.Size()));
    FEmit(name, v);
}

void TWriter::Append(TFormValue v)
{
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
    TFormValue v = std::move(FStack.back());
    FStack.pop_back();
    Append(std::move(v));
}

// ======================================================================
// Writing a form

namespace {

QString FloatText(double v)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    QString s = QString::fromLatin1(buf, int(r.ptr - buf));
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e')))
        s += QLatin1String(".0");
    return s;
}

QString StringText(const QString& s)
{
    if (s.isEmpty())
        return QStringLiteral("''");
    QString out;
    bool inQuotes = false;
    for (QChar ch : s) {
        const char16_t c = ch.unicode();
        if (c >= 32 && c <= 126) {
            if (!inQuotes) {
                out += QLatin1Char('\'');
                inQuotes = true;
            }
            if (c == '\'')
                out += QLatin1String("''");
            else
                out += ch;
        } else {
            if (inQuotes) {
                out += QLatin1Char('\'');
                inQuotes = false;
            }
            out += QLatin1Char('#') + QString::number(int(c));
        }
    }
    if (inQuotes)
        out += QLatin1Char('\'');
    return out;
}

class TFormWriter {
public:
    explicit TFormWriter(TComponent* root) : FRoot(root) {}

    QString Write()
    {
        WriteComponent(FRoot, 0);
        return FOut;
    }

private:
    void Line(int indent, const QString& text)
    {
        FOut += QString(indent * 2, QLatin1Char(' '));
        FOut += text;
        FOut += QLatin1Char('\n');
    }

    static void CheckTable(const TPersistent* obj)
    {
        if (obj->ClassInfo()->Name() != obj->ClassName())
            throw EWriteError(QStringLiteral("Class %1 has no published-property table of its own").arg(obj->ClassName()));
    }

    void WriteComponent(TComponent* c, int depth)
    {
        if (depth > MaxObjectDepth)
            throw EWriteError(QStringLiteral("Components nested too deeply"));
        CheckTable(c);
        const int indent = depth;
        Line(indent, c->Name().isEmpty() ? QStringLiteral("object %1").arg(c->ClassName())
                                         : QStringLiteral("object %1: %2").arg(c->Name(), c->ClassName()));
        const bool wasWriting = c->HasState(csWriting);
        SetWriting(c, true);
        try {
            WriteProperties(c, QString(), indent + 1, 0);
            std::vector<TComponent*> children;
            c->GetChildren([&](TComponent* child) { children.push_back(child); }, FRoot);
            for (TComponent* child : children) {
                if (child == c || child == FRoot)
                    throw EWriteError(QStringLiteral("%1 lists itself among its children").arg(c->Name()));
                WriteComponent(child, depth + 1);
            }
        } catch (...) {
            SetWriting(c, wasWriting);
            throw;
        }
        SetWriting(c, wasWriting);
        Line(indent, QStringLiteral("end"));
    }

    static void SetWriting(TComponent* c, bool on) { SetStateFlag(c, csWriting, on); }

    void WriteProperties(TPersistent* obj, const QString& prefix, int indent, int subDepth)
    {
        if (subDepth > MaxSubObjectDepth)
            throw EWriteError(QStringLiteral("Sub-objects nested too deeply at %1").arg(prefix));
        for (const TPropInfo* p : obj->ClassInfo()->Properties()) {
            if (!p->IsStored(*obj))
                continue;
            const QString name = prefix + p->Name;
            if (p->Kind == TTypeKind::tkClass) {
                if (TPersistent* sub = p->GetObject(*obj)) {
                    CheckTable(sub);
                    WriteProperties(sub, name + QLatin1Char('.'), indent, subDepth + 1);
                }
                continue;
            }
            if (p->IsDefault(*obj))
                continue;
            Line(indent, name + QLatin1String(" = ") + ValueText(*obj, *p, name));
        }
        TWriter writer(FRoot, [&](const QString& defName, const TFormValue& v) {
            WriteValueLines(indent, prefix + defName + QLatin1String(" = "), v);
        });
        obj->DefineProperties(writer);
    }

    QString ValueText(TPersistent& obj, const TPropInfo& p, const QString& name)
    {
        switch (p.Kind) {
        case TTypeKind::tkInteger: {
            const int64_t v = p.GetOrd(obj);
            if (p.Idents)
                if (const QString* id = p.Idents->IdentOf(v))
                    return *id;
            return QString::number(v);
        }
        case TTypeKind::tkBool:
            return p.GetOrd(obj) ? QStringLiteral("True") : QStringLiteral("False");
        case TTypeKind::tkEnum: {
            const QString n = p.Enum->NameOf(p.GetOrd(obj));
            if (n.isEmpty())
                throw EWriteError(QStringLiteral("Property %1 holds %2, which is not a value of %3")
                                      .arg(name)
                                      .arg(p.GetOrd(obj))
                                      .arg(p.Enum->TypeName));
            return n;
        }
        case TTypeKind::tkSet: {
            const uint64_t mask = uint64_t(p.GetOrd(obj));
            QStringList names;
            for (size_t i = 0; i < p.Enum->Names.size() && i < 64; ++i)
                if (mask & (uint64_t(1) << i))
                    names << p.Enum->Names[i];
            return QLatin1Char('[') + names.join(QLatin1String(", ")) + QLatin1Char(']');
        }
        case TTypeKind::tkFloat: {
            const double v = p.GetFloat(obj);
            if (!std::isfinite(v))
                throw EWriteError(QStringLiteral("Property %1 holds a number that is not finite").arg(name));
            return FloatText(v);
        }
        case TTypeKind::tkString:
            return StringText(p.GetString(obj));
        case TTypeKind::tkComponent:
            return ReferenceText(p.GetRef(obj), name);
        case TTypeKind::tkMethod: {
            // the name stands in the text as it is: only an identifier may
            const QString handler = p.GetEvent(obj)->HandlerName();
            if (!handler.isEmpty() && !IsValidIdent(handler))
                throw EWriteError(QStringLiteral("Event %1 names a handler that is not an identifier: \"%2\"")
                                      .arg(name, QString(handler).replace(u'\n', QStringLiteral("\\n")).replace(u'\r', QStringLiteral("\\r"))));
            return handler;
        }
        case TTypeKind::tkClass:
            break;
        }
        return QString();
    }

    QString ReferenceText(TComponent* target, const QString& name)
    {
        if (target->Name().isEmpty())
            throw EWriteError(QStringLiteral("Property %1 refers to a component without a name").arg(name));
        if (target == FRoot || target->Owner() == FRoot)
            return target->Name();
        TComponent* owner = target->Owner();
        if (!owner || owner->Name().isEmpty())
            throw EWriteError(QStringLiteral("Property %1 refers to %2, which lies outside the form")
                                  .arg(name, target->Name()));
        return owner->Name() + QLatin1Char('.') + target->Name();
    }

    void WriteValueLines(int indent, const QString& head, const TFormValue& v)
    {
        switch (v.Type) {
        case TValueType::vaList: {
            if (v.Items.empty()) {
                Line(indent, head + QLatin1String("()"));
                return;
            }
            Line(indent, head + QLatin1Char('('));
            for (size_t i = 0; i < v.Items.size(); ++i) {
                const bool last = i + 1 == v.Items.size();
                WriteListItem(indent + 2, v.Items[i], last ? 1 : 0);
            }
            return;
        }
        case TValueType::vaBinary: {
            if (v.Bytes.isEmpty()) {
                Line(indent, head + QLatin1String("{}"));
                return;
            }
            Line(indent, head + QLatin1Char('{'));
            const QByteArray hex = v.Bytes.toHex().toUpper();
            for (qsizetype i = 0; i < hex.size(); i += 64) {
                QString chunk = QString::fromLatin1(hex.mid(i, 64));
                if (i + 64 >= hex.size())
                    chunk += QLatin1Char('}');
                Line(indent + 2, chunk);
            }
            return;
        }
        default:
            Line(indent, head + ScalarText(v));
        }
    }

    // A list item; Closers is the number of ')' that follow it on its line.
    void WriteListItem(int indent, const TFormValue& v, int closers)
    {
        const QString close(closers, QLatin1Char(')'));
        if (v.Type == TValueType::vaList) {
            if (v.Items.empty()) {
                Line(indent, QLatin1String("()") + close);
                return;
            }
            Line(indent, QStringLiteral("("));
            for (size_t i = 0; i < v.Items.size(); ++i) {
                const bool last = i + 1 == v.Items.size();
                WriteListItem(indent + 2, v.Items[i], last ? closers + 1 : 0);
            }
            return;
        }
        if (v.Type == TValueType::vaBinary) {
            const QByteArray hex = v.Bytes.toHex().toUpper();
            Line(indent, QLatin1Char('{') + QString::fromLatin1(hex) + QLatin1Char('}') + close);
            return;
        }
        Line(indent, ScalarText(v) + close);
    }

    static QString ScalarText(const TFormValue& v)
    {
        switch (v.Type) {
        case TValueType::vaInteger:
            return QString::number(v.Int);
        case TValueType::vaFloat:
            return FloatText(v.Float);
        case TValueType::vaString:
            return StringText(v.Text);
        case TValueType::vaIdent:
            return v.Text;
        case TValueType::vaSet:
            return QLatin1Char('[') + v.SetItems.join(QLatin1String(", ")) + QLatin1Char(']');
        default:
            return QString();
        }
    }

    TComponent* FRoot;
    QString FOut;
};

} // namespace

QString WriteFormText(TComponent* root)
{
    if (!root)
        throw EWriteError(QStringLiteral("No component to write"));
    return TFormWriter(root).Write();
}

// ======================================================================
// Reading a form

namespace {

// Follows the components a read has made (and the ones it must not keep
// pointers to): a component freed while the read runs leaves every list.
class TReadWatch : public TComponent {
public:
    TReadWatch() : TComponent(nullptr) {}
    std::vector<TComponent*> Created;
    std::function<void(TComponent*)> OnGone;
    void Watch(TComponent* c) { FreeNotification(c); }

protected:
    void Notification(TComponent* c, TOperation op) override
    {
        if (op != TOperation::opRemove)
            return;
        Created.erase(std::remove(Created.begin(), Created.end(), c), Created.end());
        if (OnGone)
            OnGone(c);
    }
};

class TFormReader {
public:
    TFormReader(TComponent* root) : FRoot(root), FWatch(new TReadWatch)
    {
        FWatch->OnGone = [this](TComponent* c) { Forget(c); };
    }
    ~TFormReader()
    {
        FWatch->OnGone = nullptr;
        FWatch->Free();
    }

    void Read(const TObjectNode& node, bool newRoot)
    {
        const TComponentState oldState = FRoot->ComponentState();
        FHandlers = FRoot->MethodTable();
        FFileRootName = node.Name;
        FDesigning = FRoot->HasState(csDesigning);
        try {
            if (node.ClassName.compare(FRoot->ClassName(), Qt::CaseInsensitive) != 0)
                throw EFormError(node.Line, QStringLiteral("The form holds a %1, not a %2").arg(node.ClassName, FRoot->ClassName()));
            SetStateFlag(FRoot, csLoading, true);
            SetStateFlag(FRoot, csReading, true);
            if (!node.Name.isEmpty() && (newRoot || FRoot->Name().isEmpty())) {
                const QString oldName = FRoot->Name();
                TComponent* root = FRoot;
                FRestores.push_back([root, oldName] { root->SetName(oldName); });
                Guard(node.Line, [&] { FRoot->SetName(node.Name); });
            }
            ReadObject(node, FRoot);
            ResolveFixups();
            for (TComponent* c : FWatch->Created)
                SetStateFlag(c, csReading, false);
            SetStateFlag(FRoot, csReading, false);
            // Loaded: the root, then the components in the order they were made.
            std::vector<TComponent*> loaded;
            loaded.push_back(FRoot);
            loaded.insert(loaded.end(), FWatch->Created.begin(), FWatch->Created.end());
            for (TComponent* c : loaded) {
                if (c != FRoot && std::find(FWatch->Created.begin(), FWatch->Created.end(), c) == FWatch->Created.end())
                    continue;  // freed by an earlier Loaded
                Guard(node.Line, [&] { c->Loaded(); });
            }
        } catch (...) {
            Rollback(oldState);
            throw;
        }
    }

private:
    struct Fixup {
        TComponent* Owner;  // the component whose (sub-)object holds the property
        TPersistent* Object;
        const TPropInfo* Prop;
        QString Target;
        int Line;
    };

    void Forget(TComponent* c)
    {
        FFixups.erase(std::remove_if(FFixups.begin(), FFixups.end(), [c](const Fixup& f) { return f.Owner == c; }),
                      FFixups.end());
        for (auto& r : FRefRestores)
            if (r.OldTarget == c)
                r.OldTarget = nullptr;
    }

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

    void ReadObject(const TObjectNode& node, TComponent* comp)
    {
        for (const TPropNode& p : node.Props)
            ReadProperty(comp, p);
        for (const TObjectNode& child : node.Children)
            ReadChild(child, comp);
    }

    void ReadChild(const TObjectNode& node, TComponent* parent)
    {
        const TClassInfo* cls = FindClass(node.ClassName);
        if (!cls)
            throw EFormError(node.Line, QStringLiteral("Class %1 not found").arg(node.ClassName));
        if (!cls->Creator())
            throw EFormError(node.Line, QStringLiteral("Class %1 cannot be created").arg(node.ClassName));
        if (!node.Name.isEmpty()) {
            if (FRoot->FindComponent(node.Name) ||
                (!FRoot->Name().isEmpty() && FRoot->Name().compare(node.Name, Qt::CaseInsensitive) == 0) ||
                FFileRootName.compare(node.Name, Qt::CaseInsensitive) == 0)
                throw EFormError(node.Line, QStringLiteral("A component named %1 already exists").arg(node.Name));
        }
        TComponent* comp = nullptr;
        Guard(node.Line, [&] { comp = cls->Creator()(FRoot); });
        if (!comp)
            throw EFormError(node.Line, QStringLiteral("Class %1 cannot be created").arg(node.ClassName));
        FWatch->Created.push_back(comp);
        FWatch->Watch(comp);
        if (comp->Owner() != FRoot) {
            // A factory that does not give the component to Root is refused.
            throw EFormError(node.Line, QStringLiteral("%1 was not created in the form").arg(node.ClassName));
        }
        if (FDesigning)
            comp->SetDesigning(true);
        SetStateFlag(comp, csLoading, true);
        SetStateFlag(comp, csReading, true);
        Guard(node.Line, [&] { comp->SetName(node.Name); });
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
        ReadObject(node, comp);
    }

    void ReadProperty(TComponent* comp, const TPropNode& node)
    {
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
        if (!p) {
            ReadDefined(comp, obj, last, node);
            return;
        }
        if (comp == FRoot)
            SaveRootValue(obj, *p);
        Guard(node.Line, [&] { SetValue(comp, obj, *p, node); });
    }

    void ReadDefined(TComponent* comp, TPersistent* obj, const QString& name, const TPropNode& node)
    {
        if (comp == FRoot)
            SaveRootDefined(obj, name);
        TReader reader(FRoot, name, node.Value);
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
        if (!reader.Found())
            throw EFormError(node.Line, QStringLiteral("Unknown property %1 of %2").arg(node.Name, comp->ClassName()));
        if (!reader.AtEnd())
            throw EFormError(reader.Line(), QStringLiteral("Property %1: more data than was read").arg(node.Name));
    }

    [[noreturn]] static void Bad(const TPropNode& node, const QString& what)
    {
        throw EFormError(node.Value.Line ? node.Value.Line : node.Line,
                         QStringLiteral("Invalid value for property %1: %2").arg(node.Name, what));
    }

    void SetValue(TComponent* comp, TPersistent* obj, const TPropInfo& p, const TPropNode& node)
    {
        const TFormValue& v = node.Value;
        switch (p.Kind) {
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
        case TTypeKind::tkBool:
            if (v.Type == TValueType::vaIdent && v.Text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
                p.SetOrd(*obj, 1);
            else if (v.Type == TValueType::vaIdent && v.Text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
                p.SetOrd(*obj, 0);
            else
                Bad(node, QStringLiteral("True or False expected"));
            return;
        case TTypeKind::tkEnum: {
            if (v.Type != TValueType::vaIdent)
                Bad(node, QStringLiteral("a value of %1 expected").arg(p.Enum->TypeName));
            const int i = p.Enum->IndexOf(v.Text);
            if (i < 0)
                Bad(node, QStringLiteral("%1 is not a value of %2").arg(v.Text, p.Enum->TypeName));
            p.SetOrd(*obj, i);
            return;
        }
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
        case TTypeKind::tkComponent:
            if (v.Type != TValueType::vaIdent)
                Bad(node, QStringLiteral("component name expected"));
            FFixups.push_back(Fixup{comp, obj, &p, v.Text, node.Line});
            return;
        case TTypeKind::tkMethod: {
            if (v.Type != TValueType::vaIdent || !IsValidIdent(v.Text))
                Bad(node, QStringLiteral("handler name expected"));
            TEventBase* ev = p.GetEvent(*obj);
            if (FDesigning) {
                ev->Clear();
                ev->SetHandlerName(v.Text);
                return;
            }
            if (!FHandlers)
                throw EFormError(node.Line, QStringLiteral("Event %1: the form has no handlers").arg(node.Name));
            if (!ev->Bind(*FHandlers, v.Text)) {
                if (FHandlers->Contains(v.Text))
                    throw EFormError(node.Line, QStringLiteral("Handler %1 does not suit event %2").arg(v.Text, node.Name));
                throw EFormError(node.Line, QStringLiteral("Handler %1 not found").arg(v.Text));
            }
            return;
        }
        case TTypeKind::tkClass:
            Bad(node, QStringLiteral("an object's properties are given one by one"));
        }
    }

    TComponent* FindTarget(const QString& name) const
    {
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
            if (!target)
                throw EFormError(f.Line, QStringLiteral("Component %1 not found").arg(f.Target));
            if (const TClassInfo* cls = f.Prop->ClassType(); cls && !target->ClassInfo()->InheritsFrom(*cls))
                throw EFormError(f.Line, QStringLiteral("%1 is not a %2").arg(f.Target, cls->Name()));
            Guard(f.Line, [&] { f.Prop->SetRef(*f.Object, target); });
        }
    }

    // ---- putting the root back after a failed read

    struct RefRestore {
        TPersistent* Object;
        const TPropInfo* Prop;
        TComponent* OldTarget;
    };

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
        TWriter writer(FRoot, [&](const QString& n, const TFormValue& v) {
            if (n.compare(name, Qt::CaseInsensitive) == 0)
                saved = std::make_shared<TFormValue>(v);
        });
        try {
            obj->DefineProperties(writer);
        } catch (...) {
            return;
        }
        if (!saved)
            return;
        TComponent* root = FRoot;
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
        for (auto it = FRestores.rbegin(); it != FRestores.rend(); ++it) {
            try {
                (*it)();
            } catch (...) {
            }
        }
        SetStateFlag(FRoot, csReading, (oldState & csReading) != 0);
        SetStateFlag(FRoot, csLoading, (oldState & csLoading) != 0);
    }

    TComponent* FRoot;
    TReadWatch* FWatch;
    THandlerTable* FHandlers = nullptr;
    QString FFileRootName;
    bool FDesigning = false;
    std::vector<Fixup> FFixups;
    std::vector<std::function<void()>> FRestores;
    std::vector<RefRestore> FRefRestores;
};

TObjectNode Parse(const QString& text)
{
    return TParser(text).ParseForm();
}

} // namespace

void ReadFormText(const QString& text, TComponent* root)
{
    if (!root)
        throw EReadError(QStringLiteral("No component to read into"));
    const TObjectNode node = Parse(text);
    TFormReader(root).Read(node, false);
}

TComponent* CreateFromFormText(const QString& text, TComponent* owner)
{
    const TObjectNode node = Parse(text);
    const TClassInfo* cls = FindClass(node.ClassName);
    if (!cls)
        throw EFormError(node.Line, QStringLiteral("Class %1 not found").arg(node.ClassName));
    if (!cls->Creator())
        throw EFormError(node.Line, QStringLiteral("Class %1 cannot be created").arg(node.ClassName));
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
    const QByteArray bytes = WriteFormText(root).toUtf8();
    stream.WriteBuffer(bytes.constData(), bytes.size());
}

void ReadForm(TStream& stream, TComponent* root)
{
    const int64_t size = stream.Remaining();
    if (size > MaxFormFileSize)
        throw EReadError(QStringLiteral("The form file is too large"));
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    if (size > 0)
        stream.ReadBuffer(bytes.data(), size);
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw EReadError(QStringLiteral("The form file is not UTF-8 text"));
    ReadFormText(text, root);
}

void SaveFormFile(const QString& fileName, TComponent* root)
{
    KivWriteFileAtomic(fileName, WriteFormText(root).toUtf8());
}

void LoadFormFile(const QString& fileName, TComponent* root)
{
    TFileStream f(fileName, fmOpenRead);
    ReadForm(f, root);
}

} // namespace kiv

// Form text to a tree of objects, properties and values.
#include "platform/vcl/FormText.h"
#include "platform/vcl/TypInfo.h"

#include <charconv>
#include <cmath>

namespace kiv::formtext {

// ======================================================================
// Lexer

namespace {

// Token kinds; End is what the lexer returns once the text is used up, and every later call
// returns it again. Symbol always holds exactly one character.
enum class TTok { End, Ident, Integer, Float, String, Binary, Symbol };

// Line is the line the token starts on, taken after leading blanks are skipped, so a binary block
// spanning lines carries its first line.
struct TToken {
    TTok Kind = TTok::End;
    int Line = 1;
    QString Text;   // identifier, string, symbol
    int64_t Int = 0;
    double Float = 0;
    QByteArray Bytes;
    // The parser keeps this offset as FPrevEnd and copies it into HeaderEnd, the End of a property
    // and EndEnd, so callers can locate pieces of the original text.
    qsizetype End = 0;  // offset just after the token
};

// ASCII letters and underscore only; a letter outside ASCII is not an identifier and is reported
// by Scan as an unexpected character.
bool IsIdentStart(char16_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsIdentChar(char16_t c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char16_t c) { return c >= '0' && c <= '9'; }
// Returns -1 for anything that is not a hexadecimal digit; Binary relies on that to reject the
// character.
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

    // End is set after Scan, so it points just past the token itself and not past the blanks that
    // follow it.
    TToken Next()
    {
        TToken t = Scan();
        t.End = FPos;
        return t;
    }

private:
    TToken Scan()
    {
        // Only space, tab, CR and LF are skipped; each LF raises the line count that error
        // messages report.
        SkipBlanks();
        TToken t;
        t.Line = FLine;
        if (FPos >= FText.size())
            return t;
        const char16_t c = At(FPos);
        if (IsIdentStart(c))
            return Ident(t);
        // A minus sign starts a number only when a digit follows at once; "-x" or "- 1" falls
        // through to the unexpected-character error, since '-' is not a symbol.
        if (IsDigit(c) || (c == '-' && FPos + 1 < FText.size() && IsDigit(At(FPos + 1))))
            return Number(t);
        if (c == '\'' || c == '#')
            return String(t);
        if (c == '{')
            return Binary(t);
        // '+' is a symbol only so that ParseValue can join strings; no other use of it is
        // accepted.
        if (c == '=' || c == ':' || c == '[' || c == ']' || c == '(' || c == ')' || c == ',' || c == '+') {
            t.Kind = TTok::Symbol;
            t.Text = QChar(c);
            ++FPos;
            return t;
        }
        // Control and non-ASCII characters are reported by their code, for example "#233", rather
        // than printed.
        if (c < 32 || c > 126)
            throw EFormError(FLine, QStringLiteral("Unexpected character #%1").arg(int(c)));
        throw EFormError(FLine, QStringLiteral("Unexpected character '%1'").arg(QChar(c)));
    }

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

    // A dot joins identifier parts only when an identifier start follows it, so "Font.Name" is one
    // token, while in "A." or "A.1" the token stops before the dot and the dot is then rejected.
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

    // "-12" gives Integer -12, "1.5" and "1e5" give Float, "1." gives Integer 1 followed by an
    // unexpected '.', and "1e" or "12px" raise Invalid number at the identifier check below.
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
        // The exponent is consumed only when a digit follows the optional sign; otherwise FPos
        // stays on the 'e' and the check below rejects it.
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
        // A number must not run straight into an identifier character, so "3D" is an error rather
        // than 3 followed by D.
        if (FPos < FText.size() && IsIdentChar(At(FPos)))
            throw EFormError(FLine, QStringLiteral("Invalid number"));
        // The scanned span holds only ASCII digits, sign, dot and exponent, so the conversion to
        // Latin-1 keeps every character.
        const QByteArray digits = FText.mid(start, FPos - start).toLatin1();
        const char* b = digits.constData();
        const char* e = b + digits.size();
        if (isFloat) {
            double v = 0;
            auto r = std::from_chars(b, e, v);
            // from_chars reports out of range for a value such as "1e999", so such a value is
            // never stored as infinity; the isfinite test also rejects any non-finite result.
            if (r.ec != std::errc() || r.ptr != e || !std::isfinite(v))
                throw EFormError(FLine, QStringLiteral("Invalid number %1").arg(QString::fromLatin1(digits)));
            t.Kind = TTok::Float;
            t.Float = v;
        } else {
            int64_t v = 0;
            auto r = std::from_chars(b, e, v);
            // An integer beyond the 64-bit range makes from_chars fail, and the text is reported
            // as out of range.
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
                    // A quoted part cannot span lines; meeting CR, LF or the end of the text
                    // inside it raises Unterminated string.
                    if (FPos >= FText.size() || At(FPos) == '\n' || At(FPos) == '\r')
                        throw EFormError(FLine, QStringLiteral("Unterminated string"));
                    const char16_t d = At(FPos++);
                    if (d == '\'') {
                        // A doubled quote inside a part stands for one quote, so 'it''s' yields
                        // it's.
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
                // At most six digits are read; the check below then rejects an empty code, a value
                // above 0xFFFF such as #65536, and a seventh digit, as in #0000065.
                while (FPos < FText.size() && IsDigit(At(FPos)) && FPos - start < 6) {
                    v = v * 10 + uint32_t(At(FPos) - '0');
                    ++FPos;
                }
                if (FPos == start || v > 0xFFFF || (FPos < FText.size() && IsDigit(At(FPos))))
                    throw EFormError(FLine, QStringLiteral("Invalid character code in string"));
                // The code becomes one UTF-16 unit, so a lone surrogate value is accepted as it
                // stands.
                s += QChar(char16_t(v));
            } else {
                break;
            }
        }
        t.Kind = TTok::String;
        t.Text = s;
        return t;
    }

    // Hex digits may be spread over lines with blanks between them; they pair high nibble first,
    // so "{0A ff}" yields the two bytes 0x0A and 0xFF.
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

    // A reference: the lexer must not outlive the string it was built on, which holds for the
    // temporary parsers below.
    const QString& FText;
    qsizetype FPos = 0;
    int FLine = 1;
};

// ======================================================================
// Parser: text to a tree of objects, properties and values.

class TParser {
public:
    // Reads the first token at once, so FTok always holds one token of lookahead.
    explicit TParser(const QString& text) : FLexer(text) { Advance(); }

    // Parses at least one object; empty text raises "'object' expected, found the end of the
    // file".
    std::vector<TObjectNode> ParseObjects()
    {
        std::vector<TObjectNode> list;
        do
            list.push_back(ParseObject(0));
        while (FTok.Kind != TTok::End);
        return list;
    }

    // Exactly one object; anything after its 'end' is an error.
    TObjectNode ParseForm()
    {
        TObjectNode root = ParseObject(0);
        if (FTok.Kind != TTok::End)
            throw EFormError(FTok.Line, QStringLiteral("Text after the end of the form"));
        return root;
    }

private:
    // Before moving on, remembers where the consumed token ended; that is how HeaderEnd and
    // property ends are found after a token has been passed.
    void Advance()
    {
        FPrevEnd = FTok.End;
        FTok = FLexer.Next();
    }
    // Keywords are matched without regard to case and are not reserved; they count only where the
    // parser looks for them.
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
    // Names, class names and set elements must pass this check, while property names accept any
    // identifier token, dotted ones included.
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
        // The root has depth 0, so MaxObjectDepth + 1 levels of objects are accepted.
        if (depth > MaxObjectDepth)
            throw EFormError(line, QStringLiteral("Objects nested too deeply"));
        TObjectNode node;
        node.Line = line;
        if (FTok.Kind != TTok::Ident || !IsPlainIdent(FTok.Text))
            throw EFormError(FTok.Line, QStringLiteral("Component name or class name expected"));
        QString first = FTok.Text;
        Advance();
        // "object Button1: TButton" sets both Name and ClassName; "object TButton" leaves Name
        // empty.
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
        // The offset just after the class name.
        node.HeaderEnd = FPrevEnd;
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
            // '=' is tested before the 'end' and 'object' keywords, so "End = 1" is read as a
            // property, not as the end of the object.
            if (IsSymbol('=')) {
                Advance();
                TPropNode p;
                p.Name = nameTok.Text;
                p.Line = nameTok.Line;
                p.Value = ParseValue(0);
                p.End = FPrevEnd;
                // Order keeps properties and children in text order: index i for Props[i], -1-i
                // for Children[i]; for property, object, property it holds 0, -1, 1.
                node.Order.push_back(int(node.Props.size()));
                node.Props.push_back(std::move(p));
                continue;
            }
            if (nameTok.Text.compare(QLatin1String("end"), Qt::CaseInsensitive) == 0) {
                node.EndEnd = nameTok.End;
                break;
            }
            if (nameTok.Text.compare(QLatin1String("object"), Qt::CaseInsensitive) == 0) {
                node.Order.push_back(-1 - int(node.Children.size()));
                node.Children.push_back(ParseNested(depth + 1, nameTok.Line));
                continue;
            }
            // Reached, for example, by "Caption 'x'", where an identifier is followed by neither
            // '=' nor a keyword.
            throw EFormError(nameTok.Line, QStringLiteral("'=' expected after %1").arg(nameTok.Text));
        }
    }

    // Property values start at depth 0; each list level adds 1 up to MaxValueDepth.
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
            // 'ab' + 'cd' yields "ab cd" without the blank, i.e. "abcd"; a '+' must be followed by
            // another string.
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
                // "[]" is an empty set; a trailing comma as in "[a,]" raises Set element expected.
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
                // List items are written one after another with no separator, as in "(1 2 3)"; a
                // comma inside a list ends up as "Value expected".
                while (!IsSymbol(')')) {
                    if (FTok.Kind == TTok::End)
                        throw EFormError(FTok.Line, QStringLiteral("')' expected, found the end of the file"));
                    v.Items.push_back(ParseValue(depth + 1));
                }
                Advance();
                return v;
            }
            // Any other symbol, such as ',' or ')', cannot start a value.
            break;
        case TTok::End:
            throw EFormError(FTok.Line, QStringLiteral("Value expected, found the end of the file"));
        }
        throw EFormError(FTok.Line, QStringLiteral("Value expected"));
    }

    TLexer FLexer;
    TToken FTok;
    qsizetype FPrevEnd = 0;
};

} // namespace

// Each call builds its own parser over the caller's string, which outlives it for the duration of
// the call.
TObjectNode ParseFormText(const QString& text) { return TParser(text).ParseForm(); }

std::vector<TObjectNode> ParseFormObjects(const QString& text) { return TParser(text).ParseObjects(); }

} // namespace kiv::formtext

/*
 * Records what a PDF writer sends through a device and builds an incremental update that gives the
 * finished file an Info dictionary with an author and subject. TPdfTap sits in front of the real
 * output, forwarding each write and keeping the first and last Keep bytes and the total count.
 * KivPdfInfoUpdate then reads the trailer and startxref from that tail, finds the old Info object
 * in the head, and returns the bytes to append. A small tokenizer (DictionaryTokens, Entries,
 * Find, Number, Reference) reads just enough PDF syntax for those two dictionaries. Refuse turns
 * every failure into an Exception.
 */
#include "platform/vcl/PdfInfo.h"
#include "platform/rtl/Exceptions.h"

#include <optional>
#include <utility>
#include <vector>

namespace kiv {

// Opening itself unbuffered makes each write reach writeData at once, so head, tail and size
// always match what the target has been given.
TPdfTap::TPdfTap(QIODevice* target) : FTarget(target) { QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered); }

qint64 TPdfTap::writeData(const char* data, qint64 length)
{
    // Only what the target accepted is recorded; a zero or negative count is returned unchanged
    // and nothing is kept.
    const qint64 written = FTarget->write(data, length);
    if (written <= 0)
        return written;
    // The head fills once and then stops: with Keep 65536 and writes of 40000 bytes, the first is
    // kept whole, the second gives 25536 bytes and later ones give none.
    if (FHead.size() < Keep)
        FHead.append(data, std::min<qint64>(written, Keep - FHead.size()));
    // The tail may grow to 2*Keep before its front is cut back to Keep, so the removal happens
    // about once per Keep bytes rather than on every write; Tail() returns only the last Keep.
    FTail.append(data, written);
    if (FTail.size() > 2 * Keep)
        FTail.remove(0, FTail.size() - Keep);
    FSize += written;
    return written;
}

// Any UTF-16 unit below 0x20 or from 0x7f up switches the whole text to the hex form; empty text
// gives "()", and a(b gives (a\(b).
QByteArray KivPdfTextString(const QString& text)
{
    bool ascii = true;
    for (const QChar c : text)
        ascii = ascii && c.unicode() >= 0x20 && c.unicode() < 0x7f;
    if (ascii) {
        QByteArray out = "(";
        for (const QChar c : text) {
            const char b = char(c.unicode());
            if (b == '(' || b == ')' || b == '\\')
                out += '\\';
            out += b;
        }
        return out + ')';
    }
    // Each code unit is written high byte first after the FE FF mark, so é gives <FEFF00E9>; a
    // character outside the basic plane arrives as two surrogate units and both are written.
    QByteArray utf16 = "\xfe\xff";
    for (const QChar c : text) {
        utf16 += char(c.unicode() >> 8);
        utf16 += char(c.unicode() & 0xff);
    }
    return '<' + utf16.toHex().toUpper() + '>';
}

namespace {

[[noreturn]] void Refuse(const QString& why)
{
    throw Exception(QStringLiteral("The PDF's author and subject cannot be added: %1").arg(why));
}

bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
bool IsDelimiter(char c) { return IsSpace(c) || QByteArray("()<>[]{}/%").contains(c); }

// The tokens of a dictionary's entries, from just after "<<" to its ">>".
// Each token is kept as written; Pos ends just past the ">>".
std::optional<std::vector<QByteArray>> DictionaryTokens(const QByteArray& s, qsizetype& pos)
{
    std::vector<QByteArray> tokens;
    int nesting = 0;  // arrays and inner dictionaries stay inside one token
    QByteArray open;
    // While an array or inner dictionary is open, tokens are appended to its text instead of
    // standing alone, so a whole array becomes one token.
    auto add = [&](QByteArray token) {
        if (nesting > 0 || !open.isEmpty())
            open += token;
        else
            tokens.push_back(std::move(token));
    };
    while (pos < s.size()) {
        const char c = s[pos];
        if (IsSpace(c)) {
            // Inside an open array or dictionary each white-space character becomes one space:
            // "[1\n2]" is kept as "[1 2]". Outside, white space only separates.
            if (!open.isEmpty())
                open += ' ';
            ++pos;
        } else if (c == '%') {
            // A comment runs to the end of its line and gives no token; a '%' inside a string
            // never gets here, as strings are consumed whole below.
            while (pos < s.size() && s[pos] != '\n' && s[pos] != '\r')
                ++pos;
        } else if (c == '(') {
            // A literal string keeps balanced parentheses and skips the character after each
            // backslash; an unterminated string fails the whole parse.
            const qsizetype start = pos++;
            int depth = 1;
            while (pos < s.size() && depth > 0) {
                if (s[pos] == '\\')
                    ++pos;
                else if (s[pos] == '(')
                    ++depth;
                else if (s[pos] == ')')
                    --depth;
                ++pos;
            }
            if (depth > 0)
                return std::nullopt;
            add(s.mid(start, pos - start));
        } else if (s.mid(pos, 2) == ">>") {
            // A ">>" at depth 0 ends the dictionary being read, leaving pos just past it; deeper,
            // it closes an inner dictionary and completes its token.
            pos += 2;
            if (nesting == 0)
                return tokens;
            --nesting;
            open += ">>";
            if (nesting == 0) {
                tokens.push_back(std::move(open));
                open.clear();
            }
        } else if (s.mid(pos, 2) == "<<" || c == '[') {
            // "<<" is tested here, before the single '<' branch below, so a dictionary is not
            // taken for a hex string.
            const QByteArray mark = c == '[' ? "[" : "<<";
            pos += mark.size();
            ++nesting;
            open += mark;
        } else if (c == ']') {
            ++pos;
            if (nesting == 0)
                return std::nullopt;
            --nesting;
            open += ']';
            if (nesting == 0) {
                tokens.push_back(std::move(open));
                open.clear();
            }
        } else if (c == '<') {
            const qsizetype end = s.indexOf('>', pos);
            if (end < 0)
                return std::nullopt;
            add(s.mid(pos, end + 1 - pos));
            pos = end + 1;
        } else {
            // Names, numbers and keywords run to the next delimiter; as '/' is one, "/Size/Root"
            // gives two tokens.
            const qsizetype start = pos++;
            while (pos < s.size() && !IsDelimiter(s[pos]))
                ++pos;
            add(s.mid(start, pos - start));
        }
    }
    return std::nullopt;
}

// A dictionary's entries: key (with its slash) and value as written.
using TEntries = std::vector<std::pair<QByteArray, QByteArray>>;

// A token that is not a name where a key belongs, or a key with no value, fails the whole
// dictionary.
std::optional<TEntries> Entries(const std::vector<QByteArray>& tokens)
{
    TEntries entries;
    for (size_t i = 0; i < tokens.size();) {
        if (!tokens[i].startsWith('/') || i + 1 >= tokens.size())
            return std::nullopt;
        QByteArray value = tokens[i + 1];
        size_t next = i + 2;
        // an indirect reference: "12 0 R"
        if (next + 1 < tokens.size() && tokens[next + 1] == "R" && !tokens[next].startsWith('/')) {
            // For /Root 1 0 R the tokens 1, 0 and R become the value "1 0 R"; the name check keeps
            // /A 5 /B R from being read as a reference.
            value += ' ' + tokens[next] + " R";
            next += 2;
        }
        entries.emplace_back(tokens[i], value);
        i = next;
    }
    return entries;
}

// The first matching key wins; an absent key gives an empty array, which callers take as absent.
QByteArray Find(const TEntries& entries, const QByteArray& key)
{
    for (const auto& [k, v] : entries)
        if (k == key)
            return v;
    return {};
}

std::optional<qint64> Number(const QByteArray& text)
{
    bool ok = false;
    // Surrounding white space is allowed; anything but a whole non-negative integer gives nothing.
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (!ok || n < 0)
        return std::nullopt;
    return n;
}

// "N G R" -> N and G
std::optional<std::pair<qint64, qint64>> Reference(const QByteArray& value)
{
    // simplified() collapses runs of white space so the value splits into exactly three parts;
    // object number 0 is refused, generation 0 accepted.
    const QList<QByteArray> parts = value.simplified().split(' ');
    if (parts.size() != 3 || parts[2] != "R")
        return std::nullopt;
    const auto n = Number(parts[0]);
    const auto g = Number(parts[1]);
    if (!n || !g || *n == 0)
        return std::nullopt;
    return std::make_pair(*n, *g);
}

} // namespace

QByteArray KivPdfInfoUpdate(const QByteArray& head, const QByteArray& tail, qint64 size, const QString& author,
                            const QString& subject)
{
    // the end: "trailer << ... >> startxref N %%EOF"
    const qsizetype startxref = tail.lastIndexOf("startxref");
    if (startxref < 0 || tail.indexOf("%%EOF", startxref) < 0)
        Refuse(QStringLiteral("the file does not end with startxref and %%EOF"));
    // 9 is the length of "startxref"; the offset is the digits after any white space.
    qsizetype p = startxref + 9;
    while (p < tail.size() && IsSpace(tail[p]))
        ++p;
    qsizetype q = p;
    while (q < tail.size() && tail[q] >= '0' && tail[q] <= '9')
        ++q;
    const std::optional<qint64> previous = Number(tail.mid(p, q - p));
    if (!previous || *previous >= size)
        Refuse(QStringLiteral("the cross-reference offset is not valid"));
    // tailStart is the file offset of Tail's first byte: with size 200000 and a 65536-byte tail it
    // is 134464, so an xref at 150000 is looked for at tail index 15536. An offset before the tail
    // is not checked.
    const qint64 tailStart = size - tail.size();
    if (*previous >= tailStart && !tail.mid(*previous - tailStart).startsWith("xref"))
        Refuse(QStringLiteral("no cross-reference table where the file says"));

    // The dictionary must start and end before startxref; the test of t after parsing catches one
    // that runs past it.
    const qsizetype trailer = tail.lastIndexOf("trailer", startxref);
    if (trailer < 0)
        Refuse(QStringLiteral("no trailer (a cross-reference stream is not supported)"));
    qsizetype t = tail.indexOf("<<", trailer);
    if (t < 0 || t > startxref)
        Refuse(QStringLiteral("the trailer has no dictionary"));
    t += 2;
    const auto trailerTokens = DictionaryTokens(tail, t);
    const auto trailerEntries = trailerTokens ? Entries(*trailerTokens) : std::nullopt;
    if (!trailerEntries || t > startxref)
        Refuse(QStringLiteral("the trailer cannot be read"));
    if (!Find(*trailerEntries, "/Encrypt").isEmpty())
        Refuse(QStringLiteral("the file is encrypted"));
    // /Size is the next free object number and becomes the new Info object's number; /Root is
    // copied into the new trailer.
    const std::optional<qint64> objects = Number(Find(*trailerEntries, "/Size"));
    const QByteArray root = Find(*trailerEntries, "/Root");
    if (!objects || *objects < 1 || !Reference(root))
        Refuse(QStringLiteral("the trailer lacks /Size or /Root"));

    // the old Info dictionary's entries, without the ones replaced
    TEntries info;
    const QByteArray oldInfo = Find(*trailerEntries, "/Info");
    if (!oldInfo.isEmpty()) {
        const auto ref = Reference(oldInfo);
        if (!ref)
            Refuse(QStringLiteral("the trailer's /Info is not a reference"));
        // The mark must begin the data or follow white space, so "2 0 obj" is not matched inside
        // "12 0 obj"; the search resumes one byte past each rejected hit.
        const QByteArray mark = QByteArray::number(ref->first) + ' ' + QByteArray::number(ref->second) + " obj";
        qsizetype at = -1;
        for (qsizetype from = 0; (at = head.indexOf(mark, from)) >= 0; from = at + 1)
            if (at == 0 || IsSpace(head[at - 1]))
                break;
        if (at < 0)
            Refuse(QStringLiteral("the Info object is not where the writer puts it"));
        qsizetype d = at + mark.size();
        while (d < head.size() && IsSpace(head[d]))
            ++d;
        if (head.mid(d, 2) != "<<")
            Refuse(QStringLiteral("the Info object is not a dictionary"));
        d += 2;
        const auto tokens = DictionaryTokens(head, d);
        const auto entries = tokens ? Entries(*tokens) : std::nullopt;
        if (!entries)
            Refuse(QStringLiteral("the Info dictionary cannot be read"));
        // Old entries keep their order; Author or Subject is dropped only when a non-empty new
        // value replaces it.
        for (const auto& entry : *entries)
            if (!(entry.first == "/Author" && !author.isEmpty()) && !(entry.first == "/Subject" && !subject.isEmpty()))
                info.push_back(entry);
    }
    if (!author.isEmpty())
        info.emplace_back("/Author", KivPdfTextString(author));
    if (!subject.isEmpty())
        info.emplace_back("/Subject", KivPdfTextString(subject));

    QByteArray out;
    // The added line break counts in objectAt, so the offset points at the new object itself.
    if (!tail.endsWith('\n') && !tail.endsWith('\r'))
        out += '\n';
    // A 5000-byte file ending in a newline with /Size 12 gets object 12 at offset 5000, "xref\n12
    // 1\n", the entry "0000005000 00000 n \n", and a trailer with /Size 13 and /Info 12 0 R.
    const qint64 number = *objects;
    const qint64 objectAt = size + out.size();
    out += QByteArray::number(number) + " 0 obj\n<<\n";
    for (const auto& [key, value] : info)
        out += key + ' ' + value + '\n';
    out += ">>\nendobj\n";
    const qint64 xrefAt = size + out.size();
    out += "xref\n" + QByteArray::number(number) + " 1\n";
    // Each entry is 20 bytes: a ten-digit offset, a five-digit generation, "n", a space and a
    // newline.
    out += QByteArray::number(objectAt).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<<\n/Size " + QByteArray::number(number + 1) + "\n/Root " + root + "\n/Info " +
           QByteArray::number(number) + " 0 R\n";
    // /ID is copied as written; /Prev links back to the previous xref so older objects stay
    // reachable.
    const QByteArray id = Find(*trailerEntries, "/ID");
    if (!id.isEmpty())
        out += "/ID " + id + '\n';
    out += "/Prev " + QByteArray::number(*previous) + "\n>>\nstartxref\n" + QByteArray::number(xrefAt) + "\n%%EOF\n";
    return out;
}

} // namespace kiv

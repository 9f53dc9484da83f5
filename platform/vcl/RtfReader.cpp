#include "platform/vcl/RtfReader.h"

#include "platform/rtl/Encoding.h"

#include <QColor>
#include <QHash>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace kiv {

namespace {

// Where the current group's content goes: Text into the document, the two tables into FFonts and
// FColors, and Skip nowhere until the group that set it closes and its saved state returns.
enum class TDest : uint8_t { Text, FontTable, ColorTable, Skip };

// The state saved for each open group. CodePage decodes the bytes of \' escapes and of 8-bit
// source characters.
struct TState {
    QTextCharFormat Char;
    QTextBlockFormat Block;
    TDest Dest = TDest::Text;
    int Uc = 1;
    int CodePage = 1252;
};

// One entry of the font table, stored under its \f number.
struct TFontEntry {
    QString Name;
    int CodePage = 0;  // 0: the document's
};

// Destinations that hold no text of the document.
bool IsSkippedDestination(const QString& word)
{
    static const QStringList words{
        QStringLiteral("info"),          QStringLiteral("stylesheet"),   QStringLiteral("pict"),
        QStringLiteral("object"),        QStringLiteral("header"),       QStringLiteral("headerl"),
        QStringLiteral("headerr"),       QStringLiteral("headerf"),      QStringLiteral("footer"),
        QStringLiteral("footerl"),       QStringLiteral("footerr"),      QStringLiteral("footerf"),
        QStringLiteral("footnote"),      QStringLiteral("annotation"),   QStringLiteral("fldinst"),
        QStringLiteral("listtable"),     QStringLiteral("listoverridetable"), QStringLiteral("revtbl"),
        QStringLiteral("rsidtbl"),       QStringLiteral("filetbl"),      QStringLiteral("xe"),
        QStringLiteral("tc"),            QStringLiteral("nonshppict"),   QStringLiteral("themedata"),
        QStringLiteral("colorschememapping"), QStringLiteral("datastore"), QStringLiteral("latentstyles"),
        QStringLiteral("generator"),     QStringLiteral("falt"),         QStringLiteral("panose"),
        QStringLiteral("bkmkstart"),     QStringLiteral("bkmkend"),      QStringLiteral("template"),
    };
    return words.contains(word);
}

// Maps a \fcharset value to a code page. Charset 1 and any value not listed take the document's
// code page.
int CodePageOfCharset(int charset, int documentCodePage)
{
    switch (charset) {
    case 0: return 1252;
    case 1: return documentCodePage;
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return documentCodePage;
    }
}

// A code page other than 1252 is turned into a decoder name, for example 1250 into "windows-1250".
// A name the decoder does not know falls back to Windows-1252. After a decoding error, any NUL in
// the output becomes U+FFFD.
QString DecodeCodePage(const QByteArray& bytes, int codePage)
{
    if (codePage == 1252 || bytes.isEmpty())
        return DecodeWindows1252(bytes.constData(), bytes.size());
    QByteArray name;
    switch (codePage) {
    case 932: name = "Shift_JIS"; break;
    case 936: name = "GBK"; break;
    case 949: name = "EUC-KR"; break;
    case 950: name = "Big5"; break;
    case 10000: name = "macintosh"; break;
    case 437: name = "IBM437"; break;
    case 850: name = "IBM850"; break;
    case 65001: name = "UTF-8"; break;
    default: name = "windows-" + QByteArray::number(codePage); break;
    }
    QStringDecoder decoder(name.constData());
    if (!decoder.isValid())
        return DecodeWindows1252(bytes.constData(), bytes.size());
    QString out = decoder.decode(bytes);
    if (decoder.hasError())
        out.replace(QChar(0), QChar(QChar::ReplacementCharacter));
    return out;
}

// Returns -1 for a non-hex character, which Read takes as a cut \' escape.
int HexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// ASCII letters only, so a control word ends at the first character outside a-z and A-Z.
bool IsLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool IsDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

// Turns one RTF source into the text and formats of a document. It is used once, through ReadRtf.
class TRtfReader {
public:
    // Holds a reference to the source, which must outlive the reader. With eightBit, source
    // characters 0x80 to 0xFF are taken as bytes of the current code page.
    TRtfReader(const QString& source, bool eightBit, QTextDocument& document)
        : FSource(source), FEightBit(eightBit), FDocument(document), FCursor(&document)
    {
    }

    TRtfDocumentInfo Read();

private:
    void Group(bool open);
    void ControlWord(const QString& word, bool hasParam, int64_t param);
    void ControlSymbol(QChar c);
    void Character(char16_t c);
    void Byte(uint8_t b);
    void FlushBytes();
    void FlushText();
    void Paragraph();
    void EndTableEntry();
    bool Skipping() const { return FState.Dest == TDest::Skip; }
    // One character of the text counted against \uc's skip; true when skipped.
    bool SkipFallback();
    int Param(bool hasParam, int64_t param, int absent) const { return hasParam ? int(param) : absent; }
    QColor ColorAt(int64_t index) const;

    const QString& FSource;
    bool FEightBit;
    QTextDocument& FDocument;
    QTextCursor FCursor;
    TState FState;
    std::vector<TState> FStack;
    // Closing braces first use up FFlat, so groups this deep restore no state of their own.
    int FFlat = 0;          // open groups beyond RtfMaxDepth, read without their own state
    bool FStarDest = false;  // \* seen at the start of this group
    // True from a '{' until the group's first token. ControlWord uses it to recognise a
    // destination word, and \* leaves it set.
    bool FGroupStart = false;
    int FSkipCount = 0;      // fallback characters of \u still to skip
    // The code page set by \ansi, \ansicpg, \mac, \pc or \pca. \plain returns to it, as does \f
    // for a font with no charset.
    int FDocCodePage = 1252;
    int FDefaultFont = -1;
    QHash<int, TFontEntry> FFonts;
    // The \f number of the font-table entry being read; -1 when none is open.
    int FFontEntry = -1;
    QString FFontName;
    int FFontCharset = -1;
    std::vector<QColor> FColors;  // invalid: the automatic colour
    // Components of the colour entry being read. FColorSet tells an empty entry, which is the
    // automatic colour, from an explicit black.
    int FRed = 0, FGreen = 0, FBlue = 0;
    bool FColorSet = false;
    QByteArray FBytes;
    QString FText;
    // Set by a paragraph mark. The new block is inserted only when more text arrives, so a final
    // \par adds no empty paragraph.
    bool FPendingParagraph = false;
};

// The document is cleared first. Reading stops when the outermost group closes, without restoring
// its state. Anything after that group is ignored.
TRtfDocumentInfo TRtfReader::Read()
{
    FDocument.clear();
    FCursor = QTextCursor(&FDocument);
    const qsizetype n = FSource.size();
    int depth = 0;
    bool started = false;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = FSource.at(i);
        if (c == QLatin1Char('{')) {
            ++i;
            ++depth;
            started = true;
            Group(true);
            continue;
        }
        if (c == QLatin1Char('}')) {
            ++i;
            if (depth == 0)
                continue;  // a closing brace too many
            --depth;
            if (depth == 0 && started)
                break;  // the document ends with its outermost group, in its state
            Group(false);
            continue;
        }
        if (c == QLatin1Char('\\')) {
            ++i;
            if (i >= n)
                break;
            const QChar d = FSource.at(i);
            if (IsLetter(d)) {
                const qsizetype start = i;
                while (i < n && IsLetter(FSource.at(i)))
                    ++i;
                // control words are short; a long run of letters is read whole and taken as unknown
                const QString word = i - start <= 32 ? FSource.mid(start, i - start) : QString();
                bool hasParam = false;
                bool negative = false;
                int64_t value = 0;
                // A '-' is a sign only when a digit follows it; otherwise it is read on as text.
                if (i < n && FSource.at(i) == QLatin1Char('-') && i + 1 < n && IsDigit(FSource.at(i + 1))) {
                    negative = true;
                    ++i;
                }
                while (i < n && IsDigit(FSource.at(i))) {
                    hasParam = true;
                    // The value saturates at INT32_MAX, so a long run of digits cannot overflow.
                    value = std::min<int64_t>(value * 10 + (FSource.at(i).unicode() - '0'), INT32_MAX);
                    ++i;
                }
                if (negative)
                    value = -value;
                // A single space ends the control word and is consumed with it.
                if (i < n && FSource.at(i) == QLatin1Char(' '))
                    ++i;
                if (word == QLatin1String("bin") && hasParam) {
                    // binary data: skipped, never read as text
                    FlushText();
                    i += std::clamp<int64_t>(value, 0, n - i);
                    continue;
                }
                if (FSkipCount > 0 && FState.Dest == TDest::Text) {
                    --FSkipCount;
                    continue;
                }
                ControlWord(word, hasParam, value);
                // Any control word ends the group start, so only the first word of a group can
                // name a destination.
                FGroupStart = false;
                continue;
            }
            ++i;
            if (d == QLatin1Char('\'')) {
                int hi = i < n ? HexValue(FSource.at(i)) : -1;
                int lo = i + 1 < n ? HexValue(FSource.at(i + 1)) : -1;
                // Both hex digits are needed. If only the first is valid it is consumed, and the
                // next character is read on as usual.
                if (hi < 0 || lo < 0) {
                    // a cut escape: what there is of it is dropped
                    if (hi >= 0)
                        ++i;
                    continue;
                }
                i += 2;
                FGroupStart = false;
                // A \' escape counts as one fallback character.
                if (SkipFallback())
                    continue;
                Byte(uint8_t(hi * 16 + lo));
                continue;
            }
            ControlSymbol(d);
            continue;
        }
        ++i;
        // Bare CR and LF in the source are not text. A backslash before them is handled in
        // ControlSymbol as \par.
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            continue;
        FGroupStart = false;
        if (SkipFallback())
            continue;
        const char16_t u = c.unicode();
        if (FEightBit && u >= 0x80 && u <= 0xFF)
            Byte(uint8_t(u));
        else
            Character(u);
    }
    // groups left open end here
    FlushText();
    // When a paragraph is pending, Paragraph has already given it its format. Otherwise the last
    // block takes the format in force at the end.
    if (!FPendingParagraph)
        FCursor.setBlockFormat(FState.Block);
    TRtfDocumentInfo info;
    // The face of the \deff font, when the font table has an entry for it. Otherwise DefaultFace
    // stays as built.
    if (FFonts.contains(FDefaultFont))
        info.DefaultFace = FFonts.value(FDefaultFont).Name;
    return info;
}

// Fallback skipping applies only inside text. Elsewhere the count is dropped, so a table or
// skipped group never eats characters.
bool TRtfReader::SkipFallback()
{
    if (FSkipCount <= 0)
        return false;
    if (FState.Dest != TDest::Text) {
        FSkipCount = 0;
        return false;
    }
    --FSkipCount;
    return true;
}

void TRtfReader::Group(bool open)
{
    FlushText();
    FSkipCount = 0;
    if (open) {
        if (int(FStack.size()) < RtfMaxDepth)
            FStack.push_back(FState);
        else
            ++FFlat;
        FGroupStart = true;
        FStarDest = false;
        return;
    }
    // A font entry with no closing ';' is ended by its group's brace.
    if (FState.Dest == TDest::FontTable && FFontEntry >= 0)
        EndTableEntry();
    if (FFlat > 0) {
        --FFlat;
    } else if (!FStack.empty()) {
        FState = FStack.back();
        FStack.pop_back();
    }
    FGroupStart = false;
    FStarDest = false;
}

// Escaped backslash and braces are literal characters and count as fallback. \~ gives U+00A0 and
// \_ gives U+2011.
void TRtfReader::ControlSymbol(QChar c)
{
    switch (c.unicode()) {
    case '\\':
    case '{':
    case '}':
        if (!SkipFallback())
            Character(c.unicode());
        break;
    case '~': Character(0x00A0); break;
    case '_': Character(0x2011); break;
    case '-': break;  // an optional hyphen
    case '*':
        // Returns without clearing FGroupStart, so the next word is still read as the group's
        // destination.
        if (FGroupStart)
            FStarDest = true;
        return;
    case '\r':
    case '\n': ControlWord(QStringLiteral("par"), false, 0); break;
    case '\t': Character('\t'); break;
    default: break;
    }
    FGroupStart = false;
}

// Index 0 and any index outside the table give an invalid colour, which clears the foreground or
// background.
QColor TRtfReader::ColorAt(int64_t index) const
{
    if (index <= 0 || index >= int64_t(FColors.size()))
        return QColor();
    return FColors[size_t(index)];
}

// The checks run in order: destination, skipping, table contents, document settings, special
// characters, paragraph marks, Unicode, then character and paragraph formatting. A word no check
// knows changes nothing but does flush the text.
void TRtfReader::ControlWord(const QString& word, bool hasParam, int64_t param)
{
    // A destination: the first control word of a group.
    if (FGroupStart) {
        if (word == QLatin1String("fonttbl")) {
            FlushText();
            FState.Dest = TDest::FontTable;
            return;
        }
        if (word == QLatin1String("colortbl")) {
            FlushText();
            FState.Dest = TDest::ColorTable;
            FColors.clear();
            return;
        }
        // fonttbl and colortbl are tested first, so they are read even after \*. Any other starred
        // destination is skipped.
        if (FStarDest || IsSkippedDestination(word)) {
            FlushText();
            FState.Dest = TDest::Skip;
            return;
        }
    }
    if (Skipping())
        return;

    if (FState.Dest == TDest::FontTable) {
        if (word == QLatin1String("f")) {
            if (FFontEntry >= 0)
                EndTableEntry();
            // A new \f inside the table ends the previous entry even without its ';'.
            FFontEntry = int(std::clamp<int64_t>(param, 0, INT32_MAX));
            FFontName.clear();
            FFontCharset = -1;
        } else if (word == QLatin1String("fcharset")) {
            FFontCharset = int(std::clamp<int64_t>(param, 0, 255));
        }
        return;
    }
    if (FState.Dest == TDest::ColorTable) {
        const int v = int(std::clamp<int64_t>(param, 0, 255));
        if (word == QLatin1String("red"))
            FRed = v, FColorSet = true;
        else if (word == QLatin1String("green"))
            FGreen = v, FColorSet = true;
        else if (word == QLatin1String("blue"))
            FBlue = v, FColorSet = true;
        return;
    }

    // Document-wide settings.
    if (word == QLatin1String("ansi")) {
        FDocCodePage = FState.CodePage = 1252;
        return;
    }
    if (word == QLatin1String("ansicpg")) {
        // Accepted only from 1 to 99999; other values leave the code page as it is.
        if (param > 0 && param < 100000)
            FDocCodePage = FState.CodePage = int(param);
        return;
    }
    if (word == QLatin1String("mac")) {
        FDocCodePage = FState.CodePage = 10000;
        return;
    }
    if (word == QLatin1String("pc")) {
        FDocCodePage = FState.CodePage = 437;
        return;
    }
    if (word == QLatin1String("pca")) {
        FDocCodePage = FState.CodePage = 850;
        return;
    }
    if (word == QLatin1String("deff")) {
        FDefaultFont = int(std::clamp<int64_t>(param, 0, INT32_MAX));
        return;
    }

    // Special characters.
    struct TSpecial {
        const char* Word;
        char16_t Char;
    };
    // \line becomes U+2028 and \cell a tab, as characters inside the current paragraph.
    static const TSpecial specials[] = {
        {"tab", u'\t'},      {"line", 0x2028},     {"emdash", 0x2014},    {"endash", 0x2013},
        {"bullet", 0x2022},  {"lquote", 0x2018},   {"rquote", 0x2019},    {"ldblquote", 0x201C},
        {"rdblquote", 0x201D}, {"emspace", 0x2003}, {"enspace", 0x2002},  {"cell", u'\t'},
    };
    for (const TSpecial& s : specials)
        if (word == QLatin1String(s.Word)) {
            Character(s.Char);
            return;
        }
    // \row, \page and \sect each end a paragraph, as \par does.
    if (word == QLatin1String("par") || word == QLatin1String("row") || word == QLatin1String("page") ||
        word == QLatin1String("sect")) {
        Paragraph();
        return;
    }
    if (word == QLatin1String("u")) {
        if (!hasParam)
            return;
        // a signed 16-bit value; anything else is no character
        char16_t u = QChar::ReplacementCharacter;
        if (param >= -32768 && param <= 65535)
            u = char16_t(param < 0 ? param + 65536 : param);
        Character(u);
        FSkipCount = FState.Uc;
        return;
    }
    if (word == QLatin1String("uc")) {
        FState.Uc = int(std::clamp<int64_t>(param, 0, 16));
        return;
    }

    // Character formatting: the text so far keeps the format it came with.
    FlushText();
    QTextCharFormat& f = FState.Char;
    // \b and \b1 turn a style on; \b0 turns it off.
    const bool on = !hasParam || param != 0;
    if (word == QLatin1String("plain")) {
        // \plain resets the character format and the code page, but not the paragraph format.
        f = QTextCharFormat();
        FState.CodePage = FDocCodePage;
    } else if (word == QLatin1String("f")) {
        // An \f number not in the table changes nothing.
        if (auto it = FFonts.constFind(int(std::clamp<int64_t>(param, 0, INT32_MAX))); it != FFonts.cend()) {
            if (!it->Name.isEmpty())
                f.setFontFamilies(QStringList{it->Name});
            FState.CodePage = it->CodePage > 0 ? it->CodePage : FDocCodePage;
        }
    } else if (word == QLatin1String("fs")) {
        // Half-points are clamped from 2 to 3276, so sizes run from 1 to 1638 points. A missing,
        // zero or negative value gives 24, which is 12 points. For example, \fs21 gives 10.5
        // points.
        const int64_t half = hasParam && param > 0 ? std::clamp<int64_t>(param, 2, 3276) : 24;
        f.setFontPointSize(double(half) / 2.0);
    } else if (word == QLatin1String("b")) {
        f.setFontWeight(on ? QFont::Bold : QFont::Normal);
    } else if (word == QLatin1String("i")) {
        f.setFontItalic(on);
    } else if (word == QLatin1String("strike")) {
        f.setFontStrikeOut(on);
    } else if (word == QLatin1String("ul") || word == QLatin1String("uld") || word == QLatin1String("uldb") ||
               word == QLatin1String("ulw") || word == QLatin1String("uldash") || word == QLatin1String("ulth")) {
        f.setFontUnderline(on);
    } else if (word == QLatin1String("ulnone")) {
        f.setFontUnderline(false);
    } else if (word == QLatin1String("cf")) {
        if (const QColor c = ColorAt(param); c.isValid())
            f.setForeground(c);
        else
            f.clearForeground();
    } else if (word == QLatin1String("highlight") || word == QLatin1String("cb")) {
        if (const QColor c = ColorAt(param); c.isValid())
            f.setBackground(c);
        else
            f.clearBackground();
    }

    // Paragraph formatting.
    QTextBlockFormat& b = FState.Block;
    // Clamps to the range lo to RtfMaxTwips. Indents may be negative, while spacing before and
    // after starts at 0.
    auto twips = [&](int lo) { return int(std::clamp<int64_t>(param, lo, RtfMaxTwips)); };
    if (word == QLatin1String("pard"))
        b = QTextBlockFormat();
    else if (word == QLatin1String("ql"))
        b.setAlignment(Qt::AlignLeft);
    else if (word == QLatin1String("qr"))
        b.setAlignment(Qt::AlignRight);
    else if (word == QLatin1String("qc"))
        b.setAlignment(Qt::AlignHCenter);
    else if (word == QLatin1String("qj"))
        b.setAlignment(Qt::AlignJustify);
    else if (word == QLatin1String("li"))
        b.setProperty(rbpLeftIndent, twips(-RtfMaxTwips));
    else if (word == QLatin1String("ri"))
        b.setProperty(rbpRightIndent, twips(-RtfMaxTwips));
    else if (word == QLatin1String("fi"))
        b.setProperty(rbpFirstIndent, twips(-RtfMaxTwips));
    else if (word == QLatin1String("sb"))
        b.setProperty(rbpSpaceBefore, twips(0));
    else if (word == QLatin1String("sa"))
        b.setProperty(rbpSpaceAfter, twips(0));
}

// New font numbers are taken while the table is below RtfMaxTableEntries, and a number already
// present is replaced. An entry without \fcharset keeps code page 0.
void TRtfReader::EndTableEntry()
{
    if (FFontEntry >= 0 && (FFonts.size() < RtfMaxTableEntries || FFonts.contains(FFontEntry))) {
        TFontEntry entry;
        entry.Name = FFontName.trimmed();
        entry.CodePage = FFontCharset >= 0 ? CodePageOfCharset(FFontCharset, FDocCodePage) : 0;
        FFonts.insert(FFontEntry, entry);
    }
    FFontEntry = -1;
    FFontName.clear();
    FFontCharset = -1;
}

// Bytes in the font table are decoded one at a time as Windows-1252. Bytes in the colour table are
// dropped.
void TRtfReader::Byte(uint8_t b)
{
    if (Skipping())
        return;
    if (FState.Dest == TDest::Text || FState.Dest == TDest::FontTable) {
        if (FState.Dest == TDest::FontTable) {
            FFontName += DecodeWindows1252(reinterpret_cast<const char*>(&b), 1);
            return;
        }
        FBytes.append(char(b));
    }
}

// In the font table ';' ends the entry, and names are capped at 256 characters. In the colour
// table ';' appends a colour. For example, {\colortbl;\red255\green0\blue0;} gives automatic
// colour at index 0 and red at index 1.
void TRtfReader::Character(char16_t c)
{
    if (Skipping())
        return;
    if (FState.Dest == TDest::FontTable) {
        if (c == u';')
            EndTableEntry();
        else if (FFontName.size() < 256)
            FFontName += QChar(c);
        return;
    }
    if (FState.Dest == TDest::ColorTable) {
        if (c == u';' && int(FColors.size()) < RtfMaxTableEntries) {
            FColors.push_back(FColorSet ? QColor(FRed, FGreen, FBlue) : QColor());
            FRed = FGreen = FBlue = 0;
            FColorSet = false;
        }
        return;
    }
    // Pending bytes are decoded before this character so the text stays in order. Control
    // characters other than tab are dropped.
    FlushBytes();
    if (c < 0x20 && c != u'\t')
        return;
    FText += QChar(c);
}

void TRtfReader::FlushBytes()
{
    if (FBytes.isEmpty())
        return;
    // All buffered bytes are decoded together with the current code page, so a multi-byte
    // character split across two \' escapes decodes whole.
    const QString text = DecodeCodePage(FBytes, FState.CodePage);
    FBytes.clear();
    for (QChar c : text)
        if (c.unicode() >= 0x20 || c == QLatin1Char('\t'))
            FText += c;
}

void TRtfReader::FlushText()
{
    FlushBytes();
    if (FText.isEmpty())
        return;
    // unpaired surrogates become replacement characters
    for (qsizetype i = 0; i < FText.size(); ++i) {
        const QChar c = FText.at(i);
        if (c.isHighSurrogate() && i + 1 < FText.size() && FText.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            FText[i] = QChar(QChar::ReplacementCharacter);
    }
    // The pending paragraph is opened with the current block format before its first text.
    if (FPendingParagraph) {
        FCursor.insertBlock(FState.Block);
        FPendingParagraph = false;
    }
    FCursor.insertText(FText, FState.Char);
    FText.clear();
}

void TRtfReader::Paragraph()
{
    FlushText();
    // Two marks in a row insert the pending block here, which leaves an empty paragraph.
    if (FPendingParagraph)
        FCursor.insertBlock(FState.Block);
    // the paragraph takes the properties in force at its mark
    FCursor.setBlockFormat(FState.Block);
    // Giving the block the current character format lets an empty paragraph keep the current
    // character format as well.
    FCursor.setBlockCharFormat(FState.Char);
    FPendingParagraph = true;
}

} // namespace

TRtfDocumentInfo ReadRtf(const QString& source, bool eightBit, QTextDocument& document)
{
    TRtfReader reader(source, eightBit, document);
    return reader.Read();
}

// Leading white space is allowed. The match on "{\rtf" is case-sensitive.
bool LooksLikeRtf(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return text.mid(i, 5) == QLatin1String("{\\rtf");
}

} // namespace kiv

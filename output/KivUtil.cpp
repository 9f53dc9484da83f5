/*
 * Collects the helpers the output engine shares for GDI contexts and page files. It recognises
 * placeable-metafile headers and gives them their key and checksum, and it provides small helpers
 * for blanks, integers and inches. The metric and scaling functions convert between a page file's
 * pixels per inch and the device's, with a zoom in percent. The drawing functions wrap GDI calls
 * and delete any pen, brush or bitmap they create; KivTextJustify picks the width a line is spread
 * to, KivSetTextJustify gives each blank its share and passes spread right-to-left lines to
 * JustifyVisually. The paper functions turn paper codes into sizes, and the entry points print or
 * show a page file on the main thread.
 */
#include "output/KivUtil.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/Threads.h"
#include "output/KivView.h"
#include "platform/rtl/KivMath.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/StringTable.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Graphic.h"
#include "platform/vcl/Pictures.h"

#include "output/KivFile.h"
#include "output/KivSetup.h"
#include "platform/vcl/Papers.h"
#include "platform/vcl/Printers.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <climits>
#include <cstring>

namespace kiv {

QString KivVersion() { return QStringLiteral("2.14"); }

// ---- Placeable metafiles

bool KivIsPlaceableMetaFile(TStream& stream)
{
    // Reads from position 0 whatever the current position; a stream shorter than the 22-byte
    // header is not placeable, and only the key is compared, not the checksum.
    uint8_t head[TKivPlaceMetaHeader::RecordSize];
    stream.SetPosition(0);
    if (stream.Read(head, TKivPlaceMetaHeader::RecordSize) != TKivPlaceMetaHeader::RecordSize)
        return false;
    return LEGet32(head) == KivPlaceHeadKey;
}

void KivFillPlaceHead(TKivPlaceMetaHeader& header)
{
    // Key, Hmf and Reserved are set before encoding because they enter the checksum; the caller
    // must set BBox and Inch beforehand.
    header.Key = KivPlaceHeadKey;
    header.Hmf = 0;
    header.Reserved = 0;
    uint8_t bytes[TKivPlaceMetaHeader::RecordSize];
    header.Encode(bytes);
    // XORs the ten words in bytes 0 to 19, every word before CheckSum at 20, so the stale CheckSum
    // in the encoded bytes is never read.
    uint16_t sum = 0;
    for (int i = 0; i < 10; ++i)
        sum ^= LEGet16(bytes + 2 * i);
    header.CheckSum = sum;
}

// ---- Strings and numbers

const char16_t* KivStrToPChar(QString& s)
{
    // Detaching gives s a buffer of its own, not shared with any other copy; the pointer stays
    // valid only while s lives unchanged.
    s.detach();
    return reinterpret_cast<const char16_t*>(s.utf16());
}

QString KivGetTempFile(const QString& prefix)
{
    // an unusable $TMPDIR gives an empty path, which must not become "/"
    const QString dir = QDir::tempPath();
    // Checked before the template is built, because an empty dir would turn the path into one
    // under the root.
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        throw EFCreateError(QStringLiteral("Cannot create a temporary file: the temporary directory \"%1\" does not exist")
                                .arg(qEnvironmentVariable("TMPDIR")));
    QTemporaryFile file(dir + QLatin1Char('/') + prefix + QStringLiteral("XXXXXX.tmp"));
    // Without this, destroying the object on return would delete the file; removing it is left to
    // the caller.
    file.setAutoRemove(false);
    // QTemporaryFile creates the file exclusively with owner-only permissions
    if (!file.open())
        throw EFCreateError(
            QStringLiteral("Cannot create a temporary file in \"%1\". %2").arg(dir, file.errorString()));
    const QString name = file.fileName();
    // The handle is closed so the caller can open the file by name; the file stays on disk, empty.
    file.close();
    return name;
}

bool KivIsPCharEqual(const void* a, const void* b, int n)
{
    // A zero or negative length compares nothing and counts as equal.
    if (n <= 0)
        return true;
    return std::memcmp(a, b, size_t(n)) == 0;
}

bool KivEmpty(const QString& s)
{
    // Only U+0020 counts as a blank, so an empty string is empty too, while a tab makes the string
    // non-empty.
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c == u' '; });
}

QString KivRightTrim(const QString& s)
{
    // Only spaces are cut: "ab  " gives "ab" and "   " gives "".
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == u' ')
        --n;
    return s.left(n);
}

QString KivIntToStr(int32_t n)
{
    // in 64 bits, so that the most negative value has a positive counterpart
    uint64_t u = n < 0 ? uint64_t(-int64_t(n)) : uint64_t(n);
    QString digits;
    do {
        // Digits are prepended, least significant first, and the do-while gives "0" for zero;
        // -2147483648 becomes 2147483648 in 64 bits, then "-2147483648".
        digits.prepend(QChar(u'0' + char16_t(u % 10)));
        u /= 10;
    } while (u != 0);
    if (n < 0)
        digits.prepend(u'-');
    return digits;
}

double KivInchToMM(double x) { return x * 25.4; }
double KivMMtoInch(double x) { return x / 25.4; }

// ---- Device metrics

TPoint KivGetResolution(HDC dc) { return TPoint{GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY)}; }

TPoint KivGetPhysicalSize(HDC dc)
{
    return TPoint{GetDeviceCaps(dc, PHYSICALWIDTH), GetDeviceCaps(dc, PHYSICALHEIGHT)};
}

TPoint KivGetPhysicalOffset(HDC dc)
{
    return TPoint{GetDeviceCaps(dc, PHYSICALOFFSETX), GetDeviceCaps(dc, PHYSICALOFFSETY)};
}

TPoint KivGetPrintableSize(HDC dc) { return TPoint{GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES)}; }

TRect KivGetPrintableArea(HDC dc)
{
    const TPoint offset = KivGetPhysicalOffset(dc);
    const TPoint size = KivGetPrintableSize(dc);
    // The area is in physical-page pixels: an offset of 100 and a printable width of 4800 give
    // Left 100 and Right 4900.
    return TRect{offset.x, offset.y, offset.x + size.x, offset.y + size.y};
}

// Only the lowest bit of the TECHNOLOGY code is tested, so any odd code counts as a screen.
bool KivIsScreen(HDC dc) { return (GetDeviceCaps(dc, TECHNOLOGY) & 1) != 0; }

int KivGetObject(HGDIOBJ handle, int size, void* buffer) { return GetObjectW(handle, size, buffer); }

bool KivIsAncestor(const TComponent* component)
{
    return component && component->HasState(csAncestor);
}

// ---- Scaling

void KivScale(HDC dc, int wx, int wy, int vx, int vy, int zoomX, int zoomY)
{
    // The anisotropic mode is set even when the function returns early; with equal extents at 100
    // percent the extents are left untouched.
    SetMapMode(dc, MM_ANISOTROPIC);
    if (wx == vx && wy == vy && zoomX == 100 && zoomY == 100)
        return;
    SetWindowExtEx(dc, wx, wy, nullptr);
    // The products are formed in 64 bits before rounding: vx 600 at zoom 150 gives a viewport
    // extent of 900.
    SetViewportExtEx(dc, Round(double(int64_t(vx) * zoomX) / 100.0), Round(double(int64_t(vy) * zoomY) / 100.0),
                     nullptr);
}

void KivSetOrigin(HDC dc, int ppiX, int ppiY, int x, int y)
{
    // MulDiv rescales from the file's pixels per inch to the device's, with rounding: x 100
    // recorded at 96 on a 600-dpi device gives 625.
    SetViewportOrgEx(dc, MulDiv(x, GetDeviceCaps(dc, LOGPIXELSX), ppiX), MulDiv(y, GetDeviceCaps(dc, LOGPIXELSY), ppiY),
                     nullptr);
}

TRect KivScaleRect(HDC dc, int ppiX, int ppiY, const TRect& rect, int zoomX, int zoomY)
{
    // The zoom is folded into the device resolution first. The rectangle is inclusive, so its
    // width is Right - Left + 1: Left 0 and Right 95 at 96 ppi on 600 dpi at 100 percent give 0 to
    // 599.
    const int dx = MulDiv(GetDeviceCaps(dc, LOGPIXELSX), zoomX, 100);
    const int dy = MulDiv(GetDeviceCaps(dc, LOGPIXELSY), zoomY, 100);
    const int width = MulDiv(rect.Right - rect.Left + 1, dx, ppiX);
    const int height = MulDiv(rect.Bottom - rect.Top + 1, dy, ppiY);
    const int left = MulDiv(rect.Left, dx, ppiX);
    const int top = MulDiv(rect.Top, dy, ppiY);
    return TRect{left, top, left + width - 1, top + height - 1};
}

// ---- Drawing

namespace {

// Keeps a context's state for a scope.
class TSavedDC {
public:
    // SaveDC returns 0 on failure, and the destructor then restores nothing; copying is deleted so
    // each saved level is restored only once.
    explicit TSavedDC(HDC dc) : FDC(dc), FLevel(SaveDC(dc)) {}
    ~TSavedDC()
    {
        if (FLevel > 0)
            RestoreDC(FDC, FLevel);
    }
    TSavedDC(const TSavedDC&) = delete;
    TSavedDC& operator=(const TSavedDC&) = delete;

private:
    HDC FDC;
    int FLevel;
};

// Rows of the shading patterns, top first, the most significant bit leftmost.
constexpr uint8_t ShadePatterns[6][8] = {
    {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA},  // spVeryDark
    {0x55, 0xBB, 0x66, 0xDD, 0x55, 0xBB, 0x66, 0xDD},  // spDark
    {0xBB, 0xEE, 0x77, 0xDD, 0xBB, 0xEE, 0x77, 0xDD},  // spMedDark
    {0xFB, 0xF7, 0xBE, 0xDF, 0xFB, 0x7D, 0xEF, 0xBF},  // spMedium
    {0xFF, 0xFF, 0xBB, 0xFF, 0xFF, 0xFF, 0xDD, 0xFF},  // spMedLight
    {0xFF, 0xBF, 0xFF, 0xFF, 0xFF, 0xFD, 0xFF, 0xFF},  // spLight
};

int TextWidth(HDC dc, const QString& text)
{
    TSize size;
    if (text.isEmpty() || !GetTextExtentPoint32W(dc, text, &size))
        return 0;
    return size.cx;
}

// Blanks of the text less its leading and trailing ones.
int InnerBlanks(const QString& text)
{
    // "  a b  " has 5 blanks, 2 leading and 2 trailing, which leaves 1; an all-blank text returns
    // 0 before the trailing loop, which therefore always stops at a non-blank.
    const auto blanks = text.count(u' ');
    qsizetype lead = 0;
    while (lead < text.size() && text[lead] == u' ')
        ++lead;
    if (lead == text.size())
        return 0;
    qsizetype trail = 0;
    while (text[text.size() - 1 - trail] == u' ')
        ++trail;
    return int(blanks - lead - trail);
}

// Length in UTF-16 units of the character at I: 2 for a surrogate pair.
int CharacterLength(const QString& text, qsizetype i)
{
    // A lone surrogate counts as one unit, so a walk over the text always advances.
    return text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
}

} // namespace

void KivDrawBitMap(HDC dc, int x, int y, const TGraphic* graphic)
{
    if (!graphic || graphic->Empty())
        return;
    // Whatever the graphic's Draw changes on the context is undone when the function returns; the
    // graphic is drawn at its own size from x, y.
    TSavedDC saved(dc);
    graphic->Draw(dc, TRect{x, y, x + graphic->Width(), y + graphic->Height()});
}

void KivStretchDrawBitMap(HDC dc, const TRect& rect, const TGraphic* graphic)
{
    if (!graphic || graphic->Empty())
        return;
    TSavedDC saved(dc);
    graphic->Draw(dc, rect);
}

void KivDrawMetaFile(HDC dc, const TRect& rect, const TMetafile* metafile)
{
    if (!metafile || metafile->Empty())
        return;
    TSavedDC saved(dc);
    metafile->Draw(dc, rect);
}

void KivShadeRect(HDC dc, const TRect& rect, TKivShadePercent shade)
{
    if (shade == spNone)
        return;
    // Shades 1 to 6 map to rows 0 to 5 of ShadePatterns, and any value past spLight uses
    // spMedium's row, 3.
    const int index = shade > spLight ? spMedium - 1 : shade - 1;
    // one 16-bit word per row, as monochrome bitmaps want them
    uint8_t bits[16] = {};
    // Only even bytes are filled; each odd byte is the zero padding that completes a row's 16-bit
    // word.
    for (int row = 0; row < 8; ++row)
        bits[2 * row] = ShadePatterns[index][row];
    HBITMAP bitmap = CreateBitmap(8, 8, 1, 1, bits);
    HBRUSH brush = CreatePatternBrush(bitmap);
    // The background mode stays TRANSPARENT afterwards.
    SetBkMode(dc, TRANSPARENT);
    FillRect(dc, &rect, brush);
    // The bitmap and the brush are deleted after the fill; neither was selected into the context.
    DeleteObject(bitmap);
    DeleteObject(brush);
}

void KivDrawCheckBox(HDC dc, const TRect& rect, TKivCheckStyle style, TColor color, int thickness)
{
    // Sizes are taken in 64 bits; the margins are 10 percent of each side and the check's step g
    // is 20 percent of the width, each at least 2. A box from 0,0 to 19,19 gives w = h = 20, mx =
    // my = 2 and g = 4.
    const int64_t w = int64_t(rect.Right) - rect.Left + 1;
    const int64_t h = int64_t(rect.Bottom) - rect.Top + 1;
    const int64_t mx = std::max<int64_t>(2, w * 10 / 100);
    const int64_t my = std::max<int64_t>(2, h * 10 / 100);
    const int64_t g = std::max<int64_t>(2, w * 20 / 100);
    const int64_t l = rect.Left, t = rect.Top;
    // Coordinates are clamped back into int range for the GDI calls.
    auto at = [](int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };

    // A negative thickness becomes 0.
    HPEN pen = CreatePen(int(PS_SOLID), std::max(0, thickness), ColorToRGB(color));
    HGDIOBJ previous = SelectObject(dc, pen);
    SetROP2(dc, R2_COPYPEN);
    switch (style) {
    case kcsCheck:
        // In the 20-pixel box above, the check runs from (16,2) down to (10,18), then up to
        // (6,10).
        MoveToEx(dc, at(l + w - g), at(t + my), nullptr);
        LineTo(dc, at(l + mx + 2 * g), at(t + h - my));
        LineTo(dc, at(l + mx + g), at(t + h / 2));
        break;
    case kcsCross:
        // In the same box, the cross joins (2,2) to (18,18) and (18,2) to (2,18).
        MoveToEx(dc, at(l + mx), at(t + my), nullptr);
        LineTo(dc, at(l + w - mx), at(t + h - my));
        MoveToEx(dc, at(l + w - mx), at(t + my), nullptr);
        LineTo(dc, at(l + mx), at(t + h - my));
        break;
    default: break;
    }
    // The previous pen is selected again before the new one is deleted; the ROP2 mode stays
    // R2_COPYPEN.
    if (previous)
        SelectObject(dc, previous);
    DeleteObject(pen);
}

void KivDrawShapeType(HDC dc, TKivDrawType kind, int left, int top, int right, int bottom, int x1, int y1, int x2,
                      int y2)
{
    switch (kind) {
    case dtArc: Arc(dc, left, top, right, bottom, x1, y1, x2, y2); break;
    case dtChord: Chord(dc, left, top, right, bottom, x1, y1, x2, y2); break;
    case dtPie: Pie(dc, left, top, right, bottom, x1, y1, x2, y2); break;
    default: break;
    }
}

void KivPolyDrawType(HDC dc, TKivPolyType kind, const TPoint* points, int count)
{
    switch (kind) {
    case ptPolygon: Polygon(dc, points, count); break;
    case ptPolyLine: Polyline(dc, points, count); break;
    default: break;
    }
}

namespace {

// A character of a justified line: where it is in the text, its width and,
// for a blank that takes a share of the spread, that share.
struct TJustifiedChar {
    // Start is the index of the character's first UTF-16 unit and Length is 1 or 2; GapWidth is
    // the share of a Gap blank, which may be zero.
    int Start = 0, Length = 1;
    int64_t Width = 0;
    bool Gap = false;
    int64_t GapWidth = 0;
};

enum class TDirection { Neutral, Number, LeftToRight, RightToLeft };

TDirection DirectionOf(const char16_t* units, const TJustifiedChar& c)
{
    // A surrogate pair is combined into one code point before its bidirectional class is looked
    // up.
    const char32_t code = c.Length == 2 ? QChar::surrogateToUcs4(units[c.Start], units[c.Start + 1]) : units[c.Start];
    switch (QChar::direction(code)) {
    case QChar::DirL:
    case QChar::DirLRE:
    case QChar::DirLRO: return TDirection::LeftToRight;
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirRLE:
    case QChar::DirRLO: return TDirection::RightToLeft;
    case QChar::DirEN:
    case QChar::DirAN: return TDirection::Number;
    default: return TDirection::Neutral;
    }
}

// A spread line with right-to-left text: the stretches between the spread
// blanks stand in the order one text call of the line gives its words (a
// left-to-right line in which each run of right-to-left words turns round),
// each drawn as one run with its blanks on the side it reads from.
void JustifyVisually(HDC dc, const char16_t* units, const std::vector<TJustifiedChar>& chars, bool leftwards,
                     int64_t left, int y, uint32_t align)
{
    struct TStretch {
        size_t First = 0, End = 0;        // characters [First, End)
        size_t InkFirst = 0, InkEnd = 0;  // less the blanks at either end
        int64_t Width = 0, Lead = 0, Trail = 0;
        TDirection Dir = TDirection::Neutral;
    };
    std::vector<TStretch> stretches;
    std::vector<int64_t> gaps;  // between stretch k and k + 1, in text order
    TStretch current;
    // Closing a stretch starts the next one at the same index, so the stretches cover all
    // characters without overlap.
    auto close = [&](size_t end) {
        current.End = end;
        stretches.push_back(current);
        current = TStretch{};
        current.First = end;
    };
    int64_t at = left;
    for (size_t i = 0; i < chars.size(); ++i) {
        // walking leftwards the share lies before its blank, else after it
        if (leftwards && chars[i].Gap) {
            if (i == 0) {
                // A share on the very first character has no stretch before it, so it only moves
                // the start.
                at += chars[i].GapWidth;
            } else {
                close(i);
                gaps.push_back(chars[i].GapWidth);
            }
        }
        current.Width += chars[i].Width;
        // Walking rightwards, "ab cd" with its blank spread gives stretches [0,3) and [3,5) and
        // one gap; a spread blank as the last character closes nothing.
        if (!leftwards && chars[i].Gap && i + 1 < chars.size()) {
            close(i + 1);
            gaps.push_back(chars[i].GapWidth);
        }
    }
    // The last stretch is always closed, so at least one stretch exists.
    close(chars.size());

    for (TStretch& st : stretches) {
        size_t a = st.First, b = st.End;
        // Lead and Trail measure the blanks at the stretch's ends, so the ink can be placed past
        // them.
        while (a < b && units[chars[a].Start] == u' ')
            st.Lead += chars[a++].Width;
        while (b > a && units[chars[b - 1].Start] == u' ')
            st.Trail += chars[--b].Width;
        st.InkFirst = a;
        st.InkEnd = b;
        // the first strong character decides; digits alone make a number
        for (size_t i = a; i < b; ++i) {
            const TDirection d = DirectionOf(units, chars[i]);
            if (d == TDirection::LeftToRight || d == TDirection::RightToLeft) {
                st.Dir = d;
                break;
            }
            if (d == TDirection::Number)
                st.Dir = d;
        }
    }
    const size_t n = stretches.size();
    std::vector<TDirection> dir(n);
    // a number goes with the strong text before it
    TDirection last = TDirection::LeftToRight;
    for (size_t k = 0; k < n; ++k) {
        // With the stretches right-to-left, number, left-to-right, the number becomes
        // right-to-left.
        dir[k] = stretches[k].Dir == TDirection::Number ? last : stretches[k].Dir;
        if (dir[k] != TDirection::Neutral)
            last = dir[k];
    }
    // other stretches go with their neighbours when they agree, else left to right
    for (size_t k = 0; k < n; ++k) {
        if (dir[k] != TDirection::Neutral)
            continue;
        TDirection before = TDirection::Neutral, after = TDirection::Neutral;
        for (size_t j = k; j-- > 0 && before == TDirection::Neutral;)
            before = dir[j];
        for (size_t j = k + 1; j < n && after == TDirection::Neutral; ++j)
            after = dir[j];
        // A neutral stretch between two right-to-left ones becomes right-to-left; one at an edge,
        // or between differing directions, becomes left-to-right.
        dir[k] = before == after && before != TDirection::Neutral ? before : TDirection::LeftToRight;
    }
    // each run of right-to-left stretches turns round
    std::vector<size_t> order(n);
    for (size_t k = 0; k < n; ++k)
        order[k] = k;
    // Directions L R R L give the drawing order 0 2 1 3.
    for (size_t k = 0; k < n;) {
        size_t e = k;
        while (e < n && dir[e] == TDirection::RightToLeft)
            ++e;
        std::reverse(order.begin() + std::ptrdiff_t(k), order.begin() + std::ptrdiff_t(e));
        k = e == k ? k + 1 : e;
    }

    // Left alignment with an updated current position lets each TextOutW continue where the
    // previous character ended.
    SetTextAlign(dc, (align & ~uint32_t(TA_CENTER)) | TA_LEFT | TA_UPDATECP);
    for (size_t v = 0; v < n; ++v) {
        const TStretch& st = stretches[order[v]];
        const bool backwards = dir[order[v]] == TDirection::RightToLeft;
        // A right-to-left stretch reads from its right end, so its trailing blanks come first, on
        // the left.
        const int64_t ink = at + (backwards ? st.Trail : st.Lead);
        MoveToEx(dc, int(std::clamp<int64_t>(ink, INT32_MIN, INT32_MAX)), y, nullptr);
        for (size_t i = st.InkFirst; i < st.InkEnd; ++i)
            TextOutW(dc, 0, 0, units + chars[i].Start, chars[i].Length);
        at += st.Width;
        if (v + 1 < n)
            at += gaps[v];
    }
}

} // namespace

void KivSetTextJustify(HDC dc, int x, int y, const QString& text, int width)
{
    const int blanks = InnerBlanks(text);
    const uint32_t align = GetTextAlign(dc);
    // Every character is drawn at 0,0 relying on the current position, so TA_UPDATECP is required;
    // the caller's alignment is restored at the end.
    if (!(align & TA_UPDATECP))
        SetTextAlign(dc, align | TA_UPDATECP);
    MoveToEx(dc, x, y, nullptr);
    // the characters continue one another between the gaps: drawn as runs
    TJoinedText joined(dc);

    const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
    std::vector<TJustifiedChar> chars;
    chars.reserve(size_t(text.size()));
    std::vector<int> widths(size_t(text.size()));
    // widths is indexed by UTF-16 unit, and a character's width is read at its first unit.
    GetCharacterWidths(dc, units, int(text.size()), widths.data());
    int64_t total = 0;
    bool rightToLeft = false;
    for (qsizetype i = 0; i < text.size();) {
        const int length = CharacterLength(text, i);
        const int64_t w = widths[size_t(i)];
        chars.push_back(TJustifiedChar{int(i), length, w});
        // A single right-to-left character is enough to send a spread line through
        // JustifyVisually.
        rightToLeft = rightToLeft || DirectionOf(units, chars.back()) == TDirection::RightToLeft;
        total += w;
        i += length;
    }
    // the blanks that take the spread, and their shares
    const bool leftwards = (align & TA_RIGHT) != 0;
    const int n = int(chars.size());
    int done = 0;
    int64_t cx = x;
    int64_t before = total;  // walking leftwards: width of the characters before this one
    int64_t after = total;   // walking rightwards: width of the characters after this one
    bool spread = false;
    for (int step = 0; step < n; ++step) {
        TJustifiedChar& c = chars[size_t(leftwards ? n - 1 - step : step)];
        cx += leftwards ? -c.Width : c.Width;
        if (leftwards)
            before -= c.Width;
        else
            after -= c.Width;
        if (done < blanks && c.Length == 1 && units[c.Start] == u' ') {
            const int64_t used = leftwards ? x - cx : cx - x;
            const int64_t rest = leftwards ? before : after;
            c.Gap = true;
            // A share is what is left of width after the characters placed, the shares already
            // given and the characters still to come, split among the remaining blanks; the -1
            // ends the line on the last pixel of an inclusive width. For width 101 and "a b c"
            // with 10-pixel characters: (101-20-30-1)/2 = 25, then (101-65-10-1)/1 = 25, and "c"
            // ends at x+100. Recomputing each share carries the remainder of the integer division
            // over to later blanks.
            c.GapWidth = (int64_t(width) - used - rest - 1) / (blanks - done);
            // spread stays false when every share is zero.
            spread = spread || c.GapWidth != 0;
            cx += leftwards ? -c.GapWidth : c.GapWidth;
            ++done;
        }
    }
    if (spread && rightToLeft) {
        JustifyVisually(dc, units, chars, leftwards, leftwards ? cx : x, y, align);
        // The current position is left at the end of the line, as the plain path leaves it.
        MoveToEx(dc, int(std::clamp<int64_t>(cx, INT32_MIN, INT32_MAX)), y, nullptr);
    } else {
        cx = x;
        for (int step = 0; step < n; ++step) {
            const TJustifiedChar& c = chars[size_t(leftwards ? n - 1 - step : step)];
            cx += leftwards ? -c.Width : c.Width;
            TextOutW(dc, 0, 0, units + c.Start, c.Length);
            if (c.Gap) {
                cx += leftwards ? -c.GapWidth : c.GapWidth;
                MoveToEx(dc, int(std::clamp<int64_t>(cx, INT32_MIN, INT32_MAX)), y, nullptr);
            }
        }
    }
    SetTextAlign(dc, align);
}

void KivTextJustify(HDC dc, TRect rect, int x, int y, const QString& text, bool endParagraph, const TRect& fullRect)
{
    // Trailing blanks are dropped, so they neither count in the natural width c nor take a share.
    const QString t = KivRightTrim(text);
    const int c = TextWidth(dc, t);
    const uint32_t align = GetTextAlign(dc);
    // A line with inner blanks that does not end its paragraph is spread from x to rect.Right.
    // Otherwise the width passed is c + 1, which makes every share zero unless fullRect clips it.
    if (InnerBlanks(t) > 0 && !endParagraph) {
        rect.Left = x;
    } else {
        switch (align & TA_CENTER) {
        case TA_RIGHT:
            rect.Right = x;
            // A right-aligned line ends at x; its start is clamped to fullRect.Left.
            rect.Left = std::max(x - c, fullRect.Left);
            break;
        case TA_CENTER:
            // c is split around x with the odd pixel on the right: c = 101 at x = 500 gives 450 to
            // 551, and the text is then drawn left-aligned from 450.
            rect.Right = std::min(x + c / 2 + c % 2, fullRect.Right);
            rect.Left = std::max(x - c / 2, fullRect.Left);
            x = rect.Left;
            SetTextAlign(dc, (align & ~TA_CENTER) | TA_LEFT);
            break;
        default:
            rect.Right = std::min(x + c, fullRect.Right);
            rect.Left = x;
            break;
        }
    }
    KivSetTextJustify(dc, x, y, t, rect.Right - rect.Left + 1);
    // the next part of a centred line is centred again
    SetTextAlign(dc, align);
}

// ---- Paper sizes

namespace {

// KivGetForm returns a name's index in this list.
const char* const FormNames[] = {
    "LETTER", "LETTERSMALL", "TABLOID", "LEDGER", "LEGAL", "STATEMENT", "EXECUTIVE", "A3", "A4",
    "A4SMALL", "A5", "B4", "B5", "FOLIO", "QUARTO", "10X14", "11X17", "NOTE", "ENV_9",
    "ENV_10", "ENV_11", "ENV_12", "ENV_14", "CSHEET", "DSHEET", "ESHEET",
};

} // namespace

bool KivPaperSizeUnit(int orientation, int paperSize, double& horizontal, double& vertical, int units)
{
    double width = 0, length = 0;
    const TStandardPaper* d = StandardPaper(paperSize);
    if (d) {
        width = d->Width;
        length = d->Length;
        // units 1 asks for millimetres and 0 for inches; a size is converted only when the paper's
        // own unit differs, so 8.5 by 11 inches becomes 215.9 by 279.4 mm.
        if (units == 1 && d->Inches) {
            width *= 25.4;
            length *= 25.4;
        } else if (units == 0 && !d->Inches) {
            width /= 25.4;
            length /= 25.4;
        }
    }
    // Orientation 2 swaps the sides; an unknown paper code leaves both at 0 and returns false.
    if (orientation == 2) {  // landscape
        horizontal = length;
        vertical = width;
    } else {
        horizontal = width;
        vertical = length;
    }
    return d != nullptr;
}

bool KivPaperSizeInch(int orientation, int paperSize, double& horizontal, double& vertical)
{
    return KivPaperSizeUnit(orientation, paperSize, horizontal, vertical, 0);
}

bool KivSheetSizeInch(const TKivPrinterSetup& setup, double& width, double& height)
{
    const bool landscape = setup.Orientation() == DMORIENT_LANDSCAPE;
    // A user-defined paper, or a code StandardPaper does not know, falls back to the setup's own
    // Width and Length, swapped for landscape.
    if (setup.PaperSize() == DMPAPER_USER || !KivPaperSizeInch(landscape ? 2 : 1, setup.PaperSize(), width, height)) {
        width = setup.Width();
        height = setup.Length();
        if (landscape)
            std::swap(width, height);
    }
    return width > 0 && height > 0;
}

bool KivPaperSizeMM(int orientation, int paperSize, double& horizontal, double& vertical)
{
    return KivPaperSizeUnit(orientation, paperSize, horizontal, vertical, 1);
}

int KivGetForm(const QString& name)
{
    // Matching ignores case through toUpper; an unknown name gives -1.
    const QString wanted = name.toUpper();
    for (int i = 0; i < int(std::size(FormNames)); ++i)
        if (wanted == QLatin1String(FormNames[i]))
            return i;
    return -1;
}

// ---- Abort question

int KivAskAbort()
{
    // The three parts are joined with carriage returns and the fourth string is the title; the
    // MessageBox result is returned as it is.
    const QString text = LoadStr(56450) + u'\r' + LoadStr(56451) + u'\r' + LoadStr(56452);
    return MessageBox(text, LoadStr(56453), MB_YESNOCANCEL);
}

// ---- Page-file entry points

void KivFilePrint(const QString& fileName) { KivFilePrint(fileName, 1, INT32_MAX, 0); }

void KivFilePrint(const QString& fileName, int startPage, int endPage, int copies)
{
    KivRequireMainThread("KivFilePrint");
    TPrinter& current = Printer();
    const QString device = current.PrinterName();
    // When the printer writes to a file, printing into the very page file being read is refused.
    if (current.PrinterKind() == TPrinterKind::pkFile)
        KivRefuseSameFile(current.OutputFileName(device), fileName, QStringLiteral("page file"));
    TKivKivFile file;
    file.LoadFromFile(fileName);
    TKivPrinter printer;
    printer.SetCopies(copies);
    // The end page is clipped to the file's page count; the one-argument form passes INT32_MAX for
    // it.
    printer.LoadPages(file, startPage, std::min(endPage, file.PageCount()));
    // Errors during printing are collected in ExceptionText instead of being thrown, so they are
    // raised here as EPrinter.
    if (!printer.ExceptionText().isEmpty())
        throw EPrinter(printer.ExceptionText());
}

void KivFileView(const QString& fileName)
{
    KivRequireMainThread("KivFileView");
    auto* viewer = new TKivViewer(nullptr);
    // The guard frees the viewer on every exit, including an exception while the file loads.
    struct TFree {
        TKivViewer* V;
        ~TFree() { V->Free(); }
    } release{viewer};
    viewer->SetWindowState(wsMaximized);
    viewer->LeftPreview->LoadFromFile(fileName);
    viewer->UpdatePage();
    viewer->ShowModal();
}

} // namespace kiv

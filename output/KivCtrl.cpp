/*
 * Turns a text into an alternating run of bar and space elements, each wide or narrow, and paints
 * the bars as filled rectangles on a device context. Each subclass supplies Elements, which
 * encodes the text as Code 39 or Interleaved 2 of 5, and its own BarCodeLength formula.
 * ElementWidths turns the configured widths into device pixels, and Bars walks the elements from
 * the start point, emitting a rectangle for each bar. PrintDC fills those rectangles. Every
 * coordinate and length passes through Clamp, so it stays within plus or minus 2^28.
 */
#include "output/KivCtrl.h"

#include <algorithm>
#include <cmath>

namespace kiv {

// Index i of this string is the character whose pattern is Bar3of9Code[i]; CharCode searches its
// first 44 entries and never reaches the terminator.
const char16_t Bar3of9Char[45] = u"1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZ-. *$/+%";
const uint8_t Bar3of9Code[44] = {
    0x90, 0x30, 0xB0, 0x18, 0x98, 0x38, 0x12, 0x92, 0x32, 0x1A,  // 1 to 9, 0
    0x84, 0x24, 0xA4, 0x0C, 0x8C, 0x2C, 0x06, 0x86, 0x26, 0x0E,  // A to J
    0x81, 0x21, 0xA1, 0x09, 0x89, 0x29, 0x03, 0x83, 0x23, 0x0B,  // K to T
    0xC0, 0x60, 0xE0, 0x48, 0xC8, 0x68,                          // U to Z
    0x42, 0xC2, 0x62, 0x4A, 0x54, 0x51, 0x45, 0x15,              // - . blank * $ / + %
};
const char16_t Bar2of5Char[11] = u"0123456789";
// Index i of Bar2of5Char pairs with Bar2of5Code[i]; only the top five bits of each code are read.
const uint8_t Bar2of5Code[10] = {0x30, 0x88, 0x48, 0xC0, 0x28, 0xA0, 0x60, 0x18, 0x90, 0x50};

namespace {

// Bound for every coordinate and length, so that int64 sums of widths still fit an int after
// Clamp; for example, 1 << 30 comes out as 268435456.
constexpr int64_t MaxLength = int64_t(1) << 28;

int Clamp(int64_t v) { return int(std::clamp<int64_t>(v, -MaxLength, MaxLength)); }

} // namespace

// ---- TKivBarCode

void TKivBarCode::ElementWidths(HDC handle, int& narrow, int& wide) const
{
    narrow = NarrowWidth;
    wide = WideWidth;
    // Pixel widths are used exactly as set; only widths in thousandths of an inch are converted.
    if (!WidthInInches_1000)
        return;
    // A vertical code runs along y, so its widths are scaled by the vertical resolution, and a
    // horizontal one by the horizontal resolution.
    KivBarWidthsInches(NarrowWidth, WideWidth, GetDeviceCaps(handle, Vertical ? LOGPIXELSY : LOGPIXELSX), narrow,
                       wide);
}

void KivBarWidthsInches(int narrow1000, int wide1000, int resolution, int& narrow, int& wide)
{
    // Rounds to the nearest pixel: 10 thousandths at 300 dpi gives 3 pixels, and 30 gives 9.
    auto convert = [&](int v) { return Clamp(int64_t(std::nearbyint(double(v) * resolution / 1000.0))); };
    narrow = convert(narrow1000);
    wide = convert(wide1000);
    // A narrow width of zero or less keeps the plain rounded values; returning here also keeps the
    // ratio below from dividing by zero.
    if (narrow1000 <= 0)
        return;
    // a code whose narrow bars vanish or whose wide ones shrink to narrow
    // ones does not scan
    if (narrow < 1) {
        narrow = 1;
        wide = std::max(wide, Clamp(int64_t(std::nearbyint(double(wide1000) / narrow1000))));
    }
    // Example: narrow 10 and wide 12 at 96 dpi both round to 1 pixel, so wide is raised to 2.
    if (wide1000 > narrow1000)
        wide = std::max(wide, narrow + 1);
}

std::vector<TRect> TKivBarCode::Bars(HDC handle, int x, int y, const QString& str) const
{
    std::vector<TRect> bars;
    const std::vector<bool> elements = Elements(str);
    if (elements.empty())
        return bars;
    int narrow = 0, wide = 0;
    ElementWidths(handle, narrow, wide);
    // The running position is int64, so a long code cannot overflow before it is clamped.
    int64_t at = Vertical ? y : x;
    for (size_t i = 0; i < elements.size(); ++i) {
        const int w = elements[i] ? wide : narrow;
        // Even indices are bars and odd ones are spaces; a space only moves the position on.
        if (i % 2 == 0) {
            if (Vertical)
                bars.push_back(TRect{x, Clamp(at), Clamp(int64_t(x) + Width), Clamp(at + w)});
            else
                bars.push_back(TRect{Clamp(at), y, Clamp(at + w), Clamp(int64_t(y) + Height)});
        }
        at += w;
    }
    return bars;
}

void TKivBarCode::PrintDC(HDC handle, HBRUSH brush, int x, int y, const QString& str) const
{
    for (const TRect& bar : Bars(handle, x, y, str))
        FillRect(handle, &bar, brush);
}

// ---- Code 39

QString TKiv3of9BarCode::CharCode(QChar ch)
{
    for (int i = 0; i < 44; ++i) {
        if (Bar3of9Char[i] != ch.unicode())
            continue;
        QString pattern;
        int wide = 0;
        for (int bit = 7; bit >= 0; --bit) {
            const bool set = (Bar3of9Code[i] >> bit) & 1;
            wide += set;
            pattern += set ? u'1' : u'0';
        }
        pattern += wide < 3 ? u'1' : u'0';
        return pattern;
    }
    return QString();
}

std::vector<bool> TKiv3of9BarCode::Elements(const QString& str) const
{
    std::vector<bool> elements;
    // Upper-casing lets lower-case letters use the letter patterns of the table.
    const QString text = str.toUpper();
    if (text.isEmpty())
        return elements;
    // The text is framed by '*' start and stop characters; a text that is empty after upper-casing
    // paints nothing.
    for (QChar ch : QStringLiteral("*") + text + QStringLiteral("*")) {
        const QString pattern = CharCode(ch);
        if (pattern.isEmpty())
            continue;  // a character without a pattern is left out
        for (QChar e : pattern)
            elements.push_back(e == u'1');
        // The gap also follows the stop character, so the run ends with a narrow space; Bars just
        // steps past it.
        elements.push_back(false);  // narrow gap between characters
    }
    return elements;
}

int TKiv3of9BarCode::BarCodeLength(HDC handle, const QString& code) const
{
    int narrow = 0, wide = 0;
    ElementWidths(handle, narrow, wide);
    // Each character, the two asterisks included, is counted as ten elements, seven narrow and
    // three wide, the gap included. Example: "AB" with widths 1 and 3 gives 4 * (7 + 9) = 64.
    return Clamp((int64_t(code.size()) + 2) * (7 * int64_t(narrow) + 3 * int64_t(wide)));
}

// ---- Interleaved 2 of 5

int TKiv2of5BarCode::FindCode(QChar key, const char16_t* table, int count)
{
    for (int i = 0; i < count; ++i)
        if (table[i] == key.unicode())
            return i;
    return -1;
}

QString TKiv2of5BarCode::GetBarString(QChar a, QChar b)
{
    const int ia = FindCode(a, Bar2of5Char, 10);
    const int ib = FindCode(b, Bar2of5Char, 10);
    if (ia < 0 || ib < 0)
        return QString();
    QString pattern;
    // Bits 7 to 3 are the five elements; the first digit gives the bars ('0'/'2') and the second
    // the spaces between them ('1'/'3'), interleaved.
    for (int bit = 7; bit >= 3; --bit) {
        pattern += (Bar2of5Code[ia] >> bit) & 1 ? u'2' : u'0';
        pattern += (Bar2of5Code[ib] >> bit) & 1 ? u'3' : u'1';
    }
    return pattern;
}

std::vector<bool> TKiv2of5BarCode::Elements(const QString& str) const
{
    std::vector<bool> elements;
    // A single non-digit refuses the whole text, whereas Code 39 skips unknown characters.
    if (str.isEmpty() || !std::all_of(str.begin(), str.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return elements;
    // Start pattern: narrow bar, narrow space, narrow bar, narrow space.
    QString pattern = QStringLiteral("0101");
    // Digits are encoded in pairs, so an odd count gets a leading zero: "123" becomes "0123".
    const QString digits = str.size() % 2 ? QStringLiteral("0") + str : str;
    for (qsizetype i = 0; i + 1 < digits.size(); i += 2)
        pattern += GetBarString(digits[i], digits[i + 1]);
    // Stop pattern: wide bar, narrow space, narrow bar.
    pattern += QStringLiteral("210");
    for (QChar e : pattern)
        elements.push_back(e == u'2' || e == u'3');
    return elements;
}

int TKiv2of5BarCode::BarCodeLength(HDC handle, const QString& code) const
{
    int narrow = 0, wide = 0;
    ElementWidths(handle, narrow, wide);
    // Rounds the digit count up to even, as the leading zero does: 3 digits count as 4.
    const int64_t n = (int64_t(code.size()) + 1) / 2 * 2;
    // Start and stop add one wide and six narrow elements, and each digit adds two wide and three
    // narrow ones. Example: "12" with widths 1 and 3 gives 3 + 6 + 2 * (6 + 3) = 27.
    return Clamp(int64_t(wide) + 6 * int64_t(narrow) + n * (2 * int64_t(wide) + 3 * int64_t(narrow)));
}

} // namespace kiv

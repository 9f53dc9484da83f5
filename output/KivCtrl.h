#pragma once
// Bar-code painters: Code 39 and interleaved 2 of 5, without check
// characters, as filled rectangles on a device context, horizontal or
// vertical, with element widths in device pixels or thousandths of an inch.
#include "platform/gdi/Gdi.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace kiv {

// Code 39: the characters and, per character, its first eight elements
// (bar, space, ... most significant bit first, 1 = wide); the ninth is wide
// when fewer than three of the eight are.
extern const char16_t Bar3of9Char[45];  // 44 characters and a terminator
extern const uint8_t Bar3of9Code[44];
// Interleaved 2 of 5: the digits and, per digit, its five elements in the top
// five bits (most significant first, 1 = wide).
extern const char16_t Bar2of5Char[11];
extern const uint8_t Bar2of5Code[10];

// A bar code drawn on a canvas: its text, size, angle and bar widths.
class TKivBarCode {
public:
    TKivBarCode() = default;
    virtual ~TKivBarCode() = default;

    // Extent of the code along its direction in device pixels of Handle.
    virtual int BarCodeLength(HDC handle, const QString& code) const = 0;
    // Paints the code for Str with its top-left corner at (X, Y), every bar
    // filled with Brush. Refused texts paint nothing.
    virtual void PrintDC(HDC handle, HBRUSH brush, int x, int y, const QString& str) const;
    // The same on a canvas, with its device context and its selected brush.
    template <typename TCanvas> void Print(TCanvas& canvas, int x, int y, const QString& str) const
    {
        PrintDC(canvas.Handle(), canvas.GetSelectBrush(), x, y, str);
    }
    // The bars PrintDC fills, in logical units of Handle (right and bottom
    // edges left out, as FillRect takes them).
    std::vector<TRect> Bars(HDC handle, int x, int y, const QString& str) const;

    int NarrowWidth = 1;  // device pixels, or thousandths of an inch
    int WideWidth = 3;
    bool Vertical = false;  // bars lie flat and the code runs downwards
    int Height = 0;         // bar length of a horizontal code
    int Width = 0;          // bar length of a vertical code
    bool WidthInInches_1000 = false;

protected:
    // The elements of the code for Str in order, bar and space alternating
    // from a bar, True for a wide one; empty when the text is refused.
    virtual std::vector<bool> Elements(const QString& str) const = 0;
    // Narrow and wide element widths on the device.
    void ElementWidths(HDC handle, int& narrow, int& wide) const;
};

// Element widths of thousandths of an inch in device pixels at Resolution:
// each rounded; a narrow one below a pixel becomes one pixel with the wide
// one at the recorded ratio, and a wide one stays wider than a narrow one.
void KivBarWidthsInches(int narrow1000, int wide1000, int resolution, int& narrow, int& wide);

// A Code 39 (3 of 9) bar code.
class TKiv3of9BarCode : public TKivBarCode {
public:
    int BarCodeLength(HDC handle, const QString& code) const override;
    // The nine-element pattern of a character ("1" wide, "0" narrow), empty
    // for a character Code 39 does not have.
    static QString CharCode(QChar ch);

protected:
    std::vector<bool> Elements(const QString& str) const override;
};

// An Interleaved 2 of 5 bar code.
class TKiv2of5BarCode : public TKivBarCode {
public:
    int BarCodeLength(HDC handle, const QString& code) const override;
    // The ten elements of a digit pair: "0" narrow bar, "1" narrow space,
    // "2" wide bar, "3" wide space; empty when either is not a digit.
    static QString GetBarString(QChar a, QChar b);
    // Index of Key among the first Count characters of Table, or -1.
    static int FindCode(QChar key, const char16_t* table, int count);

protected:
    std::vector<bool> Elements(const QString& str) const override;
};

} // namespace kiv

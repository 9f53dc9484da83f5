#pragma once
// Measuring and drawing rich text. A TKivRtfDraw holds a text (RTF or plain)
// in a hidden rich-edit and answers two questions for a rectangle in pixels
// at a stated resolution: how many characters from a start position fit into
// it and how high they are, and, given a character range, draws exactly that
// range onto a device context. A long text is continued rectangle after
// rectangle by advancing Position.
//
// Text is measured in twips on the one measuring device of the rich-edit,
// never on a printer, so preview, page file and print take the same
// characters into each piece, at any resolution.
#include "platform/gdi/GdiTypes.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/RichEdit.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace kiv {

class TStream;

// Rich text laid out for a width and drawn on a canvas.
class TKivRtfDraw {
public:
    TKivRtfDraw();
    virtual ~TKivRtfDraw();
    TKivRtfDraw(const TKivRtfDraw&) = delete;
    TKivRtfDraw& operator=(const TKivRtfDraw&) = delete;

    // The hidden rich-edit that holds the text, measures it and draws it.
    TRichEdit& RichEdit() { return *FRichEdit; }

    // The first character still to draw; setting it forgets the last measurement.
    int32_t Position() const { return FPosition; }
    void SetPosition(int32_t value);
    // The target area in pixels at PixelsPerInchX x PixelsPerInchY; right
    // and bottom inclusive.
    const TRect& OutRect() const { return FOutRect; }
    void SetOutRect(const TRect& value) { FOutRect = value; }
    // Where Print draws OutRect on Handle, in its logical units, when not at
    // OutRect itself: the lines break as at PixelsPerInchX x PixelsPerInchY
    // and are scaled into it (a page played at another resolution or zoom).
    void SetTarget(const TRect& value) { FTarget = value; }
    // Where Print draws.
    HDC Handle() const { return FHandle; }
    void SetHandle(HDC value) { FHandle = value; }
    // Characters of the loaded text (cached).
    int32_t TextLength() { return GetTextLength(); }
    int32_t GetTextLength();
    // Horizontal resolution of OutRect, in pixels per inch; the lines break for its width at it.
    int32_t PixelsPerInchX() const { return FPixelsPerInchX; }
    void SetPixelsPerInchX(int32_t value) { FPixelsPerInchX = value; }
    // Vertical resolution of OutRect and of Height, in pixels per inch.
    int32_t PixelsPerInchY() const { return FPixelsPerInchY; }
    void SetPixelsPerInchY(int32_t value) { FPixelsPerInchY = value; }
    // The characters handled are max(Position, RangeStart) up to RangeEnd
    // (-1: the end of the text).
    int32_t RangeStart() const { return FRangeStart; }
    void SetRangeStart(int32_t value) { FRangeStart = value; }
    // The character after the last one handled; -1 for the end of the text.
    int32_t RangeEnd() const { return FRangeEnd; }
    void SetRangeEnd(int32_t value) { FRangeEnd = value; }
    // Characters from the range's start that fit OutRect, measured on demand.
    int32_t PrintCount() { return GetPrintCount(); }
    int32_t GetPrintCount();
    void SetPrintCount(int32_t value) { FPrintCount = value; }
    // The pixel height those characters take at PixelsPerInchY (at most the
    // rectangle's height less two pixels), measured on demand.
    int32_t Height() { return GetHeight(); }
    int32_t GetHeight();
    // The font given to text that sets none of its own, while SetDefaultFont is on; SetFont copies
    // the font.
    TFont& Font() { return *FFont; }
    void SetFont(const TFont& value) { FFont->Assign(value); }
    // Font is the format of text that sets none of its own.
    bool SetDefaultFont() const { return FSetDefaultFont; }
    // Turns the default font on or off; it applies from the next measurement or drawing.
    void SetSetDefaultFont(bool value) { FSetDefaultFont = value; }
    // A measurement takes the first line even when it does not fit, at the
    // rectangle's height (on after Reset); off, such a line is left for the
    // next rectangle.
    bool ForceLine() const { return FForceLine; }
    void SetForceLine(bool value) { FForceLine = value; }

    // Empties the text and resets the position (0), the device context (none), the resolutions
    // (0), the range (the whole text), the default font (off) and ForceLine (on); OutRect and
    // Font stay.
    void Reset();
    // Empties the control and loads the whole stream, from its start.
    void LoadFromStream(TStream& stream);
    // Measures PrintCount and Height.
    void SetCountHeight();
    // Draws the range on Handle; Position becomes the first character not drawn.
    void Print();

    // A pixel rectangle at a resolution in twips (1440 to the inch): the
    // corner scaled, the width and height scaled, right and bottom following.
    static TRect ScaleRect(const TRect& rect, int32_t pixelsPerInchX, int32_t pixelsPerInchY);

private:
    void ApplyFont();
    int32_t RangeFirst() const { return std::max(FPosition, FRangeStart); }

    std::unique_ptr<TRichEdit> FRichEdit;
    std::unique_ptr<TFont> FFont;
    int32_t FPosition = 0;
    TRect FOutRect{};
    std::optional<TRect> FTarget;
    HDC FHandle = nullptr;
    int32_t FTextLength = 0;
    int32_t FPixelsPerInchX = 0;
    int32_t FPixelsPerInchY = 0;
    int32_t FRangeStart = -1;
    int32_t FRangeEnd = -1;
    int32_t FPrintCount = 0;
    int32_t FHeight = 0;
    bool FSetDefaultFont = false;
    bool FForceLine = false;
};

} // namespace kiv

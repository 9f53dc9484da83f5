#pragma once
// Export filters: components that turn page files into other formats. A
// filter registers itself in ExportFiltersList while it is active; the viewer
// offers every registered filter, and page playback in export mode calls the
// filter's drawing operations record by record instead of drawing.
#include "output/KivTypes.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/vcl/Classes.h"

#include <QString>
#include <vector>

namespace kiv {

class TStream;
class TFont;
class TPen;
class TBrush;
class TGraphic;

// The base of export filters: a page file's pages written as another format.
class TKivExportFilter : public TComponent {
    KIV_PERSISTENT(TKivExportFilter)
public:
    // A new filter is registered at once.
    explicit TKivExportFilter(TComponent* owner);
    ~TKivExportFilter() override;

    // True while the filter is registered and offered by the viewer's save dialog; a new filter is
    // active.
    bool Active() const { return FActive; }
    // True registers the filter, False unregisters it (also when unchanged):
    // setting False and then True moves the filter to the end of the list.
    void SetActive(bool value);
    // Text of the filter's entry in the save dialog, and its file mask.
    const QString& DisplayName() const { return FDisplayName; }
    void SetDisplayName(const QString& value) { FDisplayName = value; }
    // The file masks of the save dialog's entry, separated by semicolons (e.g. "*.htm;*.html"); a
    // file name with none of them takes the first one's extension.
    const QString& FileExtension() const { return FFileExtension; }
    void SetFileExtension(const QString& value) { FFileExtension = value; }
    // Playback draws on the device context even in export mode, and calls
    // none of the drawing operations below.
    bool IsGraphicExport() const { return FIsGraphicExport; }
    void SetIsGraphicExport(bool value) { FIsGraphicExport = value; }

    // The operations a concrete filter implements. Each raises EAbstractError
    // here. The system calls GenerateToFile (the viewer's save command, with a
    // complete page file positioned at its end) and, during playback in export
    // mode, the drawing operations from SetLogFont on, with values in device
    // units of the device context the page is played on.
    virtual void GenerateToFile(TStream& kivFileStream, const QString& fileName, int currentPage);
    // Writes the page file's pages to UserStream instead of a file; the system never calls it.
    virtual void GenerateToStream(TStream& kivFileStream, TStream& userStream, int currentPage);
    // For the filter's own use before its first page; the system never calls it.
    virtual void BeginDoc();
    // For the filter's own use after its last page; the system never calls it.
    virtual void EndDoc();
    // For the filter's own use before each page; the system never calls it.
    virtual void BeginPage();
    // For the filter's own use after each page; the system never calls it.
    virtual void EndPage();
    // A font as a whole; playback selects fonts through SetLogFont instead.
    virtual void SetFont(TFont& font);
    // A font record selected: the font, made for the device's resolution, and the logical
    // description stored in the page file.
    virtual void SetLogFont(TFont& font, const TKivLogFont& logFont);
    // A pen record selected, for the lines and outlines that follow.
    virtual void SetPen(TPen& pen);
    // A brush record selected, for the fills that follow.
    virtual void SetBrush(TBrush& brush);
    // The text alignment flags (TA_LEFT, TA_CENTER, TA_BASELINE and the others) for the texts that
    // follow.
    virtual void SetTextAlign(uint16_t flags);
    // A text drawn at (X, Y), placed by the current text alignment.
    virtual void Textout(int32_t x, int32_t y, const QString& text);
    // Moves the current position to (X, Y) without drawing.
    virtual void MoveTo(int32_t x, int32_t y);
    // A line with the current pen from the current position to (X, Y), which becomes the current
    // position.
    virtual void LineTo(int32_t x, int32_t y);
    // Count UTF-16 characters drawn at (X, Y); the text is valid only during the call.
    virtual void PTextout(int32_t x, int32_t y, const char16_t* text, int32_t count);
    // Count UTF-16 characters drawn at (X, Y) with ETO options (clipped to or filling Rect); the
    // text is valid only during the call.
    virtual void ExtTextout(int32_t x, int32_t y, uint16_t options, const TRect& rect, const char16_t* text,
                            uint16_t count);
    // A text drawn at (X, Y) and clipped to Rect, whose background is filled unless the brush is
    // clear.
    virtual void TextRect(const TRect& rect, int32_t x, int32_t y, const QString& text);
    // Rect filled with the current brush; played only after a brush was selected.
    virtual void FillRect(const TRect& rect);
    // A rectangle outlined with the current pen and filled with the current brush.
    virtual void Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // A rectangle with round corners whose ellipse is X3 wide and Y3 high.
    virtual void RoundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3);
    // An ellipse within the rectangle, outlined with the pen and filled with the brush.
    virtual void Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // Playback never calls Draw: record 32 reaches StretchDraw.
    virtual void Draw(int32_t x, int32_t y, TGraphic& graphic);
    // The graphic belongs to playback and is freed after the call.
    virtual void StretchDraw(const TRect& rect, TGraphic& graphic);
    // The streams are memory streams positioned at 0, freed after the call.
    virtual void DrawBitmap(int32_t x, int32_t y, TStream& stream);
    // A BMP file image, in a stream as for DrawBitmap, stretched into Rect.
    virtual void StretchDrawBitmap(const TRect& rect, TStream& stream);
    // Rect filled with the shade's dot pattern in the current text and background colours.
    virtual void ShadeRect(const TRect& rect, TKivShadePercent shade);
    // The background colour, as a COLORREF, for opaque text and shades.
    virtual void SetBkColor(int32_t bkColor);
    // One line of a memo within Rect, bounded by FullRect; a line that does not end its paragraph
    // is justified to Rect's right edge.
    virtual void TextJustify(const TRect& rect, int32_t x, int32_t y, const QString& text, bool endParagraph,
                             const TRect& fullRect);
    // Rich text from StartPos to EndPos (-1: the end) drawn in Rect; the stream holds the whole
    // text. SetDefFont gives the selected font to text without one. Played only after a font was
    // selected.
    virtual void RtfDraw(const TRect& rect, TStream& stream, int32_t startPos, int32_t endPos, bool setDefFont);
    // A cross or a check mark inside Rect, in the colour, with lines Thickness device units wide.
    virtual void DrawCheckBox(const TRect& rect, TKivCheckStyle checkStyle, TColor color, int32_t thickness);
    // An arc, chord or pie: the bounding rectangle (X1, Y1)-(X2, Y2), from the ray to (X3, Y3) to
    // the ray to (X4, Y4).
    virtual void DrawShapeType(TKivDrawType dt, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                               int32_t x4, int32_t y4);
    // A polygon or a polyline through Count points; the points are valid only during the call.
    virtual void PolyDrawType(TKivPolyType pt, const TPoint* points, int32_t count);
    // A Code 39 bar code of BarData in the box from (Left, Top), Width by Height; with Inches the
    // bar widths are in thousandths of an inch, otherwise in device units; played only after a
    // brush was selected.
    virtual void Print3of9Barcode(int32_t left, int32_t top, int32_t width, int32_t height, int32_t narrowWidth,
                                  int32_t wideWidth, bool inches, bool vertical, const QString& barData);
    // An interleaved 2 of 5 bar code, with the values as for Print3of9Barcode.
    virtual void Print2of5Barcode(int32_t left, int32_t top, int32_t width, int32_t height, int32_t narrowWidth,
                                  int32_t wideWidth, bool inches, bool vertical, const QString& barData);

protected:
    // For descendants: the stream and the file they write to.
    TStream* FMainStream = nullptr;
    QString FFileName;

private:
    bool FActive = false;
    QString FDisplayName;
    QString FFileExtension;
    bool FIsGraphicExport = false;
};

// The registered filters in the order of registration (not owned); null
// while none is registered.
extern std::vector<TKivExportFilter*>* ExportFiltersList;

// Appends Filter unless it is registered already; makes the list when there is none.
void RegisterKivFilter(TKivExportFilter* filter);
// Removes Filter when it is registered; frees the list when it becomes empty.
void UnRegisterKivFilter(TKivExportFilter* filter) noexcept;

} // namespace kiv

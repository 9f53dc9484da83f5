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

    bool Active() const { return FActive; }
    // True registers the filter, False unregisters it (also when unchanged):
    // setting False and then True moves the filter to the end of the list.
    void SetActive(bool value);
    // Text of the filter's entry in the save dialog, and its file mask.
    const QString& DisplayName() const { return FDisplayName; }
    void SetDisplayName(const QString& value) { FDisplayName = value; }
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
    virtual void GenerateToStream(TStream& kivFileStream, TStream& userStream, int currentPage);
    virtual void BeginDoc();
    virtual void EndDoc();
    virtual void BeginPage();
    virtual void EndPage();
    virtual void SetFont(TFont& font);
    virtual void SetLogFont(TFont& font, const TKivLogFont& logFont);
    virtual void SetPen(TPen& pen);
    virtual void SetBrush(TBrush& brush);
    virtual void SetTextAlign(uint16_t flags);
    virtual void Textout(int32_t x, int32_t y, const QString& text);
    virtual void MoveTo(int32_t x, int32_t y);
    virtual void LineTo(int32_t x, int32_t y);
    virtual void PTextout(int32_t x, int32_t y, const char16_t* text, int32_t count);
    virtual void ExtTextout(int32_t x, int32_t y, uint16_t options, const TRect& rect, const char16_t* text,
                            uint16_t count);
    virtual void TextRect(const TRect& rect, int32_t x, int32_t y, const QString& text);
    virtual void FillRect(const TRect& rect);
    virtual void Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    virtual void RoundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3);
    virtual void Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // Playback never calls Draw: record 32 reaches StretchDraw.
    virtual void Draw(int32_t x, int32_t y, TGraphic& graphic);
    // The graphic belongs to playback and is freed after the call.
    virtual void StretchDraw(const TRect& rect, TGraphic& graphic);
    // The streams are memory streams positioned at 0, freed after the call.
    virtual void DrawBitmap(int32_t x, int32_t y, TStream& stream);
    virtual void StretchDrawBitmap(const TRect& rect, TStream& stream);
    virtual void ShadeRect(const TRect& rect, TKivShadePercent shade);
    virtual void SetBkColor(int32_t bkColor);
    virtual void TextJustify(const TRect& rect, int32_t x, int32_t y, const QString& text, bool endParagraph,
                             const TRect& fullRect);
    virtual void RtfDraw(const TRect& rect, TStream& stream, int32_t startPos, int32_t endPos, bool setDefFont);
    virtual void DrawCheckBox(const TRect& rect, TKivCheckStyle checkStyle, TColor color, int32_t thickness);
    virtual void DrawShapeType(TKivDrawType dt, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                               int32_t x4, int32_t y4);
    virtual void PolyDrawType(TKivPolyType pt, const TPoint* points, int32_t count);
    virtual void Print3of9Barcode(int32_t left, int32_t top, int32_t width, int32_t height, int32_t narrowWidth,
                                  int32_t wideWidth, bool inches, bool vertical, const QString& barData);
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

#pragma once
// The print job and its drawing surface. Every command on TKivCanvas goes to
// a device context (kdPrinter), into the job's page file (kdKivFile,
// kdPreview) or nowhere (kdNoWhere).
#include "output/KivTypes.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/Graphics.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace kiv {

class TGraphic;
class TStream;
class TPrinter;
class TKivKivFile;
class TKivPrinterSetup;
class TKivViewer;
class TKivOutput;

enum class TKivDestination : uint8_t { kdPrinter = 0, kdKivFile = 1, kdPreview = 2, kdNoWhere = 3 };
using enum TKivDestination;

using TKivPrintOffsetEvent = std::function<void()>;

// Offsets added to every printed page, in 1/300 inch, and the hook called
// on every printer page just before they are read.
extern int32_t PrintOffsetX;
extern int32_t PrintOffsetY;
extern TKivPrintOffsetEvent OnPrintOffset;

// The device-independent canvas a print job draws its pages on.
class TKivCanvas {
public:
    TKivCanvas();
    ~TKivCanvas();
    TKivCanvas(const TKivCanvas&) = delete;
    TKivCanvas& operator=(const TKivCanvas&) = delete;

    TKivOutput* KivOutput() const { return FKivOutput; }
    void SetKivOutput(TKivOutput* value) { FKivOutput = value; }

    TFont& Font() { return *FFont; }
    void SetFont(const TFont& value);
    const LOGFONTW& LogFont() const { return FLogFont; }
    void SetLogFont(const LOGFONTW& value);
    TBrush& Brush() { return *FBrush; }
    void SetBrush(const TBrush& value);
    const LOGBRUSH& LogBrush() const { return FLogBrush; }
    void SetLogBrush(const LOGBRUSH& value);
    TPen& Pen() { return *FPen; }
    void SetPen(const TPen& value);
    const LOGPEN& LogPen() const { return FLogPen; }
    void SetLogPen(const LOGPEN& value);

    HDC Handle() const { return FHandle; }
    void SetHandle(HDC value);
    TKivDestination Destination() const { return FDestination; }
    void SetDestination(TKivDestination value) { FDestination = value; }
    int32_t PixelsPerInchX() const { return FPixelsPerInchX; }
    void SetPixelsPerInchX(int32_t value) { FPixelsPerInchX = value; }
    int32_t PixelsPerInchY() const { return FPixelsPerInchY; }
    void SetPixelsPerInchY(int32_t value) { FPixelsPerInchY = value; }

    HFONT GetSelectFont();
    HBRUSH GetSelectBrush();
    HPEN GetSelectPen();
    void SetSelectFont(HFONT value);
    void SetSelectBrush(HBRUSH value);
    void SetSelectPen(HPEN value);

    void UpdateFont();
    void UpdatePen();
    void UpdateBrush();
    void FontChanged();
    void SetFontAngle(int angle);

    void SetTextAlign(uint16_t flags);
    void Textout(int32_t x, int32_t y, const QString& text);
    void MoveTo(int32_t x, int32_t y);
    void LineTo(int32_t x, int32_t y);
    void PTextOut(int32_t x, int32_t y, const char16_t* text, int32_t count);
    void ExtTextout(int32_t x, int32_t y, uint16_t options, const TRect& rect, const char16_t* text, uint16_t count);
    void TextRect(const TRect& rect, int32_t x, int32_t y, const QString& text);
    void FillRect(const TRect& rect);
    void Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void RoundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3);
    void Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void Draw(int32_t x, int32_t y, const TGraphic* graphic);
    void StretchDraw(const TRect& rect, const TGraphic* graphic);
    void ShadeRect(const TRect& rect, TKivShadePercent shade);
    void SetBkColor(int32_t bkColor);
    void TextJustify(const TRect& rect, int32_t x, int32_t y, const QString& text, bool endParagraph,
                     const TRect& fullRect);
    void DrawBitmap(int32_t x, int32_t y, TStream* stream);
    void StretchDrawBitmap(const TRect& rect, TStream* stream);
    void RtfDraw(const TRect& rect, TStream* stream, int32_t startPos, int32_t endPos, bool setDefFont);
    void DrawCheckBox(const TRect& rect, TKivCheckStyle checkStyle, TColor color, int32_t thickness);
    void DrawShapeType(TKivDrawType dt, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                       int32_t x4, int32_t y4);
    void Arc(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4);
    void Chord(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4);
    void Pie(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4);
    void PolyDrawType(TKivPolyType pt, const std::vector<TPoint>& points);
    void Polygon(const std::vector<TPoint>& points);
    void Polyline(const std::vector<TPoint>& points);
    void Print3of9Barcode(int32_t left, int32_t top, int32_t width, int32_t height, int32_t narrowWidth,
                          int32_t wideWidth, bool inches, bool vertical, const QString& barData);
    void Print2of5Barcode(int32_t left, int32_t top, int32_t width, int32_t height, int32_t narrowWidth,
                          int32_t wideWidth, bool inches, bool vertical, const QString& barData);

private:
    bool Recording() const { return FDestination == kdKivFile || FDestination == kdPreview; }
    TKivKivFile& Recorder() const;
    void ColorsFirst();
    void Attach(bool on);

    TKivOutput* FKivOutput = nullptr;
    std::unique_ptr<TFont> FFont;
    std::unique_ptr<TBrush> FBrush;
    std::unique_ptr<TPen> FPen;
    HDC FHandle = nullptr;
    TKivDestination FDestination = kdPrinter;
    int32_t FPixelsPerInchX;
    int32_t FPixelsPerInchY;
    LOGFONTW FLogFont{};
    LOGPEN FLogPen{};
    LOGBRUSH FLogBrush{};
    HFONT FSelectFont = nullptr;
    HBRUSH FSelectBrush = nullptr;
    HPEN FSelectPen = nullptr;
};

// A print job: pages drawn on its canvas go to a printer, a page file, the viewer or nowhere.
class TKivOutput {
public:
    TKivOutput();
    ~TKivOutput();
    TKivOutput(const TKivOutput&) = delete;
    TKivOutput& operator=(const TKivOutput&) = delete;

    TKivDestination Destination() const { return FDestination; }
    void SetDestination(TKivDestination value);
    TKivCanvas& KivCanvas() { return *FKivCanvas; }
    HDC Handle() const { return GetHandle(); }
    HDC GetHandle() const;
    void SetHandle(HDC value) { FHandle = value; }
    TPrinter* Printer() const { return FPrinter; }
    void SetPrinter(TPrinter* value) { FPrinter = value; }
    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& value) { FFileName = value; }
    // The recorder of the current job. Setting none hands it over: the
    // caller owns it from then on.
    TKivKivFile* KivFile() const { return FKivFile; }
    void SetKivFile(TKivKivFile* value) { FKivFile = value; }
    // The viewer of a kdPreview job; none once it is gone.
    TKivViewer* KivViewer() const;
    void SetKivViewer(TKivViewer* value);
    int32_t PixelsPerInchX() const { return FPixelsPerInchX; }
    void SetPixelsPerInchX(int32_t value) { FPixelsPerInchX = value; }
    int32_t PixelsPerInchY() const { return FPixelsPerInchY; }
    void SetPixelsPerInchY(int32_t value) { FPixelsPerInchY = value; }
    TKivPrinterSetup& KivPrinterSetup() { return *FKivPrinterSetup; }
    void SetKivPrinterSetup(const TKivPrinterSetup& value);
    float LoadPercent() const { return FLoadPercent; }
    void SetLoadPercent(float value) { FLoadPercent = value; }
    const QString& Description() const { return FDescription; }
    void SetDescription(const QString& value) { FDescription = value; }
    // The PDF's author and subject (the PDF-file printer); empty: none.
    const QString& PdfAuthor() const { return FPdfAuthor; }
    void SetPdfAuthor(const QString& value) { FPdfAuthor = value; }
    const QString& PdfSubject() const { return FPdfSubject; }
    void SetPdfSubject(const QString& value) { FPdfSubject = value; }
    bool CreateFile() const { return FCreateFile; }
    void SetCreateFile(bool value) { FCreateFile = value; }
    const QString& ExceptionText() const { return FExceptionText; }
    // Called while the job records into a page file: when a new page begins
    // (every page before it is complete) and when the recording has ended
    // (every page is), but not when the job is aborted. The pages may be
    // read or printed from it; the file is the job's.
    std::function<void(TKivKivFile& file)> OnPageRecorded;

    void BeginDoc();
    void StartPage();
    void EndPage();
    void NewPage();
    void EndDoc();
    void Abort();
    void FixupPage();

private:
    void EndDocument(bool notify);
    // The viewer stopped or closed while the job records into the file it
    // shows: the file is the viewer's, the job records nowhere from now on.
    void ViewerAborted();
    // Lets the viewer go: it owns the file it shows and generates no more.
    void ReleaseViewer();

    TPrinter* FPrinter;
    TKivDestination FDestination = kdPrinter;
    std::unique_ptr<TKivCanvas> FKivCanvas;
    HDC FHandle = nullptr;
    QString FFileName;
    TKivKivFile* FKivFile = nullptr;
    std::unique_ptr<TKivPrinterSetup> FKivPrinterSetup;
    int32_t FPixelsPerInchX;
    int32_t FPixelsPerInchY;
    float FLoadPercent = 0;
    TKivViewer* FKivViewer = nullptr;
    HWND FKivViewerHandle = 0;
    // The recorder is shown by the viewer, which frees it.
    bool FKivFileShown = false;
    QString FDescription;
    QString FPdfAuthor;
    QString FPdfSubject;
    bool FCreateFile = true;
    QString FExceptionText;
};

} // namespace kiv

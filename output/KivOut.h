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

// Where a print job's pages go: a printer, a page file, the viewer, or nowhere.
// The viewer shows the page file as it is recorded.
enum class TKivDestination : uint8_t { kdPrinter = 0, kdKivFile = 1, kdPreview = 2, kdNoWhere = 3 };
using enum TKivDestination;

// Hook called on every printer page before the print offsets are read; it may change them.
using TKivPrintOffsetEvent = std::function<void()>;

// Offset added across every printed page, in 1/300 inch.
extern int32_t PrintOffsetX;
// Offset added down every printed page, in 1/300 inch.
extern int32_t PrintOffsetY;
// Hook called on every printer page just before the offsets are read; none: not called.
extern TKivPrintOffsetEvent OnPrintOffset;

// The device-independent canvas a print job draws its pages on.
class TKivCanvas {
public:
    TKivCanvas();
    ~TKivCanvas();
    TKivCanvas(const TKivCanvas&) = delete;
    TKivCanvas& operator=(const TKivCanvas&) = delete;

    // The print job whose page file a recording canvas writes to.
    // Drawing on a recording canvas without one raises EInvalidOperation.
    TKivOutput* KivOutput() const { return FKivOutput; }
    void SetKivOutput(TKivOutput* value) { FKivOutput = value; }

    // The font text is drawn with; a change to it reaches the destination at once.
    // On the printer it is selected, in a page file recorded.
    TFont& Font() { return *FFont; }
    void SetFont(const TFont& value);
    // The font as the device takes it.
    // Setting takes the height from Font at the vertical resolution, not from Value, and sends
    // the font to the destination.
    const LOGFONTW& LogFont() const { return FLogFont; }
    void SetLogFont(const LOGFONTW& value);
    // The brush shapes and rectangles are filled with; a change to it reaches the destination at once.
    TBrush& Brush() { return *FBrush; }
    void SetBrush(const TBrush& value);
    // The brush as the device takes it.
    // Setting frees the device brush made from the former one and sends nothing to the destination.
    const LOGBRUSH& LogBrush() const { return FLogBrush; }
    void SetLogBrush(const LOGBRUSH& value);
    // The pen lines and outlines are drawn with; a change to it reaches the destination at once.
    TPen& Pen() { return *FPen; }
    void SetPen(const TPen& value);
    // The pen as the device takes it.
    // Setting frees the device pen made from the former one and sends nothing to the destination.
    const LOGPEN& LogPen() const { return FLogPen; }
    void SetLogPen(const LOGPEN& value);

    // The device context drawn on for kdPrinter; none while recording.
    // Setting it resets font, pen and brush to the stock ones and frees the device objects made before.
    HDC Handle() const { return FHandle; }
    void SetHandle(HDC value);
    // Where the drawing commands go; the print job keeps it equal to its own.
    TKivDestination Destination() const { return FDestination; }
    void SetDestination(TKivDestination value) { FDestination = value; }
    // Horizontal resolution of the canvas's coordinates in pixels per inch.
    // The screen's until the print job sets it.
    int32_t PixelsPerInchX() const { return FPixelsPerInchX; }
    void SetPixelsPerInchX(int32_t value) { FPixelsPerInchX = value; }
    // Vertical resolution of the canvas's coordinates in pixels per inch.
    // The screen's until the print job sets it; the font's height in pixels follows it.
    int32_t PixelsPerInchY() const { return FPixelsPerInchY; }
    void SetPixelsPerInchY(int32_t value) { FPixelsPerInchY = value; }

    // The device font made from LogFont, made on first use and kept until the font changes.
    HFONT GetSelectFont();
    // The device brush made from LogBrush, made on first use and kept until the brush changes.
    HBRUSH GetSelectBrush();
    // The device pen made from LogPen, made on first use and kept until the pen changes.
    HPEN GetSelectPen();
    // Takes Value as the device font after freeing the former one; null only frees it.
    // The stock font takes the freed one's place in the device context.
    void SetSelectFont(HFONT value);
    // Takes Value as the device brush after freeing the former one; null only frees it.
    // The stock null brush takes the freed one's place in the device context.
    void SetSelectBrush(HBRUSH value);
    // Takes Value as the device pen after freeing the former one; null only frees it.
    // The stock black pen takes the freed one's place in the device context.
    void SetSelectPen(HPEN value);

    // Called when Font changes: takes its device description and sends it to the destination.
    void UpdateFont();
    // Called when Pen changes: selects it into the printer's context or records it in the page file.
    void UpdatePen();
    // Called when Brush changes: selects it into the printer's context or records it in the page file.
    // On the printer its colour becomes the background, opaque when the brush is solid.
    void UpdateBrush();
    // Sends the current font to the destination: selected with its colour on the printer, recorded in a page file.
    // The print job calls it at the start of every printer page.
    void FontChanged();
    // Turns the text that follows by Angle degrees anticlockwise (0: level) and sends the font to the destination.
    void SetFontAngle(int angle);

    // How Textout places text on its point, as the device's TA_ flags.
    void SetTextAlign(uint16_t flags);
    // Draws Text with the font at X, Y (pixels of the page), placed by the text alignment.
    void Textout(int32_t x, int32_t y, const QString& text);
    // Moves the current position, where LineTo starts, to X, Y.
    void MoveTo(int32_t x, int32_t y);
    // Draws a line with the pen from the current position to X, Y, which becomes the current position.
    void LineTo(int32_t x, int32_t y);
    // Draws Count UTF-16 code units of Text at X, Y, as Textout does.
    void PTextOut(int32_t x, int32_t y, const char16_t* text, int32_t count);
    // Draws Count UTF-16 code units of Text at X, Y with the device's ETO_ options.
    // The options say whether Rect clips the text or is filled behind it.
    void ExtTextout(int32_t x, int32_t y, uint16_t options, const TRect& rect, const char16_t* text, uint16_t count);
    // Draws Text at X, Y clipped to Rect.
    // Unless the brush is clear, Rect is first filled with the background colour.
    void TextRect(const TRect& rect, int32_t x, int32_t y, const QString& text);
    // Fills Rect with the brush, without an outline.
    void FillRect(const TRect& rect);
    // Draws the rectangle from X1, Y1 to X2, Y2, outlined with the pen and filled with the brush.
    void Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // Draws the rectangle from X1, Y1 to X2, Y2 with corners rounded by an ellipse X3 wide and Y3 high.
    // It is outlined with the pen and filled with the brush.
    void RoundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3);
    // Draws the ellipse that fits the box from X1, Y1 to X2, Y2, outlined with the pen and filled with the brush.
    void Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // Draws Graphic at its natural size with its top-left corner at X, Y; nothing for a null or empty graphic.
    void Draw(int32_t x, int32_t y, const TGraphic* graphic);
    // Draws Graphic stretched into Rect; nothing for a null or empty graphic.
    void StretchDraw(const TRect& rect, const TGraphic* graphic);
    // Fills Rect with the shade's dot pattern; spNone draws nothing.
    // The background mode is left transparent.
    void ShadeRect(const TRect& rect, TKivShadePercent shade);
    // The background colour, an RGB value, behind text and in the 1 bits of pattern brushes.
    void SetBkColor(int32_t bkColor);
    // Draws one line of a memo inside Rect, bounded by FullRect.
    // A line with inner blanks that does not end its paragraph is spread from X to Rect's right edge;
    // any other is placed by the text alignment at X.
    void TextJustify(const TRect& rect, int32_t x, int32_t y, const QString& text, bool endParagraph,
                     const TRect& fullRect);
    // Draws the bitmap held in Stream at its natural size with its top-left corner at X, Y.
    // Stream is read from its start; nothing is drawn for a null or empty stream.
    void DrawBitmap(int32_t x, int32_t y, TStream* stream);
    // Draws the bitmap held in Stream stretched into Rect.
    // Stream is read from its start; nothing is drawn for a null or empty stream.
    void StretchDrawBitmap(const TRect& rect, TStream* stream);
    // Draws the rich text held in Stream into Rect, characters StartPos to EndPos (-1: the end).
    // With SetDefFont the canvas's font formats text that sets none of its own; nothing for a null or empty stream.
    void RtfDraw(const TRect& rect, TStream* stream, int32_t startPos, int32_t endPos, bool setDefFont);
    // Draws a cross or check mark inside Rect with a solid line of Color, Thickness pixels wide.
    // The box itself is not drawn.
    void DrawCheckBox(const TRect& rect, TKivCheckStyle checkStyle, TColor color, int32_t thickness);
    // Draws an arc, chord or pie of the ellipse in the box X1, Y1 to X2, Y2.
    // It runs anticlockwise from the ray towards X3, Y3 to the ray towards X4, Y4.
    void DrawShapeType(TKivDrawType dt, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                       int32_t x4, int32_t y4);
    // DrawShapeType with dtArc: the curve alone, with the pen.
    void Arc(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4);
    // DrawShapeType with dtChord: the curve closed by a straight line, filled with the brush.
    void Chord(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4);
    // DrawShapeType with dtPie: the curve closed by two radii, filled with the brush.
    void Pie(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4);
    // Draws Points as a closed polygon filled with the brush, or as an open line with the pen.
    void PolyDrawType(TKivPolyType pt, const std::vector<TPoint>& points);
    // PolyDrawType with ptPolygon.
    void Polygon(const std::vector<TPoint>& points);
    // PolyDrawType with ptPolyLine.
    void Polyline(const std::vector<TPoint>& points);
    // Draws BarData as a Code 39 bar code with its top-left corner at Left, Top, the bars filled with the brush.
    // Bar widths are in pixels, or thousandths of an inch with Inches; Height is the bar length of a
    // horizontal code, Width that of a vertical one.
    void Print3of9Barcode(int32_t left, int32_t top, int32_t width, int32_t height, int32_t narrowWidth,
                          int32_t wideWidth, bool inches, bool vertical, const QString& barData);
    // Draws BarData as an Interleaved 2 of 5 bar code, placed and sized as Print3of9Barcode does.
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

    // Where the job's pages go; set it before BeginDoc. The canvas follows it.
    TKivDestination Destination() const { return FDestination; }
    void SetDestination(TKivDestination value);
    // The canvas the job's pages are drawn on; the job owns it.
    TKivCanvas& KivCanvas() { return *FKivCanvas; }
    // The device context drawn on: the printer's for kdPrinter, otherwise the one set.
    // None while the job records.
    HDC Handle() const { return GetHandle(); }
    HDC GetHandle() const;
    void SetHandle(HDC value) { FHandle = value; }
    // The printer a kdPrinter job prints on; the application's printer unless another is set.
    // The job does not own it.
    TPrinter* Printer() const { return FPrinter; }
    void SetPrinter(TPrinter* value) { FPrinter = value; }
    // The page file a kdKivFile job writes when it ends; empty: none is written.
    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& value) { FFileName = value; }
    // The recorder of the current job. Setting none hands it over: the
    // caller owns it from then on.
    TKivKivFile* KivFile() const { return FKivFile; }
    void SetKivFile(TKivKivFile* value) { FKivFile = value; }
    // The viewer of a kdPreview job; none once it is gone.
    TKivViewer* KivViewer() const;
    void SetKivViewer(TKivViewer* value);
    // Horizontal resolution of the job's coordinates in pixels per inch.
    // The screen's until set, the printer's once a kdPrinter job begins.
    int32_t PixelsPerInchX() const { return FPixelsPerInchX; }
    void SetPixelsPerInchX(int32_t value) { FPixelsPerInchX = value; }
    // Vertical resolution of the job's coordinates in pixels per inch.
    // The screen's until set, the printer's once a kdPrinter job begins.
    int32_t PixelsPerInchY() const { return FPixelsPerInchY; }
    void SetPixelsPerInchY(int32_t value) { FPixelsPerInchY = value; }
    // The job's paper and printer settings; setting copies Value.
    // They go to the printer at BeginDoc and are stored with every recorded page.
    TKivPrinterSetup& KivPrinterSetup() { return *FKivPrinterSetup; }
    void SetKivPrinterSetup(const TKivPrinterSetup& value);
    // How far the job has got, 0 to 100; the page file takes it at every new page, for the viewer.
    // BeginDoc sets 0, ending the job 100.
    float LoadPercent() const { return FLoadPercent; }
    void SetLoadPercent(float value) { FLoadPercent = value; }
    // The job's title: the printer's document title, or the page file's description.
    // An empty title prints as "Untitled Report".
    const QString& Description() const { return FDescription; }
    void SetDescription(const QString& value) { FDescription = value; }
    // The PDF's author and subject (the PDF-file printer); empty: none.
    const QString& PdfAuthor() const { return FPdfAuthor; }
    void SetPdfAuthor(const QString& value) { FPdfAuthor = value; }
    // The PDF's subject (the PDF-file printer); empty: none.
    const QString& PdfSubject() const { return FPdfSubject; }
    void SetPdfSubject(const QString& value) { FPdfSubject = value; }
    // True: a kdKivFile job with a FileName writes its page file there when it ends.
    // False: the page file stays in memory.
    bool CreateFile() const { return FCreateFile; }
    void SetCreateFile(bool value) { FCreateFile = value; }
    // The error the printer raised as the job ended, kept instead of raised; empty: none (BeginDoc empties it).
    const QString& ExceptionText() const { return FExceptionText; }
    // Called while the job records into a page file: when a new page begins
    // (every page before it is complete) and when the recording has ended
    // (every page is), but not when the job is aborted. The pages may be
    // read or printed from it; the file is the job's.
    std::function<void(TKivKivFile& file)> OnPageRecorded;

    // Starts the job: opens the printer's document, or makes a new page file.
    // A kdPreview job shows the page file in a new viewer. Raises EInvalidOperation off the application's thread.
    void BeginDoc();
    // Begins a page: a new sheet on the printer, or a new page in the page file.
    // A recorded page is shown in the viewer and passed to OnPageRecorded.
    void StartPage();
    // Ends the printer's page; a recording job does nothing, its page ends when the next begins.
    void EndPage();
    // Ends the page and begins the next.
    void NewPage();
    // Ends the job: the printer prints, or the page file is completed and passed to OnPageRecorded.
    // An error the printer raises goes to ExceptionText; a preview's page file goes to the viewer,
    // which owns it from then on.
    void EndDoc();
    // Ends the job unfinished: the printer drops its document, a page file is ended without OnPageRecorded.
    // A page file whose CreateFile is set is still written; clear it first to leave no file.
    void Abort();
    // On the printer, takes its resolution and moves the origin by the print offsets less the unprintable margins.
    // BeginDoc and StartPage call it; other destinations are left alone.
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

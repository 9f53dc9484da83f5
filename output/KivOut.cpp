/*
 * Routes every drawing command of TKivCanvas by its destination: kdPrinter calls go straight to
 * the device context, kdKivFile and kdPreview calls are recorded into the job's page file, and
 * kdNoWhere calls are dropped. Font, Pen and Brush raise change hooks that rebuild the canvas's
 * LOGFONTW, LOGPEN and LOGBRUSH records; the device objects made from these records are created
 * only when first needed. TKivOutput owns the canvas and the printer setup, and holds the page
 * file through a raw pointer whose owner is tracked by FKivFileShown. A job runs as
 * SetDestination, then BeginDoc, then StartPage for each page, then EndDoc or Abort; in a preview
 * the page file passes to the viewer.
 */
#include "output/KivOut.h"
#include "output/KivFontSize.h"
#include "output/KivView.h"
#include "platform/vcl/Forms.h"

#include "output/KivCtrl.h"
#include "output/KivFile.h"
#include "output/KivImg.h"
#include "output/KivRtfP.h"
#include "output/KivSetup.h"
#include "output/KivUtil.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/KivMath.h"
#include "platform/vcl/Graphic.h"
#include "platform/vcl/Pictures.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/Screen.h"
#include "platform/rtl/Threads.h"

namespace kiv {

// Read by FixupPage, which scales it by the device resolution over 300: an offset of 150 at a
// resolution of 600 moves the origin by 300 device units.
int32_t PrintOffsetX = 0;
int32_t PrintOffsetY = 0;
// FixupPage calls this only when it is set, and before it reads PrintOffsetX and PrintOffsetY, so
// the hook can change them for the page being set up.
TKivPrintOffsetEvent OnPrintOffset;

// ---- TKivCanvas

TKivCanvas::TKivCanvas()
    : FFont(std::make_unique<TFont>()), FBrush(std::make_unique<TBrush>()), FPen(std::make_unique<TPen>()),
      FPixelsPerInchX(Screen().PixelsPerInch()), FPixelsPerInchY(Screen().PixelsPerInch())
{
    // Hooks the change events of Font, Pen and Brush, so that any change to them is passed on to
    // the destination.
    Attach(true);
}

// The change hooks capture this, so they must be cleared before the members are destroyed.
TKivCanvas::~TKivCanvas()
{
    try {
        // Frees the device objects while the old context is still known. Any error is swallowed so
        // the rest of the teardown still runs; the SetSelect calls below free whatever SetHandle
        // left behind.
        SetHandle(nullptr);
    } catch (...) {
    }
    Attach(false);
    SetSelectFont(nullptr);
    SetSelectBrush(nullptr);
    SetSelectPen(nullptr);
}

// Detaching is also needed while SetHandle loads the stock objects, because otherwise those stock
// handles would fire Update calls and reach the destination.
void TKivCanvas::Attach(bool on)
{
    if (on) {
        FFont->OnChange = [this](void*) { UpdateFont(); };
        FPen->OnChange = [this](void*) { UpdatePen(); };
        FBrush->OnChange = [this](void*) { UpdateBrush(); };
    } else {
        FFont->OnChange = nullptr;
        FPen->OnChange = nullptr;
        FBrush->OnChange = nullptr;
    }
}

// Only the recording paths call this. After a preview's file has passed to the viewer, FKivFile is
// null, and any recorded call raises EInvalidOperation here.
TKivKivFile& TKivCanvas::Recorder() const
{
    if (!FKivOutput || !FKivOutput->KivFile())
        throw EInvalidOperation(QStringLiteral("The canvas has no page file to record into"));
    return *FKivOutput->KivFile();
}

// Order matters here. Each device object is freed while the old FHandle is still set, so a stock
// object replaces it in the old context before DeleteObject runs. Font, Pen and Brush then get
// stock handles with the hooks off. Anything set on them before this call is lost.
void TKivCanvas::SetHandle(HDC value)
{
    Attach(false);
    SetSelectFont(nullptr);
    FFont->SetHandle(GetStockObject(SYSTEM_FONT));
    SetSelectPen(nullptr);
    FPen->SetHandle(GetStockObject(BLACK_PEN));
    SetSelectBrush(nullptr);
    FBrush->SetHandle(GetStockObject(NULL_BRUSH));
    Attach(true);
    FHandle = value;
}

void TKivCanvas::SetFont(const TFont& value) { FFont->Assign(value); }

// The height in Value is ignored. It is taken again from FFont at the vertical resolution. Freeing
// the cached HFONT makes the next GetSelectFont build a font from the new record.
void TKivCanvas::SetLogFont(const LOGFONTW& value)
{
    FLogFont = value;
    FLogFont.lfHeight = KivFontHeightAt(*FFont, FPixelsPerInchY);
    SetSelectFont(nullptr);
    FontChanged();
}

// The cached brush is only freed, and a new one is made lazily from FLogBrush. Nothing is selected
// or recorded here.
void TKivCanvas::SetLogBrush(const LOGBRUSH& value)
{
    FLogBrush = value;
    SetSelectBrush(nullptr);
}

void TKivCanvas::SetLogPen(const LOGPEN& value)
{
    FLogPen = value;
    SetSelectPen(nullptr);
}

// The font is created on first use and reused until SetSelectFont frees it. Recording paths can
// also trigger this without any device context.
HFONT TKivCanvas::GetSelectFont()
{
    if (!FSelectFont)
        FSelectFont = CreateFontIndirectW(&FLogFont);
    return FSelectFont;
}

HBRUSH TKivCanvas::GetSelectBrush()
{
    if (!FSelectBrush)
        FSelectBrush = CreateBrushIndirect(&FLogBrush);
    return FSelectBrush;
}

HPEN TKivCanvas::GetSelectPen()
{
    if (!FSelectPen)
        FSelectPen = CreatePenIndirect(&FLogPen);
    return FSelectPen;
}

// GDI objects must not be deleted while they are selected into a context, so the stock font is
// selected into it first. With no FHandle (recording), the font is only deleted.
void TKivCanvas::SetSelectFont(HFONT value)
{
    if (FSelectFont) {
        if (FHandle)
            SelectObject(FHandle, GetStockObject(SYSTEM_FONT));
        DeleteObject(FSelectFont);
    }
    FSelectFont = value;
}

void TKivCanvas::SetSelectBrush(HBRUSH value)
{
    if (FSelectBrush) {
        if (FHandle)
            SelectObject(FHandle, GetStockObject(NULL_BRUSH));
        DeleteObject(FSelectBrush);
    }
    FSelectBrush = value;
}

void TKivCanvas::SetSelectPen(HPEN value)
{
    if (FSelectPen) {
        if (FHandle)
            SelectObject(FHandle, GetStockObject(BLACK_PEN));
        DeleteObject(FSelectPen);
    }
    FSelectPen = value;
}

// Reads the device description back from the font's own handle, then lets SetLogFont fix the
// height and send the font on.
void TKivCanvas::UpdateFont()
{
    LOGFONTW lf{};
    GetObjectW(FFont->Handle(), sizeof(lf), &lf);
    SetLogFont(lf);
}

// On the printer, both the device font and the text colour are set. A recording stores both the
// TFont and the derived LOGFONTW, so playback does not need to build the record again.
void TKivCanvas::FontChanged()
{
    switch (FDestination) {
    case kdPrinter:
        SelectObject(FHandle, GetSelectFont());
        ::kiv::SetTextColor(FHandle, ColorToRGB(FFont->Color()));
        break;
    case kdKivFile:
    case kdPreview: Recorder().SetLogFont(*FFont, FLogFont); break;
    case kdNoWhere: break;
    }
}

// SetLogPen frees the cached pen first, so GetSelectPen below builds a new pen from the LOGPEN
// just read.
void TKivCanvas::UpdatePen()
{
    LOGPEN lp{};
    GetObjectW(FPen->Handle(), sizeof(lp), &lp);
    SetLogPen(lp);
    if (FDestination == kdPrinter)
        SelectObject(FHandle, GetSelectPen());
    else if (Recording())
        Recorder().SetPen(*FPen);
}

void TKivCanvas::UpdateBrush()
{
    LOGBRUSH lb{};
    GetObjectW(FBrush->Handle(), sizeof(lb), &lb);
    SetLogBrush(lb);
    // The brush colour also becomes the background. Only a BS_SOLID brush makes the background
    // opaque; a hatched brush, for example, leaves it transparent.
    if (FDestination == kdPrinter) {
        SelectObject(FHandle, GetSelectBrush());
        ::kiv::SetBkColor(FHandle, lb.lbColor);
        SetBkMode(FHandle, lb.lbStyle == BS_SOLID ? OPAQUE : TRANSPARENT);
    } else if (Recording()) {
        Recorder().SetBrush(*FBrush);
    }
}

void TKivCanvas::SetBrush(const TBrush& value)
{
    FBrush->Assign(value);
    if (FDestination == kdPrinter)
        UpdateBrush();
    else if (Recording())
        Recorder().SetBrush(*FBrush);
}

void TKivCanvas::SetPen(const TPen& value)
{
    FPen->Assign(value);
    if (FDestination == kdPrinter)
        UpdatePen();
    else if (Recording())
        Recorder().SetPen(*FPen);
}

// lfEscapement is in tenths of a degree, so 90 becomes 900. Any later change to Font rebuilds
// FLogFont from the font's handle and replaces this escapement with that handle's.
void TKivCanvas::SetFontAngle(int angle)
{
    FLogFont.lfEscapement = angle * 10;
    SetLogFont(FLogFont);
}

// Bitmap and rich-text output on the printer depend on the context's background and text colours,
// so these are set from the brush and font first.
void TKivCanvas::ColorsFirst()
{
    ::kiv::SetBkColor(FHandle, ColorToRGB(FBrush->Color()));
    ::kiv::SetTextColor(FHandle, ColorToRGB(FFont->Color()));
}

void TKivCanvas::SetTextAlign(uint16_t flags)
{
    if (FDestination == kdPrinter)
        ::kiv::SetTextAlign(FHandle, flags);
    else if (Recording())
        Recorder().SetTextAlign(flags);
}

// On the printer, empty text is skipped. A recording stores it all the same.
void TKivCanvas::Textout(int32_t x, int32_t y, const QString& text)
{
    if (FDestination == kdPrinter) {
        if (!text.isEmpty())
            TextOutW(FHandle, x, y, reinterpret_cast<const char16_t*>(text.utf16()), int(text.size()));
    } else if (Recording()) {
        Recorder().Textout(x, y, text);
    }
}

void TKivCanvas::MoveTo(int32_t x, int32_t y)
{
    if (FDestination == kdPrinter)
        MoveToEx(FHandle, x, y, nullptr);
    else if (Recording())
        Recorder().MoveTo(x, y);
}

void TKivCanvas::LineTo(int32_t x, int32_t y)
{
    if (FDestination == kdPrinter)
        ::kiv::LineTo(FHandle, x, y);
    else if (Recording())
        Recorder().LineTo(x, y);
}

void TKivCanvas::PTextOut(int32_t x, int32_t y, const char16_t* text, int32_t count)
{
    if (FDestination == kdPrinter)
        TextOutW(FHandle, x, y, text, count);
    else if (Recording())
        Recorder().PTextout(x, y, text, count);
}

void TKivCanvas::ExtTextout(int32_t x, int32_t y, uint16_t options, const TRect& rect, const char16_t* text,
                            uint16_t count)
{
    if (FDestination == kdPrinter)
        ExtTextOutW(FHandle, x, y, options, &rect, text, count, nullptr);
    else if (Recording())
        Recorder().ExtTextout(x, y, options, rect, text, count);
}

void TKivCanvas::TextRect(const TRect& rect, int32_t x, int32_t y, const QString& text)
{
    if (FDestination == kdPrinter) {
        // A clear brush only clips. Any other brush adds ETO_OPAQUE, so Rect is filled with the
        // background colour before the text is drawn.
        const uint32_t options =
            FBrush->Style() == TBrushStyle::bsClear ? ETO_CLIPPED : (ETO_CLIPPED | ETO_OPAQUE);
        ExtTextOutW(FHandle, x, y, options, &rect, reinterpret_cast<const char16_t*>(text.utf16()),
                    int(text.size()), nullptr);
    } else if (Recording()) {
        Recorder().TextRect(rect, x, y, text);
    }
}

void TKivCanvas::FillRect(const TRect& rect)
{
    // Fills with the cached device brush from FLogBrush. This brush is passed directly and need
    // not be the one selected into the context.
    if (FDestination == kdPrinter)
        ::kiv::FillRect(FHandle, &rect, GetSelectBrush());
    else if (Recording())
        Recorder().FillRect(rect);
}

void TKivCanvas::Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (FDestination == kdPrinter)
        ::kiv::Rectangle(FHandle, x1, y1, x2, y2);
    else if (Recording())
        Recorder().Rectangle(x1, y1, x2, y2);
}

void TKivCanvas::RoundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3)
{
    if (FDestination == kdPrinter)
        ::kiv::RoundRect(FHandle, x1, y1, x2, y2, x3, y3);
    else if (Recording())
        Recorder().RoundRect(x1, y1, x2, y2, x3, y3);
}

void TKivCanvas::Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (FDestination == kdPrinter)
        ::kiv::Ellipse(FHandle, x1, y1, x2, y2);
    else if (Recording())
        Recorder().Ellipse(x1, y1, x2, y2);
}

void TKivCanvas::Draw(int32_t x, int32_t y, const TGraphic* graphic)
{
    // Returns before the destination is checked, so a null or empty graphic is neither drawn nor
    // recorded.
    if (!graphic || graphic->Empty())
        return;
    if (FDestination == kdPrinter) {
        ColorsFirst();
        KivDrawBitMap(FHandle, x, y, graphic);
    } else if (Recording()) {
        Recorder().Draw(x, y, graphic);
    }
}

void TKivCanvas::StretchDraw(const TRect& rect, const TGraphic* graphic)
{
    if (!graphic || graphic->Empty())
        return;
    if (FDestination == kdPrinter) {
        ColorsFirst();
        KivStretchDrawBitMap(FHandle, rect, graphic);
    } else if (Recording()) {
        Recorder().StretchDraw(rect, graphic);
    }
}

void TKivCanvas::ShadeRect(const TRect& rect, TKivShadePercent shade)
{
    if (FDestination == kdPrinter)
        KivShadeRect(FHandle, rect, shade);
    else if (Recording())
        Recorder().ShadeRect(rect, shade);
}

void TKivCanvas::SetBkColor(int32_t bkColor)
{
    if (FDestination == kdPrinter)
        ::kiv::SetBkColor(FHandle, COLORREF(bkColor));
    else if (Recording())
        Recorder().SetBkColor(bkColor);
}

void TKivCanvas::TextJustify(const TRect& rect, int32_t x, int32_t y, const QString& text, bool endParagraph,
                             const TRect& fullRect)
{
    if (FDestination == kdPrinter)
        KivTextJustify(FHandle, rect, x, y, text, endParagraph, fullRect);
    else if (Recording())
        Recorder().TextJustify(rect, x, y, text, endParagraph, fullRect);
}

namespace {
// True only for a stream that exists and holds at least one byte.
bool HasBytes(TStream* stream) { return stream && stream->Size() > 0; }
} // namespace

void TKivCanvas::DrawBitmap(int32_t x, int32_t y, TStream* stream)
{
    if (!HasBytes(stream))
        return;
    if (FDestination == kdPrinter) {
        ColorsFirst();
        TKivBitmap bitmap;
        // The stream may already have been read, so the bitmap is loaded from its first byte.
        stream->SetPosition(0);
        bitmap.LoadFromStream(stream);
        bitmap.Draw(FHandle, x, y);
    } else if (Recording()) {
        Recorder().DrawBitmap(x, y, *stream);
    }
}

void TKivCanvas::StretchDrawBitmap(const TRect& rect, TStream* stream)
{
    if (!HasBytes(stream))
        return;
    if (FDestination == kdPrinter) {
        ColorsFirst();
        TKivBitmap bitmap;
        stream->SetPosition(0);
        bitmap.LoadFromStream(stream);
        bitmap.StretchDraw(FHandle, rect);
    } else if (Recording()) {
        Recorder().StretchDrawBitmap(rect, *stream);
    }
}

// The range, resolution, output rectangle and context are all set before the stream is loaded.
// ColorsFirst runs just before Print, so the context's colours match the brush and the font.
void TKivCanvas::RtfDraw(const TRect& rect, TStream* stream, int32_t startPos, int32_t endPos, bool setDefFont)
{
    if (!HasBytes(stream))
        return;
    if (FDestination == kdPrinter) {
        TKivRtfDraw draw;
        draw.SetFont(*FFont);
        draw.SetSetDefaultFont(setDefFont);
        draw.SetRangeStart(startPos);
        draw.SetRangeEnd(endPos);
        draw.SetPixelsPerInchX(FPixelsPerInchX);
        draw.SetPixelsPerInchY(FPixelsPerInchY);
        draw.SetOutRect(rect);
        draw.SetHandle(FHandle);
        draw.LoadFromStream(*stream);
        ColorsFirst();
        draw.Print();
    } else if (Recording()) {
        Recorder().RtfDraw(rect, *stream, startPos, endPos, setDefFont);
    }
}

void TKivCanvas::DrawCheckBox(const TRect& rect, TKivCheckStyle checkStyle, TColor color, int32_t thickness)
{
    if (FDestination == kdPrinter)
        KivDrawCheckBox(FHandle, rect, checkStyle, color, thickness);
    else if (Recording())
        Recorder().DrawCheckBox(rect, checkStyle, color, thickness);
}

// Arc, Chord and Pie all come here and differ only in dt.
void TKivCanvas::DrawShapeType(TKivDrawType dt, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                               int32_t y3, int32_t x4, int32_t y4)
{
    if (FDestination == kdPrinter)
        KivDrawShapeType(FHandle, dt, x1, y1, x2, y2, x3, y3, x4, y4);
    else if (Recording())
        Recorder().DrawShapeType(dt, x1, y1, x2, y2, x3, y3, x4, y4);
}

void TKivCanvas::Arc(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4)
{
    DrawShapeType(dtArc, x1, y1, x2, y2, x3, y3, x4, y4);
}

void TKivCanvas::Chord(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
                       int32_t y4)
{
    DrawShapeType(dtChord, x1, y1, x2, y2, x3, y3, x4, y4);
}

void TKivCanvas::Pie(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4)
{
    DrawShapeType(dtPie, x1, y1, x2, y2, x3, y3, x4, y4);
}

void TKivCanvas::PolyDrawType(TKivPolyType pt, const std::vector<TPoint>& points)
{
    if (FDestination == kdPrinter)
        KivPolyDrawType(FHandle, pt, points.data(), int(points.size()));
    else if (Recording())
        Recorder().PolyDrawType(pt, points);
}

void TKivCanvas::Polygon(const std::vector<TPoint>& points) { PolyDrawType(ptPolygon, points); }

void TKivCanvas::Polyline(const std::vector<TPoint>& points) { PolyDrawType(ptPolyLine, points); }

// Records the brush the direct path would paint with (the canvas's brush
// record, selected or not) when the page file has none selected yet.
static void RecordBrushFirst(TKivKivFile& recorder, HBRUSH canvasBrush)
{
    // A negative value means the page file has no brush selected yet.
    if (recorder.CurrBrush() >= 0)
        return;
    TBrush brush;
    brush.SetHandle(canvasBrush);
    recorder.SetBrush(brush);
}

void TKivCanvas::Print3of9Barcode(int32_t left, int32_t top, int32_t width, int32_t height, int32_t narrowWidth,
                                  int32_t wideWidth, bool inches, bool vertical, const QString& barData)
{
    if (FDestination == kdPrinter) {
        TKiv3of9BarCode painter;
        painter.NarrowWidth = narrowWidth;
        painter.WideWidth = wideWidth;
        painter.Vertical = vertical;
        painter.WidthInInches_1000 = inches;
        painter.Width = width;
        painter.Height = height;
        // The painter draws through this canvas, so its bars use the current brush and the printer
        // path just as other canvas calls do.
        painter.Print(*this, left, top, barData);
    } else if (Recording()) {
        // GetSelectBrush builds the device brush from FLogBrush if none is cached, even though no
        // context exists while recording.
        RecordBrushFirst(Recorder(), GetSelectBrush());
        Recorder().Print3of9Barcode(left, top, width, height, narrowWidth, wideWidth, inches, vertical, barData);
    }
}

void TKivCanvas::Print2of5Barcode(int32_t left, int32_t top, int32_t width, int32_t height, int32_t narrowWidth,
                                  int32_t wideWidth, bool inches, bool vertical, const QString& barData)
{
    if (FDestination == kdPrinter) {
        TKiv2of5BarCode painter;
        painter.NarrowWidth = narrowWidth;
        painter.WideWidth = wideWidth;
        painter.Vertical = vertical;
        painter.WidthInInches_1000 = inches;
        painter.Width = width;
        painter.Height = height;
        painter.Print(*this, left, top, barData);
    } else if (Recording()) {
        RecordBrushFirst(Recorder(), GetSelectBrush());
        Recorder().Print2of5Barcode(left, top, width, height, narrowWidth, wideWidth, inches, vertical, barData);
    }
}

// ---- TKivOutput

TKivOutput::TKivOutput()
    : FPrinter(&::kiv::Printer()), FKivCanvas(std::make_unique<TKivCanvas>()),
      FKivPrinterSetup(std::make_unique<TKivPrinterSetup>()), FPixelsPerInchX(Screen().PixelsPerInch()),
      FPixelsPerInchY(Screen().PixelsPerInch())
{
}

// ReleaseViewer sets FKivFile to null when the viewer holds it, so the delete frees only a file
// the job still owns. A file handed away through SetKivFile(nullptr) is left alone.
TKivOutput::~TKivOutput()
{
    ReleaseViewer();
    if (!FKivFileShown)
        delete FKivFile;
}

// A pointer to a viewer that has closed is detected by checking that its saved window handle still
// maps to that same control. Such a viewer yields null.
TKivViewer* TKivOutput::KivViewer() const
{
    // The viewer is a window the user may close at any time.
    if (FKivViewer && Application().FindControl(FKivViewerHandle) == FKivViewer)
        return FKivViewer;
    return nullptr;
}

// The handle is saved so that KivViewer can later tell a live viewer from a closed one.
void TKivOutput::SetKivViewer(TKivViewer* value)
{
    FKivViewer = value;
    FKivViewerHandle = value ? value->Handle() : 0;
}

// Clearing OnAbort stops a later abort from calling back into this job. The shown file is only
// dropped, not freed, because the viewer owns it.
void TKivOutput::ReleaseViewer()
{
    if (TKivViewer* viewer = KivViewer()) {
        viewer->OnAbort.Clear();
        viewer->SetGenerating(false);
    }
    if (FKivFileShown) {
        FKivFile = nullptr;
        FKivFileShown = false;
    }
    SetKivViewer(nullptr);
}

void TKivOutput::ViewerAborted()
{
    // Only a recording that is still running gets ended. If ending it fails, the job is reset just
    // as on success and the error is passed on.
    if (FKivFile && FKivFileShown && FKivFile->Running()) {
        try {
            FKivFile->EndDoc();
        } catch (...) {
            FKivFile = nullptr;
            FKivFileShown = false;
            SetKivViewer(nullptr);
            SetDestination(kdNoWhere);
            throw;
        }
    }
    FKivFile = nullptr;
    FKivFileShown = false;
    SetKivViewer(nullptr);
    // With kdNoWhere, later canvas calls and pages do nothing, instead of reaching Recorder with
    // no file and raising.
    SetDestination(kdNoWhere);
}

void TKivOutput::SetDestination(TKivDestination value)
{
    // Returns early on an equal value, so the canvas is told only of real changes.
    if (value == FDestination)
        return;
    FDestination = value;
    FKivCanvas->SetDestination(value);
}

HDC TKivOutput::GetHandle() const
{
    if (FDestination == kdPrinter)
        return FPrinter->Handle();
    return FHandle;
}

void TKivOutput::SetKivPrinterSetup(const TKivPrinterSetup& value) { FKivPrinterSetup->Assign(value); }

// Example with device resolution 600, pixels per inch 600, PrintOffsetX 150 and LeftPrintArea
// 0.25: MulDiv gives 300, the margin gives Round(150) = 150, and the viewport origin x becomes
// 150.
void TKivOutput::FixupPage()
{
    if (FDestination != kdPrinter)
        return;
    HDC dc = FPrinter->Handle();
    FPixelsPerInchX = GetDeviceCaps(dc, LOGPIXELSX);
    FPixelsPerInchY = GetDeviceCaps(dc, LOGPIXELSY);
    SetMapMode(dc, MM_ANISOTROPIC);
    if (OnPrintOffset)
        OnPrintOffset();
    const TPoint res = KivGetResolution(dc);
    const int32_t x = MulDiv(PrintOffsetX, res.x, 300) - Round(FKivPrinterSetup->LeftPrintArea() * FPixelsPerInchX);
    const int32_t y = MulDiv(PrintOffsetY, res.y, 300) - Round(FKivPrinterSetup->TopPrintArea() * FPixelsPerInchY);
    SetViewportOrgEx(dc, x, y, nullptr);
}

void TKivOutput::BeginDoc()
{
    // Raises EInvalidOperation when called off the application's thread, before any state is
    // touched.
    KivRequireMainThread("TKivOutput::BeginDoc");
    FLoadPercent = 0;
    FExceptionText.clear();
    // Detaches any viewer from an earlier job. If that viewer held the file, FKivFile becomes
    // null, so the delete below frees only a file this job owned.
    ReleaseViewer();
    switch (FDestination) {
    case kdPrinter:
        FKivPrinterSetup->SetData();
        FKivPrinterSetup->GetData();
        FPrinter->SetTitle(FDescription.isEmpty() ? QStringLiteral("Untitled Report") : FDescription);
        FPrinter->SetAuthor(FPdfAuthor);
        FPrinter->SetSubject(FPdfSubject);
        FPrinter->BeginDoc();
        FHandle = FPrinter->Handle();
        FixupPage();
        break;
    case kdKivFile:
    case kdPreview: {
        delete FKivFile;
        FKivFile = nullptr;
        // The new file stays in a unique_ptr until its BeginDoc succeeds, so a throw frees it and
        // leaves FKivFile null.
        auto file = std::make_unique<TKivKivFile>();
        // CreateFile is applied only to a kdKivFile job with a file name. A preview, or a job
        // without a name, keeps the file's own default.
        if (FDestination == kdKivFile && !FFileName.isEmpty())
            file->SetCreateFile(FCreateFile);
        file->SetFileName(FFileName);
        file->SetDescription(FDescription);
        FHandle = nullptr;
        FKivPrinterSetup->SetData();
        FKivPrinterSetup->GetData();
        file->SetKivPrinterSetup(*FKivPrinterSetup);
        file->SetPixelsPerInchX(FPixelsPerInchX);
        file->SetPixelsPerInchY(FPixelsPerInchY);
        file->BeginDoc();
        FKivFile = file.release();
        if (FDestination == kdPreview) {
            auto* viewer = new TKivViewer(&Application());
            SetKivViewer(viewer);
            viewer->SetGenerating(true);
            viewer->SetKivFile(FKivFile);
            // From here the viewer owns the file, and neither the destructor nor the next BeginDoc
            // will delete it.
            FKivFileShown = true;
            viewer->OnAbort = [this](TPersistent*) { ViewerAborted(); };
            viewer->Show();
        }
        break;
    }
    case kdNoWhere: break;
    }
    FKivCanvas->SetKivOutput(this);
    // SetHandle resets Font, Pen and Brush to the stock objects, so fonts and brushes must be set
    // on the canvas after BeginDoc.
    FKivCanvas->SetHandle(GetHandle());
    FKivCanvas->SetPixelsPerInchX(FPixelsPerInchX);
    FKivCanvas->SetPixelsPerInchY(FPixelsPerInchY);
}

void TKivOutput::StartPage()
{
    switch (FDestination) {
    case kdPrinter:
        FPrinter->StartPage();
        // Each printer page gets the resolution and origin set again, and the current font
        // selected again.
        FixupPage();
        FKivCanvas->FontChanged();
        break;
    case kdKivFile:
    case kdPreview:
        if (!FKivFile)
            throw EInvalidOperation(QStringLiteral("The print job has no page file"));
        // The printer setup is stored with every new page, so a change made between pages travels
        // with that page.
        FKivFile->SetKivPrinterSetup(*FKivPrinterSetup);
        FKivFile->NewPage();
        FKivFile->SetPercentDone(FLoadPercent);
        if (TKivViewer* viewer = KivViewer())
            viewer->UpdatePage();
        // OnPageRecorded is called after the viewer updates, with the new page begun and every
        // earlier page complete.
        if (OnPageRecorded)
            OnPageRecorded(*FKivFile);
        break;
    case kdNoWhere: break;
    }
}

void TKivOutput::EndPage()
{
    // A recording has nothing to close; its page ends when the next one begins.
    if (FDestination == kdPrinter)
        FPrinter->EndPage();
}

void TKivOutput::NewPage()
{
    EndPage();
    StartPage();
}

void TKivOutput::EndDoc() { EndDocument(true); }

void TKivOutput::EndDocument(bool notify)
{
    FLoadPercent = 100;
    // Frees the canvas's device objects while the printer context is still valid.
    FKivCanvas->SetHandle(nullptr);
    switch (FDestination) {
    case kdPrinter:
        try {
            FPrinter->EndDoc();
        } catch (const Exception& e) {
            // Only Exception and std::exception are kept as text. Any other error still propagates
            // out of EndDocument.
            FExceptionText = e.Message();
        } catch (const std::exception& e) {
            FExceptionText = QString::fromLocal8Bit(e.what());
        }
        break;
    case kdKivFile:
    case kdPreview:
        if (!FKivFile)
            throw EInvalidOperation(QStringLiteral("The print job has no page file"));
        FKivFile->EndDoc();
        FKivFile->SetPercentDone(100);
        if (notify && OnPageRecorded)
            OnPageRecorded(*FKivFile);
        if (FDestination == kdPreview) {
            // The viewer owns the file from now on; its first page, recorded
            // while it was shown, is complete now.
            TKivViewer* viewer = KivViewer();
            ReleaseViewer();
            FKivFile = nullptr;
            if (viewer)
                viewer->UpdatePage();
        }
        break;
    case kdNoWhere: break;
    }
}

// A printer job is dropped. Any other job goes through EndDocument without the hook; a kdNoWhere
// job only gets its canvas handle cleared and its percent set to 100.
void TKivOutput::Abort()
{
    FKivCanvas->SetHandle(nullptr);
    if (FDestination == kdPrinter)
        FPrinter->Abort();
    else
        EndDocument(false);
}

} // namespace kiv

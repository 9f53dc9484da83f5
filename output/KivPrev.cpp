/*
 * Shows the pages of a page file inside a Qt scroll area, zooms them, and sends them to a printer.
 * TKivPreviewWidget passes Qt paint, mouse, resize and scroll-bar events into TKivPreview through
 * Guard, which counts nesting depth and hands any exception to the application. For each paint,
 * the pane renders the current page through the filer and a device context into an off-screen
 * image, then draws it and keeps it as the last frame. Two paint boxes are involved: FPaintBox is
 * sized to the page and shifted by the scroll offsets, while FPaintBox2 fills the client area.
 * Control bounds and widget geometry are mirrored both ways, with FSyncingBounds guarding against
 * echo, and every size change goes through WM_SIZE to reapply fit zooms and scroll ranges.
 */
#include "output/KivPrev.h"

#include "output/KivUtil.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Colors.h"
#include "platform/rtl/KivMath.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/Screen.h"
#include "platform/vcl/TypInfo.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <algorithm>

namespace kiv {

namespace {

// The kinds of mouse event the widget passes to ViewportMouse.
enum { mkDown, mkMove, mkUp, mkDouble };

// Builds the flags from the modifier keys and the buttons held during the event, not from the
// button that changed.
TShiftState ShiftOf(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons)
{
    TShiftState s = 0;
    if (mods & Qt::ShiftModifier)
        s |= ssShift;
    if (mods & Qt::AltModifier)
        s |= ssAlt;
    if (mods & Qt::ControlModifier)
        s |= ssCtrl;
    if (buttons & Qt::LeftButton)
        s |= ssLeft;
    if (buttons & Qt::RightButton)
        s |= ssRight;
    if (buttons & Qt::MiddleButton)
        s |= ssMiddle;
    return s;
}

// Every button other than right or middle maps to left, including no button on a plain move.
TMouseButton ButtonOf(Qt::MouseButton b)
{
    switch (b) {
    case Qt::RightButton: return TMouseButton::mbRight;
    case Qt::MiddleButton: return TMouseButton::mbMiddle;
    default: return TMouseButton::mbLeft;
    }
}

// A COLORREF holds red in the low byte, then green, then blue; for example 0x00C0A080 gives red
// 0x80, green 0xA0 and blue 0xC0.
QColor QColorOf(TColor color)
{
    const COLORREF rgb = ColorToRGB(color);
    return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
}

} // namespace

// The scroll area on screen. Every entry from Qt is caught here: nothing
// escapes a paint or input handler.
class TKivPreviewWidget : public QAbstractScrollArea {
public:
    // The paint always covers the whole viewport, so Qt is told not to clear it first. Mouse
    // tracking makes moves arrive with no button held. Each scroll-bar value change is sent to the
    // owner through Scrolled.
    explicit TKivPreviewWidget(TKivPreview* owner) : FOwner(owner)
    {
        viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
        viewport()->setAutoFillBackground(false);
        viewport()->setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        setFrameShape(QFrame::Box);
        connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int) { Scrolled(true); });
        connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int) { Scrolled(false); });
    }
    // The control is going: the widget no longer calls it.
    void Detach() { FOwner = nullptr; }
    int Depth() const { return FDepth; }

protected:
    // After Detach, every event gets Qt's default handling and the pane is never called.
    bool viewportEvent(QEvent* e) override
    {
        if (!FOwner)
            return QAbstractScrollArea::viewportEvent(e);
        switch (e->type()) {
        // The painter lives only for the Guard call; returning true stops Qt from painting
        // anything more.
        case QEvent::Paint: {
            Guard([&] {
                QPainter painter(viewport());
                FOwner->PaintViewport(painter);
            });
            return true;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(e);
            const int kind = e->type() == QEvent::MouseButtonPress     ? mkDown
                             : e->type() == QEvent::MouseButtonRelease ? mkUp
                             : e->type() == QEvent::MouseButtonDblClick ? mkDouble
                                                                         : mkMove;
            const QPoint p = me->position().toPoint();
            // A double click gets ssDouble on top of the usual flags, so handlers can tell it
            // apart from a plain press.
            const TShiftState shift = ShiftOf(me->modifiers(), me->buttons()) | (kind == mkDouble ? TShiftState(ssDouble) : 0u);
            Guard([&] { FOwner->ViewportMouse(kind, p.x(), p.y(), ButtonOf(me->button()), shift); });
            return true;
        }
        default: break;
        }
        return QAbstractScrollArea::viewportEvent(e);
    }
    // The base class runs first so the viewport is laid out before the owner copies the size back.
    void resizeEvent(QResizeEvent* e) override
    {
        QAbstractScrollArea::resizeEvent(e);
        if (FOwner)
            Guard([&] { FOwner->WidgetResized(); });
    }
    // No pixels are scrolled here; PaintPage redraws the whole view from the current bar values.
    void scrollContentsBy(int, int) override { viewport()->update(); }

private:
    void Scrolled(bool horizontal)
    {
        if (FOwner)
            Guard([&] { FOwner->ScrollBarMoved(horizontal); });
    }
    // FDepth tells BeforeDestruction whether Qt is inside one of these calls. Exceptions are
    // handed to Application().HandleException, so none leaves a Qt handler, and the depth drops
    // again afterwards.
    template <typename F> void Guard(F&& f)
    {
        ++FDepth;
        TKeepAlive keep(FOwner);
        try {
            f();
        } catch (...) {
            Application().HandleException(std::current_exception(), FOwner);
        }
        --FDepth;
    }

    // Null after Detach.
    TKivPreview* FOwner;
    int FDepth = 0;
};

const TClassInfo& TKivPreview::StaticClassInfo()
{
    // Registers the class as creatable with its two scroll events, so the property system can find
    // them by name.
    static const TClassInfo info =
        TClassBuilder<TKivPreview>(QStringLiteral("TKivPreview"), &TScrollBox::StaticClassInfo())
            .Creatable()
            .Event(QStringLiteral("OnVertScroll"), [](TKivPreview& p) -> TEventBase& { return p.OnVertScroll; })
            .Event(QStringLiteral("OnHorzScroll"), [](TKivPreview& p) -> TEventBase& { return p.OnHorzScroll; });
    return info;
}

static const TClassRegistration registerKivPreview(TKivPreview::StaticClassInfo());

// The page box keeps its own size and is moved by scrolling, while the client-aligned box covers
// the rest. Both boxes send their input to this pane's own events.
TKivPreview::TKivPreview(TComponent* owner)
    : TScrollBox(owner), FFiler(std::make_unique<TKivFiler>()), FKivDC(std::make_unique<TKivDeviceContext>()),
      FKivPrinterSetup(std::make_unique<TKivPrinterSetup>())
{
    FWidget = new TKivPreviewWidget(this);
    FPaintBox = new TGraphicPaintBox(this);
    FPaintBox->SetParent(this);
    FPaintBox2 = new TGraphicPaintBox(this);
    FPaintBox2->SetParent(this);
    FPaintBox2->SetAlign(TAlign::alClient);
    for (TGraphicPaintBox* box : {FPaintBox, FPaintBox2}) {
        box->OnClick = [this](TPersistent* s) { ClickedMe(s); };
        box->OnDblClick = [this](TPersistent* s) { DblClickedMe(s); };
        box->OnMouseDown = [this](TPersistent* s, TMouseButton b, TShiftState sh, int x, int y) {
            PrevMouseDown(s, b, sh, x, y);
        };
        box->OnMouseMove = [this](TPersistent* s, TShiftState sh, int x, int y) { PrevMouseMove(s, sh, x, y); };
        box->OnMouseUp = [this](TPersistent* s, TMouseButton b, TShiftState sh, int x, int y) {
            PrevMouseUp(s, b, sh, x, y);
        };
    }
    SetBounds(0, 0, 185, 41);
}

// After BeforeDestruction, FWidget is null and this does nothing.
TKivPreview::~TKivPreview()
{
    if (FWidget) {
        FWidget->Detach();
        delete FWidget;
    }
}

void TKivPreview::BeforeDestruction()
{
    // The paint boxes let go of their handlers first; the widget goes after
    // the event it may be in.
    for (TGraphicPaintBox* box : {FPaintBox, FPaintBox2}) {
        if (box) {
            box->OnPaint.Clear();
            box->OnClick.Clear();
            box->OnDblClick.Clear();
            box->OnMouseDown.Clear();
            box->OnMouseMove.Clear();
            box->OnMouseUp.Clear();
        }
    }
    FPaintBox = nullptr;
    FPaintBox2 = nullptr;
    if (FWidget) {
        FWidget->Detach();
        FWidget->hide();
        // A positive depth means a handler of this widget is on the call stack. Deleting the
        // widget now would free the object that handler is running in, so deletion is left to the
        // event loop.
        if (FWidget->Depth() > 0)
            FWidget->deleteLater();
        else
            delete FWidget;
        FWidget = nullptr;
    }
    TScrollBox::BeforeDestruction();
}

QWidget* TKivPreview::Widget() const { return FWidget; }

QWidget* TKivPreview::Viewport() const { return FWidget ? FWidget->viewport() : nullptr; }

// Null when the filer holds no file or a file that is not a TKivKivFile; the description, the load
// percent and the page checks apply only to that kind.
TKivKivFile* TKivPreview::PageFile() const { return dynamic_cast<TKivKivFile*>(FFiler->KivFile()); }

// ---- Properties

int TKivPreview::GetPageCount() const { return FFiler->KivFile() ? FFiler->KivFile()->PageCount() : 0; }

float TKivPreview::GetLoadPercent() const
{
    const TKivKivFile* file = PageFile();
    return file ? file->PercentDone() : 0.0f;
}

QString TKivPreview::GetDescription() const
{
    const TKivKivFile* file = PageFile();
    return file ? file->Description() : QString();
}

void TKivPreview::SetDescription(const QString& value)
{
    if (TKivKivFile* file = PageFile())
        file->SetDescription(value);
}

// ---- Page files

void TKivPreview::AttachPaintHandlers()
{
    // Handlers are attached only once a file is loaded. Until then PaintViewport finds no OnPaint
    // on FPaintBox2 and fills the plain background.
    if (FPaintBox)
        FPaintBox->OnPaint = [this](TPersistent* s) { PaintPage(s); };
    if (FPaintBox2)
        FPaintBox2->OnPaint = [this](TPersistent* s) { PaintPage(s); };
}

// Reads into a fresh file, so the file on show is untouched if reading fails. Load errors surface
// as EReadError, and playing page 1 refuses a file whose first page cannot be read before it is
// shown.
std::unique_ptr<TKivKivFile> TKivPreview::ReadPageFile(const QString& fileName)
{
    auto file = std::make_unique<TKivKivFile>();
    try {
        file->LoadFromFile(fileName);
    } catch (const EKivFileCorrupt& e) {
        throw EReadError(QStringLiteral("%1: %2").arg(e.Message(), e.Detail()));  // the detail names the file
    } catch (const Exception& e) {
        // the file named once: the loader's own messages name it
        throw EReadError(e.Message().startsWith(fileName + QLatin1Char(':')) ? e.Message()
                                                                             : QStringLiteral("%1: %2").arg(fileName, e.Message()));
    }
    // A file with no pages is accepted unchecked.
    if (file->PageCount() > 0)
        CheckPage(*file, 1);
    return file;
}

// The filer takes ownership. FPage is set to -1 so that SetPage(1) is not skipped by its same-page
// test.
void TKivPreview::ShowPageFile(std::unique_ptr<TKivKivFile> file)
{
    FFiler->SetKivFile(file.release());
    AttachPaintHandlers();
    FPage = -1;
    SetPage(1);
}

void TKivPreview::LoadFromFile(const QString& fileName) { ShowPageFile(ReadPageFile(fileName)); }

// Plays the page into an information DC at screen resolution, so every record is parsed; the DC is
// deleted on success and on each error path.
void TKivPreview::CheckPage(TKivKivFile& file, int page)
{
    // every record of the page is read and nothing is drawn
    const int ppi = Screen().PixelsPerInch();
    HDC dc = CreateInfoDC(ppi, ppi);
    try {
        file.PlayPage(dc, page);
    } catch (const EKivFileCorrupt& e) {
        DeleteDC(dc);
        // the message a person is shown carries the detail: file, page, what
        throw EReadError(QStringLiteral("%1: %2").arg(e.Message(), e.Detail()));
    } catch (...) {
        DeleteDC(dc);
        throw;
    }
    DeleteDC(dc);
}

void TKivPreview::LoadFromStream(TStream& stream) { ShowPageFile(ReadPageStream(stream)); }

// Unlike ReadPageFile, only corrupt-file errors are turned into EReadError; any other exception
// passes through unchanged.
std::unique_ptr<TKivKivFile> TKivPreview::ReadPageStream(TStream& stream)
{
    auto file = std::make_unique<TKivKivFile>();
    try {
        file->LoadFromStream(stream);
    } catch (const EKivFileCorrupt& e) {
        throw EReadError(QStringLiteral("%1: %2").arg(e.Message(), e.Detail()));
    }
    if (file->PageCount() > 0)
        CheckPage(*file, 1);
    return file;
}

void TKivPreview::LoadFromKivFile(TKivFile* af)
{
    // A null file is ignored. Otherwise page 1 is taken without CheckPage.
    if (!af)
        return;
    FPage = 1;
    FFiler->SetKivFile(af);
    AttachPaintHandlers();
    LoadCurrentKPS();
    SizePage();
}

void TKivPreview::SaveToFile(const QString& fileName) { FFiler->SaveToFile(fileName); }

void TKivPreview::SaveToStream(TStream& stream) { FFiler->SaveToStream(stream); }

void TKivPreview::SetPage(int n)
{
    // Requests for the same page, with no file loaded, or outside 1 to PageCount are ignored.
    // CheckPage may throw before FPage changes, and clearing FPaintFailed lets a later paint
    // failure on the new page be reported again.
    if (n == FPage || !FFiler->KivFile() || n < 1 || n > PageCount())
        return;
    // a page that cannot be read is not shown: the page shown stays
    if (TKivKivFile* file = PageFile())
        CheckPage(*file, n);
    FPage = n;
    FPaintFailed = false;
    LoadCurrentKPS();
    SizePage();
}

void TKivPreview::LoadCurrentKPS()
{
    TKivKivFile* file = PageFile();
    if (!file)
        return;
    // The page's printer setup replaces the current one only when the file has one for that page,
    // and only then is it marked reset.
    if (file->GetPagePrinterInfo(*FKivPrinterSetup, FPage))
        FKivPrinterSetup->SetDataReset();
}

// ---- Zoom

void TKivPreview::SetZoom(int z)
{
    // Values below 1 become 1, and an unchanged value returns early without resizing.
    z = std::max(z, 1);
    if (z == FZoom)
        return;
    FZoom = z;
    if (TKivFile* file = FFiler->KivFile()) {
        file->SetHorzScale(z);
        file->SetVertScale(z);
    }
    SizePage();
}

void TKivPreview::SetKivZoom(TKivZoom value)
{
    // A value below kzWidth indexes this table, so the first zoom value gives 200 percent, the
    // next 150, and so on down to 10.
    static const int percent[] = {200, 150, 100, 75, 50, 25, 10};
    FKivZoom = value;
    switch (value) {
    case kzWidth: ZoomWidth(); break;
    case kzHeight: ZoomHeight(); break;
    case kzPage: ZoomPage(); break;
    default:
        if (value < kzWidth)
            SetZoom(percent[value]);
        break;
    }
}

void TKivPreview::ZoomWidth()
{
    const double w = FKivPrinterSetup->Width();
    if (w <= 0)
        return;
    // SizePage treats the page width as inches, since width times ppi is pixels, so this is the
    // percentage that fits the pane, less 2. For example, a pane 850 pixels wide, a width of 8.5
    // and 96 ppi give Round(104.17) - 2 = 102.
    SetZoom(Round(Width() * 100.0 / (w * Screen().PixelsPerInch())) - 2);
}

void TKivPreview::ZoomHeight()
{
    const double l = FKivPrinterSetup->Length();
    if (l <= 0)
        return;
    SetZoom(Round(Height() * 100.0 / (l * Screen().PixelsPerInch())) - 2);
}

void TKivPreview::ZoomPage()
{
    const double l = FKivPrinterSetup->Length();
    const double w = FKivPrinterSetup->Width();
    if (Width() <= 0 || w <= 0)
        return;
    // If the pane is relatively taller than the page, width is the limit. For example, an 800 by
    // 600 pane gives 75 and an 8.5 by 11 page gives 129.4, so ZoomHeight is chosen.
    if (double(Height()) / Width() * 100.0 > l / w * 100.0)
        ZoomWidth();
    else
        ZoomHeight();
}

void TKivPreview::SizePage()
{
    // Not done while printing. For example, a length of 11 at zoom 100 and 96 ppi gives a page
    // 1056 pixels high.
    if (FPrinting || !FFiler->KivFile() || !FPaintBox)
        return;
    const double r = Screen().PixelsPerInch();
    const int height = Round(FKivPrinterSetup->Length() * FZoom / 100.0 * r);
    const int width = Round(FKivPrinterSetup->Width() * FZoom / 100.0 * r);
    // Scroll ranges are recomputed only when the size changes, but the view is always repainted.
    if (FPaintBox->Height() != height || FPaintBox->Width() != width) {
        FPaintBox->SetHeight(height);
        FPaintBox->SetWidth(width);
        UpdateScrollRange();
    }
    Invalidate();
}

// ---- Printing

void TKivPreview::SendPagesToPrinter(int startPage, int endPage)
{
    // Only one print may run at a time, because FKivPrinter and PrintStatus are shared.
    if (FPrinting)
        throw Exception(QStringLiteral("Printing in progress."));
    FPrinting = true;
    QString failure;
    // Runs on both success and failure. FKivPrinter points at a local printer, so it must be
    // cleared before that printer goes out of scope.
    auto finish = [this] {
        FPrinting = false;
        FKivPrinter = nullptr;
        PrintStatus.Clear();
        Invalidate();
    };
    try {
        if (TKivFile* file = FFiler->KivFile()) {
            TKivPrinter printer;
            FKivPrinter = &printer;
            printer.SetIgnorePrinterSettings(FIgnorePrinterSettings);
            file->SetKivPrinterSetup(*FKivPrinterSetup);
            // An end below 1 means the last page and a start below 1 means page 1, so (0, 0)
            // prints every page.
            const int last = endPage < 1 ? PageCount() : endPage;
            const int first = startPage < 1 ? 1 : startPage;
            printer.OnStatus = PrintStatus;
            FFiler->SendPages(printer, first, last);
            // The printer's error text is taken before the printer is destroyed, then raised after
            // finish so the pane's state is already reset.
            failure = printer.ExceptionText();
            FKivPrinter = nullptr;
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    // A document that could not be ended is no success.
    if (!failure.isEmpty())
        throw EPrinter(failure);
}

// ---- Painting

void TKivPreview::Invalidate()
{
    if (FWidget)
        FWidget->viewport()->update();
}

// FTarget is valid only during this call and is cleared on every path; PaintPage called at any
// other time only schedules a repaint.
void TKivPreview::PaintViewport(QPainter& painter)
{
    FTarget = &painter;
    try {
        if (FPaintBox2 && FPaintBox2->OnPaint) {
            FPaintBox2->OnPaint(FPaintBox2);
        } else {
            // No page file: the ordinary background.
            painter.fillRect(FWidget->viewport()->rect(), QColorOf(clBtnFace));
        }
    } catch (...) {
        FTarget = nullptr;
        throw;
    }
    FTarget = nullptr;
}

void TKivPreview::PaintPage(TPersistent*)
{
    // A nested call while a page is rendering returns at once; TClear resets the flag on every
    // return path.
    if (FPainting)
        return;
    FPainting = true;
    struct TClear {
        bool& Flag;
        ~TClear() { Flag = false; }
    } clear{FPainting};

    if (!FTarget) {  // asked outside a paint: the widget paints soon
        Invalidate();
        return;
    }
    // While printing, the file is being sent elsewhere, so the last frame stands in for a fresh
    // render.
    if (FPrinting || !FFiler->KivFile()) {
        if (!FLastFrame.isNull())
            FTarget->drawImage(0, 0, FLastFrame);
        else
            FTarget->fillRect(FWidget->viewport()->rect(), QColorOf(clBtnFace));
        return;
    }
    const int ppi = Screen().PixelsPerInch();
    // The window's logical resolution is the screen's.
    const int sx = MulDiv(HorzScrollPosition(), ppi, ppi);
    const int sy = MulDiv(VertScrollPosition(), ppi, ppi);
    TKivFile* file = FFiler->KivFile();
    file->SetHorzScale(FZoom);
    file->SetVertScale(FZoom);

    // The size is kept at least 1 by 1 so the image is never empty.
    const int cw = std::max(FWidget->viewport()->width(), 1);
    const int ch = std::max(FWidget->viewport()->height(), 1);
    // The page is drawn off-screen and copied to the window only after rendering succeeds, so a
    // half-drawn page is never seen.
    QImage bitmap(cw, ch, QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    HDC mem = CreateImageDC(bitmap, ppi, ppi);
    try {
        // FPainting is set at this point, so WndProc fills the page white and the margins in the
        // button-face colour.
        Perform(WM_ERASEBKGND, WPARAM(reinterpret_cast<uintptr_t>(mem)));
        FKivDC->SetDC(mem);
        // A negative origin shifts the page up and left by the scroll offsets.
        KivSetOrigin(mem, ppi, ppi, -sx, -sy);
        if (file->PageCount() > 0)
            FFiler->SendPage(*FKivDC, FPage);
    } catch (...) {
        FKivDC->SetDC(nullptr);
        DeleteDC(mem);
        // the page could be read when it was chosen, and now cannot (its
        // file changed): the last frame stays, and the error is told once,
        // after the paint
        if (!FLastFrame.isNull())
            FTarget->drawImage(0, 0, FLastFrame);
        else
            FTarget->fillRect(FWidget->viewport()->rect(), QColorOf(clBtnFace));
        // The error is reported once, until a paint succeeds or the page changes. It is raised
        // from the event loop after the paint, and with FWidget as context it is dropped if the
        // widget is gone.
        if (!FPaintFailed) {
            FPaintFailed = true;
            QTimer::singleShot(0, FWidget, [this, error = std::current_exception()] {
                KivCallGuarded(this, [&] { std::rethrow_exception(error); });
            });
        }
        return;
    }
    FKivDC->SetDC(nullptr);
    DeleteDC(mem);
    FTarget->drawImage(0, 0, bitmap);
    FLastFrame = bitmap;
    FPaintFailed = false;
}

void TKivPreview::WndProc(TMessage& message)
{
    switch (message.Msg) {
    case WM_ERASEBKGND: {
        auto dc = reinterpret_cast<HDC>(uintptr_t(message.WParam));
        // In design mode, or with no file, the whole client area gets the button-face colour; a
        // result of 1 marks the background as erased.
        if (HasState(csDesigning) || !FFiler->KivFile()) {
            if (dc) {
                HBRUSH face = CreateSolidBrush(ColorToRGB(clBtnFace));
                const TRect all{0, 0, ClientWidth(), ClientHeight()};
                FillRect(dc, &all, face);
                DeleteObject(face);
            }
            message.Result = 1;
            return;
        }
        // For example, an 816 by 1056 page in a 1000 by 700 client area fills a right strip
        // {816,0,1000,700}, while the empty strip below is skipped.
        if (FPainting && dc && FPaintBox) {
            const TRect page{0, 0, FPaintBox->Width(), FPaintBox->Height()};
            HBRUSH white = CreateSolidBrush(ColorToRGB(clWhite));
            FillRect(dc, &page, white);
            DeleteObject(white);
            // The rest of the client area, the page left out.
            HBRUSH face = CreateSolidBrush(ColorToRGB(clBtnFace));
            const TRect right{page.Right, 0, std::max(ClientWidth(), page.Right), std::max(ClientHeight(), 0)};
            const TRect below{0, page.Bottom, std::min(page.Right, ClientWidth()), std::max(ClientHeight(), page.Bottom)};
            if (right.Right > right.Left && right.Bottom > right.Top)
                FillRect(dc, &right, face);
            if (below.Right > below.Left && below.Bottom > below.Top)
                FillRect(dc, &below, face);
            DeleteObject(face);
        }
        message.Result = 1;
        return;
    }
    case WM_HSCROLL:
    case WM_VSCROLL: {
        const bool horizontal = message.Msg == WM_HSCROLL;
        if (QScrollBar* bar = Bar(horizontal)) {
            // For example, a WParam of (120 << 16) | SB_THUMBTRACK gives code SB_THUMBTRACK and
            // position 120. setValue keeps the value within the bar's range.
            const unsigned code = unsigned(message.WParam & 0xFFFF);
            const int pos = int((message.WParam >> 16) & 0xFFFF);
            switch (code) {
            case SB_LINEUP: bar->setValue(bar->value() - bar->singleStep()); break;
            case SB_LINEDOWN: bar->setValue(bar->value() + bar->singleStep()); break;
            case SB_PAGEUP: bar->setValue(bar->value() - bar->pageStep()); break;
            case SB_PAGEDOWN: bar->setValue(bar->value() + bar->pageStep()); break;
            case SB_THUMBPOSITION:
            case SB_THUMBTRACK: bar->setValue(pos); break;
            case SB_TOP: bar->setValue(bar->minimum()); break;
            case SB_BOTTOM: bar->setValue(bar->maximum()); break;
            default: break;
            }
        }
        // Moving a bar fires valueChanged and so ScrollBarMoved; the base handler is not called.
        return;
    }
    case WM_SIZE:
        // Fit zooms are recomputed on every size change, while fixed percentages stay as they are.
        if (FKivZoom == kzWidth || FKivZoom == kzHeight || FKivZoom == kzPage)
            SetKivZoom(FKivZoom);
        UpdateScrollRange();
        return;
    case WM_GETDLGCODE: message.Result = DLGC_WANTARROWS; return;
    // Falls through to the base handler after the pane's own visibility sync.
    case CM_VISIBLECHANGED: VisibleChanged(); break;
    default: break;
    }
    TScrollBox::WndProc(message);
}

// ---- Scrolling and size

QScrollBar* TKivPreview::Bar(bool horizontal) const
{
    // Without the widget the position and range getters all return 0.
    if (!FWidget)
        return nullptr;
    return horizontal ? FWidget->horizontalScrollBar() : FWidget->verticalScrollBar();
}

int TKivPreview::HorzScrollPosition() const { return Bar(true) ? Bar(true)->value() : 0; }
int TKivPreview::VertScrollPosition() const { return Bar(false) ? Bar(false)->value() : 0; }
int TKivPreview::HorzScrollRange() const { return Bar(true) ? Bar(true)->maximum() : 0; }
int TKivPreview::VertScrollRange() const { return Bar(false) ? Bar(false)->maximum() : 0; }

void TKivPreview::SetHorzScrollPosition(int value)
{
    if (QScrollBar* bar = Bar(true))
        bar->setValue(value);
}

void TKivPreview::SetVertScrollPosition(int value)
{
    if (QScrollBar* bar = Bar(false))
        bar->setValue(value);
}

void TKivPreview::SetScrollIncrement(int value)
{
    FIncrement = std::max(value, 1);
    UpdateScrollRange();
}

// The client area as the scroll bars leave it (the widget lays its viewport
// out a little later).
int TKivPreview::ClientWidth() const { return FClientWidth; }
int TKivPreview::ClientHeight() const { return FClientHeight; }

void TKivPreview::SetSingleBorder(bool value)
{
    FSingleBorder = value;
    if (FWidget)
        FWidget->setFrameShape(value ? QFrame::Box : QFrame::NoFrame);
}

// A bar takes room from the other direction, so one bar can force the other. For example, a 700 by
// 390 page in a 600 by 400 area needs H, then V because 390 > 384.
void TKivPreview::UpdateScrollRange()
{
    if (!FWidget || !FPaintBox)
        return;
    // A scroll bar is shown exactly when the page exceeds the client area
    // left beside the other one.
    // The area inside the frame with no bar at all (the widget's own
    // maximum leaves out a bar already switched on).
    const int frame = 2 * FWidget->frameWidth();
    const QSize client = FWidget->size() - QSize(frame, frame);
    const int pw = FPaintBox->Width();
    const int ph = FPaintBox->Height();
    const int sbw = FWidget->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, FWidget);
    bool needH = pw > client.width();
    bool needV = ph > client.height();
    // For example, a 580 by 500 page in 600 by 400 with 16-pixel bars needs V only, since 580 >
    // 584 is false. The vertical range is then 0 to 100 with a page step of 400.
    if (needH && !needV)
        needV = ph > client.height() - sbw;
    if (needV && !needH)
        needH = pw > client.width() - sbw;
    const int vw = client.width() - (needV ? sbw : 0);
    const int vh = client.height() - (needH ? sbw : 0);
    FClientWidth = std::max(vw, 0);
    FClientHeight = std::max(vh, 0);
    FWidget->setHorizontalScrollBarPolicy(needH ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    FWidget->setVerticalScrollBarPolicy(needV ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    QScrollBar* h = FWidget->horizontalScrollBar();
    QScrollBar* v = FWidget->verticalScrollBar();
    h->setRange(0, std::max(0, pw - vw));
    h->setPageStep(std::max(vw, 1));
    h->setSingleStep(FIncrement);
    v->setRange(0, std::max(0, ph - vh));
    v->setPageStep(std::max(vh, 1));
    v->setSingleStep(FIncrement);
    // The client box covers the visible area, and the page box sits at the negative scroll offsets
    // so its coordinates are page coordinates.
    if (FPaintBox2)
        FPaintBox2->SetBounds(0, 0, ClientWidth(), ClientHeight());
    FPaintBox->SetBounds(-HorzScrollPosition(), -VertScrollPosition(), FPaintBox->Width(), FPaintBox->Height());
    Invalidate();
}

void TKivPreview::BoundsChanged()
{
    // FSyncingBounds keeps the widget's resize event from copying the size straight back. Only a
    // parented widget is positioned; a top-level one is only sized.
    if (FWidget && !FSyncingBounds) {
        FSyncingBounds = true;
        if (FWidget->parentWidget())
            FWidget->setGeometry(Left(), Top(), Width(), Height());
        else
            FWidget->resize(Width(), Height());
        FSyncingBounds = false;
        Perform(WM_SIZE);
    }
}

// Copies a resize made on the Qt side back into the control's bounds, including the position when
// the widget is parented, then handles it as a size change.
void TKivPreview::WidgetResized()
{
    if (FSyncingBounds)
        return;
    const QRect g = FWidget->geometry();
    if (g.width() != Width() || g.height() != Height() || (FWidget->parentWidget() && (g.x() != Left() || g.y() != Top()))) {
        FSyncingBounds = true;
        SetBounds(FWidget->parentWidget() ? g.x() : Left(), FWidget->parentWidget() ? g.y() : Top(), g.width(),
                  g.height());
        FSyncingBounds = false;
    }
    Perform(WM_SIZE);
}

void TKivPreview::VisibleChanged()
{
    // Only a parented widget follows the control's Visible.
    if (FWidget && FWidget->parentWidget())
        FWidget->setVisible(Visible());
}

void TKivPreview::ScrollBarMoved(bool horizontal)
{
    // Keeps the page box's origin in step with the bars before the scroll event fires.
    if (FPaintBox)
        FPaintBox->SetBounds(-HorzScrollPosition(), -VertScrollPosition(), FPaintBox->Width(), FPaintBox->Height());
    if (horizontal)
        OnHorzScroll(this);
    else
        OnVertScroll(this);
}

// ---- Input

void TKivPreview::ViewportMouse(int kind, int x, int y, TMouseButton button, TShiftState shift)
{
    // Over the page the page's paint box takes the input, in its own
    // coordinates; elsewhere the client-filling one.
    const int px = x + HorzScrollPosition();
    const int py = y + VertScrollPosition();
    TGraphicPaintBox* box = FPaintBox2;
    int bx = x, by = y;
    if (FPaintBox && px >= 0 && py >= 0 && px < FPaintBox->Width() && py < FPaintBox->Height()) {
        box = FPaintBox;
        bx = px;
        by = py;
    }
    if (!box)
        return;
    switch (kind) {
    case mkDown:
        FPressed = true;
        box->OnMouseDown(box, button, shift, bx, by);
        break;
    case mkMove: box->OnMouseMove(box, shift, bx, by); break;
    case mkUp: {
        // A click needs a left release that follows a press, and it fires before OnMouseUp.
        const bool click = FPressed && button == TMouseButton::mbLeft;
        FPressed = false;
        if (click)
            box->OnClick(box);
        box->OnMouseUp(box, button, shift, bx, by);
        break;
    }
    case mkDouble:
        // After a double click, the press flag is cleared, so the release that follows raises no
        // second click.
        FPressed = false;
        box->OnDblClick(box);
        box->OnMouseDown(box, button, shift, bx, by);
        break;
    default: break;
    }
}

// Each box event is raised again as the pane's own event, with the pane as sender and the box's
// coordinates.
void TKivPreview::ClickedMe(TPersistent*) { OnClick(this); }

void TKivPreview::DblClickedMe(TPersistent*) { OnDblClick(this); }

void TKivPreview::PrevMouseDown(TPersistent*, TMouseButton button, TShiftState shift, int x, int y)
{
    OnMouseDown(this, button, shift, x, y);
}

void TKivPreview::PrevMouseMove(TPersistent*, TShiftState shift, int x, int y) { OnMouseMove(this, shift, x, y); }

void TKivPreview::PrevMouseUp(TPersistent*, TMouseButton button, TShiftState shift, int x, int y)
{
    OnMouseUp(this, button, shift, x, y);
}

} // namespace kiv

#pragma once
// The preview control: a scrolling control that shows one page of a page
// file at a zoom. It plays the current page off-screen and copies the
// visible part onto the screen, applies each page's stored printer settings,
// fits the zoom to its own size and prints page ranges.
#include "output/KivFile.h"
#include "output/KivSetup.h"
#include "output/KivTypes.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"

#include <QImage>
#include <memory>

class QWidget;
class QPainter;
class QScrollBar;

namespace kiv {

class TKivPreviewWidget;

// Runs an entry from Qt (a slot, an input or paint handler) for a component:
// the component is kept alive meanwhile and an exception goes to the
// application's exception handler.
template <typename F> void KivCallGuarded(TComponent* component, F&& f) noexcept
{
    TKeepAlive keep(component);
    Guarded(component, std::forward<F>(f));
}

// The preview control: the pages of a page file, scrolled and zoomed.
class TKivPreview : public TScrollBox {
    KIV_PERSISTENT(TKivPreview)
public:
    // An empty preview, 185 by 41 pixels, at 100 percent with no page file.
    explicit TKivPreview(TComponent* owner);
    ~TKivPreview() override;

    // ---- Owned parts
    // Holds the page file (none at first); the file goes with the filer.
    TKivFiler& Filer() { return *FFiler; }
    // Plays one page onto the off-screen bitmap.
    TKivDeviceContext& KivDC() { return *FKivDC; }
    // The printer settings of the shown page; writing copies.
    TKivPrinterSetup& KivPrinterSetup() { return *FKivPrinterSetup; }
    TKivPrinterSetup& GetKivPrinterSetup() { return *FKivPrinterSetup; }
    void SetKivPrinterSetup(const TKivPrinterSetup& value) { FKivPrinterSetup->Assign(value); }
    // At (0, 0), sized to the page at the zoom: its size is the scroll range.
    TGraphicPaintBox* PaintBox() const { return FPaintBox; }
    // Fills the client area: painting and input of the whole client area.
    TGraphicPaintBox* PaintBox2() const { return FPaintBox2; }

    // ---- Properties
    // The page shown, from 1.
    int Page() const { return FPage; }
    // Nothing when N is the shown page, out of range or there is no file;
    // otherwise shows page N with its stored printer settings. A page that
    // cannot be read raises its error and the shown page stays.
    virtual void SetPage(int n);
    // The page file's pages; 0 without a file.
    int PageCount() const { return GetPageCount(); }
    int GetPageCount() const;
    // The zoom in percent of the page's real size on the screen (100 at first).
    int Zoom() const { return FZoom; }
    // Zoom in percent; values below 1 are taken as 1.
    void SetZoom(int z);
    // The zoom chosen: a fixed percent (kz200 to kz10) or a fit to the control's width, height or
    // whole page; a fit is made again whenever the control is resized.
    TKivZoom KivZoom() const { return FKivZoom; }
    void SetKivZoom(TKivZoom value);
    // Recording progress of the page file (0 without a file).
    float LoadPercent() const { return GetLoadPercent(); }
    float GetLoadPercent() const;
    // The page file's description; empty, and setting it does nothing, without a file.
    QString Description() const { return GetDescription(); }
    QString GetDescription() const;
    void SetDescription(const QString& value);
    // True prints with the printer's own settings instead of each page's stored ones.
    bool IgnorePrinterSettings() const { return FIgnorePrinterSettings; }
    void SetIgnorePrinterSettings(bool value) { FIgnorePrinterSettings = value; }
    // The printer of a running print; none otherwise.
    TKivPrinter* KivPrinter() const { return FKivPrinter; }
    // Handed to the printer as its OnStatus for one print.
    TNotifyMethod PrintStatus;
    // True while SendPagesToPrinter runs.
    bool Printing() const { return FPrinting; }

    // ---- Events (the sender is the preview)
    TNotifyMethod OnVertScroll;
    TNotifyMethod OnHorzScroll;
    TNotifyMethod OnClick;
    TNotifyMethod OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;

    // ---- Page files
    // Loads the file and shows page 1. A file that cannot be read, or whose
    // first page cannot, raises an error naming it and changes nothing.
    void LoadFromFile(const QString& fileName);
    // The two steps of LoadFromFile: reading a file and its first page (the
    // errors named above), and showing it from page 1.
    static std::unique_ptr<TKivKivFile> ReadPageFile(const QString& fileName);
    // Hands the file to the filer (freeing the one shown before) and shows page 1; the second step
    // of LoadFromFile.
    void ShowPageFile(std::unique_ptr<TKivKivFile> file);
    // Loads a page file from the stream's position and shows page 1. A stream that cannot be
    // read, or whose first page cannot, raises and changes nothing.
    void LoadFromStream(TStream& stream);
    // Reading a stream and its first page, as ReadPageFile does for a file.
    static std::unique_ptr<TKivKivFile> ReadPageStream(TStream& stream);
    // Shows a page file that exists already, typically one still being
    // recorded; the filer holds it from now on. Nothing for none.
    void LoadFromKivFile(TKivFile* af);
    // Saves the page file under FileName (nothing without a file); raises EKivFileError while the
    // file is still being recorded.
    void SaveToFile(const QString& fileName);
    // Writes the page file to the stream (nothing without a file); raises EKivFileError while the
    // file is still being recorded.
    void SaveToStream(TStream& stream);

    // ---- Navigation and zoom
    // Shows the page after the shown one; nothing on the last page.
    void NextPage() { SetPage(FPage + 1); }
    // Shows the page before the shown one; nothing on page 1.
    void PriorPage() { SetPage(FPage - 1); }
    // Shows page 1.
    void FirstPage() { SetPage(1); }
    // Shows the last page.
    void LastPage() { SetPage(PageCount()); }
    // Sets the zoom at which the page's width fits the control, less 2 percent; nothing for a
    // sheet of no width.
    void ZoomWidth();
    // Sets the zoom at which the page's length fits the control, less 2 percent; nothing for a
    // sheet of no length.
    void ZoomHeight();
    // Sets the zoom at which the whole page fits the control: by width or by height, whichever is
    // smaller.
    void ZoomPage();

    // ---- Printing
    // Prints the page shown, as SendPagesToPrinter.
    void SendPageToPrinter() { SendPagesToPrinter(FPage, FPage); }
    // Prints StartPage to EndPage (below 1: from the first, to the last).
    // Raises "Printing in progress." while a print runs, and the printer's
    // error when the document could not be ended.
    void SendPagesToPrinter(int startPage, int endPage);

    // Reads the printer setup stored at the current page and, when there is
    // one, pushes it to the printer.
    void LoadCurrentKPS();
    // Sizes the page paint box to the page at the zoom.
    void SizePage();

    // ---- Painting and input (handlers of the paint boxes)
    // Paints the current page at the zoom into the paint box, or the last
    // frame while printing; asked outside a paint, it schedules one.
    virtual void PaintPage(TPersistent* sender);
    // A left click on a paint box: fires OnClick with the preview as sender.
    virtual void ClickedMe(TPersistent* sender);
    // A double-click on a paint box: fires OnDblClick with the preview as sender.
    virtual void DblClickedMe(TPersistent* sender);
    // A mouse button pressed: fires OnMouseDown with the preview as sender, at page pixels over
    // the page and client pixels elsewhere.
    virtual void PrevMouseDown(TPersistent* sender, TMouseButton button, TShiftState shift, int x, int y);
    // The mouse moved: fires OnMouseMove, with coordinates as for PrevMouseDown.
    virtual void PrevMouseMove(TPersistent* sender, TShiftState shift, int x, int y);
    // A mouse button released: fires OnMouseUp, with coordinates as for PrevMouseDown.
    virtual void PrevMouseUp(TPersistent* sender, TMouseButton button, TShiftState shift, int x, int y);

    // ---- Scrolling
    // How far the page is scrolled left, in screen pixels; setting it moves the horizontal scroll
    // bar.
    int HorzScrollPosition() const;
    void SetHorzScrollPosition(int value);
    // How far the page is scrolled up, in screen pixels; setting it moves the vertical scroll bar.
    int VertScrollPosition() const;
    void SetVertScrollPosition(int value);
    // The horizontal scroll bar's maximum, in screen pixels; 0 when the page fits across.
    int HorzScrollRange() const;
    // The vertical scroll bar's maximum, in screen pixels; 0 when the page fits down.
    int VertScrollRange() const;
    // Scroll step of one line, both ways (8 at first).
    int ScrollIncrement() const { return FIncrement; }
    void SetScrollIncrement(int value);
    // Width of the client area, as the scroll bars leave it, in screen pixels.
    int ClientWidth() const;
    // Height of the client area, as the scroll bars leave it, in screen pixels.
    int ClientHeight() const;
    // Single frame or none.
    void SetSingleBorder(bool value);
    bool SingleBorder() const { return FSingleBorder; }

    // The widget that stands for the control on screen.
    QWidget* Widget() const;
    // The widget of the client area, where the page is painted.
    QWidget* Viewport() const;
    // Repaints the client area.
    void Invalidate();

    void WndProc(TMessage& message) override;

protected:
    void BeforeDestruction() override;
    // Moves and sizes the widget with the control, then fits the zoom and the scroll ranges again.
    void BoundsChanged() override;
    // Shows or hides the widget with the control, when the widget has a parent.
    void VisibleChanged() override;

private:
    friend class TKivPreviewWidget;

    // From the widget.
    void PaintViewport(QPainter& painter);
    void WidgetResized();
    void ViewportMouse(int kind, int x, int y, TMouseButton button, TShiftState shift);
    void ScrollBarMoved(bool horizontal);
    void UpdateScrollRange();
    void AttachPaintHandlers();
    TKivKivFile* PageFile() const;
    // Reads every record of a page without drawing; raises what playing it
    // would, a corrupt record as an EReadError whose message says it all.
    static void CheckPage(TKivKivFile& file, int page);
    QScrollBar* Bar(bool horizontal) const;

    std::unique_ptr<TKivFiler> FFiler;
    std::unique_ptr<TKivDeviceContext> FKivDC;
    std::unique_ptr<TKivPrinterSetup> FKivPrinterSetup;
    TGraphicPaintBox* FPaintBox = nullptr;
    TGraphicPaintBox* FPaintBox2 = nullptr;
    TKivPreviewWidget* FWidget = nullptr;
    int FPage = 1;
    int FZoom = 100;
    TKivZoom FKivZoom = kz100;
    bool FIgnorePrinterSettings = false;
    TKivPrinter* FKivPrinter = nullptr;
    bool FPrinting = false;
    bool FPainting = false;
    bool FSyncingBounds = false;
    bool FSingleBorder = true;
    int FIncrement = 8;
    int FClientWidth = 0;
    int FClientHeight = 0;
    // The painter of the paint in progress; PaintPage copies onto it.
    QPainter* FTarget = nullptr;
    // The last frame painted, shown again while painting is suspended.
    QImage FLastFrame;
    // The shown page failed to paint; its error has been told.
    bool FPaintFailed = false;
    bool FPressed = false;
};

} // namespace kiv

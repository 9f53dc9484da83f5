// The scroll box's widget: a frame, a client area holding the child
// controls' widgets, and scroll bars that scroll the box.
#include "platform/vcl/Forms.h"

#include <QPainter>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>

namespace kiv {

namespace {

// Thickness in pixels of each scroll bar. Both the visibility test and the layout take this much
// room from the client area.
constexpr int ScrollBarSize = 16;

// The outer widget: draws the sunken frame around the client area.
class TFrameWidget : public QWidget {
public:
    TFrameWidget(QWidget* parent, const TScrollBox& box) : QWidget(parent), FBox(box) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(192, 192, 192));
        // A border narrower than 2 pixels gets only the grey fill. Otherwise two nested one-pixel
        // rings are drawn: dark on the top and left edges, light on the bottom and right, which
        // reads as sunken.
        if (FBox.BorderWidth() < 2)
            return;
        const int w = width(), h = height();
        p.setPen(QColor(128, 128, 128));
        p.drawLine(0, 0, w - 1, 0);
        p.drawLine(0, 0, 0, h - 1);
        p.setPen(QColor(255, 255, 255));
        p.drawLine(0, h - 1, w - 1, h - 1);
        p.drawLine(w - 1, 0, w - 1, h - 1);
        p.setPen(QColor(64, 64, 64));
        p.drawLine(1, 1, w - 2, 1);
        p.drawLine(1, 1, 1, h - 2);
        p.setPen(QColor(223, 223, 223));
        p.drawLine(1, h - 2, w - 2, h - 2);
        p.drawLine(w - 2, 1, w - 2, h - 2);
    }

private:
    const TScrollBox& FBox;
};

} // namespace

// The client widget and the two bars inside the frame widget.
class TScrollBox::TBars {
public:
    QPointer<QWidget> Client;
    QPointer<QScrollBar> Horz;
    QPointer<QScrollBar> Vert;
    // Raised by LayoutWidget while it pushes range and value into the Qt bars, so that their
    // valueChanged signals are not fed back into SetPosition.
    bool Setting = false;
};

// ---- TControlScrollBar

int TControlScrollBar::MaxPosition() const
{
    // Position runs from 0 to range minus visible extent. E.g. range 500 over a 200-pixel client
    // gives 300; content smaller than the client gives 0.
    const int client = FHorizontal ? FBox.ClientWidth() : FBox.ClientHeight();
    return std::max(0, FRange - client);
}

bool TControlScrollBar::IsScrollBarVisible() const
{
    // The other bar's room is left out only when that bar shows for its own range.
    const int frame = 2 * FBox.BorderWidth();
    // E.g. a 216-pixel-high box with no border and a vertical range of 210: 210 > 216 is false. If
    // the horizontal bar shows for its own range, 210 > 216 - 16 makes the vertical bar show too.
    const int room = FHorizontal ? FBox.Width() - frame : FBox.Height() - frame;
    return FRange > room || (FRange > room - ScrollBarSize &&
                             (FHorizontal ? FBox.FVertScrollBar.FRange > FBox.Height() - frame
                                          : FBox.FHorzScrollBar.FRange > FBox.Width() - frame));
}

void TControlScrollBar::SetRange(int value)
{
    // Negative ranges become 0. An unchanged range skips the relayout.
    value = std::max(0, value);
    if (value == FRange)
        return;
    FRange = value;
    FBox.LayoutWidget();
}

void TControlScrollBar::SetPosition(int value)
{
    // The new position goes through WndProc as a thumb-position message, so code-driven and
    // message-driven scrolls share one path.
    value = std::clamp(value, 0, std::max(MaxPosition(), 0));
    if (value == FPosition)
        return;
    TMessage m;
    m.Msg = FHorizontal ? WM_HSCROLL : WM_VSCROLL;
    // Low word holds the command and high word the position, the same layout WndProc unpacks.
    m.WParam = WPARAM((uint32_t(uint16_t(value)) << 16) | SB_THUMBPOSITION);
    FBox.WndProc(m);
}

// ---- TScrollBox

TScrollBox::TScrollBox(TComponent* owner) : TCustomControl(owner), FBars(new TBars) {}

TScrollBox::~TScrollBox() { delete FBars; }

void TScrollBox::SetBorderStyle(TBorderStyle value)
{
    if (value == FBorderStyle)
        return;
    FBorderStyle = value;
    LayoutWidget();
}

int TScrollBox::ClientWidth() const
{
    int w = Width() - 2 * BorderWidth();
    if (FVertScrollBar.IsScrollBarVisible())
        w -= ScrollBarSize;
    return std::max(0, w);
}

int TScrollBox::ClientHeight() const
{
    int h = Height() - 2 * BorderWidth();
    if (FHorzScrollBar.IsScrollBarVisible())
        h -= ScrollBarSize;
    return std::max(0, h);
}

void TScrollBox::CalcAutoRange()
{
    // Children already sit shifted by the current scroll offset, so adding Position gives the
    // extent in unscrolled terms. E.g. a right edge at 300 while scrolled 100 gives range 400.
    int right = 0, bottom = 0;
    for (TControl* c : ControlList()) {
        right = std::max(right, c->Left() + c->Width());
        bottom = std::max(bottom, c->Top() + c->Height());
    }
    FHorzScrollBar.SetRange(right + FHorzScrollBar.Position());
    FVertScrollBar.SetRange(bottom + FVertScrollBar.Position());
}

void TScrollBox::ScrollBy(int deltaX, int deltaY)
{
    if (deltaX == 0 && deltaY == 0)
        return;
    // Iterates over a copy of the child list, so a SetBounds that changes the list does not
    // disturb the loop.
    for (TControl* c : std::vector<TControl*>(ControlList()))
        c->SetBounds(c->Left() + deltaX, c->Top() + deltaY, c->Width(), c->Height());
}

void TScrollBox::WndProc(TMessage& message)
{
    if (message.Msg == WM_HSCROLL || message.Msg == WM_VSCROLL) {
        TControlScrollBar& bar = message.Msg == WM_HSCROLL ? FHorzScrollBar : FVertScrollBar;
        const int client = message.Msg == WM_HSCROLL ? ClientWidth() : ClientHeight();
        int pos = bar.FPosition;
        // The low word of WParam picks the command. Line steps are 8 pixels and page steps one
        // client extent.
        switch (unsigned(message.WParam & 0xFFFF)) {
        case SB_LINEUP: pos -= 8; break;
        case SB_LINEDOWN: pos += 8; break;
        case SB_PAGEUP: pos -= client; break;
        case SB_PAGEDOWN: pos += client; break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: pos = int(uint16_t(uint64_t(message.WParam) >> 16)); break;
        case SB_TOP: pos = 0; break;
        case SB_BOTTOM: pos = bar.MaxPosition(); break;
        default: break;
        }
        // Every command's result is clamped, so SB_LINEUP at 0 stays at 0.
        pos = std::clamp(pos, 0, bar.MaxPosition());
        // Old minus new, so scrolling forward gives a negative shift that moves the contents up or
        // left.
        const int delta = bar.FPosition - pos;
        bar.FPosition = pos;
        // The Qt bars are synced before the contents move. The Setting flag keeps that sync from
        // re-entering here.
        LayoutWidget();
        ScrollContents(message.Msg == WM_HSCROLL ? delta : 0, message.Msg == WM_VSCROLL ? delta : 0);
        return;
    }
    TCustomControl::WndProc(message);
}

QWidget* TScrollBox::CreateWidget(QWidget* parent)
{
    auto* frame = new TFrameWidget(parent, *this);
    // The client widget paints through PaintWidget and is the parent that ClientWidget hands out.
    FBars->Client = new TPaintWidget(frame, [this](QPainter& p) { PaintWidget(p); });
    auto* horz = new QScrollBar(Qt::Horizontal, frame);
    auto* vert = new QScrollBar(Qt::Vertical, frame);
    FBars->Horz = horz;
    FBars->Vert = vert;
    for (QScrollBar* bar : {horz, vert}) {
        const bool h = bar == horz;
        QObject::connect(bar, &QScrollBar::valueChanged, bar, [this, h](int value) {
            // Ignores values set by LayoutWidget itself.
            if (FBars->Setting)
                return;
            // Exceptions from SetPosition go to the application's handler instead of escaping into
            // Qt's signal dispatch.
            try {
                (h ? FHorzScrollBar : FVertScrollBar).SetPosition(value);
            } catch (...) {
                Application().HandleException(std::current_exception(), this);
            }
        });
    }
    return frame;
}

void TScrollBox::WidgetCreated()
{
    TCustomControl::WidgetCreated();
    // First layout once the widgets exist; earlier calls return at the null client check.
    LayoutWidget();
}

QWidget* TScrollBox::ClientWidget() const { return FBars->Client.data(); }

void TScrollBox::BoundsChanged()
{
    TCustomControl::BoundsChanged();
    LayoutWidget();
}

void TScrollBox::LayoutWidget()
{
    QWidget* client = FBars->Client.data();
    // Before CreateWidget runs there is nothing to place.
    if (!client)
        return;
    const int b = BorderWidth();
    // Visibility is taken first; ClientWidth and ClientHeight rely on the same tests.
    const bool hv = FHorzScrollBar.IsScrollBarVisible(), vv = FVertScrollBar.IsScrollBarVisible();
    const int cw = ClientWidth(), ch = ClientHeight();
    client->setGeometry(b, b, cw, ch);
    FBars->Setting = true;
    if (QScrollBar* h = FBars->Horz) {
        // The horizontal bar sits just below the client area and as wide as it; the vertical bar
        // sits just right of it.
        h->setGeometry(b, b + ch, cw, ScrollBarSize);
        // The Qt range mirrors MaxPosition and the page step is the visible extent, at least 1.
        h->setRange(0, FHorzScrollBar.MaxPosition());
        h->setPageStep(std::max(1, cw));
        h->setSingleStep(8);
        h->setValue(FHorzScrollBar.FPosition);
        h->setVisible(hv);
    }
    if (QScrollBar* v = FBars->Vert) {
        v->setGeometry(b + cw, b, ScrollBarSize, ch);
        v->setRange(0, FVertScrollBar.MaxPosition());
        v->setPageStep(std::max(1, ch));
        v->setSingleStep(8);
        v->setValue(FVertScrollBar.FPosition);
        v->setVisible(vv);
    }
    FBars->Setting = false;
    // Repaints the frame, whose bevel depends on the current size and BorderWidth.
    if (QWidget* frame = client->parentWidget())
        frame->update();
}

} // namespace kiv

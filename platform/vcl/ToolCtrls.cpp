/*
 * Implements a tool button that can latch down and stay exclusive within a group among the
 * controls of the same parent, and a drop-down list that cannot be typed into. Each class's table
 * is registered when the program starts, so both can be created by name. The list keeps its rows,
 * chosen index and hint in its own fields, and Mirror copies them into the QComboBox after every
 * change and once the widget exists. While Mirror runs, the FMirroring flag makes the widget's
 * activation handler ignore signals, so they never reach Choose or OnChange.
 */
#include "platform/vcl/ToolCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TypInfo.h"

#include <QComboBox>

namespace kiv {

// ---- TToolButton

const TClassInfo& TToolButton::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TToolButton>(QStringLiteral("TToolButton"), &TSpeedButton::StaticClassInfo()).Creatable();
    return info;
}

static const TClassRegistration registerToolButton(TToolButton::StaticClassInfo());

TToolButton::TToolButton(TComponent* owner) : TSpeedButton(owner) { SetShowHint(true); }

void TToolButton::SetDown(bool value)
{
    // An unchanged value returns here, so nothing is repainted.
    if (value == FDown)
        return;
    FDown = value;
    // Only a press down with a nonzero group and a parent raises the others. Those buttons are
    // cleared through their fields rather than SetDown, so the change never recurses; setting a
    // button up leaves its group alone.
    if (FDown && FGroupIndex != 0 && Parent())
        for (TControl* c : Parent()->ControlList())
            if (auto other = dynamic_cast<TToolButton*>(c);
                other && other != this && other->FGroupIndex == FGroupIndex && other->FDown) {
                other->FDown = false;
                other->Invalidate();
            }
    Invalidate();
}

void TToolButton::Click()
{
    // Clicking a grouped button that is already down keeps it down, because SetDown(true) returns
    // early; a button in group 0 never latches.
    if (FGroupIndex != 0)
        SetDown(true);
    TSpeedButton::Click();
}

void TToolButton::Paint()
{
    if (!FDown) {
        TSpeedButton::Paint();
        return;
    }
    TCanvas& canvas = Canvas();
    TRect r{0, 0, Width(), Height()};
    canvas.Brush().SetColor(clBtnHighlight);
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    canvas.FillRect(r);
    canvas.Frame3D(r, clBtnShadow, clBtnHighlight, 1);
    if (!Glyph().Empty()) {
        // A negative margin centres the glyph: a width of 23 and a glyph of 16 give gx = 3. The
        // glyph is then drawn one pixel lower and to the right, at 4, so it looks pressed.
        const int gx = Margin() >= 0 ? Margin() : (Width() - Glyph().Width()) / 2;
        const int gy = (Height() - Glyph().Height()) / 2;
        Glyph().Draw(canvas.Handle(),
                     TRect{gx + 1, gy + 1, gx + 1 + Glyph().Width(), gy + 1 + Glyph().Height()});
        return;
    }
    canvas.Font().Assign(Font());
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    const TSize size = canvas.TextExtent(Caption());
    // The caption is shifted by the same one pixel as the glyph.
    canvas.TextOut((Width() - size.cx) / 2 + 1, (Height() - size.cy) / 2 + 1, Caption());
}

// ---- TComboBox

const TClassInfo& TComboBox::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TComboBox>(QStringLiteral("TComboBox"), &TCustomControl::StaticClassInfo()).Creatable();
    return info;
}

static const TClassRegistration registerComboBox(TComboBox::StaticClassInfo());

TComboBox::TComboBox(TComponent* owner) : TCustomControl(owner)
{
    SetBounds(0, 0, 145, 21);
    SetColor(clWindow);
}

void TComboBox::AddItem(const QString& text)
{
    FItems << text;
    Mirror();
}

void TComboBox::ClearItems()
{
    FItems.clear();
    FItemIndex = -1;
    Mirror();
}

void TComboBox::SetItemIndex(int value)
{
    // An index past the rows is not clamped to the last row: with 3 rows, 3 becomes -1.
    FItemIndex = value >= 0 && value < Count() ? value : -1;
    Mirror();
}

// at() is valid here because SetItemIndex and ClearItems keep FItemIndex either -1 or within the
// rows.
QString TComboBox::Text() const { return FItemIndex >= 0 ? FItems.at(FItemIndex) : QString(); }

void TComboBox::SetHint(const QString& value)
{
    FHint = value;
    Mirror();
}

void TComboBox::Choose(int index)
{
    SetItemIndex(index);
    // OnChange fires even when the index is unchanged.
    OnChange(this);
}

QWidget* TComboBox::CreateWidget(QWidget* parent)
{
    auto box = new QComboBox(parent);
    box->setEditable(false);
    QObject::connect(box, qOverload<int>(&QComboBox::activated), box, [this](int index) {
        // Signals raised while Mirror rebuilds the widget are dropped here.
        if (!FMirroring)
            Guarded(this, [this, index] { Choose(index); });
    });
    return box;
}

// The fields may have been filled before the widget existed, so it is synced as soon as it is
// created.
void TComboBox::WidgetCreated() { Mirror(); }

void TComboBox::Mirror()
{
    // With no widget yet, changes stay only in the fields until WidgetCreated.
    auto box = WidgetAllocated() ? qobject_cast<QComboBox*>(Widget()) : nullptr;
    if (!box)
        return;
    FMirroring = true;
    box->clear();
    box->addItems(FItems);
    // An index of -1 leaves the box showing no selection.
    box->setCurrentIndex(FItemIndex);
    box->setToolTip(FHint);
    FMirroring = false;
}

} // namespace kiv

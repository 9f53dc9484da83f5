#pragma once
// Tool-window controls: the tool button (a speed button that, with a
// GroupIndex other than 0, stays down once clicked, exclusive among the
// buttons of its group and parent) and a drop-down list. The lists of tool
// windows are draw lists.
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Widgets.h"

#include <QString>
#include <QStringList>

namespace kiv {

// A button of a tool bar.
class TToolButton : public TSpeedButton {
    KIV_PERSISTENT(TToolButton)
public:
    // A button up, in no group, showing its hint.
    explicit TToolButton(TComponent* owner);
    // The group the button belongs to among its parent's tool buttons; 0 for none, where a click leaves it up.
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int value) { FGroupIndex = value; }
    // True while the button stays down (a grouped button once clicked).
    bool Down() const { return FDown; }
    // Down in a group raises the other buttons of the group.
    void SetDown(bool value);
    // A click: a grouped button goes down, then OnClick.
    void Click() override;

protected:
    // A button that is down shows sunken on a lighter face.
    void Paint() override;

private:
    int FGroupIndex = 0;
    bool FDown = false;
};

// A drop-down list (no typing): rows of text, one chosen by ItemIndex.
class TComboBox : public TCustomControl {
    KIV_PERSISTENT(TComboBox)
public:
    // An empty list of 145 by 21 pixels, nothing chosen.
    explicit TComboBox(TComponent* owner);
    // The rows' texts, in the order added.
    const QStringList& Items() const { return FItems; }
    // Number of rows.
    int Count() const { return int(FItems.size()); }
    // Appends a row.
    void AddItem(const QString& text);
    // Removes every row; nothing is chosen then.
    void ClearItems();
    // -1 for none; a value outside the rows becomes -1.
    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int value);
    // The chosen row's text, empty with none.
    QString Text() const;
    // The tooltip the list shows; empty for none.
    const QString& Hint() const { return FHint; }
    void SetHint(const QString& value);
    // A person's choice: ItemIndex, then OnChange.
    void Choose(int index);
    // Fired by Choose, a person's choice; setting ItemIndex from code does not fire it.
    TNotifyMethod OnChange;

protected:
    QWidget* CreateWidget(QWidget* parent) override;
    void WidgetCreated() override;

private:
    void Mirror();
    QStringList FItems;
    int FItemIndex = -1;
    QString FHint;
    bool FMirroring = false;
};

} // namespace kiv

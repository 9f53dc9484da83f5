#pragma once
// Tool-window controls: a flat tool button that stays down within its group, a
// drop-down list, and a list box of several columns with row objects and a
// multiple selection. The control holds the state; its widget mirrors it and
// hands a person's clicks back.
#include "platform/vcl/Widgets.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace kiv {

// A flat button. With a GroupIndex other than 0 it stays down once clicked,
// and the buttons of the same group and parent are exclusive.
class TToolButton : public TCustomControl {
    KIV_PERSISTENT(TToolButton)
public:
    explicit TToolButton(TComponent* owner);
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int value) { FGroupIndex = value; }
    bool Down() const { return FDown; }
    // Down in a group raises the other buttons of the group.
    void SetDown(bool value);
    const QString& Hint() const { return FHint; }
    void SetHint(const QString& value);
    // A click: a grouped button goes down, then OnClick.
    void Click();
    TNotifyMethod OnClick;

protected:
    QWidget* CreateWidget(QWidget* parent) override;
    void WidgetCreated() override;

private:
    void Mirror();
    int FGroupIndex = 0;
    bool FDown = false;
    QString FHint;
};

// A drop-down list (no typing): rows of text, one chosen by ItemIndex.
class TComboBox : public TCustomControl {
    KIV_PERSISTENT(TComboBox)
public:
    explicit TComboBox(TComponent* owner);
    const QStringList& Items() const { return FItems; }
    int Count() const { return int(FItems.size()); }
    void AddItem(const QString& text);
    void ClearItems();
    // -1 for none; a value outside the rows becomes -1.
    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int value);
    // The chosen row's text, empty with none.
    QString Text() const;
    const QString& Hint() const { return FHint; }
    void SetHint(const QString& value);
    // A person's choice: ItemIndex, then OnChange.
    void Choose(int index);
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

// A list box of several columns whose rows carry an object, with a
// multiple selection.
class TColumnListBox : public TCustomControl {
    KIV_PERSISTENT(TColumnListBox)
public:
    explicit TColumnListBox(TComponent* owner);
    int Count() const { return int(FRows.size()); }
    int AddItem(const QString& text, TPersistent* object);
    void ClearItems();
    QString Item(int index) const { return FRows.at(size_t(index)).Text; }
    TPersistent* Object(int index) const { return FRows.at(size_t(index)).Object; }
    bool Selected(int index) const { return FRows.at(size_t(index)).Selected; }
    void SetSelected(int index, bool value);
    int SelCount() const;
    int Columns() const { return FColumns; }
    void SetColumns(int value);
    int ItemHeight() const { return FItemHeight; }
    void SetItemHeight(int value) { FItemHeight = value; }
    // A person's click changed the selection.
    TNotifyMethod OnClick;

protected:
    QWidget* CreateWidget(QWidget* parent) override;
    void WidgetCreated() override;

private:
    struct TRow {
        QString Text;
        TPersistent* Object = nullptr;
        bool Selected = false;
    };
    void Mirror();
    void TakeSelection();
    std::vector<TRow> FRows;
    int FColumns = 1;
    int FItemHeight = 13;
    bool FMirroring = false;
};

} // namespace kiv

#pragma once
// Standard controls over Qt widgets.
#include "platform/vcl/Widgets.h"

#include <QStringList>

namespace kiv {

// A list of text lines, one per row.
class TListBox : public TCustomControl {
    KIV_PERSISTENT(TListBox)
public:
    explicit TListBox(TComponent* owner);

    const QStringList& Items() const { return FItems; }
    int Count() const { return int(FItems.size()); }
    // Appends a line; returns its index.
    int AddItem(const QString& text);
    void ClearItems();

protected:
    QWidget* CreateWidget(QWidget* parent) override;
    void WidgetCreated() override;

private:
    QStringList FItems;
};

} // namespace kiv

#pragma once
// A memo: lines of text a person reads and scrolls (read-only), with a
// vertical scroll bar; the text is in the control's font.
#include "platform/vcl/Widgets.h"

#include <QStringList>

namespace kiv {

// A text control of several lines.
class TMemo : public TCustomControl {
    KIV_PERSISTENT(TMemo)
public:
    // An empty memo on the window colour; its widget shows the lines read-only, without wrapping.
    explicit TMemo(TComponent* owner);
    // The lines shown; setting them replaces every line.
    const QStringList& Lines() const { return FLines; }
    void SetLines(const QStringList& value);
    void WndProc(TMessage& message) override;

protected:
    QWidget* CreateWidget(QWidget* parent) override;
    void WidgetCreated() override;

private:
    void Mirror();
    QStringList FLines;
};

} // namespace kiv

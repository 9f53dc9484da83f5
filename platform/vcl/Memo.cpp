/*
 * TMemo keeps its lines in FLines and copies them, with the control's font, into a read-only,
 * non-wrapping QPlainTextEdit. Mirror does that copy and runs when the lines are set, when the
 * widget is created and when the font changes. Before the widget exists, Mirror does nothing, so
 * lines set earlier reach the widget through WidgetCreated.
 */
#include "platform/vcl/Memo.h"

#include "platform/gdi/GdiFonts.h"
#include "platform/vcl/TypInfo.h"

#include <QPlainTextEdit>
#include <QScrollBar>

namespace kiv {

const TClassInfo& TMemo::StaticClassInfo()
{
    static const TClassInfo info = TClassBuilder<TMemo>(QStringLiteral("TMemo"), &TCustomControl::StaticClassInfo());
    return info;
}

// The memo starts on the window colour, not on the colour the base control would give it.
TMemo::TMemo(TComponent* owner) : TCustomControl(owner) { SetColor(clWindow); }

QWidget* TMemo::CreateWidget(QWidget* parent)
{
    auto edit = new QPlainTextEdit(parent);
    edit->setReadOnly(true);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Keyboard and mouse can select and copy text, but read-only mode keeps them from editing it.
    edit->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    return edit;
}

void TMemo::WidgetCreated() { Mirror(); }

void TMemo::SetLines(const QStringList& value)
{
    FLines = value;
    Mirror();
}

void TMemo::WndProc(TMessage& message)
{
    // The base handler runs first, so on CM_FONTCHANGED the new font is already in place when
    // Mirror reads it.
    TCustomControl::WndProc(message);
    if (message.Msg == CM_FONTCHANGED)
        Mirror();
}

void TMemo::Mirror()
{
    // This returns when there is no widget yet or it is not a QPlainTextEdit; FLines is kept and
    // shown later.
    auto edit = WidgetAllocated() ? qobject_cast<QPlainTextEdit*>(Widget()) : nullptr;
    if (!edit)
        return;
    const TFont& f = Font();
    // The height is passed in pixels beside the record, so the Qt font gets the pixel size of the
    // control's font.
    edit->setFont(FontFromLogFont(f.GetLogFont(), f.Height()));
    edit->setPlainText(FLines.join(QLatin1Char('\n')));
    // Replacing the text leaves the view scrolled to the top.
    edit->verticalScrollBar()->setValue(0);
}

} // namespace kiv

/*
 * Reads and writes the clipboard's text through Qt, and does nothing when the running application
 * object is not a GUI one.
 */
#include "platform/vcl/Clipbrd.h"

#include <QClipboard>
#include <QGuiApplication>

namespace kiv {

namespace {
QClipboard* AppClipboard()
{
    // Null when no application exists or when it is only a core application.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}
} // namespace

QString ClipboardText()
{
    QClipboard* clipboard = AppClipboard();
    return clipboard ? clipboard->text() : QString();
}

void SetClipboardText(const QString& text)
{
    if (QClipboard* clipboard = AppClipboard())
        clipboard->setText(text);
}

} // namespace kiv

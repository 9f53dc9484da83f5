#pragma once
// The application's clipboard as text.
#include <QString>

namespace kiv {

// The clipboard's text (empty without a clipboard or text on it).
QString ClipboardText();
// Puts the text on the clipboard (nothing happens without a clipboard).
void SetClipboardText(const QString& text);

} // namespace kiv

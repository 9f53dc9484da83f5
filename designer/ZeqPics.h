#pragma once
// The palette pictures of the report components: 24 by 24, drawn in the
// 16 colours of the classic palette, one per class name (upper case).
#include <QImage>
#include <QString>

namespace kiv {

// The picture of a class by its upper-cased name; null for a name that
// has none.
QImage ZeqPalettePicture(const QString& upperClassName);
// The names that have a picture.
QStringList ZeqPalettePictureNames();

} // namespace kiv

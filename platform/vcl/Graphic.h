#pragma once
// Base of the picture classes (bitmap, icon, metafile, other image formats):
// what a canvas needs to record or draw one.
#include "platform/gdi/GdiTypes.h"
#include "platform/vcl/Classes.h"

namespace kiv {

class TStream;

// Raised for picture bytes that cannot be decoded, with the reason.
class EInvalidGraphic : public Exception { using Exception::Exception; };

// Kind of a graphic as the page file records it.
enum class TGraphicKind : uint16_t { gkIcon = 0, gkBitmap = 1, gkMetafile = 2, gkOther = 3 };

// The base of pictures: bitmaps, icons and metafiles.
class TGraphic : public TPersistent {
public:
    QString ClassName() const override { return QStringLiteral("TGraphic"); }
    virtual bool Empty() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual TGraphicKind Kind() const = 0;
    // Saves the picture as its class stores it; LoadFromStream reads that form
    // back and raises a clear error for bytes it cannot decode.
    virtual void SaveToStream(TStream& stream) const = 0;
    virtual void LoadFromStream(TStream& stream) = 0;
    // Draws the picture stretched into Rect on the device context (logical
    // units; the right and bottom edges are left out).
    virtual void Draw(HDC dc, const TRect& rect) const = 0;
};

} // namespace kiv

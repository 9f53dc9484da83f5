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
    // The picture class's name, as messages and the form file's picture data use it.
    QString ClassName() const override { return QStringLiteral("TGraphic"); }
    // True when the graphic holds no picture.
    virtual bool Empty() const = 0;
    // Width of the picture in pixels (a metafile's at the screen's resolution); 0 when empty.
    virtual int Width() const = 0;
    // Height of the picture in pixels (a metafile's at the screen's resolution); 0 when empty.
    virtual int Height() const = 0;
    // Which kind the page file records the graphic as.
    virtual TGraphicKind Kind() const = 0;
    // Saves the picture as its class stores it; LoadFromStream reads that form
    // back and raises a clear error for bytes it cannot decode.
    virtual void SaveToStream(TStream& stream) const = 0;
    // Reads the picture in its class's file form from the stream's position; raises EInvalidGraphic for bytes it
    // cannot decode.
    virtual void LoadFromStream(TStream& stream) = 0;
    // Draws the picture stretched into Rect on the device context (logical
    // units; the right and bottom edges are left out).
    virtual void Draw(HDC dc, const TRect& rect) const = 0;
};

} // namespace kiv

#pragma once
// The picture classes: bitmap (BMP), icon (ICO), metafile (EMF, placeable WMF)
// and other raster formats through Qt's readers. Every loader treats its
// bytes as hostile: sizes are checked before anything is decoded, and bad
// data raises EInvalidGraphic with the reason.
#include "platform/vcl/Graphic.h"

#include <QByteArray>
#include <QImage>

namespace kiv {

// Largest encoded picture a loader reads, in bytes.
constexpr int64_t MaxPictureBytes = int64_t(256) * 1024 * 1024;

// A bitmap in memory, stored as a BMP file image. One loaded from a stream
// keeps the bytes it came from (a run-length picture stays small) and saves
// them unchanged until its pixels are changed.
class TBitmap : public TGraphic {
public:
    TBitmap() = default;
    // A white bitmap of that size in pixels; raises EInvalidGraphic beyond the picture limit.
    TBitmap(int width, int height);
    QString ClassName() const override { return QStringLiteral("TBitmap"); }
    void Assign(const TPersistent& source) override;

    bool Empty() const override { return FImage.isNull(); }
    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    TGraphicKind Kind() const override { return TGraphicKind::gkBitmap; }
    // New pixels are white; what fits of the old picture stays. Raises
    // EInvalidGraphic for a size beyond the picture limit.
    void SetWidth(int value) { SetSize(value, Height()); }
    // Sets the height in pixels; as SetWidth.
    void SetHeight(int value) { SetSize(Width(), value); }
    // Sets both sides in pixels at once (negative ones become 0); as SetWidth.
    void SetSize(int width, int height);

    // Pixels without a canvas; outside the bitmap Pixel gives clNone and
    // SetPixel does nothing.
    TColor Pixel(int x, int y) const;
    void SetPixel(int x, int y, TColor color);

    // The pixels; SetImage holds a copy in 32-bit form and drops the loaded bytes, raising EInvalidGraphic for
    // one beyond the picture limit.
    const QImage& Image() const { return FImage; }
    void SetImage(const QImage& image);

    // BMP file form: the bytes loaded, or the pixels as 24- or 32-bit data;
    // an empty bitmap writes nothing, and loading from a stream at its end
    // gives an empty bitmap.
    void SaveToStream(TStream& stream) const override;
    void LoadFromStream(TStream& stream) override;
    void Draw(HDC dc, const TRect& rect) const override;

private:
    void Hold(const QImage& image);

    QImage FImage;
    QByteArray FData;  // the BMP bytes loaded, while the pixels are as loaded
    int FWidth = 0;  // kept apart: a width may be set before the height
    int FHeight = 0;
};

// An icon file (ICO); the largest of its images is the one drawn. It keeps
// the bytes it was loaded from and saves them unchanged.
class TIcon : public TGraphic {
public:
    QString ClassName() const override { return QStringLiteral("TIcon"); }
    void Assign(const TPersistent& source) override;
    bool Empty() const override { return FImage.isNull(); }
    int Width() const override { return FImage.width(); }
    int Height() const override { return FImage.height(); }
    TGraphicKind Kind() const override { return TGraphicKind::gkIcon; }
    // The largest image of the icon file.
    const QImage& Image() const { return FImage; }
    void SaveToStream(TStream& stream) const override;
    void LoadFromStream(TStream& stream) override;
    void Draw(HDC dc, const TRect& rect) const override;

private:
    QByteArray FData;
    QImage FImage;
};

// A metafile picture, enhanced or placeable, kept as its bytes and played
// record by record onto the device context it is drawn on. Its size is the
// picture's own, in pixels at the screen's resolution.
class TMetafile : public TGraphic {
public:
    QString ClassName() const override { return QStringLiteral("TMetafile"); }
    void Assign(const TPersistent& source) override;
    bool Empty() const override { return FData.isEmpty(); }
    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    TGraphicKind Kind() const override { return TGraphicKind::gkMetafile; }
    // The bytes as loaded; saved unchanged.
    const QByteArray& Data() const { return FData; }
    void SaveToStream(TStream& stream) const override;
    // Reads one metafile from the position; bad bytes raise EInvalidGraphic.
    void LoadFromStream(TStream& stream) override;
    void Draw(HDC dc, const TRect& rect) const override;

private:
    QByteArray FData;
    int FWidth = 0;
    int FHeight = 0;
};

// A picture in one of the allowed raster formats (png, jpeg, gif, bmp),
// decoded with Qt's readers (BMP with our own checked decoder). Made for one
// format, it takes only that one; made with an empty format, any allowed one.
// It keeps the bytes it was loaded from and saves them unchanged.
class TRasterImage : public TGraphic {
public:
    // Raises EInvalidGraphic for a format not in AllowedFormats ("jpg" is taken as jpeg).
    explicit TRasterImage(const QByteArray& format = {});
    QString ClassName() const override { return QStringLiteral("TRasterImage"); }
    void Assign(const TPersistent& source) override;
    // The raster formats a picture may have: png, jpeg, gif and bmp.
    static const QList<QByteArray>& AllowedFormats();

    bool Empty() const override { return FImage.isNull(); }
    int Width() const override { return FImage.width(); }
    int Height() const override { return FImage.height(); }
    TGraphicKind Kind() const override { return TGraphicKind::gkOther; }
    // The format of the picture held (empty when none).
    const QByteArray& Format() const { return FFormat; }
    // The decoded pixels; null when empty.
    const QImage& Image() const { return FImage; }
    // Holds Image; it is saved as PNG.
    void SetImage(const QImage& image);

    // Reads the rest of the stream.
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) const override;
    void Draw(HDC dc, const TRect& rect) const override;

private:
    QByteArray FAccept;
    QByteArray FFormat;
    QByteArray FData;
    QImage FImage;
};

} // namespace kiv

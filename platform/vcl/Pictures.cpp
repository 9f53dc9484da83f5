/*
 * Implements the four picture classes TBitmap, TIcon, TMetafile and TRasterImage over byte
 * streams. Each keeps the file bytes it was loaded from in FData beside what it draws, so
 * SaveToStream writes back what was read; edits clear FData and saving then encodes anew, as BMP
 * for TBitmap and PNG for TRasterImage. Loading checks headers and sizes against MaxPictureBytes,
 * MaxImagePixels and PicturePixelLimit before decoding and sets the object's state only once
 * decoding has succeeded. Bad data raises EInvalidGraphic, while EPictureMemory is not converted.
 */
#include "platform/vcl/Pictures.h"
#include "platform/gdi/Dib.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/Metafile.h"
#include "platform/vcl/Screen.h"
#include "platform/rtl/Streams.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <cmath>

namespace kiv {

namespace {

[[noreturn]] void Invalid(const QString& what, const QString& why)
{
    throw EInvalidGraphic(QStringLiteral("%1: %2").arg(what, why));
}

QByteArray ReadBytes(TStream& stream, int64_t count)
{
    QByteArray data(qsizetype(count), Qt::Uninitialized);
    stream.ReadBuffer(data.data(), count);
    return data;
}

// Little-endian; callers only ask for offsets inside bytes they have already read.
uint16_t U16(const QByteArray& d, int64_t at)
{
    return uint16_t(uint8_t(d[qsizetype(at)]) | (uint8_t(d[qsizetype(at + 1)]) << 8));
}

uint32_t U32(const QByteArray& d, int64_t at) { return uint32_t(U16(d, at)) | (uint32_t(U16(d, at + 2)) << 16); }

// A picture larger than its Bytes of compressed data can hold.
bool TooLarge(const QSize& size, int64_t bytes)
{
    // An unknown (invalid) size is not refused here; LimitReader bounds that case.
    return size.isValid() && int64_t(size.width()) * size.height() > PicturePixelLimit(bytes);
}

// The reader's own limit as well, for a format that tells no size before
// it reads.
void LimitReader(QImageReader& reader, int64_t bytes)
{
    // The pixel limit at 4 bytes per pixel, rounded up to whole megabytes, the unit of Qt's
    // allocation limit: 1,000,000 pixels give 4,000,000 bytes and a limit of 4.
    reader.setAllocationLimit(int((PicturePixelLimit(bytes) * 4 + (1 << 20) - 1) >> 20));
}

} // namespace

// ---- TBitmap

TBitmap::TBitmap(int width, int height) { SetSize(width, height); }

void TBitmap::Assign(const TPersistent& source)
{
    if (auto* b = dynamic_cast<const TBitmap*>(&source)) {
        // The kept bytes are copied too, so the copy saves the same file as its source.
        FImage = b->FImage;
        FData = b->FData;
        FWidth = b->FWidth;
        FHeight = b->FHeight;
        return;
    }
    TGraphic::Assign(source);
}

void TBitmap::SetSize(int width, int height)
{
    // Negative sizes count as 0; an unchanged size returns early and keeps FData.
    width = std::max(0, width);
    height = std::max(0, height);
    if (width == Width() && height == Height())
        return;
    if (int64_t(width) * height > MaxImagePixels)
        Invalid(QStringLiteral("Bitmap"), QStringLiteral("size too large"));
    // A zero side drops the image but still records the requested width and height.
    if (width == 0 || height == 0) {
        FImage = QImage();
        FData.clear();
        FWidth = width;
        FHeight = height;
        return;
    }
    // The new image keeps the old format, or RGB32 for a first one, and starts white; the overlap
    // is copied row by row: going from 100x50 to 80x60 with a 32-bit format copies 50 rows of 320
    // bytes, and rows 50 to 59 stay white.
    QImage next(width, height, FImage.isNull() ? QImage::Format_RGB32 : FImage.format());
    if (next.isNull())
        Invalid(QStringLiteral("Bitmap"), QStringLiteral("out of memory"));
    next.fill(Qt::white);
    if (!FImage.isNull()) {
        next.setDotsPerMeterX(FImage.dotsPerMeterX());
        next.setDotsPerMeterY(FImage.dotsPerMeterY());
        for (int y = 0; y < std::min(height, FImage.height()); ++y)
            std::copy_n(FImage.constScanLine(y), size_t(std::min(width, FImage.width())) * size_t(FImage.depth() / 8),
                        next.scanLine(y));
    }
    FImage = next;
    // The kept bytes no longer describe the image, so the next save encodes it.
    FData.clear();
    FWidth = width;
    FHeight = height;
}

void TBitmap::Hold(const QImage& image)
{
    FData.clear();
    FImage = image;
    FWidth = image.width();
    FHeight = image.height();
}

TColor TBitmap::Pixel(int x, int y) const
{
    if (!FImage.valid(x, y))
        return clNone;
    const QRgb c = FImage.pixel(x, y);
    return RGB(qRed(c), qGreen(c), qBlue(c));
}

void TBitmap::SetPixel(int x, int y, TColor color)
{
    if (!FImage.valid(x, y))
        return;
    const COLORREF c = ColorToRGB(color);
    // A changed pixel makes the kept bytes stale.
    FData.clear();
    FImage.setPixel(x, y, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
}

void TBitmap::SetImage(const QImage& image)
{
    if (!image.isNull() && int64_t(image.width()) * image.height() > MaxImagePixels)
        Invalid(QStringLiteral("Bitmap"), QStringLiteral("size too large"));
    // Only RGB32 and ARGB32 are kept as given; other formats are converted, to ARGB32 when they
    // carry alpha.
    if (image.isNull() || image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32)
        Hold(image);
    else
        Hold(image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32));
}

void TBitmap::SaveToStream(TStream& stream) const
{
    if (FImage.isNull())
        return;
    // Kept bytes are written back unchanged; otherwise the image is encoded as a BMP file.
    const QByteArray data = FData.isEmpty() ? EncodeBmpFile(FImage) : FData;
    stream.WriteBuffer(data.constData(), data.size());
}

void TBitmap::LoadFromStream(TStream& stream)
{
    const int64_t available = stream.Remaining();
    if (available <= 0) {
        Hold(QImage());
        return;
    }
    // 18 bytes cover the 14-byte file header and the 4-byte size of the header that follows it,
    // read at offset 14.
    if (available < 18)
        Invalid(QStringLiteral("Bitmap"), QStringLiteral("file cut short"));
    QByteArray data = ReadBytes(stream, 18);
    if (data[0] != 'B' || data[1] != 'M')
        Invalid(QStringLiteral("Bitmap"), QStringLiteral("not a BMP file"));
    const uint32_t headerSize = U32(data, 14);
    if (headerSize < 12 || headerSize > 124 || 14 + int64_t(headerSize) > available)
        Invalid(QStringLiteral("Bitmap"), QStringLiteral("bad header size"));
    // The size field is already in data, so only the other headerSize - 4 bytes are read.
    data += ReadBytes(stream, int64_t(headerSize) - 4);
    try {
        // BmpFileSize works out the whole file's length from the headers, bounded by available;
        // only that much is read, leaving the stream just past the bitmap.
        const int64_t total = BmpFileSize(reinterpret_cast<const uint8_t*>(data.constData()), data.size(), available);
        if (total > MaxPictureBytes)
            Invalid(QStringLiteral("Bitmap"), QStringLiteral("file too large"));
        data += ReadBytes(stream, total - data.size());
        Hold(DecodeBmpFile(reinterpret_cast<const uint8_t*>(data.constData()), data.size()));
        // Set after Hold, which clears FData.
        FData = data;
    } catch (const EPictureMemory&) {
        // EPictureMemory is rethrown as it is; other decoding errors become EInvalidGraphic below.
        throw;
    } catch (const EGdiError& e) {
        throw EInvalidGraphic(e.Message());
    }
}

void TBitmap::Draw(HDC dc, const TRect& rect) const
{
    if (!FImage.isNull())
        StretchDrawImage(dc, rect, FImage);
}

// ---- TIcon

void TIcon::Assign(const TPersistent& source)
{
    if (auto* i = dynamic_cast<const TIcon*>(&source)) {
        FData = i->FData;
        FImage = i->FImage;
        return;
    }
    TGraphic::Assign(source);
}

void TIcon::SaveToStream(TStream& stream) const
{
    if (!FData.isEmpty())
        stream.WriteBuffer(FData.constData(), FData.size());
}

void TIcon::LoadFromStream(TStream& stream)
{
    const QString what = QStringLiteral("Icon");
    const int64_t available = stream.Remaining();
    if (available < 6)
        Invalid(what, QStringLiteral("file cut short"));
    QByteArray data = ReadBytes(stream, 6);
    // The six-byte header holds 0, 1 and the image count as 16-bit words; 16-byte directory
    // entries follow it.
    const int count = U16(data, 4);
    if (U16(data, 0) != 0 || U16(data, 2) != 1)
        Invalid(what, QStringLiteral("not an icon file"));
    if (count == 0)
        Invalid(what, QStringLiteral("no images"));
    const int64_t directoryEnd = 6 + 16 * int64_t(count);
    if (directoryEnd > available)
        Invalid(what, QStringLiteral("file cut short"));
    data += ReadBytes(stream, directoryEnd - 6);
    // the file ends with the last image the directory names
    int64_t end = directoryEnd;
    int best = 0;
    int64_t bestArea = -1;
    for (int i = 0; i < count; ++i) {
        const int64_t entry = 6 + 16 * int64_t(i);
        // A width or height byte of 0 stands for 256.
        const int w = uint8_t(data[qsizetype(entry)]) ? uint8_t(data[qsizetype(entry)]) : 256;
        const int h = uint8_t(data[qsizetype(entry + 1)]) ? uint8_t(data[qsizetype(entry + 1)]) : 256;
        const int64_t size = U32(data, entry + 8);
        const int64_t offset = U32(data, entry + 12);
        // Every image must have bytes, begin after the directory and end within the data; end
        // tracks the furthest image end, so the file is read up to its last image.
        if (size == 0 || offset < directoryEnd || offset + size > available)
            Invalid(what, QStringLiteral("image %1 lies outside the file").arg(i));
        end = std::max(end, offset + size);
        // The largest area wins, the first of equal ones kept: with 16x16, 32x32 and a 0x0 entry,
        // the third (256x256) is chosen.
        if (int64_t(w) * h > bestArea) {
            bestArea = int64_t(w) * h;
            best = i;
        }
    }
    if (end > MaxPictureBytes)
        Invalid(what, QStringLiteral("file too large"));
    data += ReadBytes(stream, end - directoryEnd);

    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    reader.setAutoDetectImageFormat(false);
    LimitReader(reader, data.size());
    // A failed jump to image 0 is not refused; the read below takes whatever the reader starts at.
    if (!reader.jumpToImage(best) && best != 0)
        Invalid(what, QStringLiteral("image %1 cannot be read").arg(best));
    if (TooLarge(reader.size(), data.size()))
        Invalid(what, QStringLiteral("image larger than its data can hold"));
    QImage image = reader.read();
    if (image.isNull())
        Invalid(what, reader.errorString());
    // State changes only after a successful read, so a failed load leaves the icon as it was.
    FData = data;
    FImage = image;
}

void TIcon::Draw(HDC dc, const TRect& rect) const
{
    if (!FImage.isNull())
        StretchDrawImage(dc, rect, FImage);
}

// ---- TMetafile

void TMetafile::Assign(const TPersistent& source)
{
    if (auto* m = dynamic_cast<const TMetafile*>(&source)) {
        FData = m->FData;
        FWidth = m->FWidth;
        FHeight = m->FHeight;
        return;
    }
    TGraphic::Assign(source);
}

void TMetafile::SaveToStream(TStream& stream) const
{
    if (!FData.isEmpty())
        stream.WriteBuffer(FData.constData(), FData.size());
}

void TMetafile::LoadFromStream(TStream& stream)
{
    const QString what = QStringLiteral("Metafile");
    const int64_t start = stream.Position();
    const int64_t available = stream.Remaining();
    if (available <= 0)
        Invalid(what, QStringLiteral("no data"));
    if (available > MaxPictureBytes)
        Invalid(what, QStringLiteral("file too large"));
    // All remaining bytes are read; CheckMetafile reports how many of them the metafile uses.
    QByteArray data = ReadBytes(stream, available);
    TMetafileInfo info;
    try {
        info = CheckMetafile(reinterpret_cast<const uint8_t*>(data.constData()), data.size());
    } catch (const EGdiError& e) {
        // On bad data the stream goes back to where loading began.
        stream.SetPosition(start);
        throw EInvalidGraphic(e.Message());
    }
    // Bytes after the metafile are cut off and left in the stream for whatever follows.
    data.truncate(qsizetype(info.Size));
    stream.SetPosition(start + info.Size);
    const int ppi = Screen().PixelsPerInch();
    // Converted at the screen's pixels per inch: WidthHiMetric 25400 at 96 gives 25400 * 96 / 2540
    // = 960 pixels.
    FWidth = int(std::lround(info.WidthHiMetric * double(ppi) / 2540.0));
    FHeight = int(std::lround(info.HeightHiMetric * double(ppi) / 2540.0));
    FData = data;
}

void TMetafile::Draw(HDC dc, const TRect& rect) const
{
    if (!FData.isEmpty())
        PlayMetafile(dc, rect, reinterpret_cast<const uint8_t*>(FData.constData()), FData.size());
}

// ---- TRasterImage

TRasterImage::TRasterImage(const QByteArray& format) : FAccept(format.toLower() == "jpg" ? "jpeg" : format.toLower())
{
    // The accepted format is lower-cased with jpg read as jpeg; empty accepts any allowed format,
    // and one outside AllowedFormats throws at construction.
    if (!FAccept.isEmpty() && !AllowedFormats().contains(FAccept))
        throw EInvalidGraphic(QStringLiteral("Picture: format %1 is not allowed").arg(QString::fromLatin1(format)));
}

const QList<QByteArray>& TRasterImage::AllowedFormats()
{
    static const QList<QByteArray> formats{"png", "jpeg", "gif", "bmp"};
    return formats;
}

void TRasterImage::Assign(const TPersistent& source)
{
    if (auto* r = dynamic_cast<const TRasterImage*>(&source)) {
        FFormat = r->FFormat;
        FData = r->FData;
        FImage = r->FImage;
        return;
    }
    TGraphic::Assign(source);
}

void TRasterImage::SetImage(const QImage& image)
{
    if (!image.isNull() && int64_t(image.width()) * image.height() > MaxImagePixels)
        Invalid(QStringLiteral("Picture"), QStringLiteral("size too large"));
    FImage = image;
    FData.clear();
    // An image set in code has no file bytes, so it is marked png, the form SaveToStream encodes.
    FFormat = image.isNull() ? QByteArray() : QByteArray("png");
}

void TRasterImage::LoadFromStream(TStream& stream)
{
    const QString what = QStringLiteral("Picture");
    const int64_t available = stream.Remaining();
    if (available <= 0)
        Invalid(what, QStringLiteral("no data"));
    if (available > MaxPictureBytes)
        Invalid(what, QStringLiteral("file too large"));
    QByteArray data = ReadBytes(stream, available);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    // The format comes from the content, not from FAccept, and jpg is normalised as in the
    // constructor.
    QByteArray format = QImageReader::imageFormat(&buffer).toLower();
    if (format == "jpg")
        format = "jpeg";
    if (format.isEmpty() || !AllowedFormats().contains(format))
        Invalid(what, QStringLiteral("unknown or unsupported format"));
    if (!FAccept.isEmpty() && format != FAccept)
        Invalid(what, QStringLiteral("not a %1 picture").arg(QString::fromLatin1(FAccept)));
    QImage image;
    if (format == "bmp") {
        try {
            // BMP goes through the same decoder as TBitmap, so both classes accept the same files.
            image = DecodeBmpFile(reinterpret_cast<const uint8_t*>(data.constData()), data.size());
        } catch (const EPictureMemory&) {
            throw;
        } catch (const EGdiError& e) {
            throw EInvalidGraphic(e.Message());
        }
    } else {
        // Rewinds so the reader starts at the first byte whatever detection left.
        buffer.seek(0);
        QImageReader reader(&buffer, format);
        reader.setAutoDetectImageFormat(false);
        // The image is kept as stored, without applying any orientation the file records.
        reader.setAutoTransform(false);
        LimitReader(reader, data.size());
        // reader.size() needs only the header, so an image claiming more pixels than its bytes
        // allow is refused before decoding.
        if (TooLarge(reader.size(), data.size()))
            Invalid(what, QStringLiteral("image larger than its data can hold"));
        image = reader.read();
        if (image.isNull())
            Invalid(what, reader.errorString());
    }
    // Format, bytes and image are set together only after decoding, so a failed load keeps the old
    // picture.
    FFormat = format;
    FData = data;
    FImage = image;
}

void TRasterImage::SaveToStream(TStream& stream) const
{
    if (FImage.isNull())
        return;
    // Kept bytes are written back unchanged; otherwise the image is encoded as PNG.
    QByteArray data = FData;
    if (data.isEmpty()) {
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        FImage.save(&buffer, "PNG");
    }
    stream.WriteBuffer(data.constData(), data.size());
}

void TRasterImage::Draw(HDC dc, const TRect& rect) const
{
    if (!FImage.isNull())
        StretchDrawImage(dc, rect, FImage);
}

} // namespace kiv

// Placeable Windows metafiles: the header check and the records.
#include "platform/gdi/MetafilePlayer.h"
#include "platform/gdi/Dib.h"
#include "platform/rtl/Encoding.h"

#include <QPainter>
#include <QPainterPath>
#include <numbers>

namespace kiv::metafile {

// Sets the window from the placeable header's bounding box, so the whole picture maps onto the
// destination. It then sizes the object table from the object count at offset 10 of the metafile
// header, which starts at byte 22. Records are walked from byte 40, after the 22-byte placeable
// header and the 18-byte metafile header. Play stops at a record of function 0, or one that is too
// short or runs past the bytes.
void TPlayer::PlayWmf(const uint8_t* data, int64_t size)
{
    const TRecord head(data, size);
    // Example: a bounding box of 0, 0, 1000, 500 gives window origin (0, 0) and extent (1000,
    // 500).
    const int16_t l = head.I16At(6), t = head.I16At(8), r = head.I16At(10), b = head.I16At(12);
    FState.WindowOrg = QPointF(l, t);
    FState.WindowExt = QPointF(r - l, b - t);
    FObjects.assign(ObjectSlots(head.U16At(22 + 10), 0), TObj{});
    UpdateTransform();
    int64_t at = 22 + 18;
    while (at + 6 <= size) {
        // The size field counts 16-bit words. A value of 3 gives 6 bytes, the smallest record:
        // just the size and the function.
        const int64_t length = int64_t(U32(data + at)) * 2;
        const uint16_t function = U16(data + at + 4);
        if (length < 6 || length > size - at || function == 0)
            break;
        // a waiting mask is drawn before any record but a bit block
        if (FMask && function != 0x0F43 && function != 0x0B41 && function != 0x0940 && function != 0x0D33)
            FlushMask();
        // A TOutside from a field past the record's end drops only that record; play goes on with
        // the next one.
        try {
            WmfRecord(function, TRecord(data + at, length));
        } catch (const TOutside&) {
        }
        at += length;
    }
}

// Returns null when every slot is taken, so a create record then makes nothing. Clearing a slot
// (record 0x01F0) frees it for the next create.
TObj* TPlayer::WmfNew()
{
    for (TObj& o : FObjects)
        if (o.Kind == TObjKind::None)
            return &o;
    return nullptr;
}

std::vector<QPointF> TPlayer::WmfPoints(const TRecord& r, int64_t at, int64_t count) const
{
    // Each point is a signed x then y, 4 bytes in all; 3 points need 12 bytes. The whole run is
    // checked before anything is read.
    if (count < 0 || !r.Has(at, count * 4))
        throw TOutside();
    std::vector<QPointF> points;
    for (int64_t i = 0; i < count; ++i)
        points.emplace_back(r.I16At(at + 4 * i), r.I16At(at + 4 * i + 2));
    return points;
}

void TPlayer::WmfDib(const TRecord& r, int64_t at, double x, double y, double w, double h, int xSrc, int ySrc, int wSrc,
            int hSrc, bool topRows, uint32_t rop)
{
    // The DIB runs to the record's end. When At lies past the end, the length is negative and At
    // throws TOutside.
    const int64_t total = r.Size() - at;
    const uint8_t* dib = r.At(at, total);
    try {
        const TDibLayout l = ParseDibHeader(dib, total);
        if (l.InfoBytes > total)
            return;
        // Turns a row counted from the top into the row StretchDIBits expects for a bottom-up
        // bitmap. Example: Height 100, ySrc 10, hSrc 20 gives 70.
        if (topRows && !l.TopDown)
            ySrc = l.Height - ySrc - hSrc;
        Dib(dib, l.InfoBytes, dib + l.InfoBytes, total - l.InfoBytes, x, y, w, h, xSrc, ySrc, wSrc, hSrc, rop);
    } catch (const EGdiError&) {
    }
}

void TPlayer::WmfRecord(uint16_t function, const TRecord& r)
{
    // Parameters are read last first: w(0) is the final one. That is why origins and extents take
    // x from w(1) and y from w(0).
    auto w = [&](int i) { return r.I16At(6 + 2 * int64_t(i)); };  // the i-th 16-bit parameter
    switch (function) {
    case 0x001E: Save(); break;
    case 0x0127: Restore(w(0)); break;
    case 0x0102: SetBkMode(FDC, w(0)); break;
    case 0x0103: break;  // the mapping is the window's: it fills the rectangle
    case 0x0104: SetROP2(FDC, w(0)); break;
    // Fill mode 2 is winding; every other value gives alternate filling.
    case 0x0106: FState.Winding = w(0) == 2; break;
    case 0x0107: SetStretchBltMode(FDC, w(0)); break;
    case 0x012E: FState.TextAlign = uint16_t(w(0)); break;
    // The colour's top byte is dropped.
    case 0x0201: SetBkColor(FDC, r.U32At(6) & 0xFFFFFF); break;
    case 0x0209: SetTextColor(FDC, r.U32At(6) & 0xFFFFFF); break;
    case 0x020B: FState.WindowOrg = QPointF(w(1), w(0)); UpdateTransform(); break;
    case 0x020C: FState.WindowExt = QPointF(w(1), w(0)); UpdateTransform(); break;
    case 0x020F:  // offset the window origin
        FState.WindowOrg += QPointF(w(1), w(0));
        UpdateTransform();
        break;
    case 0x0410: {  // scale the window extent
        // A zero denominator would divide by zero, so the record is ignored. Example: extent x
        // 1000 with w(3) = 1 and w(2) = 2 becomes 500.
        if (w(2) == 0 || w(0) == 0)
            break;
        FState.WindowExt = QPointF(FState.WindowExt.x() * w(3) / w(2), FState.WindowExt.y() * w(1) / w(0));
        UpdateTransform();
        break;
    }
    case 0x0213: LineTo(w(1), w(0)); break;
    case 0x0214: MoveTo(w(1), w(0)); break;
    // Mode 1 intersects the clip with the box, once it is mapped into the context's units.
    case 0x0416: CombineClip(MappedBox(w(3), w(2), w(1), w(0)), 1); break;
    case 0x041B: Shape(TShape::Rect, w(3), w(2), w(1), w(0)); break;
    case 0x0418: Shape(TShape::Ellipse, w(3), w(2), w(1), w(0)); break;
    case 0x061C: Shape(TShape::RoundRect, w(5), w(4), w(3), w(2), w(1), w(0)); break;
    case 0x0817: case 0x0830: case 0x081A:
        Shape(function == 0x0817 ? TShape::Arc : function == 0x0830 ? TShape::Chord : TShape::Pie, w(7), w(6),
              w(5), w(4), w(3), w(2), w(1), w(0));
        break;
    case 0x041F: {
        // The colour fills the first two words (byte 6); the point follows it.
        const TPoint p = P(w(3), w(2));
        SetPixel(FDC, p.x, p.y, r.U32At(6) & 0xFFFFFF);
        break;
    }
    // 0x0324 closes the figure, 0x0325 leaves it open.
    case 0x0324: case 0x0325: Poly(WmfPoints(r, 8, uint16_t(w(0))), function == 0x0324, false); break;
    case 0x0538: {
        const int64_t n = uint16_t(w(0));
        // The w(0) counts follow the polygon count, so points start after them. Example: counts 4
        // and 3 put the first polygon at byte 12 and the second at byte 28.
        int64_t at = 8 + 2 * n;
        std::vector<TPoint> points;
        std::vector<int> counts;
        for (int64_t i = 0; i < n; ++i) {
            const int64_t count = uint16_t(w(1 + int(i)));
            const std::vector<QPointF> poly = WmfPoints(r, at, count);
            // The offset moves on even for a skipped polygon of under 2 points, so the next one is
            // read from the right place.
            at += 4 * count;
            if (count < 2)
                continue;
            for (const QPointF& p : poly)
                points.push_back(P(p.x(), p.y()));
            counts.push_back(int(count));
        }
        if (!counts.empty())
            Polygons(points, counts, true);
        break;
    }
    case 0x012D: {
        const uint16_t index = uint16_t(w(0));
        if (index < FObjects.size())
            Select(FObjects[index]);
        break;
    }
    case 0x01F0: {
        const uint16_t index = uint16_t(w(0));
        if (index < FObjects.size())
            FObjects[index] = TObj{};
        break;
    }
    case 0x02FA: {
        TObj* o = WmfNew();
        if (!o)
            break;
        o->Kind = TObjKind::Pen;
        // Only the low 4 bits of the style are kept. A negative width becomes 0, which the header
        // treats as one device pixel.
        o->Pen.lopnStyle = uint16_t(w(0)) & 0xF;
        o->Pen.lopnWidth.x = std::max<int>(0, w(1));
        o->Pen.lopnColor = r.U32At(12) & 0xFFFFFF;
        break;
    }
    case 0x02FC: {
        TObj* o = WmfNew();
        if (!o)
            break;
        o->Kind = TObjKind::Brush;
        o->Brush.lbStyle = uint16_t(w(0));
        o->Brush.lbColor = r.U32At(8) & 0xFFFFFF;
        // The hatch word is optional; when it is absent the hatch is 0.
        o->Brush.lbHatch = r.Has(12, 2) ? uint16_t(w(3)) : 0;
        break;
    }
    case 0x0142: case 0x01F9: {  // pattern brushes, filled with a middle grey
        if (TObj* o = WmfNew()) {
            o->Kind = TObjKind::Brush;
            o->Brush.lbStyle = BS_SOLID;
            o->Brush.lbColor = 0x808080;
        }
        break;
    }
    case 0x02FB: {
        TObj* o = WmfNew();
        if (!o)
            break;
        LOGFONTW& lf = o->Font;
        // Zeroing the structure leaves the face name ended by a zero.
        lf = LOGFONTW();
        lf.lfHeight = w(0);
        lf.lfWidth = w(1);
        // The modulo keeps the tenths of a degree below one full turn and keeps their sign.
        lf.lfEscapement = w(2) % 3600;
        lf.lfOrientation = w(3) % 3600;
        lf.lfWeight = std::clamp<int>(w(4), 0, 1000);
        // Eight byte fields follow the five words: italic, underline, strike-out, charset, two
        // unread bytes, quality, pitch and family.
        const uint8_t* b = r.At(16, 8);
        lf.lfItalic = b[0], lf.lfUnderline = b[1], lf.lfStrikeOut = b[2], lf.lfCharSet = b[3];
        lf.lfQuality = b[6], lf.lfPitchAndFamily = b[7];
        QByteArray face;
        // The name ends at a zero, at the record's end, or at LF_FACESIZE - 1 bytes, leaving room
        // for the zero.
        for (int64_t i = 24; i < r.Size() && face.size() < LF_FACESIZE - 1; ++i) {
            const char c = char(*r.At(i, 1));
            if (!c)
                break;
            face.append(c);
        }
        const QString name = DecodeWindows1252(face.constData(), face.size());
        for (qsizetype i = 0; i < name.size(); ++i)
            lf.lfFaceName[i] = char16_t(name[i].unicode());
        o->Kind = TObjKind::Font;
        o->Stock = -1;
        break;
    }
    case 0x00F7: case 0x06FF: {  // palettes and regions take a slot
        if (TObj* o = WmfNew())
            o->Kind = TObjKind::Other;
        break;
    }
    case 0x0521: {  // text
        const int64_t n = uint16_t(w(0));
        // The string is padded to an even length before y and x. Example: 5 bytes put y at 14 and
        // x at 16.
        const int64_t padded = (n + 1) & ~int64_t(1);
        const QString text = DecodeWindows1252(reinterpret_cast<const char*>(r.At(8, n)), qsizetype(n));
        const int16_t y = r.I16At(8 + padded), x = r.I16At(10 + padded);
        Text(x, y, text, 0, std::nullopt, {});
        break;
    }
    case 0x0A32: {  // text with options, a rectangle and advances
        const int16_t y = w(0), x = w(1);
        const int64_t n = uint16_t(w(2));
        const uint16_t options = uint16_t(w(3));
        int64_t at = 14;
        std::optional<QRectF> rect;
        // The clipping or opaque rectangle is present only when one of these options is set.
        if (options & (ETO_OPAQUE | ETO_CLIPPED)) {
            rect = QRectF(QPointF(r.I16At(14), r.I16At(16)), QPointF(r.I16At(18), r.I16At(20)));
            at += 8;
        }
        const QString text = DecodeWindows1252(reinterpret_cast<const char*>(r.At(at, n)), qsizetype(n));
        at += (n + 1) & ~int64_t(1);
        std::vector<double> dx;
        // Advances are used only when all of them are present; otherwise none are passed.
        if (r.Has(at, n * 2))
            for (int64_t i = 0; i < n; ++i)
                dx.push_back(r.I16At(at + 2 * i));
        Text(x, y, text, options, rect, dx);
        break;
    }
    case 0x061D:  // pattern block
        PatBlt(w(5), w(4), w(3), w(2), r.U32At(6));
        break;
    case 0x0F43: {  // stretched DIB
        // Only bitmaps carrying their own RGB colours are drawn.
        if (uint16_t(w(2)) != DIB_RGB_COLORS)
            break;
        WmfDib(r, 28, w(10), w(9), w(8), w(7), w(6), w(5), w(4), w(3), false, r.U32At(6));
        break;
    }
    case 0x0B41: case 0x0940: {  // DIB blocks, stretched or not; without a DIB a pattern block
        const bool stretch = function == 0x0B41;
        const uint32_t rop = r.U32At(6);
        // The high byte of the function is the parameter word count. A record that has exactly
        // those words plus the 6-byte header holds no bitmap: 28 bytes for 0x0B41, 24 for 0x0940.
        if (r.Size() == 2 * ((function >> 8) + 3)) {
            // no bitmap: a reserved word, then the source and the destination
            if (stretch)
                PatBlt(w(10), w(9), w(8), w(7), rop);
            else
                PatBlt(w(8), w(7), w(6), w(5), rop);
            break;
        }
        if (stretch)
            WmfDib(r, 26, w(9), w(8), w(7), w(6), w(5), w(4), w(3), w(2), true, rop);
        else
            WmfDib(r, 22, w(7), w(6), w(5), w(4), w(3), w(2), w(5), w(4), true, rop);
        break;
    }
    case 0x0D33: {  // bits set to the device
        if (uint16_t(w(0)) != DIB_RGB_COLORS)
            break;
        // This record copies the source size from the destination and always draws with SRCCOPY.
        WmfDib(r, 24, w(8), w(7), w(6), w(5), w(4), w(3), w(6), w(5), false, SRCCOPY);
        break;
    }
    default: break;  // escapes, palettes and what is not drawn
    }
}

TMetafileInfo CheckWmf(const uint8_t* data, int64_t size)
{
    // Checks the placeable header and the chain of records, counting the records. Size covers the
    // bytes up to and including the end record; without one, it is all the bytes.
    TMetafileInfo info;
    info.Kind = TMetafileKind::mfWmf;
    if (size < 22 + 18)
        Bad(QStringLiteral("header cut short"));
    uint16_t sum = 0;
    // The checksum is the exclusive or of the header's first ten words.
    for (int i = 0; i < 10; ++i)
        sum ^= U16(data + 2 * i);
    if (U16(data + 20) != sum)
        Bad(QStringLiteral("header checksum does not match"));
    const int16_t l = int16_t(U16(data + 6)), t = int16_t(U16(data + 8));
    const int16_t r = int16_t(U16(data + 10)), b = int16_t(U16(data + 12));
    const int inch = U16(data + 14);
    if (r == l || b == t || inch == 0)
        Bad(QStringLiteral("bad bounding box"));
    const uint8_t* h = data + 22;
    // The metafile header must be of type 1 or 2 and state a header size of 9 words.
    if ((U16(h) != 1 && U16(h) != 2) || U16(h + 2) != 9)
        Bad(QStringLiteral("bad metafile header"));
    // There are 2540 hundredths of a millimetre to an inch. Example: 1440 units at 1440 per inch
    // give 2540.
    info.WidthHiMetric = int32_t(std::lround(std::abs(r - l) * 2540.0 / inch));
    info.HeightHiMetric = int32_t(std::lround(std::abs(b - t) * 2540.0 / inch));
    int64_t at = 22 + 18;
    while (at < size) {
        if (size - at < 6)
            Bad(QStringLiteral("record at %1 cut short").arg(at));
        const int64_t length = int64_t(U32(data + at)) * 2;
        const uint16_t function = U16(data + at + 4);
        if (length < 6 || length > size - at)
            Bad(QStringLiteral("record at %1 has a bad size %2").arg(at).arg(length));
        ++info.Records;
        at += length;
        // Function 0 ends the metafile; any bytes after it are not counted.
        if (function == 0)
            break;
    }
    info.Size = at;
    return info;
}

} // namespace kiv::metafile

// Enhanced metafiles: the header check and the records.
#include "platform/gdi/MetafilePlayer.h"
#include "platform/gdi/Dib.h"
#include "platform/rtl/Encoding.h"

#include <QPainter>
#include <QPainterPath>
#include <numbers>

namespace kiv::metafile {

// Sets up the mapping from the header, then plays records in order until type 14 or a record whose
// length does not fit. Every transform update composes onto FRefToDest, so it and FRefPxPerMm must
// be set before UpdateTransform runs.
void TPlayer::PlayEmf(const uint8_t* data, int64_t size)
{
    // The header is bounded by its own stated size. CheckEmf requires at least 88 bytes, so the
    // fields up to offset 84 lie within it, and the later fields are read only after the size test
    // below.
    const TRecord head(data, std::min<int64_t>(size, U32(data + 4)));
    // the frame (0.01 mm) on the reference device, in its pixels
    const int32_t devX = head.I32At(72), devY = head.I32At(76);
    double mmX = head.I32At(80), mmY = head.I32At(84);
    // When the header reaches offset 108 and both fields there are positive, they replace the
    // sizes at 80 and 84. They are divided by 1000 to keep the same unit.
    if (head.Size() >= 108 && head.I32At(100) > 0 && head.I32At(104) > 0) {
        mmX = head.I32At(100) / 1000.0;
        mmY = head.I32At(104) / 1000.0;
    }
    // Reference pixels per millimetre on each axis: a device 1920 pixels and 480 mm wide gives 4.
    FRefPxPerMm = QPointF(devX / mmX, devY / mmY);
    // The frame edges, stored in 0.01 mm, become reference pixels: at 4 px/mm a left edge of 250
    // is 2.5 mm, or 10 pixels.
    const double fl = head.I32At(24) / 100.0 * FRefPxPerMm.x(), ft = head.I32At(28) / 100.0 * FRefPxPerMm.y();
    // Right and bottom are inclusive, hence the +1: a frame from 0 to 9999 spans 100 mm, which is
    // 400 reference pixels at 4 px/mm.
    const double fr = (head.I32At(32) + 1) / 100.0 * FRefPxPerMm.x();
    const double fb = (head.I32At(36) + 1) / 100.0 * FRefPxPerMm.y();
    // The scale that makes the frame fill the destination: 400 reference pixels onto a 200-wide
    // rectangle gives 0.5.
    const double sx = (FDest.Right - FDest.Left) / (fr - fl), sy = (FDest.Bottom - FDest.Top) / (fb - ft);
    // The offset takes the frame's left and top edges exactly onto FDest.Left and FDest.Top, since
    // fl * sx + FDest.Left - fl * sx = FDest.Left.
    FRefToDest = TXform{sx, 0, 0, sy, FDest.Left - fl * sx, FDest.Top - ft * sy};
    // The handle count at offset 56 is believed only up to one slot per checked record plus the
    // reserved entry 0 (see ObjectSlots).
    FObjects.assign(ObjectSlots(head.U16At(56), 1), TObj{});  // entry 0 is the metafile
    UpdateTransform();
    int64_t at = 0;
    // The size passed in is the length that CheckEmf already walked. The length test below keeps
    // the walk within the bytes regardless.
    while (at + 8 <= size) {
        const uint32_t type = U32(data + at);
        const int64_t length = U32(data + at + 4);
        if (length < 8 || length > size - at)
            break;
        // Type 14 is where CheckEmf stopped counting, so play ends there as well.
        if (type == 14)
            break;
        // a waiting mask is drawn before any record but a bit block
        if (FMask && type != 76 && type != 77 && type != 80 && type != 81 && type != 114)
            FlushMask();
        // A record whose counts or offsets do not fit it raises TOutside. Catching it here drops
        // only that record, and play goes on with the next one.
        try {
            EmfRecord(type, TRecord(data + at, length));
        } catch (const TOutside&) {
        }
        at += length;
    }
}

// Reads count points starting at offset at. Each point is a pair of 16-bit values (4 bytes) when
// small, otherwise a pair of 32-bit values (8 bytes). The whole array is checked once before
// reading: 3 small points need 12 bytes from at.
std::vector<QPointF> TPlayer::EmfPoints(const TRecord& r, int64_t at, int64_t count, bool small) const
{
    const int64_t each = small ? 4 : 8;
    if (count < 0 || !r.Has(at, count * each))
        throw TOutside();
    std::vector<QPointF> points;
    points.reserve(size_t(count));
    for (int64_t i = 0; i < count; ++i) {
        if (small)
            points.emplace_back(r.I16At(at + 4 * i), r.I16At(at + 4 * i + 2));
        else
            points.emplace_back(r.I32At(at + 8 * i), r.I32At(at + 8 * i + 4));
    }
    return points;
}

TObj* TPlayer::EmfObject(uint32_t index)
{
    // Slot 0 stands for the metafile itself. That slot and any index past the table give null, and
    // records naming them are ignored.
    if (index == 0 || index >= FObjects.size())
        return nullptr;
    return &FObjects[index];
}

// Copies the object into the current state and marks only that kind's GDI object for rebuilding by
// Realize. Deleting or redefining the table slot later leaves the selection unchanged, and objects
// of any other kind are ignored.
void TPlayer::Select(const TObj& o)
{
    switch (o.Kind) {
    case TObjKind::Pen: FState.Pen = o; FPenMade = false; break;
    case TObjKind::Brush: FState.Brush = o; FBrushMade = false; break;
    case TObjKind::Font: FState.Font = o; FFontMade = false; break;
    default: break;
    }
}

// Interprets one record by its type. The record's fields start at offset 8, after its type and
// length, and each case reads them at fixed offsets.
void TPlayer::EmfRecord(uint32_t type, const TRecord& r)
{
    switch (type) {
    case 2: case 3: case 4: case 85: case 86: case 87: {  // poly-Bézier, polygon, polyline
        const bool small = type >= 85;
        // Types 85 to 87 are the 16-bit forms of 2 to 4. Subtracting 83 gives 85 → 2 (Bézier), 86
        // → 3 (polygon) and 87 → 4 (polyline); the count is at 24 and the points at 28.
        const uint32_t kind = small ? type - 83 : type;
        Poly(EmfPoints(r, 28, r.U32At(24), small), kind == 3, kind == 2);
        break;
    }
    case 5: case 6: case 88: case 89:  // Bézier and lines from the current position
        // Types 5 and 88 are the Bézier forms, and 88 and 89 are the 16-bit ones; all of them
        // continue from the current position.
        PolyTo(EmfPoints(r, 28, r.U32At(24), type >= 88), type == 5 || type == 88);
        break;
    case 7: case 8: case 90: case 91: {  // several polylines or polygons
        const bool small = type >= 90;
        // The number of figures is at 24 and the total point count at 28. The per-figure counts
        // follow at 32, and the points come right after them.
        const int64_t n = r.U32At(24), total = r.U32At(28);
        if (!r.Has(32, n * 4))
            throw TOutside();
        const std::vector<QPointF> all = EmfPoints(r, 32 + n * 4, total, small);
        const bool polygon = type == 8 || type == 91;
        std::vector<std::vector<QPointF>> polys;
        int64_t from = 0;
        for (int64_t i = 0; i < n; ++i) {
            const int64_t count = r.U32At(32 + 4 * i);
            // Each figure must fit in the points that are left. Counts 3 and 4 with a total of 7
            // slice out points 0–2 and 3–6, while a count of 5 after a count of 3 would throw.
            if (count > total - from)
                throw TOutside();
            polys.emplace_back(all.begin() + from, all.begin() + from + count);
            from += count;
        }
        // Outside a path, polygons with at least 2 points are filled together as one shape, so the
        // fill rule treats overlaps across polygons. Inside a path, or for polylines, each figure
        // goes through Poly on its own.
        if (polygon && !FInPath) {
            std::vector<TPoint> points;
            std::vector<int> counts;
            for (const auto& p : polys) {
                if (p.size() < 2)
                    continue;
                for (const QPointF& q : p)
                    points.push_back(P(q.x(), q.y()));
                counts.push_back(int(p.size()));
            }
            if (!counts.empty())
                Polygons(points, counts, true);
        } else {
            for (const auto& p : polys)
                Poly(p, polygon, false);
        }
        break;
    }
    // Each change to the window or viewport rebuilds the total transform at once, so the next
    // drawing record uses it.
    case 9: FState.WindowExt = QPointF(r.I32At(8), r.I32At(12)); UpdateTransform(); break;
    case 10: FState.WindowOrg = QPointF(r.I32At(8), r.I32At(12)); UpdateTransform(); break;
    case 11: FState.ViewportExt = QPointF(r.I32At(8), r.I32At(12)); UpdateTransform(); break;
    case 12: FState.ViewportOrg = QPointF(r.I32At(8), r.I32At(12)); UpdateTransform(); break;
    case 15: {  // a pixel
        const TPoint p = P(r.I32At(8), r.I32At(12));
        if (!FInPath)
            SetPixel(FDC, p.x, p.y, r.U32At(16) & 0xFFFFFF);
        break;
    }
    case 17: {
        const int mode = r.I32At(8);
        // Values outside the MM_TEXT to MM_ANISOTROPIC range leave the mapping mode as it was.
        if (mode >= MM_TEXT && mode <= MM_ANISOTROPIC) {
            FState.MapMode = mode;
            UpdateTransform();
        }
        break;
    }
    case 18: SetBkMode(FDC, r.I32At(8)); break;
    // Only value 2 selects the winding rule; any other value gives even–odd. Polygons reads this
    // rule when filling.
    case 19: FState.Winding = r.I32At(8) == 2; break;
    case 20: SetROP2(FDC, r.I32At(8)); break;
    case 21: SetStretchBltMode(FDC, r.I32At(8)); break;
    case 22: FState.TextAlign = r.U32At(8); break;
    case 24: SetTextColor(FDC, r.U32At(8) & 0xFFFFFF); break;
    case 25: SetBkColor(FDC, r.U32At(8) & 0xFFFFFF); break;
    case 27: MoveTo(r.I32At(8), r.I32At(12)); break;
    case 30:
        // The bounding box of the rectangle's mapped corners is intersected with the current clip,
        // which is mode 1 of CombineClip.
        CombineClip(MappedBox(r.I32At(8), r.I32At(12), r.I32At(16), r.I32At(20)), 1);
        break;
    case 31: case 32: {  // scale the viewport or window extents
        const double xd = r.I32At(12), yd = r.I32At(20);
        // Numerators sit at 8 and 16 and denominators at 12 and 20, and a zero denominator drops
        // the record. Type 31 scales the viewport and 32 the window: an x extent of 100 with 2/4
        // becomes 50.
        if (xd == 0 || yd == 0)
            break;
        QPointF& ext = type == 31 ? FState.ViewportExt : FState.WindowExt;
        ext = QPointF(ext.x() * r.I32At(8) / xd, ext.y() * r.I32At(16) / yd);
        UpdateTransform();
        break;
    }
    case 33: Save(); break;
    case 34: Restore(r.I32At(8)); break;
    case 35: FState.World = Xform(r, 8); UpdateTransform(); break;
    case 36: {
        const TXform x = Xform(r, 8);
        // Because a.Then(b) applies a first, mode 2 puts the record's transform before the world
        // transform and mode 3 after it. Mode 1 resets to identity, mode 4 replaces, and any other
        // mode leaves the world transform unchanged.
        switch (r.U32At(32)) {
        case 1: FState.World = TXform{}; break;
        case 2: FState.World = x.Then(FState.World); break;
        case 3: FState.World = FState.World.Then(x); break;
        case 4: FState.World = x; break;
        default: break;
        }
        UpdateTransform();
        break;
    }
    case 37: {
        const uint32_t index = r.U32At(8);
        // With the high bit set, the low 31 bits name a stock object. Otherwise the index names a
        // table slot, and a missing slot selects nothing.
        if (index & 0x80000000u)
            Select(StockObj(int(index & 0x7FFFFFFF)));
        else if (TObj* o = EmfObject(index))
            Select(*o);
        break;
    }
    case 38: {  // a pen
        TObj* o = EmfObject(r.U32At(8));
        if (!o)
            break;
        o->Kind = TObjKind::Pen;
        o->Pen.lopnStyle = r.U32At(12);
        // Negative widths become 0, which Realize keeps as the thinnest pen.
        o->Pen.lopnWidth.x = std::max(0, r.I32At(16));
        o->Pen.lopnColor = r.U32At(24) & 0xFFFFFF;
        break;
    }
    case 95: {  // an extended pen: cosmetic ones are one pixel wide
        TObj* o = EmfObject(r.U32At(8));
        if (!o)
            break;
        const uint32_t style = r.U32At(28);
        o->Kind = TObjKind::Pen;
        // A null brush style at 36 makes the pen invisible. Otherwise the low 4 bits of the style
        // at 28 give the line style.
        o->Pen.lopnStyle = r.U32At(36) == BS_NULL ? PS_NULL : (style & 0xF);
        // The width at 32 counts only when bit 0x00010000 of the style is set; without that bit
        // the width is 0.
        o->Pen.lopnWidth.x = (style & 0x00010000) ? std::max(0, r.I32At(32)) : 0;
        o->Pen.lopnColor = r.U32At(40) & 0xFFFFFF;
        break;
    }
    case 39: {
        TObj* o = EmfObject(r.U32At(8));
        if (!o)
            break;
        o->Kind = TObjKind::Brush;
        // Style, colour and hatch are kept as given. Realize later fills every style but null or a
        // known hatch as solid.
        o->Brush.lbStyle = r.U32At(12);
        o->Brush.lbColor = r.U32At(16) & 0xFFFFFF;
        o->Brush.lbHatch = r.U32At(20);
        break;
    }
    case 93: case 94: {  // pattern brushes, filled with their average colour
        TObj* o = EmfObject(r.U32At(8));
        if (!o)
            break;
        o->Kind = TObjKind::Brush;
        o->Brush.lbStyle = BS_SOLID;
        // The bitmap header and bits are given by offset and size pairs at 16 to 28, both relative
        // to the record.
        o->Brush.lbColor = AverageColor(r, r.U32At(16), r.U32At(20), r.U32At(24), r.U32At(28));
        break;
    }
    case 82: {  // a font
        TObj* o = EmfObject(r.U32At(8));
        if (!o)
            break;
        LOGFONTW& lf = o->Font;
        // Clearing first leaves no field of an earlier font in a reused slot. It also zeroes the
        // face name, so the name stays terminated.
        lf = LOGFONTW();
        lf.lfHeight = r.I32At(12);
        lf.lfWidth = r.I32At(16);
        // Angles are reduced below one turn, and % keeps the sign, so -4000 becomes -400.
        lf.lfEscapement = r.I32At(20) % 3600;
        lf.lfOrientation = r.I32At(24) % 3600;
        lf.lfWeight = std::clamp(r.I32At(28), 0, 1000);
        const uint8_t* b = r.At(32, 8);
        lf.lfItalic = b[0], lf.lfUnderline = b[1], lf.lfStrikeOut = b[2], lf.lfCharSet = b[3];
        lf.lfQuality = b[6], lf.lfPitchAndFamily = b[7];
        // The face name is copied one UTF-16 unit at a time. Copying stops at a NUL, at
        // LF_FACESIZE - 1 units, or at the end of the record, so a name cut short by the record is
        // still used.
        for (int i = 0; i < LF_FACESIZE - 1 && r.Has(40 + 2 * i, 2); ++i) {
            lf.lfFaceName[i] = char16_t(r.U16At(40 + 2 * i));
            if (!lf.lfFaceName[i])
                break;
        }
        o->Kind = TObjKind::Font;
        // Stock -1 marks a font built from a record, which is the only kind Realize creates. Stock
        // fonts fall back to the system font.
        o->Stock = -1;
        break;
    }
    case 40: {
        // Deleting empties the slot, but a copy already selected into the state stays in use.
        if (TObj* o = EmfObject(r.U32At(8)))
            *o = TObj{};
        break;
    }
    case 42: Shape(TShape::Ellipse, r.I32At(8), r.I32At(12), r.I32At(16), r.I32At(20)); break;
    case 43: Shape(TShape::Rect, r.I32At(8), r.I32At(12), r.I32At(16), r.I32At(20)); break;
    case 44:
        Shape(TShape::RoundRect, r.I32At(8), r.I32At(12), r.I32At(16), r.I32At(20), r.I32At(24), r.I32At(28));
        break;
    // Arc, chord and pie add the start and end points at 24 to 36 to the bounding box.
    case 45: case 46: case 47:
        Shape(type == 45 ? TShape::Arc : type == 46 ? TShape::Chord : TShape::Pie, r.I32At(8), r.I32At(12),
              r.I32At(16), r.I32At(20), r.I32At(24), r.I32At(28), r.I32At(32), r.I32At(36));
        break;
    case 54: LineTo(r.I32At(8), r.I32At(12)); break;
    // Type 59 starts a path and drops earlier figures, and 60 ends recording but keeps the figures
    // for a later fill or stroke. Type 61 closes the current figure; 62 fills, 63 fills and
    // strokes, and 64 strokes.
    case 59: ClearPath(); FInPath = true; break;
    case 60: FInPath = false; break;
    case 61: CloseFigure(); break;
    case 62: FillFigures(true, false); break;
    case 63: FillFigures(true, true); break;
    case 64: FillFigures(false, true); break;
    // The clip uses only the bounding box of the path's points, combined by the mode in the
    // record, and the path is used up.
    case 67: CombineClip(PathBox(), int(r.U32At(8))); ClearPath(); break;
    // Type 68 discards the path and stops recording.
    case 68: ClearPath(); FInPath = false; break;
    case 71: case 74: {  // fill a region: with a brush of the table, or the one selected
        // Type 71 names a brush at 28 and keeps its region at 32. Type 74 uses the selected brush,
        // and its region starts at 28. The selected brush is saved so it can be put back after
        // filling.
        const int64_t dataAt = type == 71 ? 32 : 28;
        const TObj brush = FState.Brush;
        if (type == 71) {
            const uint32_t index = r.U32At(28);
            // An index with the high bit set, or one that names no slot, is looked up as a stock
            // object by its low 31 bits. For example, index 0 gives the white stock brush.
            const TObj* o = (index & 0x80000000u) ? nullptr : EmfObject(index);
            Select(o ? *o : StockObj(int(index & 0x7FFFFFFF)));
        }
        Realize(false, true, false);
        // The region's rectangles are in reference-device pixels and go through FRefToDest alone,
        // not through the world or page transforms.
        for (const QRectF& box : RegionRects(r, dataAt, r.U32At(24))) {
            const TPoint p = ToPoint(box.topLeft()), q = ToPoint(box.bottomRight());
            const TRect rect{p.x, p.y, q.x, q.y};
            if (FBrushHandle)
                FillRect(FDC, &rect, FBrushHandle);
        }
        Select(brush);
        break;
    }
    case 75: {  // the clip from a region in device units
        const int64_t length = r.U32At(8);
        const int mode = int(r.U32At(12));
        std::optional<QRectF> box;
        for (const QRectF& b : RegionRects(r, 16, length))
            box = box ? box->united(b) : b;
        // Mode 5 with no region data restores the clip the player started with. Otherwise the
        // union of the rectangles is combined by the mode, and a region with no rectangles counts
        // as an empty box, so intersecting with it clips everything.
        if (mode == 5 && length == 0)
            ApplyClip(FBaseClip);
        else
            CombineClip(box ? box : std::optional<QRectF>(QRectF()), mode);
        break;
    }
    case 76: case 77: {  // bit blocks, stretched or not
        const int32_t x = r.I32At(24), y = r.I32At(28), w = r.I32At(32), h = r.I32At(36);
        const uint32_t rop = r.U32At(40);
        // A zero header size at 88 means there is no bitmap. The record is then a pattern
        // operation on the destination at 24 to 36, with the raster operation at 40.
        const int64_t cbBmi = r.U32At(88);
        if (cbBmi == 0) {
            PatBlt(x, y, w, h, rop);
            break;
        }
        // Only bitmaps whose colours are RGB values are drawn.
        if (r.U32At(80) != DIB_RGB_COLORS)
            break;
        // Type 77 carries its own source size at 100 and 104. Type 76 copies source pixels one to
        // one with the destination size.
        const int32_t ws = type == 77 ? r.I32At(100) : w, hs = type == 77 ? r.I32At(104) : h;
        EmfDib(r, r.U32At(84), cbBmi, r.U32At(92), r.U32At(96), x, y, w, h, r.I32At(44), r.I32At(48), ws, hs,
               true, rop);
        break;
    }
    case 80: {  // bits set to the device: one pixel per logical unit
        if (r.U32At(64) != DIB_RGB_COLORS)
            break;
        const int32_t w = r.I32At(40), h = r.I32At(44);
        // The source origin is at 32 and 36, and topRows is false because this record's source
        // rows are passed on uncounted.
        EmfDib(r, r.U32At(48), r.U32At(52), r.U32At(56), r.U32At(60), r.I32At(24), r.I32At(28), w, h,
               r.I32At(32), r.I32At(36), w, h, false, SRCCOPY);
        break;
    }
    case 81: {
        if (r.U32At(64) != DIB_RGB_COLORS)
            break;
        // The destination size is at 72 and 76, the source rectangle at 32 to 44, and the raster
        // operation at 68.
        EmfDib(r, r.U32At(48), r.U32At(52), r.U32At(56), r.U32At(60), r.I32At(24), r.I32At(28), r.I32At(72),
               r.I32At(76), r.I32At(32), r.I32At(36), r.I32At(40), r.I32At(44), false, r.U32At(68));
        break;
    }
    case 114: {  // alpha blend: drawn opaque
        if (r.U32At(80) != DIB_RGB_COLORS)
            break;
        // The source size is at 100 and 104, and no blend parameters are read.
        EmfDib(r, r.U32At(84), r.U32At(88), r.U32At(92), r.U32At(96), r.I32At(24), r.I32At(28), r.I32At(32),
               r.I32At(36), r.I32At(44), r.I32At(48), r.I32At(100), r.I32At(104), true, SRCCOPY);
        break;
    }
    case 83: case 84: {  // text, 8-bit or UTF-16
        // The reference point is at 36 and 40, the character count at 44, the string offset at 48
        // and the options at 52. The rectangle is at 56 to 68 and the advance offset at 72.
        const double x = r.I32At(36), y = r.I32At(40);
        const int64_t chars = r.U32At(44);
        const int64_t offString = r.U32At(48);
        const uint32_t options = r.U32At(52);
        if (options & 0x10)  // glyph indices: no characters to draw
            break;
        const QRectF rect(QPointF(r.I32At(56), r.I32At(60)), QPointF(r.I32At(64), r.I32At(68)));
        const int64_t offDx = r.U32At(72);
        QString text;
        if (type == 84) {
            // The whole string, at 2 bytes per character, must lie within the record.
            const uint8_t* s = r.At(offString, chars * 2);
            text.resize(qsizetype(chars));
            for (int64_t i = 0; i < chars; ++i)
                text[qsizetype(i)] = QChar(U16(s + 2 * i));
        } else {
            // 8-bit text is decoded as Windows-1252, one byte per character.
            text = DecodeWindows1252(reinterpret_cast<const char*>(r.At(offString, chars)), qsizetype(chars));
        }
        std::vector<double> dx;
        // With option 0x2000 each entry is a pair, so only the first value of every 8-byte pair is
        // read.
        const int64_t step = (options & 0x2000) ? 8 : 4;  // pairs of advances across and down
        // Advances are read only when the whole array fits the record; otherwise none are passed
        // to Text.
        if (offDx != 0 && r.Has(offDx, chars * step))
            for (int64_t i = 0; i < chars; ++i)
                dx.push_back(r.I32At(offDx + step * i));
        Text(x, y, text, options, rect, dx);
        break;
    }
    default: break;  // comments, palettes, colour management and what is not drawn
    }
}

// Reads six consecutive 4-byte floats from at, in the order of TXform's fields.
TXform TPlayer::Xform(const TRecord& r, int64_t at)
{
    return TXform{r.FloatAt(at), r.FloatAt(at + 4), r.FloatAt(at + 8), r.FloatAt(at + 12), r.FloatAt(at + 16),
                  r.FloatAt(at + 20)};
}

// Reads region data: a 32-byte header with the rectangle count at offset 8, then 16-byte
// rectangles of left, top, right and bottom. Data shorter than its header, or outside the record,
// gives no rectangles. A count larger than fits, such as 3 in 64 bytes (room for 2), raises
// TOutside. Each rectangle is normalized because the mapping may flip it.
std::vector<QRectF> TPlayer::RegionRects(const TRecord& r, int64_t at, int64_t length) const
{
    std::vector<QRectF> rects;
    if (length < 32 || !r.Has(at, length))
        return rects;
    const int64_t count = r.U32At(at + 8);
    if (count > (length - 32) / 16)
        throw TOutside();
    for (int64_t i = 0; i < count; ++i) {
        const int64_t p = at + 32 + 16 * i;
        const QPointF a = FRefToDest.Map(r.I32At(p), r.I32At(p + 4));
        const QPointF b = FRefToDest.Map(r.I32At(p + 8), r.I32At(p + 12));
        rects.push_back(QRectF(a, b).normalized());
    }
    return rects;
}

void TPlayer::EmfDib(const TRecord& r, int64_t offBmi, int64_t cbBmi, int64_t offBits, int64_t cbBits, double x, double y,
            double w, double h, int xSrc, int ySrc, int wSrc, int hSrc, bool topRows, uint32_t rop)
{
    const uint8_t* info = r.At(offBmi, cbBmi);
    const uint8_t* bits = r.At(offBits, cbBits);
    // When the source origin counts rows from the top, a bottom-up bitmap needs it turned round:
    // height 100, ySrc 10 and hSrc 20 give 70. A header that cannot be parsed draws nothing.
    if (topRows) {
        // source rows counted from the top of the picture
        try {
            const TDibLayout l = ParseDibHeader(info, cbBmi);
            if (!l.TopDown)
                ySrc = l.Height - ySrc - hSrc;
        } catch (const EGdiError&) {
            return;
        }
    }
    Dib(info, cbBmi, bits, cbBits, x, y, w, h, xSrc, ySrc, wSrc, hSrc, rop);
}

// Validates the header and walks the records, raising through Bad at the first problem. The
// picture size comes from the frame.
TMetafileInfo CheckEmf(const uint8_t* data, int64_t size)
{
    TMetafileInfo info;
    info.Kind = TMetafileKind::mfEmf;
    const int64_t headerSize = U32(data + 4);
    // The header must reach offset 88, where the reference-device fields end. It must also keep
    // 4-byte alignment and fit in the data.
    if (headerSize < 88 || headerSize % 4 != 0 || headerSize > size)
        Bad(QStringLiteral("header size %1 does not fit").arg(headerSize));
    if (U32(data + 40) != EmfSignature)
        Bad(QStringLiteral("no signature"));
    const int32_t l = int32_t(U32(data + 24)), t = int32_t(U32(data + 28));
    const int32_t r = int32_t(U32(data + 32)), b = int32_t(U32(data + 36));
    // Widths are taken in 64 bits so that extreme edges cannot overflow. Each side must be
    // non-negative and below 2^24 units of 0.01 mm.
    if (int64_t(r) - l < 0 || int64_t(b) - t < 0 || int64_t(r) - l >= 1 << 24 || int64_t(b) - t >= 1 << 24)
        Bad(QStringLiteral("bad picture frame"));
    const int32_t devX = int32_t(U32(data + 72)), devY = int32_t(U32(data + 76));
    const int32_t mmX = int32_t(U32(data + 80)), mmY = int32_t(U32(data + 84));
    if (devX <= 0 || devY <= 0 || mmX <= 0 || mmY <= 0)
        Bad(QStringLiteral("bad reference device"));
    // Edges are inclusive: left 0 and right 999 make a width of 1000, which is 10 mm.
    info.WidthHiMetric = r - l + 1;
    info.HeightHiMetric = b - t + 1;
    int64_t at = 0;
    // The header itself is the first record walked. Every record needs at least 8 bytes, a
    // multiple of 4, and room in the data, and fewer than 8 trailing bytes also fail. The walk
    // stops after type 14, which is counted and included in Size; without it, Size is the whole
    // data.
    while (at < size) {
        if (size - at < 8)
            Bad(QStringLiteral("record at %1 cut short").arg(at));
        const uint32_t type = U32(data + at);
        const int64_t length = U32(data + at + 4);
        if (length < 8 || length % 4 != 0 || length > size - at)
            Bad(QStringLiteral("record at %1 has a bad size %2").arg(at).arg(length));
        ++info.Records;
        at += length;
        if (type == 14)
            break;
    }
    info.Size = at;
    return info;
}

} // namespace kiv::metafile

// The player's mapping, objects, clipping, paths and drawing, shared by
// both kinds of metafile.
#include "platform/gdi/MetafilePlayer.h"
#include "platform/gdi/Dib.h"
#include "platform/rtl/Encoding.h"

#include <QPainter>
#include <QPainterPath>
#include <numbers>

namespace kiv::metafile {

// Builds the stock object for an index: 0 to 4 are solid brushes from white to black, 5 is a null
// brush, and 6 to 8 are white, black and null pens. Font indices only set Stock, so Realize uses
// the system font for them. Any other index yields Other, which Select ignores.
TObj StockObj(int index)
{
    TObj o;
    auto brush = [&](uint32_t style, COLORREF c) {
        o.Kind = TObjKind::Brush;
        o.Brush.lbStyle = style;
        o.Brush.lbColor = c;
    };
    auto pen = [&](uint32_t style, COLORREF c) {
        o.Kind = TObjKind::Pen;
        o.Pen.lopnStyle = style;
        o.Pen.lopnColor = c;
    };
    switch (index) {
    case 0: brush(BS_SOLID, 0xFFFFFF); break;
    case 1: brush(BS_SOLID, 0xC0C0C0); break;
    case 2: brush(BS_SOLID, 0x808080); break;
    case 3: brush(BS_SOLID, 0x404040); break;
    case 4: brush(BS_SOLID, 0x000000); break;
    case 5: brush(BS_NULL, 0); break;
    case 6: pen(PS_SOLID, 0xFFFFFF); break;
    case 7: pen(PS_SOLID, 0x000000); break;
    case 8: pen(PS_NULL, 0); break;
    case 10: case 11: case 12: case 13: case 14: case 16: case 17:
        o.Kind = TObjKind::Font;
        o.Stock = index;
        break;
    default: o.Kind = TObjKind::Other; break;
    }
    return o;
}

// The average colour of a pattern's bitmap: pattern brushes are filled solid.
COLORREF AverageColor(const TRecord& r, int64_t offBmi, int64_t cbBmi, int64_t offBits, int64_t cbBits)
{
    // Pictures of more than 65536 pixels, empty ones and undecodable ones all give mid-grey
    // instead of an average. Otherwise each channel is summed in 64 bits and divided by the pixel
    // count, so one red and one blue pixel give RGB(127, 0, 127).
    try {
        const QImage image = DecodeDib(r.At(offBmi, cbBmi), cbBmi, r.At(offBits, cbBits), cbBits);
        int64_t red = 0, green = 0, blue = 0;
        const int64_t n = int64_t(image.width()) * image.height();
        if (n == 0 || n > 65536)
            return 0x808080;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb c = image.pixel(x, y);
                red += qRed(c), green += qGreen(c), blue += qBlue(c);
            }
        return RGB(int(red / n), int(green / n), int(blue / n));
    } catch (const EGdiError&) {
        return 0x808080;
    }
}

void TPlayer::Play(const uint8_t* data, int64_t size)
{
    // Saves the context first so that Finish can unwind everything the records do, including
    // nested saves; if saving fails, nothing is drawn. The destination rectangle then bounds the
    // clip, and that clip box becomes FBaseClip, with which every later clip is intersected.
    FOuterLevel = SaveDC(FDC);
    if (FOuterLevel <= 0)
        return;
    IntersectClipRect(FDC, FDest.Left, FDest.Top, FDest.Right, FDest.Bottom);
    TRect box;
    GetClipBox(FDC, &box);
    FBaseClip = QRectF(QPointF(box.Left, box.Top), QPointF(box.Right, box.Bottom));
    FState.Clip = FBaseClip;
    // Background, text and raster settings are reset so that every record stream starts from the
    // same context.
    SetBkMode(FDC, OPAQUE);
    SetBkColor(FDC, 0xFFFFFF);
    SetTextColor(FDC, 0x000000);
    SetTextAlign(FDC, TA_LEFT | TA_TOP);
    SetROP2(FDC, R2_COPYPEN);
    try {
        if (FInfo.Kind == TMetafileKind::mfEmf)
            PlayEmf(data, size);
        else
            PlayWmf(data, size);
        // A bitmap still held back as a mask is drawn before the context is restored.
        FlushMask();
    } catch (...) {
        FMask.reset();
        Finish();
        throw;
    }
    Finish();
}

// Rebuilds FTotal, the map from logical units to destination coordinates. Pen and font are marked
// stale because their sizes depend on its scale.
void TPlayer::UpdateTransform()
{
    TXform page;
    const TState& s = FState;
    // For placeable metafiles the window is stretched over the destination, and a zero extent
    // counts as 1. With window origin (100, 100), extent (1000, 500) and destination (0, 0, 200,
    // 100), the point (600, 350) maps to (100, 50).
    if (FInfo.Kind == TMetafileKind::mfWmf) {
        // the window the records set is what fills the rectangle
        const double ex = s.WindowExt.x() == 0 ? 1 : s.WindowExt.x();
        const double ey = s.WindowExt.y() == 0 ? 1 : s.WindowExt.y();
        page = TXform{1, 0, 0, 1, -s.WindowOrg.x(), -s.WindowOrg.y()}.Then(
            TXform{(FDest.Right - FDest.Left) / ex, 0, 0, (FDest.Bottom - FDest.Top) / ey, double(FDest.Left),
                   double(FDest.Top)});
        FTotal = s.World.Then(page);
    } else {
        double sx = 1, sy = 1;
        const double pxPerMmX = FRefPxPerMm.x(), pxPerMmY = FRefPxPerMm.y();
        // Fixed modes scale by their unit in reference pixels, with y negated so that y grows
        // upward. For example, MM_HIMETRIC at 4 px/mm gives 0.04 and -0.04.
        switch (s.MapMode) {
        case MM_LOMETRIC: sx = pxPerMmX / 10, sy = -pxPerMmY / 10; break;
        case MM_HIMETRIC: sx = pxPerMmX / 100, sy = -pxPerMmY / 100; break;
        case MM_LOENGLISH: sx = pxPerMmX * 25.4 / 100, sy = -pxPerMmY * 25.4 / 100; break;
        case MM_HIENGLISH: sx = pxPerMmX * 25.4 / 1000, sy = -pxPerMmY * 25.4 / 1000; break;
        case MM_TWIPS: sx = pxPerMmX * 25.4 / 1440, sy = -pxPerMmY * 25.4 / 1440; break;
        case MM_ISOTROPIC:
        case MM_ANISOTROPIC: {
            const double wx = s.WindowExt.x() == 0 ? 1 : s.WindowExt.x();
            const double wy = s.WindowExt.y() == 0 ? 1 : s.WindowExt.y();
            sx = s.ViewportExt.x() / wx;
            sy = s.ViewportExt.y() / wy;
            // Isotropic mapping uses the smaller magnitude on both axes and keeps each sign, so 2
            // and -0.5 become 0.5 and -0.5.
            if (s.MapMode == MM_ISOTROPIC) {
                const double m = std::min(std::abs(sx), std::abs(sy));
                sx = std::copysign(m, sx);
                sy = std::copysign(m, sy);
            }
            break;
        }
        default: break;
        }
        // MM_TEXT ignores window and viewport, so one logical unit is one reference pixel.
        if (s.MapMode == MM_TEXT)
            page = TXform{};
        else
            page = TXform{sx, 0, 0, sy, s.ViewportOrg.x() - s.WindowOrg.x() * sx,
                          s.ViewportOrg.y() - s.WindowOrg.y() * sy};
        // The order matters: world first, then page, then reference pixels to destination.
        FTotal = s.World.Then(page).Then(FRefToDest);
    }
    // A non-finite transform collapses every point onto the destination's top-left corner.
    if (!FTotal.Finite())
        FTotal = TXform{0, 0, 0, 0, double(FDest.Left), double(FDest.Top)};
    FPenMade = FFontMade = false;
}

// Creates the GDI objects asked for and selects them into the context. Each is rebuilt only when
// its state object or the transform changed since it was last made.
void TPlayer::Realize(bool pen, bool brush, bool font)
{
    if (pen && !FPenMade) {
        const LOGPEN& lp = FState.Pen.Pen;
        HPEN made = nullptr;
        if (FState.Pen.Kind == TObjKind::Pen && (lp.lopnStyle & 0xF) != PS_NULL) {
            LOGPEN scaled = lp;
            uint32_t style = lp.lopnStyle & 0xF;
            // Line styles past PS_INSIDEFRAME are drawn solid.
            if (style > PS_INSIDEFRAME)
                style = PS_SOLID;
            scaled.lopnStyle = style;
            // Width 0 stays the thinnest pen. Any other width is scaled and kept between 1 and
            // 65536, so a width of 2 at scale 0.1 still draws 1 wide.
            scaled.lopnWidth.x = lp.lopnWidth.x <= 0 ? 0 : std::max(1, ToInt(lp.lopnWidth.x * FTotal.Scale()));
            scaled.lopnWidth.x = std::min(scaled.lopnWidth.x, 1 << 16);
            made = CreatePenIndirect(&scaled);
        }
        // A pen that is null, is not a pen, or fails to be created leaves the stock null pen
        // selected.
        Use(made ? made : GetStockObject(NULL_PEN), FPenHandle, made != nullptr);
        FPenMade = true;
    }
    if (brush && !FBrushMade) {
        HBRUSH made = nullptr;
        if (FState.Brush.Kind == TObjKind::Brush && FState.Brush.Brush.lbStyle != BS_NULL) {
            LOGBRUSH lb = FState.Brush.Brush;
            // Anything but a hatch with a known pattern is filled solid.
            if (lb.lbStyle != BS_HATCHED || lb.lbHatch > HS_DIAGCROSS)
                lb.lbStyle = BS_SOLID;
            made = CreateBrushIndirect(&lb);
        }
        Use(made ? made : GetStockObject(NULL_BRUSH), FBrushHandle, made != nullptr);
        FBrushMade = true;
    }
    if (font && !FFontMade) {
        HFONT made = nullptr;
        if (FState.Font.Kind == TObjKind::Font && FState.Font.Stock < 0) {
            LOGFONTW lf = FState.Font.Font;
            const double scale = FTotal.Scale();
            // The height is scaled and held within ±20000. A nonzero height that rounds to 0
            // becomes 1, with its sign kept.
            lf.lfHeight = std::clamp(ToInt(lf.lfHeight * scale), -20000, 20000);
            if (FState.Font.Font.lfHeight != 0 && lf.lfHeight == 0)
                lf.lfHeight = FState.Font.Font.lfHeight < 0 ? -1 : 1;
            lf.lfWidth = std::clamp(ToInt(std::abs(lf.lfWidth * scale)), 0, 20000);
            // the rotation of the mapping turns the text too; a mirrored
            // mapping (y up) keeps it upright
            const QPointF a = FTotal.Map(0, 0), b = FTotal.Map(1, 0);
            // This is the angle of the mapped x axis in tenths of a degree, with y negated because
            // device y grows downward. An axis mapped straight down gives -900, and a y-mirror
            // alone gives 0.
            const double angle = std::atan2(-(b.y() - a.y()), b.x() - a.x()) * 1800 / std::numbers::pi;
            lf.lfEscapement = (lf.lfEscapement + ToInt(angle)) % 3600;
            // The orientation follows the escapement, so the glyphs turn with the baseline.
            lf.lfOrientation = lf.lfEscapement;
            made = CreateFontIndirectW(&lf);
        }
        Use(made ? made : GetStockObject(SYSTEM_FONT), FFontHandle, made != nullptr);
        FFontMade = true;
    }
}

// Selects the new object before releasing the held one, so the released object is no longer
// selected. Only objects made here are held; stock ones never are.
void TPlayer::Use(HGDIOBJ obj, HGDIOBJ& held, bool made)
{
    SelectObject(FDC, obj);
    if (held)
        ReleaseObject(held);
    held = made ? obj : nullptr;
}

void TPlayer::Finish()
{
    // Restoring to the outer level first deselects every created object, so they can then be
    // released.
    RestoreDC(FDC, FOuterLevel);
    for (HGDIOBJ* h : {&FPenHandle, &FBrushHandle, &FFontHandle})
        if (*h) {
            ReleaseObject(*h);
            *h = nullptr;
        }
}

void TPlayer::ApplyClip(const QRectF& wanted)
{
    // The wanted box, in destination coordinates, is cut to FBaseClip. Its corners go through
    // LPtoDP because the region is made in device units.
    FState.Clip = wanted.normalized().intersected(FBaseClip);
    TPoint corners[2] = {ToPoint(FState.Clip.topLeft()), ToPoint(FState.Clip.bottomRight())};
    // An empty clip becomes a zero-area region, which clips everything away.
    if (FState.Clip.isEmpty())
        corners[1] = corners[0];
    LPtoDP(FDC, corners, 2);
    HRGN rgn = CreateRectRgn(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
    SelectClipRgn(FDC, rgn);
    ReleaseObject(rgn);
}

QRectF TPlayer::MappedBox(double l, double t, double r, double b) const
{
    // The result is the bounding box of all four mapped corners, so rotated or mirrored mappings
    // still give left ≤ right and top ≤ bottom.
    const QPointF p[4] = {Map(l, t), Map(r, t), Map(l, b), Map(r, b)};
    double x0 = p[0].x(), x1 = x0, y0 = p[0].y(), y1 = y0;
    for (const QPointF& q : p) {
        x0 = std::min(x0, q.x()), x1 = std::max(x1, q.x());
        y0 = std::min(y0, q.y()), y1 = std::max(y1, q.y());
    }
    return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

void TPlayer::CombineClip(const std::optional<QRectF>& box, int mode)
{
    // Mode 5 replaces the clip, with no box meaning the starting clip; mode 1 intersects and mode
    // 2 unites. Modes 1 and 2 without a box, and any other mode, leave the clip unchanged.
    if (mode == 5)
        ApplyClip(box ? *box : FBaseClip);
    else if (mode == 1 && box)
        ApplyClip(FState.Clip.intersected(*box));
    else if (mode == 2 && box)
        ApplyClip(FState.Clip.united(*box));
}

void TPlayer::Save()
{
    // Saves beyond MaxSavedStates are ignored, and restores then count only the recorded ones.
    if (FSaved.size() >= MaxSavedStates)
        return;
    // The context level is stored with the state so that Restore can return the context to the
    // same point.
    FState.DcLevel = SaveDC(FDC);
    FSaved.push_back(FState);
}

void TPlayer::Restore(int which)
{
    // negative: counts back from the last save; positive: that save
    const int64_t index = which < 0 ? int64_t(FSaved.size()) + which : int64_t(which) - 1;
    // With three saves, -1 picks index 2 and 1 picks index 0; anything outside the stack is
    // ignored. The chosen save and every later one are dropped after restoring.
    if (index < 0 || index >= int64_t(FSaved.size()))
        return;
    FState = FSaved[size_t(index)];
    RestoreDC(FDC, FState.DcLevel);
    FSaved.resize(size_t(index));
    Forget();
    // The restored state may carry a different transform, so the transform is rebuilt.
    UpdateTransform();
}

void TPlayer::AddPoint(QPointF p)
{
    // Points past MaxPathPoints are dropped. A line drawn with no figure yet, or after a closed
    // figure, opens a new figure that starts from FPathStart.
    if (FPathPoints >= MaxPathPoints)
        return;
    if (FFigures.empty() || FFigureClosed.back()) {
        FFigures.emplace_back();
        FFigureClosed.push_back(false);
        if (FPathStart) {
            FFigures.back().push_back(*FPathStart);
            ++FPathPoints;
        }
    }
    FFigures.back().push_back(p);
    ++FPathPoints;
}

void TPlayer::MoveTo(double x, double y)
{
    // The position stays in logical units, while path points are stored mapped.
    FState.Position = QPointF(x, y);
    if (FInPath) {
        FFigures.emplace_back();
        FFigureClosed.push_back(false);
        FFigures.back().push_back(Map(x, y));
        FPathStart = Map(x, y);
    }
}

void TPlayer::CloseFigure()
{
    // Closing moves the start of the next figure back to this figure's first point.
    if (FInPath && !FFigures.empty()) {
        FFigureClosed.back() = true;
        if (!FFigures.back().empty())
            FPathStart = FFigures.back().front();
    }
}

void TPlayer::AddFigure(const std::vector<QPointF>& points, bool closed)
{
    FFigures.push_back(points);
    FFigureClosed.push_back(closed);
    FPathPoints += int64_t(points.size());
    // Later lines continue from the first point of a closed figure or from the last point of an
    // open one.
    if (!points.empty())
        FPathStart = closed ? points.front() : points.back();
}

void TPlayer::Bezier(std::vector<QPointF>& out, QPointF p0, QPointF p1, QPointF p2, QPointF p3) const
{
    // The curve is split into one segment per 3 units of control-polygon length, with between 2
    // and 64 segments, so a length of 30 gives 10 points. Only points after p0 are appended,
    // ending exactly on p3.
    const double length = std::hypot(p1.x() - p0.x(), p1.y() - p0.y()) +
                          std::hypot(p2.x() - p1.x(), p2.y() - p1.y()) + std::hypot(p3.x() - p2.x(), p3.y() - p2.y());
    // Clamped as a double: a curve across the whole coordinate range is longer than any int.
    const int n = int(std::clamp(std::isfinite(length) ? length / 3 : 2.0, 2.0, 64.0));
    for (int i = 1; i <= n; ++i) {
        const double t = double(i) / n, u = 1 - t;
        out.push_back(p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t));
    }
}

// Returns 64 mapped points around the ellipse inscribed in the logical box; with a rotating
// mapping, the ring turns with it.
std::vector<QPointF> TPlayer::Ellipse(const QRectF& box) const
{
    std::vector<QPointF> out;
    const QPointF c = box.center();
    const double rx = box.width() / 2, ry = box.height() / 2;
    for (int i = 0; i < 64; ++i) {
        const double a = 2 * std::numbers::pi * i / 64;
        out.push_back(Map(c.x() + rx * std::cos(a), c.y() + ry * std::sin(a)));
    }
    return out;
}

void TPlayer::Polygons(const std::vector<TPoint>& points, const std::vector<int>& counts, bool outline)
{
    // The fill goes through a Qt path in device units, so all rings share one fill rule. The
    // counts must add up to the number of points.
    const TObj& b = FState.Brush;
    if (b.Kind == TObjKind::Brush && b.Brush.lbStyle != BS_NULL) {
        std::vector<TPoint> device = points;
        LPtoDP(FDC, device.data(), int(device.size()));
        QPainterPath path;
        path.setFillRule(FState.Winding ? Qt::WindingFill : Qt::OddEvenFill);
        size_t at = 0;
        for (const int count : counts) {
            path.moveTo(device[at].x, device[at].y);
            for (int k = 1; k < count; ++k)
                path.lineTo(device[at + size_t(k)].x, device[at + size_t(k)].y);
            path.closeSubpath();
            at += size_t(count);
        }
        const COLORREF c = b.Brush.lbColor;
        // COLORREF keeps red in the low byte.
        QBrush brush(QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)));
        if (b.Brush.lbStyle == BS_HATCHED)
            brush.setStyle(b.Brush.lbHatch == HS_HORIZONTAL ? Qt::HorPattern
                           : b.Brush.lbHatch == HS_VERTICAL ? Qt::VerPattern
                           : b.Brush.lbHatch == HS_FDIAGONAL ? Qt::BDiagPattern
                           : b.Brush.lbHatch == HS_BDIAGONAL ? Qt::FDiagPattern
                           : b.Brush.lbHatch == HS_CROSS ? Qt::CrossPattern
                                                          : Qt::DiagCrossPattern);
        PaintOnDC(FDC, "MetafilePolygons", {int32_t(counts.size())}, {}, [&](QPainter& painter) {
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.fillPath(path, brush);
        });
    }
    if (!outline)
        return;
    // The outline closes each ring by repeating its first point, and draws with the realized pen.
    Realize(true, false, false);
    size_t at = 0;
    for (const int count : counts) {
        std::vector<TPoint> ring(points.begin() + long(at), points.begin() + long(at) + count);
        ring.push_back(ring.front());
        Polyline(FDC, ring.data(), int(ring.size()));
        at += size_t(count);
    }
}

// Filling uses only figures of at least 3 points, filled together as one shape. Stroking draws
// every figure and closes the closed ones. In every case the path is used up.
void TPlayer::FillFigures(bool fill, bool stroke)
{
    std::vector<TPoint> points;
    std::vector<int> counts;
    if (fill) {
        for (const auto& f : FFigures) {
            if (f.size() < 3)
                continue;
            for (const QPointF& p : f)
                points.push_back(ToPoint(p));
            counts.push_back(int(f.size()));
        }
        if (!counts.empty())
            Polygons(points, counts, false);
    }
    if (stroke) {
        Realize(true, false, false);
        for (size_t i = 0; i < FFigures.size(); ++i) {
            std::vector<TPoint> line;
            for (const QPointF& p : FFigures[i])
                line.push_back(ToPoint(p));
            if (FFigureClosed[i] && !line.empty())
                line.push_back(line.front());
            if (line.size() >= 2)
                Polyline(FDC, line.data(), int(line.size()));
        }
    }
    ClearPath();
}

void TPlayer::ClearPath()
{
    // Empties the path and forgets where the next figure would start.
    FFigures.clear();
    FFigureClosed.clear();
    FPathPoints = 0;
    FPathStart.reset();
}

std::optional<QRectF> TPlayer::PathBox() const
{
    // No points gives no box, which makes a mode-5 clip fall back to the starting clip.
    std::optional<QRectF> box;
    for (const auto& f : FFigures)
        for (const QPointF& p : f)
            box = box ? box->united(QRectF(p, QSizeF(0, 0))) : QRectF(p, QSizeF(0, 0));
    return box;
}

void TPlayer::Poly(const std::vector<QPointF>& logical, bool closed, bool bezier)
{
    std::vector<QPointF> mapped;
    mapped.reserve(logical.size());
    // A Bézier run is its first point followed by groups of three, and points short of a full
    // group are ignored, so 7 points make 2 curves and 6 make 1.
    if (bezier) {
        if (logical.empty())
            return;
        mapped.push_back(Map(logical[0].x(), logical[0].y()));
        for (size_t i = 1; i + 2 < logical.size(); i += 3)
            Bezier(mapped, mapped.back(), Map(logical[i].x(), logical[i].y()),
                   Map(logical[i + 1].x(), logical[i + 1].y()), Map(logical[i + 2].x(), logical[i + 2].y()));
    } else {
        for (const QPointF& p : logical)
            mapped.push_back(Map(p.x(), p.y()));
    }
    // In a path, the mapped points become one figure and nothing is drawn.
    if (FInPath) {
        AddFigure(mapped, closed);
        return;
    }
    std::vector<TPoint> points;
    points.reserve(mapped.size());
    for (const QPointF& p : mapped)
        points.push_back(ToPoint(p));
    // Fewer than 2 points draw nothing.
    if (points.size() < 2)
        return;
    if (closed) {
        Polygons(points, {int(points.size())}, true);
        return;
    }
    Realize(true, false, false);
    Polyline(FDC, points.data(), int(points.size()));
}

void TPlayer::PolyTo(const std::vector<QPointF>& logical, bool bezier)
{
    if (logical.empty())
        return;
    // The current position is the first point of the run.
    std::vector<QPointF> all{FState.Position};
    all.insert(all.end(), logical.begin(), logical.end());
    // In a path, the points continue the current figure instead of starting a new one.
    if (FInPath) {
        std::vector<QPointF> mapped;
        if (bezier) {
            for (size_t i = 1; i + 2 < all.size(); i += 3)
                Bezier(mapped, Map(all[i - 1].x(), all[i - 1].y()), Map(all[i].x(), all[i].y()),
                       Map(all[i + 1].x(), all[i + 1].y()), Map(all[i + 2].x(), all[i + 2].y()));
        } else {
            for (size_t i = 1; i < all.size(); ++i)
                mapped.push_back(Map(all[i].x(), all[i].y()));
        }
        for (const QPointF& p : mapped)
            AddPoint(p);
    } else {
        Poly(all, false, bezier);
    }
    // The new position is the end of the last complete curve. With 6 points after the current one
    // it is index 6; with 5 it is index 3.
    FState.Position = bezier ? all[(all.size() - 1) / 3 * 3] : all.back();
}

void TPlayer::Shape(TShape kind, double l, double t, double r, double b, double x3, double y3, double x4,
           double y4)
{
    // In a path, rectangles add their four corners, and ellipses and round rectangles add the
    // 64-point ellipse. Arcs, chords and pies add nothing.
    if (FInPath) {
        if (kind == TShape::Rect)
            AddFigure({Map(l, t), Map(r, t), Map(r, b), Map(l, b)}, true);
        else if (kind == TShape::Ellipse || kind == TShape::RoundRect)
            AddFigure(Ellipse(QRectF(QPointF(l, t), QPointF(r, b))), true);
        return;
    }
    // When FTotal is not axis-aligned, rectangles and ellipses are drawn as mapped polygons. Round
    // rectangles and arcs still use the mapped bounding box.
    if (!FTotal.AxisAligned() && (kind == TShape::Rect || kind == TShape::Ellipse)) {
        std::vector<QPointF> poly =
            kind == TShape::Rect ? std::vector<QPointF>{Map(l, t), Map(r, t), Map(r, b), Map(l, b)}
                                 : Ellipse(QRectF(QPointF(l, t), QPointF(r, b)));
        std::vector<TPoint> points;
        for (const QPointF& p : poly)
            points.push_back(ToPoint(p));
        Polygons(points, {int(points.size())}, true);
        return;
    }
    const QRectF box = MappedBox(l, t, r, b);
    const TPoint a = ToPoint(box.topLeft()), z = ToPoint(box.bottomRight());
    // Only arcs skip the brush, since they have no inside.
    Realize(true, kind != TShape::Arc, false);
    switch (kind) {
    case TShape::Rect: ::kiv::Rectangle(FDC, a.x, a.y, z.x, z.y); break;
    case TShape::Ellipse: ::kiv::Ellipse(FDC, a.x, a.y, z.x, z.y); break;
    case TShape::RoundRect: {
        // Corner sizes are scaled by the transform's scale and made positive.
        const double s = FTotal.Scale();
        ::kiv::RoundRect(FDC, a.x, a.y, z.x, z.y, ToInt(std::abs(x3 * s)), ToInt(std::abs(y3 * s)));
        break;
    }
    default: {
        // arcs run counter-clockwise; a mirrored mapping turns them round
        TPoint s = P(x3, y3), e = P(x4, y4);
        if (FTotal.Flips())
            std::swap(s, e);
        if (kind == TShape::Arc)
            ::kiv::Arc(FDC, a.x, a.y, z.x, z.y, s.x, s.y, e.x, e.y);
        else if (kind == TShape::Chord)
            ::kiv::Chord(FDC, a.x, a.y, z.x, z.y, s.x, s.y, e.x, e.y);
        else
            ::kiv::Pie(FDC, a.x, a.y, z.x, z.y, s.x, s.y, e.x, e.y);
        break;
    }
    }
}

void TPlayer::Text(double x, double y, const QString& text, uint32_t options, const std::optional<QRectF>& rect,
          const std::vector<double>& dx)
{
    // Text is not drawn inside a path.
    if (FInPath || text.isEmpty())
        return;
    Realize(false, false, true);
    uint32_t align = FState.TextAlign;
    // With TA_UPDATECP the text goes at the player's current position. The flag is cleared so that
    // the context does not also use its own position.
    if (align & TA_UPDATECP) {
        x = FState.Position.x();
        y = FState.Position.y();
        align &= ~TA_UPDATECP;
    }
    SetTextAlign(FDC, align);
    const TPoint at = P(x, y);
    std::optional<TRect> box;
    // The rectangle counts only for opaque or clipped text, and it is mapped to its bounding box.
    if (rect && (options & (ETO_OPAQUE | ETO_CLIPPED))) {
        const QRectF b = MappedBox(rect->left(), rect->top(), rect->right(), rect->bottom());
        const TPoint p0 = ToPoint(b.topLeft()), p1 = ToPoint(b.bottomRight());
        box = TRect{p0.x, p0.y, p1.x, p1.y};
    }
    std::vector<int> advances;
    // Advances are used only when there is one for every character.
    if (!dx.empty() && int64_t(dx.size()) >= text.size()) {
        // advances along the baseline, in the context's units
        const QPointF o = Map(0, 0), u = Map(1, 0);
        // The length of one mapped x unit turns logical advances into context units.
        const double scale = std::hypot(u.x() - o.x(), u.y() - o.y());
        double sum = 0;
        int placed = 0;
        // Each advance is the step between rounded running sums, so rounding does not pile up and
        // the advances add up to the rounded total of the run.
        for (qsizetype i = 0; i < text.size(); ++i) {
            sum += dx[size_t(i)] * scale;
            const int next = ToInt(sum);
            advances.push_back(next - placed);
            placed = next;
        }
    }
    ExtTextOutW(FDC, at.x, at.y, options & (ETO_OPAQUE | ETO_CLIPPED), box ? &*box : nullptr,
                reinterpret_cast<const char16_t*>(text.utf16()), int(text.size()),
                advances.empty() ? nullptr : advances.data());
}

void TPlayer::Dib(const uint8_t* info, int64_t infoSize, const uint8_t* bits, int64_t bitsSize, double x, double y,
         double w, double h, int xSrc, int ySrc, int wSrc, int hSrc, uint32_t rop)
{
    // Bitmaps are not drawn inside a path.
    if (FInPath)
        return;
    const TDibCall call{info, infoSize, bits, bitsSize, x, y, w, h, xSrc, ySrc, wSrc, hSrc};
    // A held SRCPAINT bitmap followed by an SRCAND bitmap with the same geometry is drawn as one
    // image with transparency. Otherwise the held bitmap is drawn alone first.
    if (FMask) {
        const TDibCall mask = *FMask;
        FMask.reset();
        if (rop == SRCAND && DrawMasked(mask, call))
            return;
        DrawDib(mask, SRCPAINT);
    }
    // An SRCPAINT bitmap is held back until the next record shows whether an SRCAND one pairs with
    // it.
    if (rop == SRCPAINT) {
        FMask = call;
        return;
    }
    DrawDib(call, rop);
}

void TPlayer::DrawDib(const TDibCall& c, uint32_t rop)
{
    Realize(false, true, false);  // operations with the brush take the record's
    const QPointF a = Map(c.X, c.Y), b = Map(c.X + c.W, c.Y + c.H);
    const TPoint p = ToPoint(a), q = ToPoint(b);
    // A destination that rounds to zero width or height draws nothing; negative sizes are passed
    // on.
    if (p.x == q.x || p.y == q.y)
        return;
    ::kiv::StretchDIBits(FDC, p.x, p.y, q.x - p.x, q.y - p.y, c.XSrc, c.YSrc, c.WSrc, c.HSrc, c.Bits, c.BitsSize,
                         reinterpret_cast<const BITMAPINFO*>(c.Info), c.InfoSize, DIB_RGB_COLORS, rop);
}

size_t TPlayer::ObjectSlots(uint16_t stated, size_t atLeast) const
{
    // Gives at least atLeast slots, and at most one per checked record plus atLeast. A stated
    // 65535 with 40 records and atLeast 1 gives 41.
    return std::max(atLeast, std::min<size_t>(stated, size_t(std::max<int64_t>(FInfo.Records, 0)) + atLeast));
}

void TPlayer::FlushMask()
{
    // Draws a held bitmap on its own with SRCPAINT. PlayEmf calls this before any record that is
    // not a bit block.
    if (!FMask)
        return;
    const TDibCall mask = *FMask;
    FMask.reset();
    DrawDib(mask, SRCPAINT);
}

bool TPlayer::DrawMasked(const TDibCall& mask, const TDibCall& image)
{
    // A pair is merged only when its destination and source rectangles are identical and the
    // source size is positive.
    if (mask.X != image.X || mask.Y != image.Y || mask.W != image.W || mask.H != image.H ||
        mask.XSrc != image.XSrc || mask.YSrc != image.YSrc || mask.WSrc != image.WSrc || mask.HSrc != image.HSrc ||
        image.WSrc <= 0 || image.HSrc <= 0)
        return false;
    QImage alpha, colors;
    bool topDown = false;
    try {
        alpha = DecodeDib(mask.Info, mask.InfoSize, mask.Bits, mask.BitsSize);
        colors = DecodeDib(image.Info, image.InfoSize, image.Bits, image.BitsSize);
        topDown = ParseDibHeader(image.Info, image.InfoSize).TopDown;
    } catch (const EPictureMemory&) {
        throw;
    } catch (const EGdiError&) {
        return false;
    }
    if (alpha.isNull() || alpha.size() != colors.size())
        return false;
    // the source rectangle, rows counted from the bottom of bottom-up data
    const int64_t top = topDown ? image.YSrc : int64_t(colors.height()) - image.YSrc - image.HSrc;
    // The top is clamped to half the int range so that QRect arithmetic cannot overflow. The
    // rectangle is then cut to the picture.
    const QRect source = QRect(image.XSrc, int(std::clamp<int64_t>(top, INT32_MIN / 2, INT32_MAX / 2)), image.WSrc,
                               image.HSrc)
                             .intersected(colors.rect());
    if (source.isEmpty())
        return false;
    const QImage m = alpha.copy(source).convertToFormat(QImage::Format_RGB32);
    QImage picture = colors.copy(source).convertToFormat(QImage::Format_ARGB32);
    // Alpha is the mask's mean brightness, rounded: white gives 255, grey (128, 128, 128) gives
    // 128, and black gives 0.
    for (int y = 0; y < picture.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(m.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            out[x] = qRgba(qRed(out[x]), qGreen(out[x]), qBlue(out[x]), (qRed(in[x]) + qGreen(in[x]) + qBlue(in[x]) + 1) / 3);
    }
    TPoint p = ToPoint(Map(image.X, image.Y)), q = ToPoint(Map(image.X + image.W, image.Y + image.H));
    // A zero-size destination counts as drawn, so the pair is not drawn again separately.
    if (p.x == q.x || p.y == q.y)
        return true;
    // a destination that runs backwards mirrors the picture
    const bool mirrorX = q.x < p.x, mirrorY = q.y < p.y;
    if (mirrorX)
        std::swap(p.x, q.x);
    if (mirrorY)
        std::swap(p.y, q.y);
    if (mirrorX || mirrorY)
        picture = picture.mirrored(mirrorX, mirrorY);
    StretchDrawImage(FDC, TRect{p.x, p.y, q.x, q.y}, picture);
    return true;
}

void TPlayer::PatBlt(double x, double y, double w, double h, uint32_t rop)
{
    if (FInPath)
        return;
    // A held bitmap is drawn first, keeping record order.
    FlushMask();
    const QRectF b = MappedBox(x, y, x + w, y + h);
    const TPoint p = ToPoint(b.topLeft()), q = ToPoint(b.bottomRight());
    const TRect r{p.x, p.y, q.x, q.y};
    // Only PATCOPY, BLACKNESS and WHITENESS draw; other raster operations are ignored. PATCOPY
    // with a null brush draws nothing.
    if (rop == PATCOPY) {
        Realize(false, true, false);
        if (FState.Brush.Kind == TObjKind::Brush && FState.Brush.Brush.lbStyle != BS_NULL)
            FillRect(FDC, &r, FBrushHandle ? FBrushHandle : GetStockObject(NULL_BRUSH));
    } else if (rop == BLACKNESS) {
        FillRect(FDC, &r, GetStockObject(BLACK_BRUSH));
    } else if (rop == WHITENESS) {
        FillRect(FDC, &r, GetStockObject(WHITE_BRUSH));
    }
}

} // namespace kiv::metafile

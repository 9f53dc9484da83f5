#include "platform/gdi/Metafile.h"
#include "platform/gdi/Dib.h"
#include "platform/rtl/Encoding.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <vector>

namespace kiv {

namespace {

[[noreturn]] void Bad(const QString& why) { throw EGdiError(QStringLiteral("Invalid metafile: %1").arg(why)); }

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

constexpr uint32_t EmfSignature = 0x464D4520;
constexpr uint32_t PlaceableKey = 0x9AC6CDD7;
constexpr int MaxSavedStates = 1024;
constexpr int64_t MaxPathPoints = 1 << 20;
constexpr double MaxCoordinate = double(1 << 28);

// A field outside its record: the record is skipped.
struct TOutside {};

// The bytes of one record, read only within them.
class TRecord {
public:
    TRecord(const uint8_t* data, int64_t size) : FData(data), FSize(size) {}
    int64_t Size() const { return FSize; }
    bool Has(int64_t at, int64_t length) const { return at >= 0 && length >= 0 && at <= FSize && length <= FSize - at; }
    const uint8_t* At(int64_t at, int64_t length) const
    {
        if (!Has(at, length))
            throw TOutside();
        return FData + at;
    }
    uint16_t U16At(int64_t at) const { return U16(At(at, 2)); }
    int16_t I16At(int64_t at) const { return int16_t(U16At(at)); }
    uint32_t U32At(int64_t at) const { return U32(At(at, 4)); }
    int32_t I32At(int64_t at) const { return int32_t(U32At(at)); }
    double FloatAt(int64_t at) const
    {
        const uint32_t bits = U32At(at);
        float f;
        std::memcpy(&f, &bits, 4);
        return std::isfinite(f) ? double(f) : 0.0;
    }

private:
    const uint8_t* FData;
    int64_t FSize;
};

// x' = A x + C y + E, y' = B x + D y + F (the XFORM of a metafile).
struct TXform {
    double A = 1, B = 0, C = 0, D = 1, E = 0, F = 0;
    QPointF Map(double x, double y) const { return {A * x + C * y + E, B * x + D * y + F}; }
    QPointF Map(QPointF p) const { return Map(p.x(), p.y()); }
    // This transform, then Next.
    TXform Then(const TXform& n) const
    {
        return {n.A * A + n.C * B, n.B * A + n.D * B, n.A * C + n.C * D, n.B * C + n.D * D, n.A * E + n.C * F + n.E,
                n.B * E + n.D * F + n.F};
    }
    bool AxisAligned() const { return std::abs(B) < 1e-9 && std::abs(C) < 1e-9; }
    // Length scale: the geometric mean of the axes' scales.
    double Scale() const { return std::sqrt(std::abs(A * D - B * C)); }
    bool Flips() const { return A * D - B * C < 0; }
    bool Finite() const
    {
        return std::isfinite(A) && std::isfinite(B) && std::isfinite(C) && std::isfinite(D) && std::isfinite(E) &&
               std::isfinite(F);
    }
};

int32_t ToInt(double v)
{
    if (!std::isfinite(v))
        return 0;
    return int32_t(std::nearbyint(std::clamp(v, -MaxCoordinate, MaxCoordinate)));
}

TPoint ToPoint(QPointF p) { return TPoint{ToInt(p.x()), ToInt(p.y())}; }

enum class TObjKind { None, Pen, Brush, Font, Other };

struct TObj {
    TObjKind Kind = TObjKind::None;
    LOGPEN Pen;          // width in logical units; 0 is one device pixel
    LOGBRUSH Brush;
    LOGFONTW Font;       // height and width in logical units
    int Stock = -1;      // a stock font: the context's own
};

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

struct TState {
    int MapMode = MM_TEXT;
    QPointF WindowOrg, ViewportOrg;
    QPointF WindowExt{1, 1}, ViewportExt{1, 1};
    TXform World;
    TObj Pen = StockObj(7), Brush = StockObj(0), Font = StockObj(13);
    QPointF Position;
    QRectF Clip;
    uint32_t TextAlign = 0;
    bool Winding = false;  // polygon fill mode
    int DcLevel = 0;
};

class TPlayer {
public:
    TPlayer(HDC dc, const TRect& rect, const TMetafileInfo& info) : FDC(dc), FInfo(info), FDest(rect) {}

    void Play(const uint8_t* data, int64_t size)
    {
        FOuterLevel = SaveDC(FDC);
        if (FOuterLevel <= 0)
            return;
        IntersectClipRect(FDC, FDest.Left, FDest.Top, FDest.Right, FDest.Bottom);
        TRect box;
        GetClipBox(FDC, &box);
        FBaseClip = QRectF(QPointF(box.Left, box.Top), QPointF(box.Right, box.Bottom));
        FState.Clip = FBaseClip;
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
        } catch (...) {
            Finish();
            throw;
        }
        Finish();
    }

private:
    // ---- Mapping

    void UpdateTransform()
    {
        TXform page;
        const TState& s = FState;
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
                if (s.MapMode == MM_ISOTROPIC) {
                    const double m = std::min(std::abs(sx), std::abs(sy));
                    sx = std::copysign(m, sx);
                    sy = std::copysign(m, sy);
                }
                break;
            }
            default: break;
            }
            if (s.MapMode == MM_TEXT)
                page = TXform{};
            else
                page = TXform{sx, 0, 0, sy, s.ViewportOrg.x() - s.WindowOrg.x() * sx,
                              s.ViewportOrg.y() - s.WindowOrg.y() * sy};
            FTotal = s.World.Then(page).Then(FRefToDest);
        }
        if (!FTotal.Finite())
            FTotal = TXform{0, 0, 0, 0, double(FDest.Left), double(FDest.Top)};
        FPenMade = FFontMade = false;
    }

    QPointF Map(double x, double y) const { return FTotal.Map(x, y); }
    TPoint P(double x, double y) const { return ToPoint(Map(x, y)); }

    // ---- Objects made for the context

    void Realize(bool pen, bool brush, bool font)
    {
        if (pen && !FPenMade) {
            const LOGPEN& lp = FState.Pen.Pen;
            HPEN made = nullptr;
            if (FState.Pen.Kind == TObjKind::Pen && (lp.lopnStyle & 0xF) != PS_NULL) {
                LOGPEN scaled = lp;
                uint32_t style = lp.lopnStyle & 0xF;
                if (style > PS_INSIDEFRAME)
                    style = PS_SOLID;
                scaled.lopnStyle = style;
                scaled.lopnWidth.x = lp.lopnWidth.x <= 0 ? 0 : std::max(1, ToInt(lp.lopnWidth.x * FTotal.Scale()));
                scaled.lopnWidth.x = std::min(scaled.lopnWidth.x, 1 << 16);
                made = CreatePenIndirect(&scaled);
            }
            Use(made ? made : GetStockObject(NULL_PEN), FPenHandle, made != nullptr);
            FPenMade = true;
        }
        if (brush && !FBrushMade) {
            HBRUSH made = nullptr;
            if (FState.Brush.Kind == TObjKind::Brush && FState.Brush.Brush.lbStyle != BS_NULL) {
                LOGBRUSH lb = FState.Brush.Brush;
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
                lf.lfHeight = std::clamp(ToInt(lf.lfHeight * scale), -20000, 20000);
                if (FState.Font.Font.lfHeight != 0 && lf.lfHeight == 0)
                    lf.lfHeight = FState.Font.Font.lfHeight < 0 ? -1 : 1;
                lf.lfWidth = std::clamp(ToInt(std::abs(lf.lfWidth * scale)), 0, 20000);
                // the rotation of the mapping turns the text too; a mirrored
                // mapping (y up) keeps it upright
                const QPointF a = FTotal.Map(0, 0), b = FTotal.Map(1, 0);
                const double angle = std::atan2(-(b.y() - a.y()), b.x() - a.x()) * 1800 / std::numbers::pi;
                lf.lfEscapement = (lf.lfEscapement + ToInt(angle)) % 3600;
                lf.lfOrientation = lf.lfEscapement;
                made = CreateFontIndirectW(&lf);
            }
            Use(made ? made : GetStockObject(SYSTEM_FONT), FFontHandle, made != nullptr);
            FFontMade = true;
        }
    }

    void Use(HGDIOBJ obj, HGDIOBJ& held, bool made)
    {
        SelectObject(FDC, obj);
        if (held)
            ReleaseObject(held);
        held = made ? obj : nullptr;
    }

    void Forget() { FPenMade = FBrushMade = FFontMade = false; }

    void Finish()
    {
        RestoreDC(FDC, FOuterLevel);
        for (HGDIOBJ* h : {&FPenHandle, &FBrushHandle, &FFontHandle})
            if (*h) {
                ReleaseObject(*h);
                *h = nullptr;
            }
    }

    // ---- Clipping, in the context's logical units

    void ApplyClip(const QRectF& wanted)
    {
        FState.Clip = wanted.normalized().intersected(FBaseClip);
        TPoint corners[2] = {ToPoint(FState.Clip.topLeft()), ToPoint(FState.Clip.bottomRight())};
        if (FState.Clip.isEmpty())
            corners[1] = corners[0];
        LPtoDP(FDC, corners, 2);
        HRGN rgn = CreateRectRgn(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
        SelectClipRgn(FDC, rgn);
        ReleaseObject(rgn);
    }

    QRectF MappedBox(double l, double t, double r, double b) const
    {
        const QPointF p[4] = {Map(l, t), Map(r, t), Map(l, b), Map(r, b)};
        double x0 = p[0].x(), x1 = x0, y0 = p[0].y(), y1 = y0;
        for (const QPointF& q : p) {
            x0 = std::min(x0, q.x()), x1 = std::max(x1, q.x());
            y0 = std::min(y0, q.y()), y1 = std::max(y1, q.y());
        }
        return QRectF(QPointF(x0, y0), QPointF(x1, y1));
    }

    // Combines a box (context units) with the clip: 1 and, 2 or, 5 copy;
    // exclusive or and difference cannot be held by a rectangle and leave it.
    void CombineClip(const std::optional<QRectF>& box, int mode)
    {
        if (mode == 5)
            ApplyClip(box ? *box : FBaseClip);
        else if (mode == 1 && box)
            ApplyClip(FState.Clip.intersected(*box));
        else if (mode == 2 && box)
            ApplyClip(FState.Clip.united(*box));
    }

    // ---- Saved states

    void Save()
    {
        if (FSaved.size() >= MaxSavedStates)
            return;
        FState.DcLevel = SaveDC(FDC);
        FSaved.push_back(FState);
    }

    void Restore(int which)
    {
        // negative: counts back from the last save; positive: that save
        const int64_t index = which < 0 ? int64_t(FSaved.size()) + which : int64_t(which) - 1;
        if (index < 0 || index >= int64_t(FSaved.size()))
            return;
        FState = FSaved[size_t(index)];
        RestoreDC(FDC, FState.DcLevel);
        FSaved.resize(size_t(index));
        Forget();
        UpdateTransform();
    }

    // ---- Paths, in the context's units

    void AddPoint(QPointF p)
    {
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

    void MoveTo(double x, double y)
    {
        FState.Position = QPointF(x, y);
        if (FInPath) {
            FFigures.emplace_back();
            FFigureClosed.push_back(false);
            FFigures.back().push_back(Map(x, y));
            FPathStart = Map(x, y);
        }
    }

    void CloseFigure()
    {
        if (FInPath && !FFigures.empty()) {
            FFigureClosed.back() = true;
            if (!FFigures.back().empty())
                FPathStart = FFigures.back().front();
        }
    }

    void AddFigure(const std::vector<QPointF>& points, bool closed)
    {
        FFigures.push_back(points);
        FFigureClosed.push_back(closed);
        FPathPoints += int64_t(points.size());
        if (!points.empty())
            FPathStart = closed ? points.front() : points.back();
    }

    // Flattens a cubic Bézier from P0 through the three points after it.
    void Bezier(std::vector<QPointF>& out, QPointF p0, QPointF p1, QPointF p2, QPointF p3) const
    {
        const double length = std::hypot(p1.x() - p0.x(), p1.y() - p0.y()) +
                              std::hypot(p2.x() - p1.x(), p2.y() - p1.y()) + std::hypot(p3.x() - p2.x(), p3.y() - p2.y());
        const int n = std::clamp(int(std::isfinite(length) ? length / 3 : 2), 2, 64);
        for (int i = 1; i <= n; ++i) {
            const double t = double(i) / n, u = 1 - t;
            out.push_back(p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t));
        }
    }

    std::vector<QPointF> Ellipse(const QRectF& box) const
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

    // Polygons of Counts points each filled as one area by the fill mode (an
    // inner one makes a hole), then outlined with the pen when Outline.
    void Polygons(const std::vector<TPoint>& points, const std::vector<int>& counts, bool outline)
    {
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
        Realize(true, false, false);
        size_t at = 0;
        for (const int count : counts) {
            std::vector<TPoint> ring(points.begin() + long(at), points.begin() + long(at) + count);
            ring.push_back(ring.front());
            Polyline(FDC, ring.data(), int(ring.size()));
            at += size_t(count);
        }
    }

    void FillFigures(bool fill, bool stroke)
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

    void ClearPath()
    {
        FFigures.clear();
        FFigureClosed.clear();
        FPathPoints = 0;
        FPathStart.reset();
    }

    std::optional<QRectF> PathBox() const
    {
        std::optional<QRectF> box;
        for (const auto& f : FFigures)
            for (const QPointF& p : f)
                box = box ? box->united(QRectF(p, QSizeF(0, 0))) : QRectF(p, QSizeF(0, 0));
        return box;
    }

    // ---- Drawing, shared by both kinds

    void Poly(const std::vector<QPointF>& logical, bool closed, bool bezier)
    {
        std::vector<QPointF> mapped;
        mapped.reserve(logical.size());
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
        if (FInPath) {
            AddFigure(mapped, closed);
            return;
        }
        std::vector<TPoint> points;
        points.reserve(mapped.size());
        for (const QPointF& p : mapped)
            points.push_back(ToPoint(p));
        if (points.size() < 2)
            return;
        if (closed) {
            Polygons(points, {int(points.size())}, true);
            return;
        }
        Realize(true, false, false);
        Polyline(FDC, points.data(), int(points.size()));
    }

    // Lines and curves on from the current position.
    void PolyTo(const std::vector<QPointF>& logical, bool bezier)
    {
        if (logical.empty())
            return;
        std::vector<QPointF> all{FState.Position};
        all.insert(all.end(), logical.begin(), logical.end());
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
        FState.Position = bezier ? all[(all.size() - 1) / 3 * 3] : all.back();
    }

    void LineTo(double x, double y) { PolyTo({QPointF(x, y)}, false); }

    enum class TShape { Rect, Ellipse, RoundRect, Arc, Chord, Pie };

    void Shape(TShape kind, double l, double t, double r, double b, double x3 = 0, double y3 = 0, double x4 = 0,
               double y4 = 0)
    {
        if (FInPath) {
            if (kind == TShape::Rect)
                AddFigure({Map(l, t), Map(r, t), Map(r, b), Map(l, b)}, true);
            else if (kind == TShape::Ellipse || kind == TShape::RoundRect)
                AddFigure(Ellipse(QRectF(QPointF(l, t), QPointF(r, b))), true);
            return;
        }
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
        Realize(true, kind != TShape::Arc, false);
        switch (kind) {
        case TShape::Rect: ::kiv::Rectangle(FDC, a.x, a.y, z.x, z.y); break;
        case TShape::Ellipse: ::kiv::Ellipse(FDC, a.x, a.y, z.x, z.y); break;
        case TShape::RoundRect: {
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

    void Text(double x, double y, const QString& text, uint32_t options, const std::optional<QRectF>& rect,
              const std::vector<double>& dx)
    {
        if (FInPath || text.isEmpty())
            return;
        Realize(false, false, true);
        uint32_t align = FState.TextAlign;
        if (align & TA_UPDATECP) {
            x = FState.Position.x();
            y = FState.Position.y();
            align &= ~TA_UPDATECP;
        }
        SetTextAlign(FDC, align);
        const TPoint at = P(x, y);
        std::optional<TRect> box;
        if (rect && (options & (ETO_OPAQUE | ETO_CLIPPED))) {
            const QRectF b = MappedBox(rect->left(), rect->top(), rect->right(), rect->bottom());
            const TPoint p0 = ToPoint(b.topLeft()), p1 = ToPoint(b.bottomRight());
            box = TRect{p0.x, p0.y, p1.x, p1.y};
        }
        std::vector<int> advances;
        if (!dx.empty() && int64_t(dx.size()) >= text.size()) {
            // advances along the baseline, in the context's units
            const QPointF o = Map(0, 0), u = Map(1, 0);
            const double scale = std::hypot(u.x() - o.x(), u.y() - o.y());
            double sum = 0;
            int placed = 0;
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

    // A device-independent bitmap into a logical rectangle; the source
    // rectangle counts rows as StretchDIBits does.
    void Dib(const uint8_t* info, int64_t infoSize, const uint8_t* bits, int64_t bitsSize, double x, double y,
             double w, double h, int xSrc, int ySrc, int wSrc, int hSrc)
    {
        if (FInPath)
            return;
        const QPointF a = Map(x, y), b = Map(x + w, y + h);
        const TPoint p = ToPoint(a), q = ToPoint(b);
        if (p.x == q.x || p.y == q.y)
            return;
        ::kiv::StretchDIBits(FDC, p.x, p.y, q.x - p.x, q.y - p.y, xSrc, ySrc, wSrc, hSrc, bits, bitsSize,
                             reinterpret_cast<const BITMAPINFO*>(info), infoSize, DIB_RGB_COLORS, SRCCOPY);
    }

    // A rectangle filled by a raster operation without a source bitmap.
    void PatBlt(double x, double y, double w, double h, uint32_t rop)
    {
        if (FInPath)
            return;
        const QRectF b = MappedBox(x, y, x + w, y + h);
        const TPoint p = ToPoint(b.topLeft()), q = ToPoint(b.bottomRight());
        const TRect r{p.x, p.y, q.x, q.y};
        if (rop == 0x00F00021) {  // the brush
            Realize(false, true, false);
            if (FState.Brush.Kind == TObjKind::Brush && FState.Brush.Brush.lbStyle != BS_NULL)
                FillRect(FDC, &r, FBrushHandle ? FBrushHandle : GetStockObject(NULL_BRUSH));
        } else if (rop == 0x00000042) {
            FillRect(FDC, &r, GetStockObject(BLACK_BRUSH));
        } else if (rop == 0x00FF0062) {
            FillRect(FDC, &r, GetStockObject(WHITE_BRUSH));
        }
    }

    // ---- Enhanced metafiles

    void PlayEmf(const uint8_t* data, int64_t size)
    {
        const TRecord head(data, std::min<int64_t>(size, U32(data + 4)));
        // the frame (0.01 mm) on the reference device, in its pixels
        const int32_t devX = head.I32At(72), devY = head.I32At(76);
        double mmX = head.I32At(80), mmY = head.I32At(84);
        if (head.Size() >= 108 && head.I32At(100) > 0 && head.I32At(104) > 0) {
            mmX = head.I32At(100) / 1000.0;
            mmY = head.I32At(104) / 1000.0;
        }
        FRefPxPerMm = QPointF(devX / mmX, devY / mmY);
        const double fl = head.I32At(24) / 100.0 * FRefPxPerMm.x(), ft = head.I32At(28) / 100.0 * FRefPxPerMm.y();
        const double fr = (head.I32At(32) + 1) / 100.0 * FRefPxPerMm.x();
        const double fb = (head.I32At(36) + 1) / 100.0 * FRefPxPerMm.y();
        const double sx = (FDest.Right - FDest.Left) / (fr - fl), sy = (FDest.Bottom - FDest.Top) / (fb - ft);
        FRefToDest = TXform{sx, 0, 0, sy, FDest.Left - fl * sx, FDest.Top - ft * sy};
        FObjects.assign(std::max<size_t>(1, head.U16At(56)), TObj{});
        UpdateTransform();
        int64_t at = 0;
        while (at + 8 <= size) {
            const uint32_t type = U32(data + at);
            const int64_t length = U32(data + at + 4);
            if (length < 8 || length > size - at)
                break;
            if (type == 14)
                break;
            try {
                EmfRecord(type, TRecord(data + at, length));
            } catch (const TOutside&) {
            }
            at += length;
        }
    }

    std::vector<QPointF> EmfPoints(const TRecord& r, int64_t at, int64_t count, bool small) const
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

    TObj* EmfObject(uint32_t index)
    {
        if (index == 0 || index >= FObjects.size())
            return nullptr;
        return &FObjects[index];
    }

    void Select(const TObj& o)
    {
        switch (o.Kind) {
        case TObjKind::Pen: FState.Pen = o; FPenMade = false; break;
        case TObjKind::Brush: FState.Brush = o; FBrushMade = false; break;
        case TObjKind::Font: FState.Font = o; FFontMade = false; break;
        default: break;
        }
    }

    void EmfRecord(uint32_t type, const TRecord& r)
    {
        switch (type) {
        case 2: case 3: case 4: case 85: case 86: case 87: {  // poly-Bézier, polygon, polyline
            const bool small = type >= 85;
            const uint32_t kind = small ? type - 83 : type;
            Poly(EmfPoints(r, 28, r.U32At(24), small), kind == 3, kind == 2);
            break;
        }
        case 5: case 6: case 88: case 89:  // Bézier and lines from the current position
            PolyTo(EmfPoints(r, 28, r.U32At(24), type >= 88), type == 5 || type == 88);
            break;
        case 7: case 8: case 90: case 91: {  // several polylines or polygons
            const bool small = type >= 90;
            const int64_t n = r.U32At(24), total = r.U32At(28);
            if (!r.Has(32, n * 4))
                throw TOutside();
            const std::vector<QPointF> all = EmfPoints(r, 32 + n * 4, total, small);
            const bool polygon = type == 8 || type == 91;
            std::vector<std::vector<QPointF>> polys;
            int64_t from = 0;
            for (int64_t i = 0; i < n; ++i) {
                const int64_t count = r.U32At(32 + 4 * i);
                if (count > total - from)
                    throw TOutside();
                polys.emplace_back(all.begin() + from, all.begin() + from + count);
                from += count;
            }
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
            if (mode >= MM_TEXT && mode <= MM_ANISOTROPIC) {
                FState.MapMode = mode;
                UpdateTransform();
            }
            break;
        }
        case 18: SetBkMode(FDC, r.I32At(8)); break;
        case 19: FState.Winding = r.I32At(8) == 2; break;
        case 20: SetROP2(FDC, r.I32At(8)); break;
        case 21: SetStretchBltMode(FDC, r.I32At(8)); break;
        case 22: FState.TextAlign = r.U32At(8); break;
        case 24: SetTextColor(FDC, r.U32At(8) & 0xFFFFFF); break;
        case 25: SetBkColor(FDC, r.U32At(8) & 0xFFFFFF); break;
        case 27: MoveTo(r.I32At(8), r.I32At(12)); break;
        case 30:
            CombineClip(MappedBox(r.I32At(8), r.I32At(12), r.I32At(16), r.I32At(20)), 1);
            break;
        case 31: case 32: {  // scale the viewport or window extents
            const double xd = r.I32At(12), yd = r.I32At(20);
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
            o->Pen.lopnStyle = r.U32At(36) == BS_NULL ? PS_NULL : (style & 0xF);
            o->Pen.lopnWidth.x = (style & 0x00010000) ? std::max(0, r.I32At(32)) : 0;
            o->Pen.lopnColor = r.U32At(40) & 0xFFFFFF;
            break;
        }
        case 39: {
            TObj* o = EmfObject(r.U32At(8));
            if (!o)
                break;
            o->Kind = TObjKind::Brush;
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
            o->Brush.lbColor = AverageColor(r, r.U32At(16), r.U32At(20), r.U32At(24), r.U32At(28));
            break;
        }
        case 82: {  // a font
            TObj* o = EmfObject(r.U32At(8));
            if (!o)
                break;
            LOGFONTW& lf = o->Font;
            lf = LOGFONTW();
            lf.lfHeight = r.I32At(12);
            lf.lfWidth = r.I32At(16);
            lf.lfEscapement = r.I32At(20) % 3600;
            lf.lfOrientation = r.I32At(24) % 3600;
            lf.lfWeight = std::clamp(r.I32At(28), 0, 1000);
            const uint8_t* b = r.At(32, 8);
            lf.lfItalic = b[0], lf.lfUnderline = b[1], lf.lfStrikeOut = b[2], lf.lfCharSet = b[3];
            lf.lfQuality = b[6], lf.lfPitchAndFamily = b[7];
            for (int i = 0; i < LF_FACESIZE - 1 && r.Has(40 + 2 * i, 2); ++i) {
                lf.lfFaceName[i] = char16_t(r.U16At(40 + 2 * i));
                if (!lf.lfFaceName[i])
                    break;
            }
            o->Kind = TObjKind::Font;
            o->Stock = -1;
            break;
        }
        case 40: {
            if (TObj* o = EmfObject(r.U32At(8)))
                *o = TObj{};
            break;
        }
        case 42: Shape(TShape::Ellipse, r.I32At(8), r.I32At(12), r.I32At(16), r.I32At(20)); break;
        case 43: Shape(TShape::Rect, r.I32At(8), r.I32At(12), r.I32At(16), r.I32At(20)); break;
        case 44:
            Shape(TShape::RoundRect, r.I32At(8), r.I32At(12), r.I32At(16), r.I32At(20), r.I32At(24), r.I32At(28));
            break;
        case 45: case 46: case 47:
            Shape(type == 45 ? TShape::Arc : type == 46 ? TShape::Chord : TShape::Pie, r.I32At(8), r.I32At(12),
                  r.I32At(16), r.I32At(20), r.I32At(24), r.I32At(28), r.I32At(32), r.I32At(36));
            break;
        case 54: LineTo(r.I32At(8), r.I32At(12)); break;
        case 59: ClearPath(); FInPath = true; break;
        case 60: FInPath = false; break;
        case 61: CloseFigure(); break;
        case 62: FillFigures(true, false); break;
        case 63: FillFigures(true, true); break;
        case 64: FillFigures(false, true); break;
        case 67: CombineClip(PathBox(), int(r.U32At(8))); ClearPath(); break;
        case 68: ClearPath(); FInPath = false; break;
        case 71: case 74: {  // fill a region: with a brush of the table, or the one selected
            const int64_t dataAt = type == 71 ? 32 : 28;
            const TObj brush = FState.Brush;
            if (type == 71) {
                const uint32_t index = r.U32At(28);
                const TObj* o = (index & 0x80000000u) ? nullptr : EmfObject(index);
                Select(o ? *o : StockObj(int(index & 0x7FFFFFFF)));
            }
            Realize(false, true, false);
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
            if (mode == 5 && length == 0)
                ApplyClip(FBaseClip);
            else
                CombineClip(box ? box : std::optional<QRectF>(QRectF()), mode);
            break;
        }
        case 76: case 77: {  // bit blocks, stretched or not
            const int32_t x = r.I32At(24), y = r.I32At(28), w = r.I32At(32), h = r.I32At(36);
            const uint32_t rop = r.U32At(40);
            const int64_t cbBmi = r.U32At(88);
            if (cbBmi == 0) {
                PatBlt(x, y, w, h, rop);
                break;
            }
            if (rop != SRCCOPY || r.U32At(80) != DIB_RGB_COLORS)
                break;
            const int32_t ws = type == 77 ? r.I32At(100) : w, hs = type == 77 ? r.I32At(104) : h;
            EmfDib(r, r.U32At(84), cbBmi, r.U32At(92), r.U32At(96), x, y, w, h, r.I32At(44), r.I32At(48), ws, hs,
                   true);
            break;
        }
        case 80: {  // bits set to the device: one pixel per logical unit
            if (r.U32At(64) != DIB_RGB_COLORS)
                break;
            const int32_t w = r.I32At(40), h = r.I32At(44);
            EmfDib(r, r.U32At(48), r.U32At(52), r.U32At(56), r.U32At(60), r.I32At(24), r.I32At(28), w, h,
                   r.I32At(32), r.I32At(36), w, h, false);
            break;
        }
        case 81: {
            if (r.U32At(64) != DIB_RGB_COLORS)
                break;
            const uint32_t rop = r.U32At(68);
            if (rop != SRCCOPY)
                break;
            EmfDib(r, r.U32At(48), r.U32At(52), r.U32At(56), r.U32At(60), r.I32At(24), r.I32At(28), r.I32At(72),
                   r.I32At(76), r.I32At(32), r.I32At(36), r.I32At(40), r.I32At(44), false);
            break;
        }
        case 114: {  // alpha blend: drawn opaque
            if (r.U32At(80) != DIB_RGB_COLORS)
                break;
            EmfDib(r, r.U32At(84), r.U32At(88), r.U32At(92), r.U32At(96), r.I32At(24), r.I32At(28), r.I32At(32),
                   r.I32At(36), r.I32At(44), r.I32At(48), r.I32At(100), r.I32At(104), true);
            break;
        }
        case 83: case 84: {  // text, 8-bit or UTF-16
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
                const uint8_t* s = r.At(offString, chars * 2);
                text.resize(qsizetype(chars));
                for (int64_t i = 0; i < chars; ++i)
                    text[qsizetype(i)] = QChar(U16(s + 2 * i));
            } else {
                text = DecodeWindows1252(reinterpret_cast<const char*>(r.At(offString, chars)), qsizetype(chars));
            }
            std::vector<double> dx;
            const int64_t step = (options & 0x2000) ? 8 : 4;  // pairs of advances across and down
            if (offDx != 0 && r.Has(offDx, chars * step))
                for (int64_t i = 0; i < chars; ++i)
                    dx.push_back(r.I32At(offDx + step * i));
            Text(x, y, text, options, rect, dx);
            break;
        }
        default: break;  // comments, palettes, colour management and what is not drawn
        }
    }

    static TXform Xform(const TRecord& r, int64_t at)
    {
        return TXform{r.FloatAt(at), r.FloatAt(at + 4), r.FloatAt(at + 8), r.FloatAt(at + 12), r.FloatAt(at + 16),
                      r.FloatAt(at + 20)};
    }

    // The rectangles of region data (header, then rectangles in the reference
    // device's pixels), in the context's units.
    std::vector<QRectF> RegionRects(const TRecord& r, int64_t at, int64_t length) const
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

    void EmfDib(const TRecord& r, int64_t offBmi, int64_t cbBmi, int64_t offBits, int64_t cbBits, double x, double y,
                double w, double h, int xSrc, int ySrc, int wSrc, int hSrc, bool topRows)
    {
        const uint8_t* info = r.At(offBmi, cbBmi);
        const uint8_t* bits = r.At(offBits, cbBits);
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
        Dib(info, cbBmi, bits, cbBits, x, y, w, h, xSrc, ySrc, wSrc, hSrc);
    }

    // ---- Windows metafiles

    void PlayWmf(const uint8_t* data, int64_t size)
    {
        const TRecord head(data, size);
        const int16_t l = head.I16At(6), t = head.I16At(8), r = head.I16At(10), b = head.I16At(12);
        FState.WindowOrg = QPointF(l, t);
        FState.WindowExt = QPointF(r - l, b - t);
        FObjects.assign(size_t(head.U16At(22 + 10)), TObj{});
        UpdateTransform();
        int64_t at = 22 + 18;
        while (at + 6 <= size) {
            const int64_t length = int64_t(U32(data + at)) * 2;
            const uint16_t function = U16(data + at + 4);
            if (length < 6 || length > size - at || function == 0)
                break;
            try {
                WmfRecord(function, TRecord(data + at, length));
            } catch (const TOutside&) {
            }
            at += length;
        }
    }

    // The lowest free slot takes a new object.
    TObj* WmfNew()
    {
        for (TObj& o : FObjects)
            if (o.Kind == TObjKind::None)
                return &o;
        return nullptr;
    }

    std::vector<QPointF> WmfPoints(const TRecord& r, int64_t at, int64_t count) const
    {
        if (count < 0 || !r.Has(at, count * 4))
            throw TOutside();
        std::vector<QPointF> points;
        for (int64_t i = 0; i < count; ++i)
            points.emplace_back(r.I16At(at + 4 * i), r.I16At(at + 4 * i + 2));
        return points;
    }

    // A DIB at the end of a record: header, colour table and bits.
    void WmfDib(const TRecord& r, int64_t at, double x, double y, double w, double h, int xSrc, int ySrc, int wSrc,
                int hSrc, bool topRows)
    {
        const int64_t total = r.Size() - at;
        const uint8_t* dib = r.At(at, total);
        try {
            const TDibLayout l = ParseDibHeader(dib, total);
            if (l.InfoBytes > total)
                return;
            if (topRows && !l.TopDown)
                ySrc = l.Height - ySrc - hSrc;
            Dib(dib, l.InfoBytes, dib + l.InfoBytes, total - l.InfoBytes, x, y, w, h, xSrc, ySrc, wSrc, hSrc);
        } catch (const EGdiError&) {
        }
    }

    void WmfRecord(uint16_t function, const TRecord& r)
    {
        auto w = [&](int i) { return r.I16At(6 + 2 * int64_t(i)); };  // the i-th 16-bit parameter
        switch (function) {
        case 0x001E: Save(); break;
        case 0x0127: Restore(w(0)); break;
        case 0x0102: SetBkMode(FDC, w(0)); break;
        case 0x0103: break;  // the mapping is the window's: it fills the rectangle
        case 0x0104: SetROP2(FDC, w(0)); break;
        case 0x0106: FState.Winding = w(0) == 2; break;
        case 0x0107: SetStretchBltMode(FDC, w(0)); break;
        case 0x012E: FState.TextAlign = uint16_t(w(0)); break;
        case 0x0201: SetBkColor(FDC, r.U32At(6) & 0xFFFFFF); break;
        case 0x0209: SetTextColor(FDC, r.U32At(6) & 0xFFFFFF); break;
        case 0x020B: FState.WindowOrg = QPointF(w(1), w(0)); UpdateTransform(); break;
        case 0x020C: FState.WindowExt = QPointF(w(1), w(0)); UpdateTransform(); break;
        case 0x020F:  // offset the window origin
            FState.WindowOrg += QPointF(w(1), w(0));
            UpdateTransform();
            break;
        case 0x0410: {  // scale the window extent
            if (w(2) == 0 || w(0) == 0)
                break;
            FState.WindowExt = QPointF(FState.WindowExt.x() * w(3) / w(2), FState.WindowExt.y() * w(1) / w(0));
            UpdateTransform();
            break;
        }
        case 0x0213: LineTo(w(1), w(0)); break;
        case 0x0214: MoveTo(w(1), w(0)); break;
        case 0x0416: CombineClip(MappedBox(w(3), w(2), w(1), w(0)), 1); break;
        case 0x041B: Shape(TShape::Rect, w(3), w(2), w(1), w(0)); break;
        case 0x0418: Shape(TShape::Ellipse, w(3), w(2), w(1), w(0)); break;
        case 0x061C: Shape(TShape::RoundRect, w(5), w(4), w(3), w(2), w(1), w(0)); break;
        case 0x0817: case 0x0830: case 0x081A:
            Shape(function == 0x0817 ? TShape::Arc : function == 0x0830 ? TShape::Chord : TShape::Pie, w(7), w(6),
                  w(5), w(4), w(3), w(2), w(1), w(0));
            break;
        case 0x041F: {
            const TPoint p = P(w(3), w(2));
            SetPixel(FDC, p.x, p.y, r.U32At(6) & 0xFFFFFF);
            break;
        }
        case 0x0324: case 0x0325: Poly(WmfPoints(r, 8, uint16_t(w(0))), function == 0x0324, false); break;
        case 0x0538: {
            const int64_t n = uint16_t(w(0));
            int64_t at = 8 + 2 * n;
            std::vector<TPoint> points;
            std::vector<int> counts;
            for (int64_t i = 0; i < n; ++i) {
                const int64_t count = uint16_t(w(1 + int(i)));
                const std::vector<QPointF> poly = WmfPoints(r, at, count);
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
            lf = LOGFONTW();
            lf.lfHeight = w(0);
            lf.lfWidth = w(1);
            lf.lfEscapement = w(2) % 3600;
            lf.lfOrientation = w(3) % 3600;
            lf.lfWeight = std::clamp<int>(w(4), 0, 1000);
            const uint8_t* b = r.At(16, 8);
            lf.lfItalic = b[0], lf.lfUnderline = b[1], lf.lfStrikeOut = b[2], lf.lfCharSet = b[3];
            lf.lfQuality = b[6], lf.lfPitchAndFamily = b[7];
            QByteArray face;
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
            if (options & (ETO_OPAQUE | ETO_CLIPPED)) {
                rect = QRectF(QPointF(r.I16At(14), r.I16At(16)), QPointF(r.I16At(18), r.I16At(20)));
                at += 8;
            }
            const QString text = DecodeWindows1252(reinterpret_cast<const char*>(r.At(at, n)), qsizetype(n));
            at += (n + 1) & ~int64_t(1);
            std::vector<double> dx;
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
            if (r.U32At(6) != SRCCOPY || uint16_t(w(2)) != DIB_RGB_COLORS)
                break;
            WmfDib(r, 28, w(10), w(9), w(8), w(7), w(6), w(5), w(4), w(3), false);
            break;
        }
        case 0x0B41: case 0x0940: {  // DIB blocks, stretched or not; without a DIB a pattern block
            const bool stretch = function == 0x0B41;
            const uint32_t rop = r.U32At(6);
            if (r.Size() == 2 * ((function >> 8) + 3)) {
                // no bitmap: a reserved word, then the source and the destination
                if (stretch)
                    PatBlt(w(10), w(9), w(8), w(7), rop);
                else
                    PatBlt(w(8), w(7), w(6), w(5), rop);
                break;
            }
            if (rop != SRCCOPY)
                break;
            if (stretch)
                WmfDib(r, 26, w(9), w(8), w(7), w(6), w(5), w(4), w(3), w(2), true);
            else
                WmfDib(r, 22, w(7), w(6), w(5), w(4), w(3), w(2), w(5), w(4), true);
            break;
        }
        case 0x0D33: {  // bits set to the device
            if (uint16_t(w(0)) != DIB_RGB_COLORS)
                break;
            WmfDib(r, 24, w(8), w(7), w(6), w(5), w(4), w(3), w(6), w(5), false);
            break;
        }
        default: break;  // escapes, palettes and what is not drawn
        }
    }

    HDC FDC;
    TMetafileInfo FInfo;
    TRect FDest;
    int FOuterLevel = 0;
    QRectF FBaseClip;
    TState FState;
    std::vector<TState> FSaved;
    std::vector<TObj> FObjects;
    QPointF FRefPxPerMm{1, 1};
    TXform FRefToDest;
    TXform FTotal;
    HGDIOBJ FPenHandle = nullptr, FBrushHandle = nullptr, FFontHandle = nullptr;
    bool FPenMade = false, FBrushMade = false, FFontMade = false;
    bool FInPath = false;
    std::vector<std::vector<QPointF>> FFigures;
    std::vector<bool> FFigureClosed;
    std::optional<QPointF> FPathStart;
    int64_t FPathPoints = 0;
};

TMetafileInfo CheckEmf(const uint8_t* data, int64_t size)
{
    TMetafileInfo info;
    info.Kind = TMetafileKind::mfEmf;
    const int64_t headerSize = U32(data + 4);
    if (headerSize < 88 || headerSize % 4 != 0 || headerSize > size)
        Bad(QStringLiteral("header size %1 does not fit").arg(headerSize));
    if (U32(data + 40) != EmfSignature)
        Bad(QStringLiteral("no signature"));
    const int32_t l = int32_t(U32(data + 24)), t = int32_t(U32(data + 28));
    const int32_t r = int32_t(U32(data + 32)), b = int32_t(U32(data + 36));
    if (int64_t(r) - l < 0 || int64_t(b) - t < 0 || int64_t(r) - l >= 1 << 24 || int64_t(b) - t >= 1 << 24)
        Bad(QStringLiteral("bad picture frame"));
    const int32_t devX = int32_t(U32(data + 72)), devY = int32_t(U32(data + 76));
    const int32_t mmX = int32_t(U32(data + 80)), mmY = int32_t(U32(data + 84));
    if (devX <= 0 || devY <= 0 || mmX <= 0 || mmY <= 0)
        Bad(QStringLiteral("bad reference device"));
    info.WidthHiMetric = r - l + 1;
    info.HeightHiMetric = b - t + 1;
    int64_t at = 0;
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

TMetafileInfo CheckWmf(const uint8_t* data, int64_t size)
{
    TMetafileInfo info;
    info.Kind = TMetafileKind::mfWmf;
    if (size < 22 + 18)
        Bad(QStringLiteral("header cut short"));
    uint16_t sum = 0;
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
    if ((U16(h) != 1 && U16(h) != 2) || U16(h + 2) != 9)
        Bad(QStringLiteral("bad metafile header"));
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
        if (function == 0)
            break;
    }
    info.Size = at;
    return info;
}

} // namespace

TMetafileInfo CheckMetafile(const uint8_t* data, int64_t size)
{
    if (!data || size < 8)
        Bad(QStringLiteral("too short"));
    if (size >= 44 && U32(data) == 1 && U32(data + 40) == EmfSignature)
        return CheckEmf(data, size);
    if (U32(data) == PlaceableKey)
        return CheckWmf(data, size);
    Bad(QStringLiteral("neither an enhanced nor a placeable metafile"));
}

bool PlayMetafile(HDC dc, const TRect& rect, const uint8_t* data, int64_t size)
{
    if (!dc)
        return false;
    TMetafileInfo info;
    try {
        info = CheckMetafile(data, size);
    } catch (const EGdiError&) {
        return false;
    }
    if (rect.Right == rect.Left || rect.Bottom == rect.Top)
        return true;
    TPlayer player(dc, rect, info);
    player.Play(data, info.Size);
    return true;
}

} // namespace kiv

// The backends of a device context: a painter on any paint device, a
// recorder that only logs, and a measuring context that draws nothing.
#include "platform/gdi/GdiDC.h"
#include "platform/gdi/GdiRop.h"

#include <QGlyphRun>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPaintEngine>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <thread>

namespace kiv {

namespace {

// Reads a COLORREF with red in the low byte, then green, then blue; the top byte is ignored. For
// example, 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF.
QColor Color(COLORREF c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// Mix mode of a pen as the painter's composition; R2_BLACK, R2_WHITE and
// R2_NOP are handled by the caller.
QPainter::CompositionMode Composition(int rop2)
{
    // Values that are not listed fall through to SourceOver. This includes R2_COPYPEN and the
    // three modes whose colour PenColor substitutes. It is also what Begin uses on every device
    // that is not raster.
    switch (rop2) {
    case 2: return QPainter::RasterOp_NotSourceAndNotDestination;  // not merge pen
    case 3: return QPainter::RasterOp_NotSourceAndDestination;     // mask not pen
    case 4: return QPainter::RasterOp_NotSource;                   // not copy pen
    case 5: return QPainter::RasterOp_SourceAndNotDestination;     // mask pen not
    case R2_NOT: return QPainter::RasterOp_NotDestination;
    case R2_XORPEN: return QPainter::RasterOp_SourceXorDestination;
    case 8: return QPainter::RasterOp_NotSourceOrNotDestination;   // not mask pen
    case 9: return QPainter::RasterOp_SourceAndDestination;        // mask pen
    case 10: return QPainter::RasterOp_NotSourceXorDestination;    // not xor pen
    case 12: return QPainter::RasterOp_NotSourceOrDestination;     // merge not pen
    case 14: return QPainter::RasterOp_SourceOrNotDestination;     // merge pen not
    case 15: return QPainter::RasterOp_SourceOrDestination;        // merge pen
    default: return QPainter::CompositionMode_SourceOver;
    }
}

// Any hatch value that is not listed gets the diagonal cross. The two diagonal hatches map
// crosswise to Qt's names.
Qt::BrushStyle HatchStyle(uintptr_t hatch)
{
    switch (hatch) {
    case HS_HORIZONTAL: return Qt::HorPattern;
    case HS_VERTICAL: return Qt::VerPattern;
    case HS_FDIAGONAL: return Qt::BDiagPattern;  // "\" in the device's y-down sense
    case HS_BDIAGONAL: return Qt::FDiagPattern;
    case HS_CROSS: return Qt::CrossPattern;
    default: return Qt::DiagCrossPattern;
    }
}

// Dash lengths in pixels of the 1-pixel styled pens, on then off.
std::vector<int> DashPattern(uint32_t style)
{
    // Styles that are not dashed return an empty pattern, which ThinLine and StrokePath take as a
    // solid line. For example, PS_DASH repeats every 24 pixels: 18 drawn, then 6 skipped.
    switch (style) {
    case PS_DASH: return {18, 6};
    case PS_DOT: return {3, 3};
    case PS_DASHDOT: return {9, 6, 3, 6};
    case PS_DASHDOTDOT: return {9, 3, 3, 3, 3, 3};
    default: return {};
    }
}

// Draws a context's calls through one QPainter. It keeps the painter's clip and composition mode
// in step with the context only when they change. It can also hold back single characters so that
// later ones join them into one glyph run, drawn when Flush is called.
class TPainterBackend : public TDcBackend {
public:
    // Owned: a painter begun here on Device. Otherwise Painter is the caller's.
    TPainterBackend(QPaintDevice* device, QPainter* painter)
    {
        // The owned case begins a fresh painter on Device. The borrowed case saves the caller's
        // painter so that the destructor can restore it after every change made here.
        if (device) {
            FOwned = std::make_unique<QPainter>();
            if (!FOwned->begin(device))
                throw EGdiError(QStringLiteral("Cannot begin drawing on the device"));
            FPainter = FOwned.get();
        } else {
            if (!painter || !painter->isActive())
                throw EGdiError(QStringLiteral("The painter is not active"));
            FPainter = painter;
            FPainter->save();
            // The transform is reset before the clip is read, so that FBaseClip comes back in
            // device pixels and not in the caller's logical units.
            FPainter->resetTransform();
            if (FPainter->hasClipping())
                FBaseClip = FPainter->clipRegion();
        }
        FPainter->resetTransform();
        FPainter->setRenderHint(QPainter::Antialiasing, false);
        // Only the raster engine gets real bit operations: mix modes in Begin and two-pass raster
        // operations in RopImage. Other engines draw everything as SourceOver.
        FRaster = FPainter->paintEngine() && FPainter->paintEngine()->type() == QPaintEngine::Raster;
        // Documents get one text object per word, not per character; pictures
        // are drawn at once, since callers look at them while the context lives.
        FJoin = !FRaster;
        // Registered only once construction has succeeded, so a constructor that throws leaves
        // nothing in the list GdiFlush walks.
        AddLiveBackend(this);
    }

    ~TPainterBackend() override
    {
        // Removed before the final flush, so GdiFlush no longer finds a backend that is going
        // away. Exceptions from Flush are swallowed because a destructor must not throw.
        RemoveLiveBackend(this);
        try {
            Flush();
        } catch (...) {
        }
        if (FOwned)
            FOwned->end();
        else
            FPainter->restore();
    }

    QPainter* Painter() override
    {
        // Pending text is drawn first so that the caller's drawing lands after it. The clip cache
        // is dropped so that the next Begin puts the context's clip back on the painter.
        Flush();
        FClipKnown = false;  // the caller may change it
        return FPainter;
    }

    // Draws the text held back to join with the next call.
    void Flush() override
    {
        if (!FHasPending)
            return;
        // The flag is cleared before drawing, so a DrawGlyphs that throws leaves nothing behind to
        // draw a second time.
        FHasPending = false;
        DrawGlyphs(FPending);
    }

    void HoldText(bool hold) override
    {
        // Holds nest as a count. For example, two nested holds go 0, 1, 2; ending one goes to 1
        // and flushes nothing, and ending the last goes to 0 and flushes. Documents (FJoin) skip
        // that flush and keep joining across holds.
        if (hold) {
            ++FHold;
            return;
        }
        if (FHold > 0 && --FHold == 0 && !FJoin)
            Flush();
    }

    void SetOrigin(int x, int y) override
    {
        // Pending positions belong to the old translation, so they are drawn before the transform
        // moves.
        Flush();
        FPainter->resetTransform();
        FPainter->translate(x, y);
    }

    void FillRect(const TDC& dc, const QRect& r, const TGdiObject& brush) override
    {
        // Always copy mode, so the pen's mix mode never touches FillRect. The empty path tells
        // FillArea to fill the rectangle.
        Begin(dc, R2_COPYPEN);
        FillArea(dc, QPainterPath(), r, brush);
    }

    void Line(const TDC& dc, QPoint from, QPoint to) override
    {
        // Width 0 or mix mode 11 leaves the device untouched. A 1-pixel pen goes through the
        // stepping ThinLine, which leaves out the end pixel. Wider pens become a round-capped Qt
        // stroke.
        const int w = dc.PenWidth();
        if (w == 0 || dc.State().Rop2 == 11)
            return;
        Begin(dc, dc.State().Rop2);
        if (w == 1)
            ThinLine(dc, from, to, true);
        else
            WideLines(dc, {from, to}, false);
    }

    void Shape(const TDC& dc, const TShape& s) override
    {
        if (dc.State().Rop2 == 11)
            return;
        Begin(dc, dc.State().Rop2);
        const int w = dc.PenWidth();
        const LOGPEN& pen = dc.State().Pen->Pen;
        const QRect& box = s.Box;
        if (s.Kind == TShapeKind::Rectangle) {
            RectangleShape(dc, box, w, pen.lopnStyle == PS_INSIDEFRAME);
            return;
        }
        // curves: the ideal outline runs through the centres of the border pixels
        QRectF ideal;
        // The ideal rectangle puts the outline through pixel centres. For example, a 20-pixel box
        // at x 10 with a 1-pixel pen gives 10.5 to 29.5, covering pixels 10 to 29. An inside-frame
        // pen of width 4 gives 12 to 26, and its stroke spans 10 to 30. With no pen, the fill uses
        // whole-pixel corners one pixel in.
        if (w == 0)
            ideal = QRectF(box.left(), box.top(), box.width() - 1, box.height() - 1);
        else if (w > 1 && pen.lopnStyle == PS_INSIDEFRAME)
            ideal = QRectF(box.left() + w / 2.0, box.top() + w / 2.0, box.width() - w, box.height() - w);
        else
            ideal = QRectF(box.left() + 0.5, box.top() + 0.5, box.width() - 1, box.height() - 1);
        // A box of width or height 0 gives a negative ideal size and draws nothing.
        if (ideal.width() < 0 || ideal.height() < 0)
            return;
        QPainterPath path;
        bool filled = true;
        switch (s.Kind) {
        case TShapeKind::Ellipse: path.addEllipse(ideal); break;
        case TShapeKind::RoundRect: {
            // The corner size is an ellipse's width and height, halved into radii and capped at
            // half the ideal rectangle.
            const qreal rx = std::min<qreal>(s.Corner.width() / 2.0, ideal.width() / 2);
            const qreal ry = std::min<qreal>(s.Corner.height() / 2.0, ideal.height() / 2);
            path.addRoundedRect(ideal, rx, ry);
            break;
        }
        default: {
            const QPointF c = ideal.center();
            // Radii floored at 0.5 keep the division finite for a box one pixel wide. Dividing by
            // them measures a point on a squashed ellipse as on a circle. The y term is negated
            // because device y grows downward while Qt's angles turn counter-clockwise with y up.
            // A point straight right of the centre gives about 0°, straight above about 90°.
            const qreal rx = std::max<qreal>(ideal.width() / 2, 0.5), ry = std::max<qreal>(ideal.height() / 2, 0.5);
            auto angle = [&](QPoint p) {
                return std::atan2(-(p.y() + 0.5 - c.y()) / ry, (p.x() + 0.5 - c.x()) / rx) * 180.0 / std::numbers::pi;
            };
            const qreal a0 = angle(s.Start);
            qreal sweep = angle(s.End) - a0;
            while (sweep <= 0)
                sweep += 360;  // counter-clockwise; equal radials give the whole ellipse
            // A pie starts at the centre, so closing the path draws both radials. A chord starts
            // on the arc, so closing draws the straight chord.
            if (s.Kind == TShapeKind::Pie)
                path.moveTo(c);
            else
                path.arcMoveTo(ideal, a0);
            path.arcTo(ideal, a0, sweep);
            if (s.Kind == TShapeKind::Arc)
                filled = false;
            else
                path.closeSubpath();
            break;
        }
        }
        // The fill comes before the stroke so that the outline lies on top of it.
        if (filled)
            FillArea(dc, path, QRect(), *dc.State().Brush);
        if (w > 0)
            StrokePath(dc, path, w);
    }

    void Poly(const TDC& dc, const std::vector<QPoint>& points, bool closed) override
    {
        if (dc.State().Rop2 == 11)
            return;
        Begin(dc, dc.State().Rop2);
        // Relies on the caller's rule of at least two points, since front() needs one. The fill
        // uses the even-odd rule, like the header's Polygon.
        if (closed) {
            QPainterPath path;
            path.setFillRule(Qt::OddEvenFill);
            path.moveTo(points.front());
            for (size_t i = 1; i < points.size(); ++i)
                path.lineTo(points[i]);
            path.closeSubpath();
            FillArea(dc, path, QRect(), *dc.State().Brush);
        }
        const int w = dc.PenWidth();
        if (w == 0)
            return;
        if (w > 1) {
            WideLines(dc, points, closed);
            return;
        }
        // Each segment leaves out its end pixel, so shared corners are drawn once. This matters
        // under XOR mix modes, where a second pass would undo the first. With only two points the
        // closing segment would retrace the first one and is skipped.
        for (size_t i = 0; i + 1 < points.size(); ++i)
            ThinLine(dc, points[i], points[i + 1], true);
        if (closed && points.size() > 2)
            ThinLine(dc, points.back(), points.front(), true);
    }

    void Pixel(const TDC& dc, QPoint p, COLORREF color) override
    {
        // A single 1×1 fill in copy mode, whatever the pen's mix mode.
        Begin(dc, R2_COPYPEN);
        FPainter->fillRect(QRect(p, QSize(1, 1)), Color(color));
    }

    void Text(const TDC& dc, const TTextRun& run) override
    {
        const TDcState& s = dc.State();
        const TRealFont& f = run.Font ? *run.Font : dc.RealFont();
        const qsizetype n = run.Text.size();
        // Only runs that JoinableText accepts can wait. Those runs never need a background box, a
        // clip rectangle or rotation, which the pending path does not draw. Raster devices join
        // only while a TJoinedText holds.
        const bool joinable = (FJoin || FHold > 0) && JoinableText(s, run, f);
        const COLORREF color = s.TextColor;
        // The baseline start on the device is the origin plus the run's offsets. For example,
        // origin (100, 50), StartX −20 and BaselineY 12 give (80, 62).
        const QPoint start(run.Origin.x() + run.StartX, run.Origin.y() + run.BaselineY);
        // A character that continues the pending text only appends its text and absolute
        // positions; nothing is drawn yet.
        if (joinable && FHasPending && FPending.Continues(s, f, start)) {
            FPending.Text.append(run.Text);
            for (qsizetype i = 0; i < n; ++i)
                FPending.Positions.push_back(start.x() + run.Positions[i]);
            FPending.EndX = start.x() + run.Width;
            return;
        }
        Flush();
        Begin(dc, R2_COPYPEN);
        // The ETO_OPAQUE box is filled before the empty-text check, so an empty string with that
        // option still paints its rectangle.
        if (run.Rect && (run.Options & ETO_OPAQUE) && !run.Rect->isEmpty())
            FPainter->fillRect(*run.Rect, Color(s.BkColor));
        if (run.Text.isEmpty())
            return;
        // text waiting to be joined and text drawn now use buffers kept for the next call
        TGlyphText& text = joinable ? FPending : FNow;
        if (text.Glyphs != f.Glyphs())
            text.Glyphs = f.Glyphs();
        text.TextColor = color;
        text.Antialias = !(f.Font.styleStrategy() & QFont::NoAntialias);
        text.Text.resize(0);  // keeps its capacity
        text.Text.append(run.Text);
        text.HasClip = s.HasClip;
        text.Clip = s.Clip;
        text.Positions.clear();
        if (joinable) {
            text.Baseline = start.y();
            text.EndX = start.x() + run.Width;
            for (qsizetype i = 0; i < n; ++i)
                text.Positions.push_back(start.x() + run.Positions[i]);
            FHasPending = true;
            return;
        }
        const bool clipped = run.Rect && (run.Options & ETO_CLIPPED);
        // The clip rectangle is laid over the painter's clip directly. The cache is marked unknown
        // so that the next Begin replaces it with the context's clip.
        if (clipped) {
            FPainter->setClipRect(*run.Rect, FPainter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
            FClipKnown = false;
        }
        const bool turned = f.Escapement != 0;
        QPoint at = run.Origin;
        // Escapement is in tenths of a degree, and the rotation is negative because y points down.
        // For example, 900 turns the text 90° to read upward. Positions are then taken from the
        // rotated origin at (0, 0).
        if (turned) {
            FPainter->save();
            FPainter->translate(run.Origin);
            FPainter->rotate(-f.Escapement / 10.0);
            at = QPoint();
        }
        // The OPAQUE background box runs from the ascent above the baseline to the descent below
        // it, across the run's width.
        if (s.BkMode == OPAQUE)
            FPainter->fillRect(QRect(at.x() + run.StartX, at.y() + run.BaselineY - f.Ascent, run.Width,
                                     f.Ascent + f.Descent),
                               Color(s.BkColor));
        text.Baseline = at.y() + run.BaselineY;
        for (qsizetype i = 0; i < n; ++i)
            text.Positions.push_back(at.x() + run.StartX + run.Positions[i]);
        DrawGlyphs(text);
        if (turned)
            FPainter->restore();
    }

    void Image(const TDC& dc, const QRect& dest, const QImage& image, const QRect& source, bool blend,
               uint32_t rop) override
    {
        Begin(dc, R2_COPYPEN);
        // the whole picture is drawn from the picture itself: no copy of it
        QImage part = source == image.rect() ? image : image.copy(source);
        QRect target = dest;
        // A negative destination size mirrors the picture. For example, dest x 50 and width −20
        // draws the mirrored picture at x 30, 20 wide.
        if (target.width() < 0) {
            part = part.mirrored(true, false);
            target = QRect(target.left() + target.width(), target.top(), -target.width(), target.height());
        }
        if (target.height() < 0) {
            part = part.mirrored(false, true);
            target = QRect(target.left(), target.top() + target.height(), target.width(), -target.height());
        }
        // Smoothing is used only for HALFTONE with SRCCOPY; every other case takes the nearest
        // pixels.
        FPainter->setRenderHint(QPainter::SmoothPixmapTransform, dc.State().StretchMode == HALFTONE && rop == SRCCOPY);
        if (rop != SRCCOPY) {
            RopImage(dc, target, part, rop);
            return;
        }
        // Without blending, the alpha channel is dropped so the picture covers its target fully.
        if (!blend && part.hasAlphaChannel())
            part = part.convertToFormat(QImage::Format_RGB32);
        FPainter->drawImage(target, part);
    }

    void Custom(const TDC& dc, const std::function<void(QPainter&)>& paint) override
    {
        Begin(dc, R2_COPYPEN);
        // The painter is saved and restored around the caller's drawing, also when it throws, so
        // its pen, transform or clip changes do not reach later calls.
        FPainter->save();
        try {
            paint(*FPainter);
        } catch (...) {
            FPainter->restore();
            throw;
        }
        FPainter->restore();
    }



private:
    // An image drawn with a raster operation: on a raster device as the
    // painter's own bit operations in two passes (D & (Set ^ Clear), then
    // ^ Clear), elsewhere as the picture it makes over white paper.
    void RopImage(const TDC& dc, const QRect& target, const QImage& part, uint32_t rop)
    {
        const TGdiObject* brush = dc.State().Brush;
        // A context with no brush gives black as the pattern colour for RopPlanes.
        const COLORREF p = brush ? brush->Brush.lbColor : 0;
        const TRopPlanes planes = RopPlanes(Rop3Index(rop), part, Color(p).rgb());
        if (!FRaster) {
            FPainter->drawImage(target, RopOverPaper(planes));
            return;
        }
        // Per bit, the result is (D & (Set ^ Clear)) ^ Clear. Set 1 and Clear 1 give 1. Set 0 and
        // Clear 0 give 0. Set 1 and Clear 0 keep D. Set 0 and Clear 1 invert D. The mask's alpha
        // is forced opaque so that the AND keeps the destination's alpha.
        QImage mask(planes.Set.size(), QImage::Format_RGB32);
        for (int y = 0; y < mask.height(); ++y) {
            const auto* a = reinterpret_cast<const uint32_t*>(planes.Set.constScanLine(y));
            const auto* b = reinterpret_cast<const uint32_t*>(planes.Clear.constScanLine(y));
            auto* m = reinterpret_cast<uint32_t*>(mask.scanLine(y));
            for (int x = 0; x < mask.width(); ++x)
                m[x] = (a[x] ^ b[x]) | 0xFF000000;
        }
        FPainter->setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        FPainter->drawImage(target, mask);
        FPainter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        FPainter->drawImage(target, planes.Clear);
        // Puts the composition back to SourceOver; Begin compares against the painter's actual
        // mode, so the next primitive sets its own.
        FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    }

    // Text and where to draw it: the start of each UTF-16 unit along the
    // baseline, device pixels.
    struct TGlyphText : TTextJoin {
        // Taken from the font: false when its style strategy asks for no antialiasing.
        bool Antialias = true;
        QString Text;
        std::vector<int> Positions;
    };

    // One glyph run per font: each character at its position when the text
    // maps one glyph per character, else the text shaped and ordered as a
    // whole from its first position.
    void DrawGlyphs(const TGlyphText& t)
    {
        const int n = int(t.Text.size());
        if (n == 0)
            return;
        TFontGlyphs& glyphs = *t.Glyphs;
        const QFont& font = glyphs.Font();
        const QColor color = Color(t.TextColor);
        // The pen and the text antialiasing hint are changed only when they differ, saving painter
        // state changes between characters.
        if (FPainter->pen().color() != color || FPainter->pen().style() != Qt::SolidLine)
            FPainter->setPen(color);
        if (FPainter->testRenderHint(QPainter::TextAntialiasing) != t.Antialias)
            FPainter->setRenderHint(QPainter::TextAntialiasing, t.Antialias);
        // One glyph run and its lists serve every call: once drawn, the run
        // gives its lists back, so that filling them again allocates nothing.
        auto draw = [&](const QRawFont& raw, const QList<quint32>& ids, const QList<QPointF>& at) {
            if (ids.isEmpty())
                return;
            FRun.setRawFont(raw);
            FRun.setGlyphIndexes(ids);
            FRun.setPositions(at);
            FRun.setUnderline(font.underline());
            FRun.setStrikeOut(font.strikeOut());
            FPainter->drawGlyphRun(QPointF(), FRun);
            // Each drawn run is also passed to GlyphRunSink when one is set.
            if (GlyphRunSink())
                GlyphRunSink()(FRun);
            FRun.setGlyphIndexes({});
            FRun.setPositions({});
        };
        FIds.resize(size_t(n));
        const auto* u = reinterpret_cast<const char16_t*>(t.Text.utf16());
        // When Direct maps every unit straight to a glyph, each glyph sits at its own unit's
        // position. Units given glyph 0 are skipped, so k may end below n.
        if (glyphs.Direct(u, n, FIds.data())) {
            FRunIds.resize(n);
            FRunAt.resize(n);
            quint32* id = FRunIds.data();
            QPointF* p = FRunAt.data();
            int k = 0;
            for (int i = 0; i < n; ++i) {
                if (FIds[size_t(i)] == 0)
                    continue;
                id[k] = FIds[size_t(i)];
                p[k] = QPointF(t.Positions[size_t(i)], t.Baseline);
                ++k;
            }
            FRunIds.resize(k);
            FRunAt.resize(k);
            draw(glyphs.Raw(), FRunIds, FRunAt);
            return;
        }
        // Shaped text uses only the first position: the shaper lays out the rest. This is how
        // joined characters come out shaped and ordered as one run. Each shaped run may carry its
        // own font.
        const QPointF origin(t.Positions.front(), t.Baseline);
        for (const TShapedRun& r : glyphs.Shaped(t.Text).Runs) {
            FRunAt = r.Positions;
            for (QPointF& p : FRunAt)
                p += origin;
            draw(r.Font, r.Glyphs, FRunAt);
        }
    }

    // Clip and mix mode of the context for the next primitive, set on the
    // painter only when they change.
    void Begin(const TDC& dc, int rop2)
    {
        // Pending text is drawn before the clip or mode changes, so it keeps the state it was
        // recorded under.
        Flush();
        const TDcState& s = dc.State();
        // The clip is re-applied when the cache is unknown, when a clip appears or goes, or when
        // its rectangle changes.
        if (!FClipKnown || s.HasClip != FClipHas || (s.HasClip && s.Clip != FClipRect)) {
            if (s.HasClip) {
                QRegion clip(s.Clip);
                // On a borrowed painter the context's clip is intersected with the caller's clip,
                // so drawing never leaves the area the caller allowed.
                if (FBaseClip)
                    clip &= *FBaseClip;
                FPainter->setClipRegion(clip);
            } else if (FBaseClip) {
                FPainter->setClipRegion(*FBaseClip);
            } else {
                FPainter->setClipping(false);
            }
            FClipKnown = true;
            FClipHas = s.HasClip;
            FClipRect = s.Clip;
        }
        // Recorded for PenColor, which turns R2_BLACK and R2_WHITE into fixed colours on any
        // device.
        FRop2 = rop2;
        const QPainter::CompositionMode mode = FRaster ? Composition(rop2) : QPainter::CompositionMode_SourceOver;
        if (FPainter->compositionMode() != mode)
            FPainter->setCompositionMode(mode);
    }

    // The pen's colour as the mix mode draws it.
    QColor PenColor(COLORREF c) const
    {
        if (FRop2 == R2_BLACK)
            return Qt::black;
        if (FRop2 == R2_WHITE)
            return Qt::white;
        return Color(c);
    }

    // Fills Rect (when Path is empty) or Path with a brush; hatches get the
    // background colour behind them in opaque mode.
    void FillArea(const TDC& dc, const QPainterPath& path, const QRect& rect, const TGdiObject& brushObj)
    {
        // A null brush fills nothing. Pattern colours skip PenColor, but solid and hatched colours
        // follow the mix mode too.
        const LOGBRUSH& b = brushObj.Brush;
        if (b.lbStyle == BS_NULL)
            return;
        auto fill = [&](const QBrush& brush) {
            if (path.isEmpty())
                FPainter->fillRect(rect, brush);
            else
                FPainter->fillPath(path, brush);
        };
        if (b.lbStyle == BS_PATTERN) {
            QImage pattern = brushObj.Pattern;
            // Palette entry 0 (0 bits) takes the text colour and entry 1 the background colour.
            // The stored pattern stays unchanged because it is changed only through a copy.
            pattern.setColor(0, Color(dc.State().TextColor).rgb());
            pattern.setColor(1, Color(dc.State().BkColor).rgb());
            fill(QBrush(pattern.convertToFormat(QImage::Format_RGB32)));
        } else if (b.lbStyle == BS_HATCHED) {
            // In OPAQUE mode the gaps are painted in the background colour first, and the hatch
            // lines go on top.
            if (dc.State().BkMode == OPAQUE)
                fill(QBrush(Color(dc.State().BkColor)));
            QBrush hatch(PenColor(b.lbColor), HatchStyle(b.lbHatch));
            fill(hatch);
        } else {
            fill(QBrush(PenColor(b.lbColor)));
        }
    }

    // A 1-pixel line without its last pixel, dashed for styled pens (gaps
    // in the background colour in opaque mode).
    void ThinLine(const TDC& dc, QPoint from, QPoint to, bool skipLast)
    {
        const LOGPEN& pen = dc.State().Pen->Pen;
        const std::vector<int> dash = DashPattern(pen.lopnStyle);
        const bool opaqueGaps = !dash.empty() && dc.State().BkMode == OPAQUE;
        std::vector<QPoint> on, off;
        int x = from.x(), y = from.y();
        // Bresenham stepping with dy negative. For example, (0,0) to (3,1) with skipLast plots
        // (0,0), (1,0) and (2,1), leaving out (3,1).
        const int dx = std::abs(to.x() - x), dy = -std::abs(to.y() - y);
        const int sx = x < to.x() ? 1 : -1, sy = y < to.y() ? 1 : -1;
        int err = dx + dy;
        size_t segment = 0;
        int left = dash.empty() ? 0 : dash[0];
        const int64_t steps = std::max<int64_t>(dx, -int64_t(dy));
        // The step count is capped at 2^22, so a huge coordinate cannot make the loop run without
        // end. Pixels off the device are skipped, but the dash counter still advances so the
        // pattern stays aligned.
        const int64_t limit = std::min<int64_t>(steps, int64_t(1) << 22);  // far beyond any device
        const QRect bounds(0, 0, FPainter->device()->width(), FPainter->device()->height());
        for (int64_t i = 0; i < limit + (skipLast ? 0 : 1); ++i) {
            const bool inside = bounds.contains(x, y);
            if (inside && (dash.empty() || segment % 2 == 0))
                on.push_back(QPoint(x, y));
            else if (inside && opaqueGaps && segment % 2 == 1)
                off.push_back(QPoint(x, y));
            // Even segments are drawn and odd ones are gaps. For example, PS_DASHDOT goes 9 on, 6
            // off, 3 on, 6 off, then repeats.
            if (!dash.empty() && --left == 0) {
                segment = (segment + 1) % dash.size();
                left = dash[segment];
            }
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y += sy;
            }
        }
        // Points are collected first and drawn with one drawPoints call per colour instead of one
        // call per pixel.
        if (!off.empty()) {
            FPainter->setPen(QPen(PenColor(dc.State().BkColor), 1));
            FPainter->drawPoints(off.data(), int(off.size()));
        }
        if (!on.empty()) {
            FPainter->setPen(QPen(PenColor(pen.lopnColor), 1));
            FPainter->drawPoints(on.data(), int(on.size()));
        }
    }

    QPen WidePen(const TDC& dc, int w) const
    {
        // Round caps and joins, so wide lines and polygon corners carry no gaps or spikes.
        QPen pen(PenColor(dc.State().Pen->Pen.lopnColor), w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        return pen;
    }

    void WideLines(const TDC& dc, const std::vector<QPoint>& points, bool closed)
    {
        QPolygonF poly;
        for (const QPoint& p : points)
            poly << QPointF(p.x() + 0.5, p.y() + 0.5);
        FPainter->setPen(WidePen(dc, dc.PenWidth()));
        FPainter->setBrush(Qt::NoBrush);
        if (closed)
            FPainter->drawPolygon(poly);
        else
            FPainter->drawPolyline(poly);
    }

    void StrokePath(const TDC& dc, const QPainterPath& path, int w)
    {
        const LOGPEN& pen = dc.State().Pen->Pen;
        FPainter->setBrush(Qt::NoBrush);
        // Wide pens stroke solid whatever their style.
        if (w > 1) {
            FPainter->setPen(WidePen(dc, w));
            FPainter->drawPath(path);
            return;
        }
        const std::vector<int> dash = DashPattern(pen.lopnStyle);
        // Qt counts dash lengths in pen widths, so at width 1 they are pixels. In OPAQUE mode the
        // whole path is drawn first in the background colour, then the dashes over it.
        QPen thin(PenColor(pen.lopnColor), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        if (!dash.empty()) {
            if (dc.State().BkMode == OPAQUE) {
                QPen gaps(thin);
                gaps.setColor(PenColor(dc.State().BkColor));
                FPainter->setPen(gaps);
                FPainter->drawPath(path);
            }
            QList<qreal> pattern;
            for (int d : dash)
                pattern << qreal(d);
            thin.setDashPattern(pattern);
        }
        FPainter->setPen(thin);
        FPainter->drawPath(path);
    }

    // Fills Rect with a colour, or leaves it when empty.
    void Band(const QRect& r, const QColor& c)
    {
        if (r.width() > 0 && r.height() > 0)
            FPainter->fillRect(r, c);
    }

    void RectangleShape(const TDC& dc, const QRect& box, int w, bool insideFrame)
    {
        const TGdiObject& brush = *dc.State().Brush;
        if (w == 0) {  // a null pen fills one pixel less each way
            if (box.width() > 1 && box.height() > 1)
                FillArea(dc, QPainterPath(), box.adjusted(0, 0, -1, -1), brush);
            return;
        }
        // outer and inner edges of the frame
        QRect outer = box;
        // A wide pen that is not inside-frame grows the box by (w − 1) / 2 each way. For example,
        // box 10–29 with w = 5 gives outer 8–31 and inner 13–26. Each band is then 5 rows: 8–12
        // and 27–31. With w = 4, outer 9–30 and inner 13–26 give 4 rows each.
        if (w > 1 && !insideFrame)
            outer = box.adjusted(-(w - 1) / 2, -(w - 1) / 2, (w - 1) / 2, (w - 1) / 2);
        const int in = (w > 1 && !insideFrame) ? w / 2 + 1 : w;
        const QRect inner = box.adjusted(in, in, -in, -in);
        if (inner.width() > 0 && inner.height() > 0)
            FillArea(dc, QPainterPath(), inner, brush);
        if (w == 1) {
            const QPoint a = box.topLeft(), b = box.topRight(), c = box.bottomRight(), d = box.bottomLeft();
            // A box one pixel wide or tall is a single line with its end pixel kept. Otherwise the
            // four sides each leave out their end pixel, so each corner is drawn once.
            if (box.width() == 1 || box.height() == 1) {
                ThinLine(dc, a, c, false);
                return;
            }
            ThinLine(dc, a, b, true);
            ThinLine(dc, b, c, true);
            ThinLine(dc, c, d, true);
            ThinLine(dc, d, a, true);
            return;
        }
        // a wide pen is solid: four bands that do not overlap
        const QColor color = PenColor(dc.State().Pen->Pen.lopnColor);
        // When the inner rectangle is empty, the frame covers everything, so it is drawn as one
        // band.
        if (inner.width() <= 0 || inner.height() <= 0) {
            Band(outer, color);
            return;
        }
        // The top and bottom bands span the full outer width. The side bands cover only the inner
        // rows, so no pixel is painted twice.
        Band(QRect(QPoint(outer.left(), outer.top()), QPoint(outer.right(), inner.top() - 1)), color);
        Band(QRect(QPoint(outer.left(), inner.bottom() + 1), QPoint(outer.right(), outer.bottom())), color);
        Band(QRect(QPoint(outer.left(), inner.top()), QPoint(inner.left() - 1, inner.bottom())), color);
        Band(QRect(QPoint(inner.right() + 1, inner.top()), QPoint(outer.right(), inner.bottom())), color);
    }

    std::unique_ptr<QPainter> FOwned;
    QPainter* FPainter = nullptr;
    // The borrowed painter's own clip in device pixels. Every clip set here is kept inside it.
    std::optional<QRegion> FBaseClip;
    bool FRaster = false;
    bool FJoin = false;
    int FRop2 = R2_COPYPEN;
    // Whether FClipHas and FClipRect match what the painter holds now. Painter() and text clipped
    // to a rectangle clear it.
    bool FClipKnown = false;
    bool FClipHas = false;
    QRect FClipRect;
    TGlyphText FPending;  // single characters held back to join with the next
    bool FHasPending = false;
    TGlyphText FNow;
    // The nesting count of HoldText; text joins on raster devices only while it is above 0.
    int FHold = 0;
    // Scratch buffers that DrawGlyphs reuses from call to call, so their storage is not
    // reallocated each time.
    std::vector<quint32> FIds;
    QGlyphRun FRun;
    QList<quint32> FRunIds;
    QList<QPointF> FRunAt;
};

class TRecordingBackend : public TDcBackend {
public:
    // Each call is appended with the state after it; Records exposes the same list to GetDCRecords
    // and ClearDCRecords.
    void Log(const TDC&, TGdiRecord&& record) override { FRecords.push_back(std::move(record)); }
    std::vector<TGdiRecord>* Records() override { return &FRecords; }

private:
    std::vector<TGdiRecord> FRecords;
};

class TInfoBackend : public TDcBackend {
public:
    // Reporting no drawing is what makes the drawing calls on a measuring context fail.
    bool CanDraw() const override { return false; }
};

} // namespace

namespace {

// Every live backend with the thread that made it: GdiFlush flushes the
// calling thread's, and a context may be freed on any thread. Never
// destroyed, since contexts may still go at exit.
struct TLiveBackends {
    std::mutex Lock;
    // Pairs of a backend and the thread that constructed it; a backend may appear here at most
    // once per construction.
    std::vector<std::pair<TDcBackend*, std::thread::id>> Items;
};

TLiveBackends& LiveBackends()
{
    // Heap-allocated and never deleted, so the list outlives static destruction. The
    // function-local static is initialised once, even with several threads.
    static TLiveBackends& live = *new TLiveBackends;
    return live;
}

} // namespace

void AddLiveBackend(TDcBackend* backend)
{
    TLiveBackends& live = LiveBackends();
    std::lock_guard guard(live.Lock);
    // Records the constructing thread; GdiFlush later flushes only the backends whose thread
    // matches the caller's.
    live.Items.emplace_back(backend, std::this_thread::get_id());
}

void RemoveLiveBackend(TDcBackend* backend)
{
    TLiveBackends& live = LiveBackends();
    std::lock_guard guard(live.Lock);
    // Erases the first entry for the backend; a backend not in the list is left alone.
    auto it = std::find_if(live.Items.begin(), live.Items.end(), [&](const auto& item) { return item.first == backend; });
    if (it != live.Items.end())
        live.Items.erase(it);
}

bool JoinableText(const TDcState& s, const TTextRun& run, const TRealFont& font)
{
    const QStringView t = run.Text;
    // One UTF-16 unit or one surrogate pair counts as a single character. Longer text, opaque or
    // clipped options, OPAQUE mode or a rotated font all draw at once.
    const bool single = t.size() == 1 || (t.size() == 2 && t.at(0).isHighSurrogate() && t.at(1).isLowSurrogate());
    return single && !(run.Options & (ETO_OPAQUE | ETO_CLIPPED)) && s.BkMode != OPAQUE && font.Escapement == 0;
}

void GdiFlush()
{
    // Flushed outside the lock: a flush may hand work to a thread that makes
    // or frees contexts of its own.
    std::vector<TDcBackend*> own;
    {
        TLiveBackends& live = LiveBackends();
        std::lock_guard guard(live.Lock);
        // Contexts made on other threads are left for their own threads to flush.
        const std::thread::id self = std::this_thread::get_id();
        for (const auto& [backend, thread] : live.Items)
            if (thread == self)
                own.push_back(backend);
    }
    for (TDcBackend* b : own)
        b->Flush();
}

HDC CreateImageDC(QImage& image, int dpiX, int dpiY)
{
    TDeviceInfo info;
    info.DpiX = dpiX;
    info.DpiY = dpiY;
    info.PhysicalWidth = image.width();
    info.PhysicalHeight = image.height();
    info.HorzRes = image.width();
    info.VertRes = image.height();
    info.Technology = DT_RASDISPLAY;
    // The whole image is printable with no offsets, and its bit depth is reported as bits per
    // pixel. A null image is refused only after the description is filled.
    info.BitsPixel = image.depth();
    if (image.isNull())
        throw EGdiError(QStringLiteral("Cannot draw on an empty image"));
    return CreatePaintDeviceDC(&image, info);
}

HDC CreatePaintDeviceDC(QPaintDevice* device, const TDeviceInfo& info)
{
    if (!device)
        throw EGdiError(QStringLiteral("No device to draw on"));
    if (info.DpiX <= 0 || info.DpiY <= 0)
        throw EGdiError(QStringLiteral("Device resolution must be positive"));
    // A painter that cannot begin raises EGdiError from the backend constructor, which reaches the
    // caller.
    return new TDC(info, std::make_unique<TPainterBackend>(device, nullptr));
}

HDC CreatePainterDC(QPainter* painter, const TDeviceInfo& info)
{
    if (info.DpiX <= 0 || info.DpiY <= 0)
        throw EGdiError(QStringLiteral("Device resolution must be positive"));
    // A null or inactive painter is refused by the backend constructor with EGdiError.
    return new TDC(info, std::make_unique<TPainterBackend>(nullptr, painter));
}

HDC CreateRecordingDC(const TDeviceInfo& info) { return new TDC(info, std::make_unique<TRecordingBackend>()); }

HDC CreateInfoDC(int dpiX, int dpiY)
{
    TDeviceInfo info;
    info.DpiX = dpiX;
    info.DpiY = dpiY;
    return new TDC(info, std::make_unique<TInfoBackend>());
}

} // namespace kiv

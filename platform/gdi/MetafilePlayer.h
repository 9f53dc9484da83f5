#pragma once
// The metafile player's own pieces, shared by the enhanced and the Windows
// metafile records: a record read within its bytes, transforms, the objects
// and state a metafile holds, and the player that draws onto a context.
#include "platform/gdi/Metafile.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace kiv::metafile {

// Raises EGdiError "Invalid metafile: " followed by the reason.
[[noreturn]] inline void Bad(const QString& why) { throw EGdiError(QStringLiteral("Invalid metafile: %1").arg(why)); }

// The little-endian 16-bit number at P; the caller checks the bytes are there.
inline uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// The little-endian 32-bit number at P; the caller checks the bytes are there.
inline uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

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
    // The Size bytes at Data; they must outlive the record.
    TRecord(const uint8_t* data, int64_t size) : FData(data), FSize(size) {}
    // The record's length in bytes.
    int64_t Size() const { return FSize; }
    // True when Length bytes from offset At lie within the record.
    bool Has(int64_t at, int64_t length) const { return at >= 0 && length >= 0 && at <= FSize && length <= FSize - at; }
    // The bytes at offset At; throws TOutside unless Length of them lie within
    // the record.
    const uint8_t* At(int64_t at, int64_t length) const
    {
        if (!Has(at, length))
            throw TOutside();
        return FData + at;
    }
    // The unsigned 16-bit number at offset At; TOutside when it lies outside.
    uint16_t U16At(int64_t at) const { return U16(At(at, 2)); }
    // The signed 16-bit number at offset At; TOutside when it lies outside.
    int16_t I16At(int64_t at) const { return int16_t(U16At(at)); }
    // The unsigned 32-bit number at offset At; TOutside when it lies outside.
    uint32_t U32At(int64_t at) const { return U32(At(at, 4)); }
    // The signed 32-bit number at offset At; TOutside when it lies outside.
    int32_t I32At(int64_t at) const { return int32_t(U32At(at)); }
    // The 32-bit float at offset At; 0 for NaN and infinities, TOutside when it
    // lies outside.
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
    // The point moved by the transform.
    QPointF Map(double x, double y) const { return {A * x + C * y + E, B * x + D * y + F}; }
    // The point moved by the transform.
    QPointF Map(QPointF p) const { return Map(p.x(), p.y()); }
    // This transform, then Next.
    TXform Then(const TXform& n) const
    {
        return {n.A * A + n.C * B, n.B * A + n.D * B, n.A * C + n.C * D, n.B * C + n.D * D, n.A * E + n.C * F + n.E,
                n.B * E + n.D * F + n.F};
    }
    // True when the transform neither turns nor shears (B and C are 0).
    bool AxisAligned() const { return std::abs(B) < 1e-9 && std::abs(C) < 1e-9; }
    // Length scale: the geometric mean of the axes' scales.
    double Scale() const { return std::sqrt(std::abs(A * D - B * C)); }
    // True when the transform mirrors (a negative determinant).
    bool Flips() const { return A * D - B * C < 0; }
    // True when every coefficient is a finite number.
    bool Finite() const
    {
        return std::isfinite(A) && std::isfinite(B) && std::isfinite(C) && std::isfinite(D) && std::isfinite(E) &&
               std::isfinite(F);
    }
};

// The nearest integer, clamped to plus or minus MaxCoordinate; 0 for NaN and
// infinities.
inline int32_t ToInt(double v)
{
    if (!std::isfinite(v))
        return 0;
    return int32_t(std::nearbyint(std::clamp(v, -MaxCoordinate, MaxCoordinate)));
}

// The point rounded as ToInt rounds each coordinate.
inline TPoint ToPoint(QPointF p) { return TPoint{ToInt(p.x()), ToInt(p.y())}; }

// What a metafile object is; Other stands for palettes, regions and unknown
// objects, which select nothing.
enum class TObjKind { None, Pen, Brush, Font, Other };

// An object a metafile made: pen, brush, font, palette or region.
struct TObj {
    TObjKind Kind = TObjKind::None;
    LOGPEN Pen;          // width in logical units; 0 is one device pixel
    LOGBRUSH Brush;
    LOGFONTW Font;       // height and width in logical units
    int Stock = -1;      // a stock font: the context's own
};

// The stock object of an index (WHITE_BRUSH...); fonts stand for the
// context's own stock font, an unknown index is Other.
TObj StockObj(int index);
// The average colour of a pattern's bitmap: pattern brushes are filled solid.
COLORREF AverageColor(const TRecord& r, int64_t offBmi, int64_t cbBmi, int64_t offBits, int64_t cbBits);

// The drawing state while a metafile plays.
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

// Plays a metafile's records onto a device context.
class TPlayer {
public:
    // A player drawing into Rect (logical units of Dc) the metafile Info
    // describes, as CheckMetafile found it.
    TPlayer(HDC dc, const TRect& rect, const TMetafileInfo& info) : FDC(dc), FInfo(info), FDest(rect) {}

    // Plays the records of the checked bytes; the context's state is restored
    // and the objects made for it released afterwards, also when it raises.
    void Play(const uint8_t* data, int64_t size);

private:
    // ---- Mapping

    void UpdateTransform();
    QPointF Map(double x, double y) const { return FTotal.Map(x, y); }
    TPoint P(double x, double y) const { return ToPoint(Map(x, y)); }

    // ---- Objects made for the context

    void Realize(bool pen, bool brush, bool font);
    void Use(HGDIOBJ obj, HGDIOBJ& held, bool made);
    void Forget() { FPenMade = FBrushMade = FFontMade = false; }

    void Finish();

    // ---- Clipping, in the context's logical units

    void ApplyClip(const QRectF& wanted);
    QRectF MappedBox(double l, double t, double r, double b) const;

    // Combines a box (context units) with the clip: 1 and, 2 or, 5 copy;
    // exclusive or and difference cannot be held by a rectangle and leave it.
    void CombineClip(const std::optional<QRectF>& box, int mode);

    // ---- Saved states

    void Save();
    void Restore(int which);

    // ---- Paths, in the context's units

    void AddPoint(QPointF p);
    void MoveTo(double x, double y);
    void CloseFigure();
    void AddFigure(const std::vector<QPointF>& points, bool closed);

    // Flattens a cubic Bézier from P0 through the three points after it.
    void Bezier(std::vector<QPointF>& out, QPointF p0, QPointF p1, QPointF p2, QPointF p3) const;
    std::vector<QPointF> Ellipse(const QRectF& box) const;

    // Polygons of Counts points each filled as one area by the fill mode (an
    // inner one makes a hole), then outlined with the pen when Outline.
    void Polygons(const std::vector<TPoint>& points, const std::vector<int>& counts, bool outline);
    void FillFigures(bool fill, bool stroke);
    void ClearPath();
    std::optional<QRectF> PathBox() const;

    // ---- Drawing, shared by both kinds

    void Poly(const std::vector<QPointF>& logical, bool closed, bool bezier);

    // Lines and curves on from the current position.
    void PolyTo(const std::vector<QPointF>& logical, bool bezier);
    void LineTo(double x, double y) { PolyTo({QPointF(x, y)}, false); }

    enum class TShape { Rect, Ellipse, RoundRect, Arc, Chord, Pie };
    void Shape(TShape kind, double l, double t, double r, double b, double x3 = 0, double y3 = 0, double x4 = 0,
               double y4 = 0);
    void Text(double x, double y, const QString& text, uint32_t options, const std::optional<QRectF>& rect,
              const std::vector<double>& dx);

    // A device-independent bitmap into a logical rectangle with a raster
    // operation; the source rectangle counts rows as StretchDIBits does.
    void Dib(const uint8_t* info, int64_t infoSize, const uint8_t* bits, int64_t bitsSize, double x, double y,
             double w, double h, int xSrc, int ySrc, int wSrc, int hSrc, uint32_t rop);

    // A rectangle filled by a raster operation without a source bitmap.
    void PatBlt(double x, double y, double w, double h, uint32_t rop);

    // A bitmap ORed onto the page (SRCPAINT) waits for the record after it:
    // when that one ANDs a bitmap of the same place and size (SRCAND), the
    // first is the second's transparency (white opaque, black clear, grey
    // between) and the picture is drawn blended; else the first is drawn as
    // it stands before anything else.
    struct TDibCall {
        const uint8_t* Info = nullptr;
        int64_t InfoSize = 0;
        const uint8_t* Bits = nullptr;
        int64_t BitsSize = 0;
        double X = 0, Y = 0, W = 0, H = 0;
        int XSrc = 0, YSrc = 0, WSrc = 0, HSrc = 0;
    };
    void DrawDib(const TDibCall& c, uint32_t rop);
    bool DrawMasked(const TDibCall& mask, const TDibCall& image);
    void FlushMask();
    std::optional<TDibCall> FMask;

    // ---- Enhanced metafiles

    void PlayEmf(const uint8_t* data, int64_t size);
    std::vector<QPointF> EmfPoints(const TRecord& r, int64_t at, int64_t count, bool small) const;
    TObj* EmfObject(uint32_t index);
    void Select(const TObj& o);
    void EmfRecord(uint32_t type, const TRecord& r);
    static TXform Xform(const TRecord& r, int64_t at);

    // The rectangles of region data (header, then rectangles in the reference
    // device's pixels), in the context's units.
    std::vector<QRectF> RegionRects(const TRecord& r, int64_t at, int64_t length) const;
    void EmfDib(const TRecord& r, int64_t offBmi, int64_t cbBmi, int64_t offBits, int64_t cbBits, double x, double y,
                double w, double h, int xSrc, int ySrc, int wSrc, int hSrc, bool topRows, uint32_t rop);

    // ---- Windows metafiles

    void PlayWmf(const uint8_t* data, int64_t size);

    // The lowest free slot takes a new object.
    TObj* WmfNew();
    // The object table a header states, no longer than the records can fill
    // (each object is made by a record of its own), and AtLeast entries.
    size_t ObjectSlots(uint16_t stated, size_t atLeast) const;
    std::vector<QPointF> WmfPoints(const TRecord& r, int64_t at, int64_t count) const;

    // A DIB at the end of a record: header, colour table and bits.
    void WmfDib(const TRecord& r, int64_t at, double x, double y, double w, double h, int xSrc, int ySrc, int wSrc,
                int hSrc, bool topRows, uint32_t rop);
    void WmfRecord(uint16_t function, const TRecord& r);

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

// Check the header and that every record lies within the bytes; EGdiError
// with the reason when not.
TMetafileInfo CheckEmf(const uint8_t* data, int64_t size);
// As CheckEmf, for a placeable Windows metafile: header checksum, bounding box
// and metafile header, then the records.
TMetafileInfo CheckWmf(const uint8_t* data, int64_t size);

} // namespace kiv::metafile

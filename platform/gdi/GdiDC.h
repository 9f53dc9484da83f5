#pragma once
// Inside of the device-context layer: drawing objects, the context's state
// and the backend interface the context draws through.
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiFontsGlyphs.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QRect>
#include <QStringView>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace kiv {

// Whether the caller runs on the application object's thread.
bool OnApplicationThread();

// State each thread keeps for itself. The application's thread keeps one
// that is never destroyed, since static objects may still use it at exit;
// other threads keep theirs until they end.
template <class T>
T& PerThread()
{
    if (OnApplicationThread()) {
        static T& kept = *new T;
        return kept;
    }
    thread_local T own;
    return own;
}

// A pen, brush, font, bitmap or region of a device context.
struct TGdiObject {
    TGdiObjectKind Kind = TGdiObjectKind::None;
    LOGFONTW Font;
    LOGPEN Pen;
    LOGBRUSH Brush;
    TRect Region;
    QImage Pattern;  // Format_Mono: a bitmap's bits, or a pattern brush's
    int Stock = -1;
    uint64_t Id = 0;              // unique over the process's life
    std::atomic<int> SelectCount = 0;  // selections in contexts, saved states included; stock
                                       // objects are selected from every thread
    bool DeleteWhenFree = false;  // released while selected

    TGdiObjectRecord Record() const;
};

// The font of a context as measured on its device, in device pixels.
struct TRealFont {
    explicit TRealFont(const QFont& font, int escapement);
    QFont Font;
    QFontMetrics Metrics;
    int Ascent = 0;
    int Descent = 0;
    int Leading = 0;
    int Escapement = 0;  // tenths of a degree, counter-clockwise
    // Whole-pixel advance of each UTF-16 unit (the second unit of a pair gets 0).
    std::vector<int> Advances(const char16_t* text, int count) const;
    // The start of each UTF-16 unit from the text's start into Out (Count
    // entries); returns the sum of the advances.
    int64_t Starts(const char16_t* text, int count, int* out) const;
    // Sum of the advances.
    int64_t Width(const char16_t* text, int count) const;
    // The glyphs of this font, made on first use; shared so that text waiting
    // to be drawn keeps them.
    const std::shared_ptr<TFontGlyphs>& Glyphs() const;

    // Whole-pixel advance of the character starting at unit Index (a
    // surrogate pair is measured as one character).
    int Advance(const char16_t* text, int count, int index) const;

private:
    // Advances of the characters below 0x3000, a block of 256 at a time; -1 until measured.
    mutable std::vector<std::unique_ptr<std::array<int, 256>>> FAdvances;
    mutable std::shared_ptr<TFontGlyphs> FGlyphs;
};

// The state of a device context that saving and restoring it keeps.
struct TDcState {
    TGdiObject* Font = nullptr;
    TGdiObject* Pen = nullptr;
    TGdiObject* Brush = nullptr;
    COLORREF TextColor = 0x000000;
    COLORREF BkColor = 0xFFFFFF;
    int BkMode = OPAQUE;
    uint32_t TextAlign = TA_LEFT | TA_TOP;
    int Rop2 = R2_COPYPEN;
    int StretchMode = BLACKONWHITE;
    TPoint Position;
    int MapMode = MM_TEXT;
    TPoint WindowOrg;
    TPoint ViewportOrg;
    TSize WindowExt{1, 1};
    TSize ViewportExt{1, 1};
    bool HasClip = false;
    QRect Clip;  // device pixels
};

// A text run as the device draws it: device pixels, positions of each
// character from the start of the text along its baseline. Text and
// Positions are the caller's, valid for the call only.
struct TTextRun {
    QPoint Origin;                // the reference point
    int StartX = 0;               // start of the text box along the baseline, from Origin
    int BaselineY = 0;            // baseline from Origin, across the text
    int Width = 0;
    QStringView Text;
    const int* Positions = nullptr;  // one per UTF-16 unit
    uint32_t Options = 0;
    std::optional<QRect> Rect;    // ETO_OPAQUE / ETO_CLIPPED rectangle, device pixels
    const TRealFont* Font = nullptr;  // the font it is measured in; null: the context's
};

enum class TShapeKind { Rectangle, RoundRect, Ellipse, Arc, Chord, Pie };

// A shape in device pixels: the bounding box (right and bottom left out) and,
// for the arcs, the start and end points of the radials.
struct TShape {
    TShapeKind Kind = TShapeKind::Rectangle;
    QRect Box;
    QSize Corner;  // ellipse size of a round rectangle's corners
    QPoint Start;
    QPoint End;
};

class TDC;

// What a context draws through. The context logs each call (a recording
// backend keeps the log), converts it to device pixels and hands it to the
// drawing primitives (a painting backend draws them).
class TDcBackend {
public:
    virtual ~TDcBackend() = default;
    virtual bool CanDraw() const { return true; }
    virtual void Log(const TDC&, TGdiRecord&&) {}
    virtual std::vector<TGdiRecord>* Records() { return nullptr; }
    virtual QPainter* Painter() { return nullptr; }
    // Moves device pixel (0, 0) to (x, y) of the drawing surface.
    virtual void SetOrigin(int x, int y) {}

    virtual void FillRect(const TDC&, const QRect&, const TGdiObject&) {}
    virtual void Line(const TDC&, QPoint, QPoint) {}
    virtual void Shape(const TDC&, const TShape&) {}
    virtual void Poly(const TDC&, const std::vector<QPoint>&, bool closed) {}
    virtual void Pixel(const TDC&, QPoint, COLORREF) {}
    virtual void Text(const TDC&, const TTextRun&) {}
    // Draws Source of Image into Dest (negative sizes mirror); Blend uses the
    // alpha channel; Rop is the raster operation with the context's brush.
    virtual void Image(const TDC&, const QRect& dest, const QImage& image, const QRect& source, bool blend,
                       uint32_t rop) {}
    // Drawing the layer has no primitive for: Paint gets the painter with the
    // context's clip, its transform mapping device pixels.
    virtual void Custom(const TDC&, const std::function<void(QPainter&)>& paint) {}
    // While held, text calls that continue one another are joined into one
    // run on every device; the last release draws what waits.
    virtual void HoldText(bool hold) {}
    // Draws what is held back (text waiting to be joined, work handed on).
    virtual void Flush() {}
};

// A backend that holds work back registers while it lives, so that GdiFlush
// on its thread reaches it.
void AddLiveBackend(TDcBackend* backend);
void RemoveLiveBackend(TDcBackend* backend);

// Whether a text call may join the characters around it on a document:
// one character, no box, a transparent background, not turned.
bool JoinableText(const TDcState& s, const TTextRun& run, const TRealFont& font);

// Where joined text stands, for the next character to continue it.
struct TTextJoin {
    std::shared_ptr<TFontGlyphs> Glyphs;
    COLORREF TextColor = 0;
    bool HasClip = false;
    QRect Clip;
    int Baseline = 0;
    int EndX = 0;  // where a following character continues the text
    // Same font, colour and clip, on the baseline right where it ended.
    bool Continues(const TDcState& s, const TRealFont& font, QPoint start) const
    {
        return Glyphs == font.Glyphs() && TextColor == s.TextColor && HasClip == s.HasClip &&
               (!s.HasClip || Clip == s.Clip) && Baseline == start.y() && EndX == start.x();
    }
};

// A device context over a QPainter, or recording what is drawn on it.
class TDC {
public:
    TDC(const TDeviceInfo& info, std::unique_ptr<TDcBackend> backend);
    ~TDC();
    TDC(const TDC&) = delete;
    TDC& operator=(const TDC&) = delete;

    TDcBackend& Backend() const { return *FBackend; }
    bool Recording() const { return FRecording; }
    // A buffer for the character positions of one text call.
    std::vector<int>& TextPositions() { return FTextPositions; }
    const TDeviceInfo& Info() const { return FInfo; }
    void SetInfo(const TDeviceInfo& info);
    TDcState& State() { return FState; }
    const TDcState& State() const { return FState; }

    // Logical to device pixels, saturated far beyond any device.
    QPoint ToDevice(TPoint p) const;
    QPoint ToDevice(int x, int y) const { return ToDevice(TPoint{x, y}); }
    TPoint ToLogical(QPoint p) const;
    // A logical length as device pixels along X or Y (sign kept).
    int ScaleX(int length) const;
    int ScaleY(int length) const;
    int UnscaleX(int length) const;
    // Both corners converted, then ordered.
    QRect ToDeviceRect(int left, int top, int right, int bottom) const;

    // The selected font at this device's size of it.
    const TRealFont& RealFont() const;
    // Device pen width: 0 for a null pen, at least 1 otherwise.
    int PenWidth() const;

    void Select(TGdiObject*& slot, TGdiObject* obj);
    int SaveState();
    bool RestoreState(int level);
    void Log(const char* call, std::vector<int32_t> args, const QString& text = {},
             const TGdiObject* object = nullptr) const;

private:
    TDeviceInfo FInfo;
    std::unique_ptr<TDcBackend> FBackend;
    TDcState FState;
    std::vector<TDcState> FSaved;
    // The fonts last made, newest first: callers switch between a few.
    struct TFontEntry {
        uint64_t Of = 0;
        int Height = 0;
        int Width = 0;
        std::shared_ptr<const TRealFont> Font;
    };
    mutable std::vector<TFontEntry> FFonts;
    // The last font asked for and the mapping it was asked under.
    struct TFontKey {
        uint64_t Of = 0;
        int LfHeight = 0, LfWidth = 0;
        TSize WindowExt, ViewportExt;
        bool operator==(const TFontKey&) const = default;
    };
    mutable TFontKey FLastKey;
    mutable const TRealFont* FLast = nullptr;
    bool FRecording = false;
    std::vector<int> FTextPositions;
};

} // namespace kiv

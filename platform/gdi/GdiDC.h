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

    // A copy of what the object holds, for the recording context's log.
    TGdiObjectRecord Record() const;
};

// The font of a context as measured on its device, in device pixels.
struct TRealFont {
    // The font as made for the device, its metrics taken in device pixels;
    // Escapement in tenths of a degree.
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

// The shapes the shape calls draw: Rectangle, RoundRect, Ellipse, Arc, Chord
// and Pie.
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
    // False for a context that only measures: the drawing calls then fail.
    virtual bool CanDraw() const { return true; }
    // Keeps the record of a call; only the recording backend keeps them.
    virtual void Log(const TDC&, TGdiRecord&&) {}
    // The log of a recording backend; null for the others.
    virtual std::vector<TGdiRecord>* Records() { return nullptr; }
    // The painter drawing on the device, with what waits drawn first; null for
    // backends without one.
    virtual QPainter* Painter() { return nullptr; }
    // Moves device pixel (0, 0) to (x, y) of the drawing surface.
    virtual void SetOrigin(int x, int y) {}

    // Fills a rectangle of device pixels with a brush, in copy mode.
    virtual void FillRect(const TDC&, const QRect&, const TGdiObject&) {}
    // Draws a line between device pixels with the context's pen and mix mode.
    virtual void Line(const TDC&, QPoint, QPoint) {}
    // Draws a shape with the context's pen, brush and mix mode.
    virtual void Shape(const TDC&, const TShape&) {}
    // Draws lines through the points with the context's pen; Closed closes them
    // and fills the inside with the brush by the even-odd rule.
    virtual void Poly(const TDC&, const std::vector<QPoint>&, bool closed) {}
    // Sets one device pixel to the colour.
    virtual void Pixel(const TDC&, QPoint, COLORREF) {}
    // Draws a text run in the context's text colour, background and clip.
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
// Unregisters a backend as it goes, on whatever thread made it.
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
    // A context on Info's device drawing through Backend, with the system font,
    // the black pen and the white brush selected. Raises EGdiError for a
    // resolution that is not positive.
    TDC(const TDeviceInfo& info, std::unique_ptr<TDcBackend> backend);
    ~TDC();
    TDC(const TDC&) = delete;
    TDC& operator=(const TDC&) = delete;

    // What the context draws through.
    TDcBackend& Backend() const { return *FBackend; }
    // True for a recording context (its backend keeps a log).
    bool Recording() const { return FRecording; }
    // A buffer for the character positions of one text call.
    std::vector<int>& TextPositions() { return FTextPositions; }
    // What the device reports. Setting it fills a printable size of 0 from the
    // physical size less the offsets and moves the backend's origin; a resolution
    // that is not positive raises EGdiError.
    const TDeviceInfo& Info() const { return FInfo; }
    void SetInfo(const TDeviceInfo& info);
    // The current state: selected objects, colours, modes, mapping, position and
    // clip.
    TDcState& State() { return FState; }
    const TDcState& State() const { return FState; }

    // Logical to device pixels, saturated far beyond any device.
    QPoint ToDevice(TPoint p) const;
    QPoint ToDevice(int x, int y) const { return ToDevice(TPoint{x, y}); }
    // Device pixels to logical units, saturated.
    TPoint ToLogical(QPoint p) const;
    // A logical length as device pixels along X or Y (sign kept).
    int ScaleX(int length) const;
    // A logical length as device pixels along Y (sign kept).
    int ScaleY(int length) const;
    // A length of device pixels along X as logical units (sign kept).
    int UnscaleX(int length) const;
    // Both corners converted, then ordered.
    QRect ToDeviceRect(int left, int top, int right, int bottom) const;

    // The selected font at this device's size of it.
    const TRealFont& RealFont() const;
    // Device pen width: 0 for a null pen, at least 1 otherwise.
    int PenWidth() const;

    // Puts Obj into a slot of the state, counting its selections, and lets go of
    // the one the slot held (freeing it when it was released meanwhile).
    void Select(TGdiObject*& slot, TGdiObject* obj);
    // Pushes a copy of the state; returns the new level (1 for the first).
    int SaveState();
    // Restores a saved level (negative: counted back from the last save) and drops
    // the levels above it; false for a level never saved or dropped.
    bool RestoreState(int level);
    // Hands a call, with the state after it, to the backend's log; does nothing
    // unless the context records.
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

/*
 * Emulates a GDI-style drawing interface on top of Qt. Handle functions create, select and free
 * drawing objects, keep each context's colours, modes, mapping and clip, and hand drawing calls to
 * the context's backend in device pixels. Objects live in a process-wide registry, so a handle can
 * be checked with IsLive before use. A select count held by contexts and their saved states keeps
 * an object alive, and ReleaseObject defers freeing until that count drops. Logical coordinates
 * become device pixels through window and viewport origins and extents, with 64-bit rounding and
 * saturation, and fonts are realised through a per-context list in front of a shared cache.
 */
#include "platform/gdi/Gdi.h"
#include "platform/gdi/Dib.h"
#include "platform/gdi/GdiDC.h"
#include "platform/gdi/GdiFonts.h"
#include "platform/rtl/KivMath.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>
#include <unordered_set>

namespace kiv {

// ---- Objects

namespace {

// Coordinates beyond this are cut to it: far outside any device, and room
// enough that widths and sums of them never overflow.
constexpr int64_t Saturation = int64_t(1) << 28;

// Clamps to plus or minus 2^28, so a sum of two saturated coordinates still fits in 32 bits.
int32_t Saturate(int64_t v) { return int32_t(std::clamp<int64_t>(v, -Saturation, Saturation)); }

// a * b / c rounded to nearest with halves away from zero, as MulDiv does,
// over 64-bit operands; c is never 0 here (extents refuse 0).
int64_t ScaleRound(int64_t a, int64_t b, int64_t c)
{
    if (b == c)  // one to one, the usual mapping
        return std::clamp<int64_t>(a, -Saturation, Saturation);
    // The 128-bit product cannot overflow for any 64-bit operands. Rounding works on magnitudes,
    // so halves go away from zero for either sign: 5*1/2 gives 3 and -5*1/2 gives -3.
    const __int128 p = __int128(a) * b;
    const bool negative = (p < 0) != (c < 0);
    const unsigned __int128 up = p < 0 ? (unsigned __int128)(-p) : (unsigned __int128)p;
    const unsigned __int128 uc = c < 0 ? (unsigned __int128)(-(__int128)c) : (unsigned __int128)c;
    const unsigned __int128 q = (up + uc / 2) / uc;
    const __int128 r = negative ? -(__int128)q : (__int128)q;
    // The quotient is clamped to the saturation range before narrowing back to 64 bits.
    if (r > Saturation)
        return Saturation;
    if (r < -Saturation)
        return -Saturation;
    return int64_t(r);
}

// Holds every object made by NewObject, so a handle can be checked for liveness without
// dereferencing it. NextId gives each object a number that is not reused, and the font caches use
// it in their keys.
struct TRegistry {
    std::mutex Lock;
    std::unordered_set<TGdiObject*> Objects;
    uint64_t NextId = 1;
};

TRegistry& Registry()
{
    static TRegistry* registry = new TRegistry;  // lives as long as the process, like the stock objects
    return *registry;
}

TGdiObject* NewObject(TGdiObjectKind kind)
{
    // Each object is registered and numbered under the lock; ids start at 1.
    auto* obj = new TGdiObject;
    obj->Kind = kind;
    TRegistry& r = Registry();
    std::lock_guard guard(r.Lock);
    obj->Id = r.NextId++;
    r.Objects.insert(obj);
    return obj;
}

TGdiObject* MakeFont(const LOGFONTW& lf)
{
    TGdiObject* o = NewObject(TGdiObjectKind::Font);
    o->Font = lf;
    return o;
}

TGdiObject* MakePen(uint32_t style, int width, COLORREF color)
{
    TGdiObject* o = NewObject(TGdiObjectKind::Pen);
    o->Pen.lopnStyle = style;
    // Negative widths become 0, and only the x part of the width is kept.
    o->Pen.lopnWidth = TPoint{std::max(0, width), 0};
    // The high byte of the colour is dropped, leaving only red, green and blue.
    o->Pen.lopnColor = color & 0x00FFFFFF;
    return o;
}

TGdiObject* MakeBrush(uint32_t style, COLORREF color, uintptr_t hatch)
{
    TGdiObject* o = NewObject(TGdiObjectKind::Brush);
    o->Brush.lbStyle = style;
    o->Brush.lbColor = color & 0x00FFFFFF;
    o->Brush.lbHatch = hatch;
    return o;
}

void SetFace(LOGFONTW& lf, const char* face)
{
    // Copies at most LF_FACESIZE - 1 characters, widening each byte to one UTF-16 unit.
    for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i)
        lf.lfFaceName[i] = char16_t(face[i]);
}

// Stock indices run from 0 to DEFAULT_GUI_FONT; indices with no object made below stay null.
constexpr int StockCount = DEFAULT_GUI_FONT + 1;

const std::array<TGdiObject*, StockCount>& StockObjects()
{
    // Built once, on first use, by the static initialiser. The objects are never freed, and a
    // Stock value of zero or more keeps DeleteObject, ReleaseObject and Unreference from freeing
    // them.
    static const std::array<TGdiObject*, StockCount> stock = [] {
        std::array<TGdiObject*, StockCount> s{};
        s[WHITE_BRUSH] = MakeBrush(BS_SOLID, 0xFFFFFF, 0);
        s[LTGRAY_BRUSH] = MakeBrush(BS_SOLID, 0xC0C0C0, 0);
        s[GRAY_BRUSH] = MakeBrush(BS_SOLID, 0x808080, 0);
        s[DKGRAY_BRUSH] = MakeBrush(BS_SOLID, 0x404040, 0);
        s[BLACK_BRUSH] = MakeBrush(BS_SOLID, 0x000000, 0);
        s[NULL_BRUSH] = MakeBrush(BS_NULL, 0, 0);
        s[WHITE_PEN] = MakePen(PS_SOLID, 0, 0xFFFFFF);
        s[BLACK_PEN] = MakePen(PS_SOLID, 0, 0x000000);
        s[NULL_PEN] = MakePen(PS_NULL, 0, 0);
        LOGFONTW system;
        system.lfHeight = 16;
        system.lfWeight = FW_BOLD;
        system.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
        SetFace(system, "System");
        s[SYSTEM_FONT] = MakeFont(system);
        LOGFONTW gui;
        gui.lfHeight = -11;
        gui.lfWeight = FW_NORMAL;
        gui.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
        SetFace(gui, "MS Sans Serif");
        s[DEFAULT_GUI_FONT] = MakeFont(gui);
        // Marks each made entry with its own index.
        for (int i = 0; i < StockCount; ++i)
            if (s[size_t(i)])
                s[size_t(i)]->Stock = i;
        return s;
    }();
    return stock;
}

// Looks the pointer up in the registry without reading through it, so a freed or unknown handle
// gives false.
bool IsLive(const TGdiObject* obj)
{
    if (!obj)
        return false;
    TRegistry& r = Registry();
    std::lock_guard guard(r.Lock);
    return r.Objects.count(const_cast<TGdiObject*>(obj)) != 0;
}

// The object is unregistered before it is deleted, so IsLive gives false for it from then on.
void FreeObject(TGdiObject* obj)
{
    {
        TRegistry& r = Registry();
        std::lock_guard guard(r.Lock);
        r.Objects.erase(obj);
    }
    delete obj;
}

void Reference(TGdiObject* obj)
{
    if (obj)
        ++obj->SelectCount;
}

// Frees an object that was released while still selected, once its last selection goes. Stock
// objects are never freed here, and objects not marked DeleteWhenFree stay until DeleteObject.
void Unreference(TGdiObject* obj)
{
    if (!obj)
        return;
    if (--obj->SelectCount <= 0 && obj->DeleteWhenFree && obj->Stock < 0)
        FreeObject(obj);
}

// Contexts are not registered, so only null is refused.
bool Valid(HDC dc) { return dc != nullptr; }

} // namespace

// Copies kind, per-kind data and stock index into a record for the call log.
TGdiObjectRecord TGdiObject::Record() const
{
    TGdiObjectRecord r;
    r.Kind = Kind;
    r.Font = Font;
    r.Pen = Pen;
    r.Brush = Brush;
    r.Region = Region;
    r.Pattern = Pattern;
    r.Stock = Stock;
    return r;
}

HFONT CreateFontIndirectW(const LOGFONTW* lf) { return lf ? MakeFont(*lf) : nullptr; }

HPEN CreatePenIndirect(const LOGPEN* lp)
{
    // Only the x part of the pen width is used.
    return lp ? MakePen(lp->lopnStyle, lp->lopnWidth.x, lp->lopnColor) : nullptr;
}

HPEN CreatePen(int style, int width, COLORREF color)
{
    if (style < 0 || style > int(PS_INSIDEFRAME))
        return nullptr;
    return MakePen(uint32_t(style), width, color);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb)
{
    if (!lb)
        return nullptr;
    // A hatched brush must name a known hatch; the other styles store 0 as the hatch.
    if (lb->lbStyle == BS_HATCHED && lb->lbHatch > HS_DIAGCROSS)
        return nullptr;
    if (lb->lbStyle != BS_SOLID && lb->lbStyle != BS_NULL && lb->lbStyle != BS_HATCHED)
        return nullptr;
    return MakeBrush(lb->lbStyle, lb->lbColor, lb->lbStyle == BS_HATCHED ? lb->lbHatch : 0);
}

HBRUSH CreateSolidBrush(COLORREF color) { return MakeBrush(BS_SOLID, color, 0); }

HBRUSH CreateHatchBrush(int hatch, COLORREF color)
{
    if (hatch < 0 || hatch > int(HS_DIAGCROSS))
        return nullptr;
    return MakeBrush(BS_HATCHED, color, uintptr_t(hatch));
}

HBITMAP CreateBitmap(int width, int height, unsigned planes, unsigned bitCount, const void* bits)
{
    // Only monochrome bitmaps of up to 256 by 256 pixels are made.
    if (planes != 1 || bitCount != 1 || width <= 0 || height <= 0 || width > 256 || height > 256)
        return nullptr;
    QImage mono(width, height, QImage::Format_Mono);
    mono.setColorCount(2);
    mono.setColor(0, qRgb(0, 0, 0));
    mono.setColor(1, qRgb(255, 255, 255));
    // Every pixel starts at index 0, black, so a null bits pointer gives an all-black bitmap.
    mono.fill(0);
    if (bits) {
        // Source rows are padded to 16-bit words, and only the data bytes of each row are copied.
        // Width 10 takes 2 data bytes of a 2-byte row; width 17 takes 3 of a 4-byte row.
        const int stride = ((width + 15) / 16) * 2;
        const auto* src = static_cast<const uint8_t*>(bits);
        for (int y = 0; y < height; ++y)
            std::memcpy(mono.scanLine(y), src + size_t(y) * size_t(stride), size_t((width + 7) / 8));
    }
    TGdiObject* o = NewObject(TGdiObjectKind::Bitmap);
    o->Pattern = mono;
    return o;
}

HBRUSH CreatePatternBrush(HBITMAP bitmap)
{
    if (!IsLive(bitmap) || bitmap->Kind != TGdiObjectKind::Bitmap)
        return nullptr;
    TGdiObject* o = MakeBrush(BS_PATTERN, 0, 0);
    // The brush takes a deep copy of the pattern, so deleting the bitmap afterwards leaves the
    // brush as it is.
    o->Pattern = bitmap->Pattern.copy();
    return o;
}

HRGN CreateRectRgn(int left, int top, int right, int bottom)
{
    TGdiObject* o = NewObject(TGdiObjectKind::Region);
    // Corners are put in order, so the region is never inverted.
    o->Region = TRect{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    return o;
}

HGDIOBJ GetStockObject(int index)
{
    if (index < 0 || index >= StockCount)
        return nullptr;
    return StockObjects()[size_t(index)];
}

// Refuses stock objects and objects still held by a context or a saved state; ReleaseObject defers
// instead.
bool DeleteObject(HGDIOBJ obj)
{
    if (!IsLive(obj) || obj->Stock >= 0 || obj->SelectCount > 0)
        return false;
    FreeObject(obj);
    return true;
}

// Frees the object at once when nothing holds it. Otherwise it marks the object so that the last
// Unreference frees it, and SelectObject refuses marked objects from then on.
void ReleaseObject(HGDIOBJ obj)
{
    if (!IsLive(obj) || obj->Stock >= 0)
        return;
    if (obj->SelectCount > 0)
        obj->DeleteWhenFree = true;
    else
        FreeObject(obj);
}

// With a null buffer, returns the size needed. Otherwise copies that many bytes, or fewer when
// size is smaller, and returns the count. Regions and bitmaps give 0.
int GetObjectW(HGDIOBJ obj, int size, void* buffer)
{
    if (!IsLive(obj))
        return 0;
    const void* source = nullptr;
    int need = 0;
    switch (obj->Kind) {
    case TGdiObjectKind::Font: source = &obj->Font, need = int(sizeof(LOGFONTW)); break;
    case TGdiObjectKind::Pen: source = &obj->Pen, need = int(sizeof(LOGPEN)); break;
    case TGdiObjectKind::Brush: source = &obj->Brush, need = int(sizeof(LOGBRUSH)); break;
    default: return 0;
    }
    if (!buffer)
        return need;
    // A negative size copies nothing.
    const int n = std::clamp(size, 0, need);
    std::memcpy(buffer, source, size_t(n));
    return n;
}

unsigned GetObjectType(HGDIOBJ obj)
{
    if (!IsLive(obj))
        return 0;
    switch (obj->Kind) {
    case TGdiObjectKind::Font: return OBJ_FONT;
    case TGdiObjectKind::Pen: return OBJ_PEN;
    case TGdiObjectKind::Brush: return OBJ_BRUSH;
    case TGdiObjectKind::Region: return OBJ_REGION;
    case TGdiObjectKind::Bitmap: return OBJ_BITMAP;
    default: return 0;
    }
}

// Regions and other types give null, since the clip is kept as a rectangle and not as an object.
HGDIOBJ GetCurrentObject(HDC dc, unsigned type)
{
    if (!Valid(dc))
        return nullptr;
    switch (type) {
    case OBJ_FONT: return dc->State().Font;
    case OBJ_PEN: return dc->State().Pen;
    case OBJ_BRUSH: return dc->State().Brush;
    default: return nullptr;
    }
}

// ---- The context

TRealFont::TRealFont(const QFont& font, int escapement)
    : Font(font), Metrics(font), Ascent(Metrics.ascent()), Descent(Metrics.descent()),
      Leading(std::max(0, Metrics.leading())), Escapement(escapement)
{
}

// Gives the device-pixel advance of the character at index. A valid surrogate pair is measured as
// one character. Characters below U+3000 are cached in 256-entry blocks made on demand, with -1
// marking an unmeasured slot, so a repeated character is measured once.
int TRealFont::Advance(const char16_t* text, int count, int index) const
{
    const char16_t c = text[index];
    if (QChar::isHighSurrogate(c) && index + 1 < count && QChar::isLowSurrogate(text[index + 1]))
        return Metrics.horizontalAdvance(QString::fromUtf16(text + index, 2));
    constexpr char16_t flatLimit = 0x3000;
    // Lone surrogates and characters from U+3000 up are measured on every call instead of being
    // cached.
    if (c >= flatLimit || QChar::isSurrogate(c))
        return Metrics.horizontalAdvance(QChar(c));
    if (FAdvances.empty())
        FAdvances.resize(flatLimit / 256);
    auto& block = FAdvances[c >> 8];
    if (!block) {
        block = std::make_unique<std::array<int, 256>>();
        block->fill(-1);
    }
    int& a = (*block)[c & 0xFF];
    if (a < 0)
        a = Metrics.horizontalAdvance(QChar(c));
    return a;
}

// Gives one entry per UTF-16 unit; the low half of a surrogate pair gets 0, because the pair's
// advance is stored at its high half.
std::vector<int> TRealFont::Advances(const char16_t* text, int count) const
{
    std::vector<int> out(size_t(std::max(0, count)), 0);
    for (int i = 0; i < count; ++i) {
        out[size_t(i)] = Advance(text, count, i);
        if (QChar::isHighSurrogate(text[i]) && i + 1 < count && QChar::isLowSurrogate(text[i + 1]))
            ++i;
    }
    return out;
}

// Writes each unit's start into out, which must hold count ints, and returns the total width. The
// low half of a pair gets the position after the pair: advances 5 for "a" and 8 for a following
// pair give starts 0, 5, 13 and width 13.
int64_t TRealFont::Starts(const char16_t* text, int count, int* out) const
{
    int64_t pos = 0;
    for (int i = 0; i < count; ++i) {
        out[i] = Saturate(pos);
        pos += Advance(text, count, i);
        if (QChar::isHighSurrogate(text[i]) && i + 1 < count && QChar::isLowSurrogate(text[i + 1]))
            out[++i] = Saturate(pos);
    }
    return pos;
}

// Sums the advances, counting each pair once; the total is 64-bit, so long texts cannot overflow
// it.
int64_t TRealFont::Width(const char16_t* text, int count) const
{
    int64_t width = 0;
    for (int i = 0; i < count; ++i) {
        width += Advance(text, count, i);
        if (QChar::isHighSurrogate(text[i]) && i + 1 < count && QChar::isLowSurrogate(text[i + 1]))
            ++i;
    }
    return width;
}

// Glyph data is built on first request and then shared by every holder of the pointer.
const std::shared_ptr<TFontGlyphs>& TRealFont::Glyphs() const
{
    if (!FGlyphs)
        FGlyphs = std::make_shared<TFontGlyphs>(Font);
    return FGlyphs;
}

// A context starts with the stock system font, black pen and white brush, set directly without
// Reference; the later Unreference of a stock object never frees it.
TDC::TDC(const TDeviceInfo& info, std::unique_ptr<TDcBackend> backend) : FBackend(std::move(backend))
{
    // Whether this context records is fixed here, from whether the backend keeps records at all.
    FRecording = FBackend->Records() != nullptr;
    SetInfo(info);
    const auto& stock = StockObjects();
    FState.Font = stock[SYSTEM_FONT];
    FState.Pen = stock[BLACK_PEN];
    FState.Brush = stock[WHITE_BRUSH];
}

// A zero or negative resolution throws. Missing printable sizes are derived from the physical size
// less an equal margin on each side: 5100 wide with offset 150 gives 4800. FLast is cleared, so
// the next RealFont looks the font up again at the new resolution.
void TDC::SetInfo(const TDeviceInfo& info)
{
    if (info.DpiX <= 0 || info.DpiY <= 0)
        throw EGdiError(QStringLiteral("Device resolution must be positive"));
    FInfo = info;
    FLast = nullptr;
    if (FInfo.HorzRes <= 0)
        FInfo.HorzRes = std::max(0, FInfo.PhysicalWidth - 2 * FInfo.OffsetX);
    if (FInfo.VertRes <= 0)
        FInfo.VertRes = std::max(0, FInfo.PhysicalHeight - 2 * FInfo.OffsetY);
    FBackend->SetOrigin(FInfo.OriginX, FInfo.OriginY);
}

// Releases the current state's selections and those of every saved state, matching the references
// taken by Select and SaveState.
TDC::~TDC()
{
    Unreference(FState.Font);
    Unreference(FState.Pen);
    Unreference(FState.Brush);
    for (TDcState& s : FSaved) {
        Unreference(s.Font);
        Unreference(s.Pen);
        Unreference(s.Brush);
    }
}

// Maps logical to device as (p - WindowOrg) * ViewportExt / WindowExt + ViewportOrg, rounding
// halves away from zero. With window origin 100 and extents 1000 to 300, x 250 gives 150*300/1000
// = 45, plus the viewport origin.
QPoint TDC::ToDevice(TPoint p) const
{
    const TDcState& s = FState;
    const int64_t x = ScaleRound(int64_t(p.x) - s.WindowOrg.x, s.ViewportExt.cx, s.WindowExt.cx) + s.ViewportOrg.x;
    const int64_t y = ScaleRound(int64_t(p.y) - s.WindowOrg.y, s.ViewportExt.cy, s.WindowExt.cy) + s.ViewportOrg.y;
    return QPoint(Saturate(x), Saturate(y));
}

// The inverse mapping, with the extents swapped; after rounding, a round trip can be off by one
// unit.
TPoint TDC::ToLogical(QPoint p) const
{
    const TDcState& s = FState;
    const int64_t x = ScaleRound(int64_t(p.x()) - s.ViewportOrg.x, s.WindowExt.cx, s.ViewportExt.cx) + s.WindowOrg.x;
    const int64_t y = ScaleRound(int64_t(p.y()) - s.ViewportOrg.y, s.WindowExt.cy, s.ViewportExt.cy) + s.WindowOrg.y;
    return TPoint{Saturate(x), Saturate(y)};
}

// These scale lengths, not points: no origins are applied, and the sign follows the extents, so
// callers take abs where they want a size.
int TDC::ScaleX(int length) const { return Saturate(ScaleRound(length, FState.ViewportExt.cx, FState.WindowExt.cx)); }
int TDC::ScaleY(int length) const { return Saturate(ScaleRound(length, FState.ViewportExt.cy, FState.WindowExt.cy)); }
int TDC::UnscaleX(int length) const { return Saturate(ScaleRound(length, FState.WindowExt.cx, FState.ViewportExt.cx)); }

// Puts the mapped corners in order, so flipped extents still give a positive rectangle, and leaves
// out the right and bottom edges: logical 0,0 to 10,10 at one to one covers pixels 0 to 9.
QRect TDC::ToDeviceRect(int left, int top, int right, int bottom) const
{
    const QPoint a = ToDevice(left, top);
    const QPoint b = ToDevice(right, bottom);
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()) - 1, std::max(a.y(), b.y()) - 1));
}

namespace {

// Fonts made at a size, kept for every context: a page file's players make
// their font objects again on each page, and the glyphs and advances of a
// font are slow to learn.
struct TFontCacheEntry {
    LOGFONTW Font;
    bool Gui = false;  // the face names were looked up among the installed families
    // Shared with every context that realised the same font.
    std::shared_ptr<const TRealFont> Made;
};

// The application thread's fonts. Never destroyed at exit: an application
// that is itself a static object empties it (the post routine below) after
// static destructors have run.
std::vector<TFontCacheEntry>& ApplicationFonts()
{
    static std::vector<TFontCacheEntry>& kept = *new std::vector<TFontCacheEntry>;
    return kept;
}

// Returns a realised font for lf at the given device height and width from a most-recently-used
// list of 32. On the application thread the list is shared by every context; on other threads each
// thread keeps its own. A hit moves to the front, and a miss builds the font with FontFromLogFont
// and drops the oldest entry. The key also records whether a GUI application exists, so fonts made
// with and without one are never mixed.
std::shared_ptr<const TRealFont> SharedRealFont(const LOGFONTW& lf, int height, int width)
{
    // per thread: Qt's font engines belong to the thread that made them
    thread_local std::vector<TFontCacheEntry> workerFonts;
    const bool application = OnApplicationThread();
    std::vector<TFontCacheEntry>& cache = application ? ApplicationFonts() : workerFonts;
    LOGFONTW key = lf;
    key.lfHeight = height;
    key.lfWidth = width;
    const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    for (size_t i = 0; i < cache.size(); ++i) {
        if (cache[i].Font == key && cache[i].Gui == gui) {
            // The rotation moves entry i to the front and shifts the entries before it back by
            // one, keeping the list in order of last use.
            std::rotate(cache.begin(), cache.begin() + std::ptrdiff_t(i), cache.begin() + std::ptrdiff_t(i) + 1);
            return cache.front().Made;
        }
    }
    auto made = std::make_shared<const TRealFont>(FontFromLogFont(lf, height, width), lf.lfEscapement);
    // emptied while the application still stands: fonts that outlive it are not safe to free
    if (cache.empty() && application)
        qAddPostRoutine([] { ApplicationFonts().clear(); });
    cache.insert(cache.begin(), TFontCacheEntry{key, gui, made});
    if (cache.size() > 32)
        cache.pop_back();
    return made;
}

} // namespace

// False while no application object exists, so every thread uses its own per-thread cache until
// then.
bool OnApplicationThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Realises the selected font for the current mapping. The last result is reused while the font id,
// its requested size and both extents stay the same. Otherwise it searches an eight-entry
// per-context list keyed by id and device size, then the shared cache.
const TRealFont& TDC::RealFont() const
{
    const TGdiObject* f = FState.Font;
    const TFontKey key{f->Id, f->Font.lfHeight, f->Font.lfWidth, FState.WindowExt, FState.ViewportExt};
    if (FLast && key == FLastKey)
        return *FLast;
    // lfHeight 0 asks for 10 points at the device's vertical resolution; at 300 dpi, 10*300/72
    // rounds to 42 and becomes -42. Any other height is scaled from logical units to device
    // pixels.
    int height = f->Font.lfHeight == 0 ? -MulDiv(10, FInfo.DpiY, 72) : ScaleY(f->Font.lfHeight);
    // The result keeps the sign of lfHeight whatever the signs of the extents; a height that
    // scales to 0 becomes -1 so that some size is still asked for.
    if (height != 0)
        height = f->Font.lfHeight > 0 ? std::abs(height) : -std::abs(height);
    else
        height = -1;
    // The width is scaled the same way but always positive; 0 stays 0.
    const int width = std::abs(ScaleX(f->Font.lfWidth));
    for (size_t i = 0; i < FFonts.size(); ++i) {
        if (FFonts[i].Of == f->Id && FFonts[i].Height == height && FFonts[i].Width == width) {
            std::rotate(FFonts.begin(), FFonts.begin() + std::ptrdiff_t(i), FFonts.begin() + std::ptrdiff_t(i) + 1);
            FLastKey = key;
            FLast = FFonts.front().Font.get();
            return *FLast;
        }
    }
    auto made = SharedRealFont(f->Font, height, width);
    FFonts.insert(FFonts.begin(), TFontEntry{f->Id, height, width, made});
    if (FFonts.size() > 8)
        FFonts.pop_back();
    FLastKey = key;
    FLast = made.get();
    return *FLast;
}

// 0 for a null pen; otherwise at least 1, so a pen of width 0 still draws one device pixel.
int TDC::PenWidth() const
{
    const LOGPEN& p = FState.Pen->Pen;
    if (p.lopnStyle == PS_NULL)
        return 0;
    return std::max(1, std::abs(ScaleX(p.lopnWidth.x)));
}

// The new object is referenced before the old one is released, so reselecting the object already
// in the slot cannot free it in between.
void TDC::Select(TGdiObject*& slot, TGdiObject* obj)
{
    TGdiObject* old = slot;
    Reference(obj);
    slot = obj;
    Unreference(old);
}

// The saved copy holds its own reference to each selected object, so freeing stays deferred while
// any saved state names it. Returns the new depth, which starts at 1.
int TDC::SaveState()
{
    Reference(FState.Font);
    Reference(FState.Pen);
    Reference(FState.Brush);
    FSaved.push_back(FState);
    return int(FSaved.size());
}

// Positive levels count from the oldest save (1 is the first), negative ones back from the newest
// (-1 is the last); 0 or out of range fails. The restored state takes over the saved copy's
// references, the current state's are dropped, and newer saves are released. With 3 saves, level
// -1 restores the newest and leaves two; level 2 restores the second and leaves one.
bool TDC::RestoreState(int level)
{
    const int count = int(FSaved.size());
    const int index = level < 0 ? count + level : level - 1;
    if (level == 0 || index < 0 || index >= count)
        return false;
    Unreference(FState.Font);
    Unreference(FState.Pen);
    Unreference(FState.Brush);
    FState = FSaved[size_t(index)];
    for (int i = index + 1; i < count; ++i) {
        Unreference(FSaved[size_t(i)].Font);
        Unreference(FSaved[size_t(i)].Pen);
        Unreference(FSaved[size_t(i)].Brush);
    }
    FSaved.resize(size_t(index));
    return true;
}

// Does nothing unless the backend keeps records. Otherwise it stores the selected objects,
// colours, modes and position with the call, so each record stands on its own.
void TDC::Log(const char* call, std::vector<int32_t> args, const QString& text, const TGdiObject* object) const
{
    if (!FBackend->Records())
        return;
    TGdiRecord r;
    r.Call = QString::fromLatin1(call);
    r.Args = std::move(args);
    r.Text = text;
    if (object)
        r.Object = object->Record();
    r.Font = FState.Font->Font;
    r.Pen = FState.Pen->Pen;
    r.Brush = FState.Brush->Brush;
    r.TextColor = FState.TextColor;
    r.BkColor = FState.BkColor;
    r.BkMode = FState.BkMode;
    r.TextAlign = FState.TextAlign;
    r.Rop2 = FState.Rop2;
    r.MapMode = FState.MapMode;
    r.Position = FState.Position;
    FBackend->Log(*this, std::move(r));
}

bool DeleteDC(HDC dc)
{
    if (!Valid(dc))
        return false;
    // Deleting the context runs its destructor, which releases every selection it holds.
    delete dc;
    return true;
}

bool ResetDCInfo(HDC dc, const TDeviceInfo& info)
{
    // The resolution is checked here so that SetInfo, which throws on a bad one, is only reached
    // with a good one.
    if (!Valid(dc) || info.DpiX <= 0 || info.DpiY <= 0)
        return false;
    dc->SetInfo(info);
    return true;
}

QPainter* GetDCPainter(HDC dc) { return Valid(dc) ? dc->Backend().Painter() : nullptr; }

// Lets a caller draw with a QPainter directly. The call is logged even when the backend cannot
// draw, and a null paint function only logs.
bool PaintOnDC(HDC dc, const char* call, std::vector<int32_t> args, const QString& text,
               const std::function<void(QPainter&)>& paint)
{
    if (!Valid(dc))
        return false;
    dc->Log(call, std::move(args), text);
    if (!dc->Backend().CanDraw())
        return false;
    if (paint)
        dc->Backend().Custom(*dc, paint);
    return true;
}

const std::vector<TGdiRecord>* GetDCRecords(HDC dc) { return Valid(dc) ? dc->Backend().Records() : nullptr; }

void ClearDCRecords(HDC dc)
{
    if (auto* r = Valid(dc) ? dc->Backend().Records() : nullptr)
        r->clear();
}

// Fonts, pens and brushes replace the matching slot of the state and return the object they
// replace. A region is not kept as a selection but applied as the clip, and its region kind comes
// back cast to a handle. Objects already released with ReleaseObject are refused.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj)
{
    if (!Valid(dc) || !IsLive(obj) || obj->DeleteWhenFree)
        return nullptr;
    TDcState& s = dc->State();
    HGDIOBJ previous = nullptr;
    switch (obj->Kind) {
    case TGdiObjectKind::Font: previous = s.Font; dc->Select(s.Font, obj); break;
    case TGdiObjectKind::Pen: previous = s.Pen; dc->Select(s.Pen, obj); break;
    case TGdiObjectKind::Brush: previous = s.Brush; dc->Select(s.Brush, obj); break;
    case TGdiObjectKind::Region: {
        const int kind = SelectClipRgn(dc, obj);
        return kind == RGN_ERROR ? nullptr : reinterpret_cast<HGDIOBJ>(intptr_t(kind));
    }
    default: return nullptr;
    }
    dc->Log("SelectObject", {}, {}, obj);
    return previous;
}

// ---- State

COLORREF SetTextColor(HDC dc, COLORREF color)
{
    if (!Valid(dc))
        return CLR_INVALID;
    const COLORREF old = dc->State().TextColor;
    // The high byte is cleared in the state, but the log keeps the colour as given.
    dc->State().TextColor = color & 0x00FFFFFF;
    dc->Log("SetTextColor", {int32_t(color)});
    return old;
}

COLORREF GetTextColor(HDC dc) { return Valid(dc) ? dc->State().TextColor : CLR_INVALID; }

COLORREF SetBkColor(HDC dc, COLORREF color)
{
    if (!Valid(dc))
        return CLR_INVALID;
    const COLORREF old = dc->State().BkColor;
    dc->State().BkColor = color & 0x00FFFFFF;
    dc->Log("SetBkColor", {int32_t(color)});
    return old;
}

COLORREF GetBkColor(HDC dc) { return Valid(dc) ? dc->State().BkColor : CLR_INVALID; }

// Modes other than TRANSPARENT and OPAQUE fail with 0 and leave the mode as it was.
int SetBkMode(HDC dc, int mode)
{
    if (!Valid(dc) || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    const int old = dc->State().BkMode;
    dc->State().BkMode = mode;
    dc->Log("SetBkMode", {mode});
    return old;
}

int GetBkMode(HDC dc) { return Valid(dc) ? dc->State().BkMode : 0; }

uint32_t SetTextAlign(HDC dc, uint32_t align)
{
    if (!Valid(dc))
        return 0xFFFFFFFF;
    const uint32_t old = dc->State().TextAlign;
    dc->State().TextAlign = align;
    dc->Log("SetTextAlign", {int32_t(align)});
    return old;
}

uint32_t GetTextAlign(HDC dc) { return Valid(dc) ? dc->State().TextAlign : 0xFFFFFFFF; }

int SetROP2(HDC dc, int rop2)
{
    // Values outside R2_BLACK to R2_WHITE fail with 0 and change nothing.
    if (!Valid(dc) || rop2 < R2_BLACK || rop2 > R2_WHITE)
        return 0;
    const int old = dc->State().Rop2;
    dc->State().Rop2 = rop2;
    dc->Log("SetROP2", {rop2});
    return old;
}

int GetROP2(HDC dc) { return Valid(dc) ? dc->State().Rop2 : 0; }

int SetStretchBltMode(HDC dc, int mode)
{
    if (!Valid(dc) || mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    const int old = dc->State().StretchMode;
    dc->State().StretchMode = mode;
    dc->Log("SetStretchBltMode", {mode});
    return old;
}

int GetStretchBltMode(HDC dc) { return Valid(dc) ? dc->State().StretchMode : 0; }

// The position is stored in logical units; it is mapped to the device only when something is drawn
// from it.
bool MoveToEx(HDC dc, int x, int y, TPoint* previous)
{
    if (!Valid(dc))
        return false;
    if (previous)
        *previous = dc->State().Position;
    dc->State().Position = TPoint{x, y};
    dc->Log("MoveToEx", {x, y});
    return true;
}

bool GetCurrentPositionEx(HDC dc, TPoint* point)
{
    if (!Valid(dc) || !point)
        return false;
    *point = dc->State().Position;
    return true;
}

// Only MM_TEXT and MM_ANISOTROPIC are accepted. Switching to MM_TEXT resets both extents to 1, so
// the mapping is only a shift by the origins, which are kept.
int SetMapMode(HDC dc, int mode)
{
    if (!Valid(dc) || (mode != MM_TEXT && mode != MM_ANISOTROPIC))
        return 0;
    TDcState& s = dc->State();
    const int old = s.MapMode;
    s.MapMode = mode;
    if (mode == MM_TEXT) {
        s.WindowExt = TSize{1, 1};
        s.ViewportExt = TSize{1, 1};
    }
    dc->Log("SetMapMode", {mode});
    return old;
}

int GetMapMode(HDC dc) { return Valid(dc) ? dc->State().MapMode : 0; }

namespace {

// Reports the old extent even outside MM_ANISOTROPIC, where the call succeeds without changing
// anything. A zero extent is refused because extents are divisors in ScaleRound.
bool SetExtent(HDC dc, int x, int y, TSize* previous, bool window)
{
    if (!Valid(dc))
        return false;
    TDcState& s = dc->State();
    TSize& ext = window ? s.WindowExt : s.ViewportExt;
    if (previous)
        *previous = ext;
    if (s.MapMode != MM_ANISOTROPIC)
        return true;  // fixed in the other modes
    if (x == 0 || y == 0)
        return false;
    ext = TSize{x, y};
    dc->Log(window ? "SetWindowExtEx" : "SetViewportExtEx", {x, y});
    return true;
}

// Origins change in every mapping mode.
bool SetOrigin(HDC dc, int x, int y, TPoint* previous, bool window)
{
    if (!Valid(dc))
        return false;
    TPoint& org = window ? dc->State().WindowOrg : dc->State().ViewportOrg;
    if (previous)
        *previous = org;
    org = TPoint{x, y};
    dc->Log(window ? "SetWindowOrgEx" : "SetViewportOrgEx", {x, y});
    return true;
}

} // namespace

bool SetWindowExtEx(HDC dc, int x, int y, TSize* previous) { return SetExtent(dc, x, y, previous, true); }
bool SetViewportExtEx(HDC dc, int x, int y, TSize* previous) { return SetExtent(dc, x, y, previous, false); }
bool SetWindowOrgEx(HDC dc, int x, int y, TPoint* previous) { return SetOrigin(dc, x, y, previous, true); }
bool SetViewportOrgEx(HDC dc, int x, int y, TPoint* previous) { return SetOrigin(dc, x, y, previous, false); }

bool GetWindowExtEx(HDC dc, TSize* size)
{
    if (!Valid(dc) || !size)
        return false;
    *size = dc->State().WindowExt;
    return true;
}

bool GetViewportExtEx(HDC dc, TSize* size)
{
    if (!Valid(dc) || !size)
        return false;
    *size = dc->State().ViewportExt;
    return true;
}

bool GetWindowOrgEx(HDC dc, TPoint* point)
{
    if (!Valid(dc) || !point)
        return false;
    *point = dc->State().WindowOrg;
    return true;
}

bool GetViewportOrgEx(HDC dc, TPoint* point)
{
    if (!Valid(dc) || !point)
        return false;
    *point = dc->State().ViewportOrg;
    return true;
}

// A count of 0 succeeds with no points; mapped values are saturated to plus or minus 2^28.
bool LPtoDP(HDC dc, TPoint* points, int count)
{
    if (!Valid(dc) || count < 0 || (count > 0 && !points))
        return false;
    for (int i = 0; i < count; ++i) {
        const QPoint d = dc->ToDevice(points[i]);
        points[i] = TPoint{d.x(), d.y()};
    }
    return true;
}

bool DPtoLP(HDC dc, TPoint* points, int count)
{
    if (!Valid(dc) || count < 0 || (count > 0 && !points))
        return false;
    for (int i = 0; i < count; ++i)
        points[i] = dc->ToLogical(QPoint(points[i].x, points[i].y));
    return true;
}

int SaveDC(HDC dc)
{
    if (!Valid(dc))
        return 0;
    const int level = dc->SaveState();
    dc->Log("SaveDC", {level});
    return level;
}

bool RestoreDC(HDC dc, int savedDC)
{
    if (!Valid(dc) || !dc->RestoreState(savedDC))
        return false;
    dc->Log("RestoreDC", {savedDC});
    return true;
}

// The clip is a single device rectangle: the first call sets it, later calls intersect with it, so
// it only shrinks until SelectClipRgn replaces it. Returns NULLREGION when nothing is left.
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom)
{
    if (!Valid(dc))
        return RGN_ERROR;
    TDcState& s = dc->State();
    const QRect r = dc->ToDeviceRect(left, top, right, bottom);
    s.Clip = s.HasClip ? s.Clip.intersected(r) : r;
    s.HasClip = true;
    dc->Log("IntersectClipRect", {left, top, right, bottom});
    return s.Clip.isEmpty() ? NULLREGION : SIMPLEREGION;
}

// Null removes the clip. A region's rectangle is taken as device pixels and replaces the clip,
// whereas IntersectClipRect maps through the current mapping and intersects.
int SelectClipRgn(HDC dc, HRGN rgn)
{
    if (!Valid(dc))
        return RGN_ERROR;
    TDcState& s = dc->State();
    if (!rgn) {
        s.HasClip = false;
        s.Clip = QRect();
        dc->Log("SelectClipRgn", {});
        return SIMPLEREGION;
    }
    if (!IsLive(rgn) || rgn->Kind != TGdiObjectKind::Region)
        return RGN_ERROR;
    const TRect& r = rgn->Region;
    s.Clip = QRect(QPoint(r.Left, r.Top), QPoint(r.Right - 1, r.Bottom - 1));
    s.HasClip = true;
    dc->Log("SelectClipRgn", {r.Left, r.Top, r.Right, r.Bottom}, {}, rgn);
    return s.Clip.isEmpty() ? NULLREGION : SIMPLEREGION;
}

// Without a clip, the whole physical page is reported. The device box is mapped back to logical
// units with its right and bottom edges excluded, and the corners are put in order.
int GetClipBox(HDC dc, TRect* rect)
{
    if (!Valid(dc) || !rect)
        return RGN_ERROR;
    const TDcState& s = dc->State();
    QRect device = s.HasClip ? s.Clip : QRect(0, 0, dc->Info().PhysicalWidth, dc->Info().PhysicalHeight);
    const TPoint a = dc->ToLogical(device.topLeft());
    const TPoint b = dc->ToLogical(QPoint(device.right() + 1, device.bottom() + 1));
    *rect = TRect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    return device.isEmpty() ? NULLREGION : SIMPLEREGION;
}

int GetDeviceCaps(HDC dc, int index)
{
    if (!Valid(dc))
        return 0;
    const TDeviceInfo& i = dc->Info();
    switch (index) {
    case TECHNOLOGY: return i.Technology;
    // Millimetres from pixels, HorzRes * 25.4 / DpiX: 4800 pixels at 600 dpi give 203.
    case HORZSIZE: return int(ScaleRound(i.HorzRes, 254, int64_t(i.DpiX) * 10));
    case VERTSIZE: return int(ScaleRound(i.VertRes, 254, int64_t(i.DpiY) * 10));
    case HORZRES: return i.HorzRes;
    case VERTRES: return i.VertRes;
    case BITSPIXEL: return i.BitsPixel;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case LOGPIXELSX: return i.DpiX;
    case LOGPIXELSY: return i.DpiY;
    case PHYSICALWIDTH: return i.PhysicalWidth;
    case PHYSICALHEIGHT: return i.PhysicalHeight;
    case PHYSICALOFFSETX: return i.OffsetX;
    case PHYSICALOFFSETY: return i.OffsetY;
    default: return 0;
    }
}

// ---- Text

bool GetTextExtentPoint32W(HDC dc, const char16_t* text, int count, TSize* size)
{
    if (!Valid(dc) || !size || count < 0 || (count > 0 && !text))
        return false;
    // The width is summed in device pixels and mapped back to logical units once, so rounding per
    // character does not add up. The height is ascent plus descent, mapped back the same way.
    const TRealFont& f = dc->RealFont();
    const int64_t width = f.Width(text, count);
    size->cx = dc->UnscaleX(Saturate(width));
    size->cy = std::abs(Saturate(ScaleRound(f.Ascent + f.Descent, dc->State().WindowExt.cy,
                                            dc->State().ViewportExt.cy)));
    size->cx = std::abs(size->cx);
    return true;
}

bool GetCharacterWidths(HDC dc, const char16_t* text, int count, int* widths)
{
    if (count <= 0)
        return count == 0;
    // Widths are zeroed before the context is checked, so a failure after this point still leaves
    // them defined; the low half of a surrogate pair keeps 0.
    std::fill(widths, widths + count, 0);
    if (!Valid(dc) || !text)
        return false;
    const TRealFont& f = dc->RealFont();
    for (int i = 0; i < count; ++i) {
        widths[i] = std::abs(dc->UnscaleX(f.Advance(text, count, i)));
        if (QChar::isHighSurrogate(text[i]) && i + 1 < count && QChar::isLowSurrogate(text[i + 1]))
            ++i;
    }
    return true;
}

bool GetTextExtentPoint32W(HDC dc, const QString& text, TSize* size)
{
    // QString data is UTF-16, so it is passed on as char16_t units.
    return GetTextExtentPoint32W(dc, reinterpret_cast<const char16_t*>(text.utf16()), int(text.size()), size);
}

bool GetTextMetricsW(HDC dc, TEXTMETRICW* tm)
{
    if (!Valid(dc) || !tm)
        return false;
    // The real font's device metrics are mapped back to logical units with the current extents,
    // always positive. Style fields come from the selected LOGFONTW, and a weight of 0 or less is
    // reported as FW_NORMAL. Internal leading is the cell height less the font's pixel size, never
    // below 0.
    const TRealFont& f = dc->RealFont();
    const TDcState& s = dc->State();
    auto ly = [&](int v) { return std::abs(Saturate(ScaleRound(v, s.WindowExt.cy, s.ViewportExt.cy))); };
    auto lx = [&](int v) { return std::abs(dc->UnscaleX(v)); };
    const LOGFONTW& lf = s.Font->Font;
    *tm = TEXTMETRICW{};
    tm->tmAscent = ly(f.Ascent);
    tm->tmDescent = ly(f.Descent);
    tm->tmHeight = ly(f.Ascent + f.Descent);
    tm->tmInternalLeading = std::max(0, tm->tmHeight - ly(f.Font.pixelSize()));
    tm->tmExternalLeading = ly(f.Leading);
    tm->tmAveCharWidth = lx(f.Metrics.averageCharWidth());
    tm->tmMaxCharWidth = lx(f.Metrics.maxWidth());
    tm->tmWeight = lf.lfWeight <= 0 ? FW_NORMAL : lf.lfWeight;
    tm->tmItalic = lf.lfItalic ? 1 : 0;
    tm->tmUnderlined = lf.lfUnderline ? 1 : 0;
    tm->tmStruckOut = lf.lfStrikeOut ? 1 : 0;
    tm->tmPitchAndFamily = lf.lfPitchAndFamily;
    tm->tmCharSet = lf.lfCharSet;
    return true;
}

namespace {

// Shared by TextOutW and ExtTextOutW. It logs the call, then builds a TTextRun in device pixels
// for the backend. Positions are per UTF-16 unit: with dx they are running sums of the logical
// spacings, scaled to the device; without dx they are the font's own starts. With TA_UPDATECP the
// text starts at the current position, which then moves by the text width along the escapement,
// except for centred text.
bool DrawText(HDC dc, const char* call, int x, int y, uint32_t options, const TRect* rect, const char16_t* text,
              int count, const int* dx)
{
    if (!Valid(dc) || count < 0 || (count > 0 && !text))
        return false;
    if (dc->Recording()) {
        const QString str = QString::fromUtf16(text, count);
        // The text is copied into a QString only when recording. TextOutW logs just the point and
        // text; ExtTextOutW adds the options, the rectangle (zeros when there is none) and every
        // dx entry.
        if (std::strcmp(call, "TextOutW") == 0) {
            dc->Log(call, {x, y}, str);
        } else {
            std::vector<int32_t> args{x, y, int32_t(options)};
            const TRect r = rect ? *rect : TRect{};
            args.insert(args.end(), {r.Left, r.Top, r.Right, r.Bottom});
            if (dx)
                args.insert(args.end(), dx, dx + count);
            dc->Log(call, std::move(args), str);
        }
    }
    if (!dc->Backend().CanDraw())
        return false;

    TDcState& s = dc->State();
    const TRealFont& f = dc->RealFont();
    TTextRun run;
    run.Font = &f;
    run.Text = QStringView(text, count);
    // Only the opaque and clip options reach the backend, and the rectangle is mapped only when
    // one of them is set.
    run.Options = options & (ETO_OPAQUE | ETO_CLIPPED);
    if (rect && run.Options)
        run.Rect = dc->ToDeviceRect(rect->Left, rect->Top, rect->Right, rect->Bottom);

    // positions of the characters along the baseline, device pixels
    std::vector<int>& positions = dc->TextPositions();
    positions.resize(size_t(count));
    run.Positions = positions.data();
    int64_t logicalWidth = 0;
    if (dx) {
        for (int i = 0; i < count; ++i) {
            // Each position is the scaled sum of the dx before it, so rounding does not build up.
            // With dx 3,3,3 at viewport/window 1/2, the positions are 0, 2, 3 and the width is 5,
            // where scaling each step alone would give 2+2+2.
            positions[size_t(i)] = std::abs(dc->ScaleX(Saturate(logicalWidth)));
            logicalWidth += dx[i];
        }
        run.Width = std::abs(dc->ScaleX(Saturate(logicalWidth)));
    } else {
        // Without dx, the device width is mapped back to logical units for the move of the current
        // position.
        run.Width = Saturate(f.Starts(text, count, positions.data()));
        logicalWidth = std::abs(dc->UnscaleX(run.Width));
    }

    const bool updateCP = (s.TextAlign & TA_UPDATECP) != 0;
    const TPoint reference = updateCP ? s.Position : TPoint{x, y};
    run.Origin = dc->ToDevice(reference);
    // Masking with TA_CENTER yields TA_RIGHT, TA_CENTER or left alignment: right-aligned text ends
    // at the origin, and centred text straddles it.
    switch (s.TextAlign & TA_CENTER) {
    case TA_RIGHT: run.StartX = -run.Width; break;
    case TA_CENTER: run.StartX = -(run.Width / 2); break;
    default: run.StartX = 0; break;
    }
    // BaselineY is the offset from the reference point down to the baseline: top alignment puts
    // the baseline one ascent below the point, bottom alignment one descent above it.
    switch (s.TextAlign & TA_BASELINE) {
    case TA_BASELINE: run.BaselineY = 0; break;
    case TA_BOTTOM: run.BaselineY = -f.Descent; break;
    default: run.BaselineY = f.Ascent; break;
    }

    if (updateCP) {
        const uint32_t h = s.TextAlign & TA_CENTER;
        // Centred text leaves the current position where it was.
        if (h != TA_CENTER) {
            // Escapement is in tenths of a degree. The move is rotated by it with y negated, so
            // 900 gives a move of 0 in x and minus the width in y.
            const double angle = f.Escapement / 10.0 * std::numbers::pi / 180.0;
            // Right-aligned text moves the position back by its width.
            const int64_t step = h == TA_RIGHT ? -logicalWidth : logicalWidth;
            const int64_t mx = f.Escapement == 0 ? step : int64_t(std::nearbyint(double(step) * std::cos(angle)));
            const int64_t my = f.Escapement == 0 ? 0 : int64_t(std::nearbyint(-double(step) * std::sin(angle)));
            s.Position = TPoint{Saturate(s.Position.x + mx), Saturate(s.Position.y + my)};
        }
    }
    dc->Backend().Text(*dc, run);
    return true;
}

} // namespace

TJoinedText::TJoinedText(HDC dc) : FDC(dc)
{
    // The backend holds text output from construction until the destructor lets it go.
    if (Valid(FDC))
        FDC->Backend().HoldText(true);
}

TJoinedText::~TJoinedText()
{
    if (!Valid(FDC))
        return;
    // A destructor must not throw, so any failure while letting go is swallowed.
    try {
        FDC->Backend().HoldText(false);
    } catch (...) {
    }
}

bool TextOutW(HDC dc, int x, int y, const char16_t* text, int count)
{
    return DrawText(dc, "TextOutW", x, y, 0, nullptr, text, count, nullptr);
}

bool TextOutW(HDC dc, int x, int y, const QString& text) { return TextOutW(dc, x, y, reinterpret_cast<const char16_t*>(text.utf16()), int(text.size())); }

bool ExtTextOutW(HDC dc, int x, int y, uint32_t options, const TRect* rect, const char16_t* text, int count,
                 const int* dx)
{
    return DrawText(dc, "ExtTextOutW", x, y, options, rect, text, count, dx);
}

bool ExtTextOutW(HDC dc, int x, int y, uint32_t options, const TRect* rect, const QString& text, const int* dx)
{
    return ExtTextOutW(dc, x, y, options, rect, reinterpret_cast<const char16_t*>(text.utf16()), int(text.size()), dx);
}

// ---- Lines and shapes

bool LineTo(HDC dc, int x, int y)
{
    if (!Valid(dc))
        return false;
    // The current position moves even when the backend cannot draw, so later calls still start
    // from the right point.
    const TPoint from = dc->State().Position;
    dc->State().Position = TPoint{x, y};
    dc->Log("LineTo", {x, y});
    if (!dc->Backend().CanDraw())
        return false;
    dc->Backend().Line(*dc, dc->ToDevice(from), dc->ToDevice(x, y));
    return true;
}

namespace {

bool IsBrush(HBRUSH brush) { return IsLive(brush) && brush->Kind == TGdiObjectKind::Brush; }

} // namespace

bool FillRect(HDC dc, const TRect* rect, HBRUSH brush)
{
    // The brush is passed in, not selected, so the state is unchanged. An empty mapped rectangle
    // draws nothing but still succeeds.
    if (!Valid(dc) || !rect || !IsBrush(brush))
        return false;
    dc->Log("FillRect", {rect->Left, rect->Top, rect->Right, rect->Bottom}, {}, brush);
    if (!dc->Backend().CanDraw())
        return false;
    const QRect r = dc->ToDeviceRect(rect->Left, rect->Top, rect->Right, rect->Bottom);
    if (!r.isEmpty())
        dc->Backend().FillRect(*dc, r, *brush);
    return true;
}

bool FrameRect(HDC dc, const TRect* rect, HBRUSH brush)
{
    if (!Valid(dc) || !rect || !IsBrush(brush))
        return false;
    dc->Log("FrameRect", {rect->Left, rect->Top, rect->Right, rect->Bottom}, {}, brush);
    if (!dc->Backend().CanDraw())
        return false;
    const QRect r = dc->ToDeviceRect(rect->Left, rect->Top, rect->Right, rect->Bottom);
    if (r.isEmpty())
        return true;
    // a border one logical unit wide, in four bands that do not overlap
    const int bx = std::min(std::max(1, std::abs(dc->ScaleX(1))), r.width());
    const int by = std::min(std::max(1, std::abs(dc->ScaleY(1))), r.height());
    TDcBackend& b = dc->Backend();
    b.FillRect(*dc, QRect(r.left(), r.top(), r.width(), by), *brush);
    // The bottom band is skipped when the top band already covers the whole height.
    if (r.height() > by)
        b.FillRect(*dc, QRect(r.left(), r.bottom() - by + 1, r.width(), by), *brush);
    const int inner = r.height() - 2 * by;
    if (inner > 0) {
        b.FillRect(*dc, QRect(r.left(), r.top() + by, bx, inner), *brush);
        if (r.width() > bx)
            b.FillRect(*dc, QRect(r.right() - bx + 1, r.top() + by, bx, inner), *brush);
    }
    return true;
}

namespace {

QRect ShapeBox(HDC dc, int left, int top, int right, int bottom)
{
    // the box as the device sees it: right and bottom are left out
    const QPoint a = dc->ToDevice(left, top);
    const QPoint b = dc->ToDevice(right, bottom);
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()) - 1, std::max(a.y(), b.y()) - 1));
}

// Logs the box and the extra figures as given, then maps them. For RoundRect the two extras are
// the corner size, scaled as lengths; for Arc, Chord and Pie the four extras are the start and end
// points, mapped as points. A box that maps to nothing is skipped but still counts as success.
bool DrawShape(HDC dc, const char* call, TShapeKind kind, int left, int top, int right, int bottom,
               std::vector<int32_t> extra)
{
    if (!Valid(dc))
        return false;
    std::vector<int32_t> args{left, top, right, bottom};
    args.insert(args.end(), extra.begin(), extra.end());
    dc->Log(call, args);
    if (!dc->Backend().CanDraw())
        return false;
    TShape shape;
    shape.Kind = kind;
    shape.Box = ShapeBox(dc, left, top, right, bottom);
    if (kind == TShapeKind::RoundRect) {
        shape.Corner = QSize(std::abs(dc->ScaleX(extra[0])), std::abs(dc->ScaleY(extra[1])));
    } else if (extra.size() == 4) {
        shape.Start = dc->ToDevice(extra[0], extra[1]);
        shape.End = dc->ToDevice(extra[2], extra[3]);
    }
    if (shape.Box.width() > 0 && shape.Box.height() > 0)
        dc->Backend().Shape(*dc, shape);
    return true;
}

bool DrawPoly(HDC dc, const char* call, const TPoint* points, int count, bool closed)
{
    // Fewer than two points is refused; the log gets the logical points flattened into x, y pairs.
    if (!Valid(dc) || count < 2 || !points)
        return false;
    std::vector<int32_t> args;
    args.reserve(size_t(count) * 2);
    for (int i = 0; i < count; ++i)
        args.insert(args.end(), {points[i].x, points[i].y});
    dc->Log(call, std::move(args));
    if (!dc->Backend().CanDraw())
        return false;
    std::vector<QPoint> device;
    device.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        device.push_back(dc->ToDevice(points[i]));
    dc->Backend().Poly(*dc, device, closed);
    return true;
}

} // namespace

bool Rectangle(HDC dc, int left, int top, int right, int bottom)
{
    return DrawShape(dc, "Rectangle", TShapeKind::Rectangle, left, top, right, bottom, {});
}

bool RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height)
{
    return DrawShape(dc, "RoundRect", TShapeKind::RoundRect, left, top, right, bottom, {width, height});
}

bool Ellipse(HDC dc, int left, int top, int right, int bottom)
{
    return DrawShape(dc, "Ellipse", TShapeKind::Ellipse, left, top, right, bottom, {});
}

bool Arc(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd)
{
    return DrawShape(dc, "Arc", TShapeKind::Arc, left, top, right, bottom, {xStart, yStart, xEnd, yEnd});
}

bool Chord(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd)
{
    return DrawShape(dc, "Chord", TShapeKind::Chord, left, top, right, bottom, {xStart, yStart, xEnd, yEnd});
}

bool Pie(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd)
{
    return DrawShape(dc, "Pie", TShapeKind::Pie, left, top, right, bottom, {xStart, yStart, xEnd, yEnd});
}

bool Polygon(HDC dc, const TPoint* points, int count) { return DrawPoly(dc, "Polygon", points, count, true); }

bool Polyline(HDC dc, const TPoint* points, int count) { return DrawPoly(dc, "Polyline", points, count, false); }

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color)
{
    if (!Valid(dc))
        return CLR_INVALID;
    // The colour is returned with its high byte cleared when drawn; CLR_INVALID is returned when
    // the backend cannot draw.
    color &= 0x00FFFFFF;
    dc->Log("SetPixel", {x, y, int32_t(color)});
    if (!dc->Backend().CanDraw())
        return CLR_INVALID;
    dc->Backend().Pixel(*dc, dc->ToDevice(x, y), color);
    return color;
}

// ---- Pictures

int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, int64_t bitsSize, const BITMAPINFO* info, int64_t infoSize,
                  uint32_t usage, uint32_t rop)
{
    if (!Valid(dc) || usage != DIB_RGB_COLORS)
        return 0;
    QImage image;
    // Decoding goes through the shared picture cache. Bad picture data makes the call return 0,
    // while EPictureMemory reaches the caller.
    try {
        image = DecodeDib(reinterpret_cast<const uint8_t*>(info), infoSize, static_cast<const uint8_t*>(bits),
                          bitsSize);
    } catch (const EPictureMemory&) {
        throw;  // not a bad picture: one the run has no room for
    } catch (const Exception&) {
        return 0;
    }
    // a core header is 12 bytes: its bit count is not where the info header has it
    const int32_t bitCount = info->bmiHeader.biSize == 12
                                 ? int32_t(reinterpret_cast<const BITMAPCOREHEADER*>(info)->bcBitCount)
                                 : int32_t(info->bmiHeader.biBitCount);
    // The log holds the decoded picture's size beside the figures as given.
    dc->Log("StretchDIBits", {xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight, image.width(),
                              image.height(), bitCount});
    if (!dc->Backend().CanDraw())
        return 0;
    // the source rectangle counts rows from the bottom for bottom-up data
    const bool topDown = info->bmiHeader.biSize != 12 && info->bmiHeader.biHeight < 0;
    // in 64 bits: a metafile's figures may lie anywhere in the 32-bit range
    const int64_t sw = std::abs(int64_t(srcWidth)), sh = std::abs(int64_t(srcHeight));
    // A negative source width or height means the rectangle runs back from xSrc or ySrc; sx and
    // syBottom are its low corner.
    const int64_t sx = srcWidth < 0 ? xSrc - sw : xSrc;
    const int64_t syBottom = srcHeight < 0 ? ySrc - sh : ySrc;
    // For bottom-up data ySrc counts from the bottom row, so it is turned into an image row: a
    // 100-row picture with ySrc 10 and height 20 takes image rows 70 to 89.
    const int64_t sy = topDown ? syBottom : image.height() - syBottom - sh;
    // The source rectangle is cut to the picture. If no part of it overlaps, or the destination is
    // empty, nothing is drawn and 0 is returned.
    const int64_t left = std::max<int64_t>(sx, 0), top = std::max<int64_t>(sy, 0);
    const int64_t right = std::min<int64_t>(sx + sw, image.width()), bottom = std::min<int64_t>(sy + sh, image.height());
    if (right <= left || bottom <= top || destWidth == 0 || destHeight == 0)
        return 0;
    const QRect source(int(left), int(top), int(right - left), int(bottom - top));
    const QPoint a = dc->ToDevice(xDest, yDest);
    // The far corner is summed in 64 bits and saturated before mapping, so xDest + destWidth
    // cannot overflow.
    const QPoint b = dc->ToDevice(Saturate(int64_t(xDest) + destWidth), Saturate(int64_t(yDest) + destHeight));
    // a negative source size mirrors as a negative destination size does
    int w = b.x() - a.x(), h = b.y() - a.y();
    // A negative source size flips the destination; when both the source and destination sizes are
    // negative, the flips cancel.
    if (srcWidth < 0)
        w = -w;
    if (srcHeight < 0)
        h = -h;
    dc->Backend().Image(*dc, QRect(a.x(), a.y(), w, h), image, source, false, rop);
    // Returns the magnitude of the source height as given, not the number of rows drawn.
    return Saturate(sh);
}

// Draws an already decoded image scaled into a logical rectangle with SRCCOPY. A rectangle that
// maps to zero width or height draws nothing but still succeeds.
bool StretchDrawImage(HDC dc, const TRect& rect, const QImage& image)
{
    if (!Valid(dc) || image.isNull())
        return false;
    dc->Log("StretchDrawImage", {rect.Left, rect.Top, rect.Right, rect.Bottom, image.width(), image.height()});
    if (!dc->Backend().CanDraw())
        return false;
    const QPoint a = dc->ToDevice(rect.Left, rect.Top);
    const QPoint b = dc->ToDevice(rect.Right, rect.Bottom);
    if (a.x() == b.x() || a.y() == b.y())
        return true;
    dc->Backend().Image(*dc, QRect(a.x(), a.y(), b.x() - a.x(), b.y() - a.y()), image, image.rect(), true, SRCCOPY);
    return true;
}

} // namespace kiv

/*
 * Holds the font, pen and brush attributes a canvas draws with and builds a device handle from
 * them on demand. Each setter stores a value only when it differs, then calls Changed, which
 * releases the cached handle and fires OnChange; Handle builds a new one from the GetLog record
 * the next time it is asked. SetHandle goes the other way, reading a handle's record back into the
 * fields. Copy construction takes the attributes but not the change handler; assignment goes
 * through Assign, so the target's own handler is told.
 */
#include "platform/vcl/Graphics.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/KivMath.h"
#include "platform/vcl/Screen.h"

#include <algorithm>

namespace kiv {

void TGraphicsObject::Changed()
{
    // OnChange is optional; with none set a change only drops the handle.
    if (OnChange)
        OnChange(this);
}

// ---- TFont

TFont::TFont()
    : FName(QStringLiteral("MS Sans Serif")), FPixelsPerInch(Screen().PixelsPerInch())
{
    // A negative height is the character height in pixels, the LOGFONT convention: 8 points at 96
    // pixels per inch is 8 × 96 / 72, about 10.7 pixels, stored negated.
    FHeight = -MulDiv(8, FPixelsPerInch, 72);
}

// A copy has no change handler: the original's belongs to its owner.
TFont::TFont(const TFont& o)
    : TGraphicsObject(), FName(o.FName), FHeight(o.FHeight), FPixelsPerInch(o.FPixelsPerInch), FColor(o.FColor),
      FStyle(o.FStyle), FPitch(o.FPitch), FCharset(o.FCharset), FOrientation(o.FOrientation)
{
}

// The target keeps its own handler, told of a change as a setter tells it.
TFont& TFont::operator=(const TFont& o)
{
    if (this != &o)
        Assign(o);
    return *this;
}

// The handle is owned by the font and released with it.
TFont::~TFont() { DropHandle(); }

void TFont::DropHandle() const
{
    if (FHandle) {
        ReleaseObject(FHandle);
        // FHandle is mutable so the const Handle and DropHandle can fill and clear the cache.
        FHandle = nullptr;
    }
}

void TFont::Changed()
{
    DropHandle();
    TGraphicsObject::Changed();
}

HFONT TFont::Handle() const
{
    if (!FHandle) {
        const LOGFONTW lf = GetLogFont();
        // Built from the current attributes on first use after a change; it stays cached until the
        // next Changed.
        FHandle = CreateFontIndirectW(&lf);
    }
    return FHandle;
}

void TFont::SetHandle(HFONT value)
{
    LOGFONTW lf;
    // Only a font handle whose full LOGFONTW record can be read is taken; any other handle leaves
    // the font as it is.
    if (GetObjectType(value) == OBJ_FONT && GetObjectW(value, int(sizeof(lf)), &lf) == int(sizeof(lf)))
        SetLogFont(lf);
}

void TFont::Assign(const TFont& source)
{
    // An equal source changes nothing: no Changed, so the cached handle is kept and OnChange is
    // not fired.
    if (*this == source)
        return;
    FName = source.FName;
    // The pixels per inch are copied along with the height, so Size reads the same on both fonts.
    FPixelsPerInch = source.FPixelsPerInch;
    FHeight = source.FHeight;
    FColor = source.FColor;
    FStyle = source.FStyle;
    FPitch = source.FPitch;
    FCharset = source.FCharset;
    FOrientation = source.FOrientation;
    Changed();
}

bool TFont::operator==(const TFont& o) const
{
    // Compares the attributes only; the cached handle and the change handler play no part.
    return FName == o.FName && FHeight == o.FHeight && FPixelsPerInch == o.FPixelsPerInch && FColor == o.FColor &&
           FStyle == o.FStyle && FPitch == o.FPitch && FCharset == o.FCharset && FOrientation == o.FOrientation;
}

void TFont::SetName(const QString& value)
{
    // An empty name is ignored, so the font always keeps a face name.
    if (value.isEmpty() || value == FName)
        return;
    FName = value;
    Changed();
}

// Size converts back from the negative height: FHeight -11 at 96 pixels per inch gives 11 × 72 /
// 96, about 8 points.
int TFont::Size() const { return -MulDiv(FHeight, 72, FPixelsPerInch); }

void TFont::SetSize(int value) { SetHeight(-MulDiv(value, FPixelsPerInch, 72)); }

void TFont::SetHeight(int value)
{
    if (value == FHeight)
        return;
    FHeight = value;
    Changed();
}

void TFont::SetPixelsPerInch(int value)
{
    // A non-positive value is ignored, which keeps Size from dividing by zero. This does not call
    // Changed: the height and handle stay, only Size reads differently.
    if (value > 0)
        FPixelsPerInch = value;
}

void TFont::SetColor(TColor value)
{
    if (value == FColor)
        return;
    FColor = value;
    Changed();
}

void TFont::SetStyle(TFontStyles value)
{
    if (value == FStyle)
        return;
    FStyle = value;
    Changed();
}

void TFont::SetPitch(TFontPitch value)
{
    if (value == FPitch)
        return;
    FPitch = value;
    Changed();
}

void TFont::SetCharset(uint8_t value)
{
    if (value == FCharset)
        return;
    FCharset = value;
    Changed();
}

void TFont::SetOrientation(int value)
{
    if (value == FOrientation)
        return;
    FOrientation = value;
    Changed();
}

LOGFONTW TFont::GetLogFont() const
{
    LOGFONTW lf;
    lf.lfHeight = FHeight;
    // Escapement and orientation both take the one orientation value, in tenths of a degree.
    lf.lfEscapement = FOrientation;
    lf.lfOrientation = FOrientation;
    lf.lfWeight = (FStyle & fsBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (FStyle & fsItalic) ? 1 : 0;
    lf.lfUnderline = (FStyle & fsUnderline) ? 1 : 0;
    lf.lfStrikeOut = (FStyle & fsStrikeOut) ? 1 : 0;
    lf.lfCharSet = FCharset;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
    lf.lfPitchAndFamily = FPitch == TFontPitch::fpFixed ? FIXED_PITCH
                          : FPitch == TFontPitch::fpVariable ? VARIABLE_PITCH
                                                             : DEFAULT_PITCH;
    SetFaceName(lf, FName);
    return lf;
}

void TFont::SetLogFont(const LOGFONTW& lf)
{
    TFontStyles style = 0;
    if (lf.lfWeight >= FW_BOLD)
        style |= fsBold;
    if (lf.lfItalic)
        style |= fsItalic;
    if (lf.lfUnderline)
        style |= fsUnderline;
    if (lf.lfStrikeOut)
        style |= fsStrikeOut;
    // Only the low two bits of lfPitchAndFamily hold the pitch; the family bits are ignored.
    const uint8_t pitch = lf.lfPitchAndFamily & 3;
    // Building the next state from the current one keeps the attributes the record does not carry
    // (colour, pixels per inch), and the final Assign fires at most one Changed.
    TFont next;
    next.Assign(*this);
    // A record with an empty face name keeps the current name, as SetName would.
    next.FName = FaceNameOf(lf).isEmpty() ? FName : FaceNameOf(lf);
    next.FHeight = lf.lfHeight;
    next.FStyle = style;
    next.FCharset = lf.lfCharSet;
    next.FOrientation = lf.lfEscapement;
    next.FPitch = pitch == FIXED_PITCH ? TFontPitch::fpFixed
                  : pitch == VARIABLE_PITCH ? TFontPitch::fpVariable
                                            : TFontPitch::fpDefault;
    Assign(next);
}

QString FaceNameOf(const LOGFONTW& lf)
{
    int n = 0;
    // The count stops at the terminator or at LF_FACESIZE, so an unterminated array is not read
    // past its end.
    while (n < LF_FACESIZE && lf.lfFaceName[n] != 0)
        ++n;
    return QString::fromUtf16(lf.lfFaceName, n);
}

void SetFaceName(LOGFONTW& lf, const QString& name)
{
    // Zero-filling and copying at most LF_FACESIZE - 1 UTF-16 units keeps the array terminated; a
    // longer name is cut short.
    std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), char16_t(0));
    const int n = std::min<int>(int(name.size()), LF_FACESIZE - 1);
    for (int i = 0; i < n; ++i)
        lf.lfFaceName[i] = char16_t(name.at(i).unicode());
}

// ---- TPen

TPen::TPen(const TPen& o)
    : TGraphicsObject(), FColor(o.FColor), FWidth(o.FWidth), FStyle(o.FStyle), FMode(o.FMode)
{
}

TPen& TPen::operator=(const TPen& o)
{
    if (this != &o)
        Assign(o);
    return *this;
}

TPen::~TPen() { DropHandle(); }

void TPen::DropHandle() const
{
    if (FHandle) {
        ReleaseObject(FHandle);
        FHandle = nullptr;
    }
}

void TPen::Changed()
{
    DropHandle();
    TGraphicsObject::Changed();
}

HPEN TPen::Handle() const
{
    if (!FHandle) {
        const LOGPEN lp = GetLogPen();
        FHandle = CreatePenIndirect(&lp);
    }
    return FHandle;
}

void TPen::SetHandle(HPEN value)
{
    LOGPEN lp;
    if (GetObjectType(value) != OBJ_PEN || GetObjectW(value, int(sizeof(lp)), &lp) != int(sizeof(lp)))
        return;
    // Styles past PS_INSIDEFRAME become solid, the colour is masked to its low 24 bits and a
    // negative width becomes 0; an unchanged result skips Changed.
    const TPenStyle style = lp.lopnStyle <= PS_INSIDEFRAME ? TPenStyle(lp.lopnStyle) : TPenStyle::psSolid;
    const TColor color = TColor(lp.lopnColor & 0x00FFFFFF);
    const int width = std::max(0, int(lp.lopnWidth.x));
    if (style == FStyle && color == FColor && width == FWidth)
        return;
    FStyle = style;
    FColor = color;
    FWidth = width;
    Changed();
}

int TPen::Rop2() const
{
    static constexpr int modes[] = {R2_BLACK,       R2_WHITE,       R2_NOP,         R2_NOT,
                                    R2_COPYPEN,     R2_NOTCOPYPEN,  R2_MERGEPENNOT, R2_MASKPENNOT,
                                    R2_MERGENOTPEN, R2_MASKNOTPEN,  R2_MERGEPEN,    R2_NOTMERGEPEN,
                                    R2_MASKPEN,     R2_NOTMASKPEN,  R2_XORPEN,      R2_NOTXORPEN};
    // FMode's ordinal indexes this table of the 16 ROP2 codes, so the order of the entries must
    // follow TPenMode.
    return modes[size_t(FMode)];
}

void TPen::Assign(const TPen& source)
{
    if (*this == source)
        return;
    FColor = source.FColor;
    FWidth = source.FWidth;
    FStyle = source.FStyle;
    FMode = source.FMode;
    Changed();
}

void TPen::SetColor(TColor value)
{
    if (value == FColor)
        return;
    FColor = value;
    Changed();
}

void TPen::SetWidth(int value)
{
    // A negative width is ignored and leaves the pen unchanged.
    if (value < 0 || value == FWidth)
        return;
    FWidth = value;
    Changed();
}

void TPen::SetStyle(TPenStyle value)
{
    if (value == FStyle)
        return;
    FStyle = value;
    Changed();
}

void TPen::SetMode(TPenMode value)
{
    if (value == FMode)
        return;
    FMode = value;
    Changed();
}

LOGPEN TPen::GetLogPen() const
{
    LOGPEN lp;
    lp.lopnStyle = uint32_t(FStyle);  // the pen style ordinals are the device's PS_ values
    // Only x carries the width; y is unused by pens.
    lp.lopnWidth = TPoint{FWidth, 0};
    lp.lopnColor = ColorToRGB(FColor);
    return lp;
}

// ---- TBrush

TBrush::TBrush(const TBrush& o) : TGraphicsObject(), FColor(o.FColor), FStyle(o.FStyle) {}

TBrush& TBrush::operator=(const TBrush& o)
{
    if (this != &o)
        Assign(o);
    return *this;
}

TBrush::~TBrush() { DropHandle(); }

void TBrush::DropHandle() const
{
    if (FHandle) {
        ReleaseObject(FHandle);
        FHandle = nullptr;
    }
}

void TBrush::Changed()
{
    DropHandle();
    TGraphicsObject::Changed();
}

HBRUSH TBrush::Handle() const
{
    if (!FHandle) {
        const LOGBRUSH lb = GetLogBrush();
        FHandle = CreateBrushIndirect(&lb);
    }
    return FHandle;
}

void TBrush::SetHandle(HBRUSH value)
{
    LOGBRUSH lb;
    if (GetObjectType(value) != OBJ_BRUSH || GetObjectW(value, int(sizeof(lb)), &lb) != int(sizeof(lb)))
        return;
    TBrushStyle style = TBrushStyle::bsSolid;
    // A hatched brush maps to bsHorizontal plus its hatch index, which needs the hatch styles in
    // HS_ order; any other brush style reads back as solid.
    if (lb.lbStyle == BS_NULL)
        style = TBrushStyle::bsClear;
    else if (lb.lbStyle == BS_HATCHED && lb.lbHatch <= HS_DIAGCROSS)
        style = TBrushStyle(int(TBrushStyle::bsHorizontal) + int(lb.lbHatch));
    const TColor color = TColor(lb.lbColor & 0x00FFFFFF);
    if (style == FStyle && color == FColor)
        return;
    FStyle = style;
    FColor = color;
    Changed();
}

void TBrush::Assign(const TBrush& source)
{
    if (*this == source)
        return;
    FColor = source.FColor;
    FStyle = source.FStyle;
    Changed();
}

void TBrush::SetColor(TColor value)
{
    // The equal-colour return comes first, so setting the current colour on a clear brush leaves
    // it clear.
    if (value == FColor)
        return;
    FColor = value;
    // a colour on a clear brush makes it solid
    if (FStyle == TBrushStyle::bsClear)
        FStyle = TBrushStyle::bsSolid;
    Changed();
}

void TBrush::SetStyle(TBrushStyle value)
{
    if (value == FStyle)
        return;
    FStyle = value;
    Changed();
}

LOGBRUSH TBrush::GetLogBrush() const
{
    LOGBRUSH lb;
    lb.lbColor = ColorToRGB(FColor);
    switch (FStyle) {
    case TBrushStyle::bsSolid: lb.lbStyle = BS_SOLID; break;
    case TBrushStyle::bsClear: lb.lbStyle = BS_NULL; break;
    default:
        lb.lbStyle = BS_HATCHED;
        // The inverse of SetHandle's mapping: the hatch index is the style's offset from
        // bsHorizontal.
        lb.lbHatch = uintptr_t(int(FStyle) - int(TBrushStyle::bsHorizontal));
        break;
    }
    return lb;
}

} // namespace kiv

#pragma once
// Font, pen and brush objects: assignable drawing attributes whose change
// notification fires only on a real change. Their published properties are
// registered in GraphicsInfo.cpp.
#include "platform/gdi/GdiTypes.h"
#include "platform/rtl/Colors.h"
#include "platform/vcl/Classes.h"

#include <QString>
#include <functional>

namespace kiv {

// A change handler: called with the object that changed.
using TNotifyEvent = std::function<void(void* sender)>;

// The base of pens, brushes and fonts: notifies its owner of changes.
class TGraphicsObject : public TPersistent {
    KIV_PERSISTENT(TGraphicsObject)
public:
    // Called after every real change of an attribute (an owner redraws or copies it then).
    TNotifyEvent OnChange;

protected:
    // Calls OnChange, if set, with this object as sender; every setter calls it after a real change.
    virtual void Changed();
};

// The style bits of a font.
enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
// A set of TFontStyle bits; 0 is plain.
using TFontStyles = unsigned;
// The pitch a font asks the device for.
enum class TFontPitch : uint8_t { fpDefault, fpVariable, fpFixed };

// Font, pen and brush each hold a device object made from their record on
// first use of Handle(); it belongs to them and is dropped on every change.
// SetHandle takes the record of any object of the kind (stock ones too).
class TFont : public TGraphicsObject {
    KIV_PERSISTENT(TFont)
public:
    TFont();
    // Copies every attribute but not the OnChange handler (the copy has none); the device font is made anew on
    // first use.
    TFont(const TFont& other);
    // Copies every attribute and drops the device font; keeps its own OnChange handler and fires it when a value
    // changes.
    TFont& operator=(const TFont& other);
    ~TFont() override;
    // Takes every attribute of Source and fires one change, none when they are equal already.
    // Assigning any other kind of object raises EConvertError.
    void Assign(const TFont& source);
    void Assign(const TPersistent& source) override;

    // The device font made from GetLogFont on first use; it belongs to the font.
    // SetHandle takes the attributes of any font object's record and ignores other handles.
    HFONT Handle() const;
    void SetHandle(HFONT value);

    // Face name of the font; setting an empty name is ignored.
    const QString& Name() const { return FName; }
    void SetName(const QString& value);
    // Size in points; Height in pixels at PixelsPerInch (negative: character height).
    int Size() const;
    void SetSize(int value);
    // Height in pixels at PixelsPerInch; negative is the character height, positive the cell height.
    int Height() const { return FHeight; }
    void SetHeight(int value);
    // Resolution the height is counted at: the screen's when the font is made.
    int PixelsPerInch() const { return FPixelsPerInch; }
    // Changes the resolution; the height stays, so the size follows it.
    void SetPixelsPerInch(int value);
    // Colour of the text, clWindowText by default.
    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    // Bold, italic, underline and strike-out as TFontStyle bits.
    TFontStyles Style() const { return FStyle; }
    void SetStyle(TFontStyles value);
    // Pitch asked of the device; fpDefault leaves it to the face.
    TFontPitch Pitch() const { return FPitch; }
    void SetPitch(TFontPitch value);
    // Character set asked of the device, DEFAULT_CHARSET by default.
    uint8_t Charset() const { return FCharset; }
    void SetCharset(uint8_t value);
    // Angle of the text's baseline in tenths of a degree, counter-clockwise.
    int Orientation() const { return FOrientation; }  // tenths of a degree
    void SetOrientation(int value);

    // The font as the device sees it (what the font's handle describes).
    LOGFONTW GetLogFont() const;
    // Takes name, height, style, charset, pitch and escapement from a record.
    void SetLogFont(const LOGFONTW& lf);

    // True when every attribute (name, height, resolution, colour, style, pitch, charset, orientation) is equal.
    bool operator==(const TFont& other) const;

protected:
    // Drops the device font, then calls OnChange.
    void Changed() override;

private:
    void DropHandle() const;

    mutable HFONT FHandle = nullptr;
    QString FName;
    int FHeight;
    int FPixelsPerInch;
    TColor FColor = clWindowText;
    TFontStyles FStyle = 0;
    TFontPitch FPitch = TFontPitch::fpDefault;
    uint8_t FCharset = DEFAULT_CHARSET;
    int FOrientation = 0;
};

// The dash pattern of a pen; the values are the device's pen styles, psClear draws nothing and psInsideFrame
// keeps a wide outline inside its shape.
enum class TPenStyle : uint8_t { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
// How a pen's colour mixes with the pixels under it, in the order of the device's raster operations.
enum class TPenMode : uint8_t {
    pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
    pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor
};

// A pen: colour, width, style and mode.
class TPen : public TGraphicsObject {
    KIV_PERSISTENT(TPen)
public:
    TPen() = default;
    // Copies colour, width, style and mode but not the OnChange handler (the copy has none); the device pen is
    // made anew on first use.
    TPen(const TPen& other);
    // Copies every attribute and drops the device pen; keeps its own OnChange handler and fires it when a value
    // changes.
    TPen& operator=(const TPen& other);
    ~TPen() override;
    // Takes every attribute of Source and fires one change, none when they are equal already.
    // Assigning any other kind of object raises EConvertError.
    void Assign(const TPen& source);
    void Assign(const TPersistent& source) override;
    // The device pen made from GetLogPen on first use; it belongs to the pen.
    HPEN Handle() const;
    // Takes colour, width and style from the pen's record; the mode stays.
    void SetHandle(HPEN value);
    // Colour of lines and frames, clBlack by default.
    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    // Width of lines in logical units of the context; a negative width is ignored.
    int Width() const { return FWidth; }
    void SetWidth(int value);
    // Dash pattern of lines; psClear draws none.
    TPenStyle Style() const { return FStyle; }
    void SetStyle(TPenStyle value);
    // How the pen's colour mixes with what is under it; pmCopy by default.
    TPenMode Mode() const { return FMode; }
    void SetMode(TPenMode value);

    // The record the device pen is made from: style, width and the colour as RGB.
    LOGPEN GetLogPen() const;
    // The pen mix mode as the device's raster operation (R2_*).
    int Rop2() const;

    // True when colour, width, style and mode are equal.
    bool operator==(const TPen& o) const
    {
        return FColor == o.FColor && FWidth == o.FWidth && FStyle == o.FStyle && FMode == o.FMode;
    }

protected:
    // Drops the device pen, then calls OnChange.
    void Changed() override;

private:
    void DropHandle() const;

    mutable HPEN FHandle = nullptr;
    TColor FColor = clBlack;
    int FWidth = 1;
    TPenStyle FStyle = TPenStyle::psSolid;
    TPenMode FMode = TPenMode::pmCopy;
};

// The fill pattern of a brush: solid, none, or a hatch.
enum class TBrushStyle : uint8_t { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };

// A brush: colour, style and an optional bitmap.
class TBrush : public TGraphicsObject {
    KIV_PERSISTENT(TBrush)
public:
    TBrush() = default;
    // Copies colour and style but not the OnChange handler (the copy has none); the device brush is made anew on
    // first use.
    TBrush(const TBrush& other);
    // Copies colour and style and drops the device brush; keeps its own OnChange handler and fires it when a
    // value changes.
    TBrush& operator=(const TBrush& other);
    ~TBrush() override;
    // Takes colour and style of Source and fires one change, none when they are equal already.
    // Assigning any other kind of object raises EConvertError.
    void Assign(const TBrush& source);
    void Assign(const TPersistent& source) override;
    // The device brush made from GetLogBrush on first use; it belongs to the brush.
    HBRUSH Handle() const;
    // Takes style and colour from the brush's record.
    void SetHandle(HBRUSH value);
    // Fill colour, clWhite by default; setting a colour on a clear brush makes it solid.
    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    // Fill pattern; bsClear fills nothing.
    TBrushStyle Style() const { return FStyle; }
    void SetStyle(TBrushStyle value);

    // The record the device brush is made from: solid, null or hatched, with the colour as RGB.
    LOGBRUSH GetLogBrush() const;

    // True when colour and style are equal.
    bool operator==(const TBrush& o) const { return FColor == o.FColor && FStyle == o.FStyle; }

protected:
    // Drops the device brush, then calls OnChange.
    void Changed() override;

private:
    void DropHandle() const;

    mutable HBRUSH FHandle = nullptr;
    TColor FColor = clWhite;
    TBrushStyle FStyle = TBrushStyle::bsSolid;
};

// Face name of a LOGFONTW as a string (up to its NUL or the field's end).
QString FaceNameOf(const LOGFONTW& lf);
// Stores at most 31 characters of Name, NUL-terminated, the rest zero.
void SetFaceName(LOGFONTW& lf, const QString& name);

} // namespace kiv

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

using TNotifyEvent = std::function<void(void* sender)>;

// The base of pens, brushes and fonts: notifies its owner of changes.
class TGraphicsObject : public TPersistent {
    KIV_PERSISTENT(TGraphicsObject)
public:
    TNotifyEvent OnChange;

protected:
    virtual void Changed();
};

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;
enum class TFontPitch : uint8_t { fpDefault, fpVariable, fpFixed };

// Font, pen and brush each hold a device object made from their record on
// first use of Handle(); it belongs to them and is dropped on every change.
// SetHandle takes the record of any object of the kind (stock ones too).
class TFont : public TGraphicsObject {
    KIV_PERSISTENT(TFont)
public:
    TFont();
    TFont(const TFont& other);
    TFont& operator=(const TFont& other);
    ~TFont() override;
    void Assign(const TFont& source);
    void Assign(const TPersistent& source) override;

    HFONT Handle() const;
    void SetHandle(HFONT value);

    const QString& Name() const { return FName; }
    void SetName(const QString& value);
    // Size in points; Height in pixels at PixelsPerInch (negative: character height).
    int Size() const;
    void SetSize(int value);
    int Height() const { return FHeight; }
    void SetHeight(int value);
    int PixelsPerInch() const { return FPixelsPerInch; }
    // Changes the resolution; the height stays, so the size follows it.
    void SetPixelsPerInch(int value);
    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    TFontStyles Style() const { return FStyle; }
    void SetStyle(TFontStyles value);
    TFontPitch Pitch() const { return FPitch; }
    void SetPitch(TFontPitch value);
    uint8_t Charset() const { return FCharset; }
    void SetCharset(uint8_t value);
    int Orientation() const { return FOrientation; }  // tenths of a degree
    void SetOrientation(int value);

    // The font as the device sees it (what the font's handle describes).
    LOGFONTW GetLogFont() const;
    // Takes name, height, style, charset, pitch and escapement from a record.
    void SetLogFont(const LOGFONTW& lf);

    bool operator==(const TFont& other) const;

protected:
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

enum class TPenStyle : uint8_t { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum class TPenMode : uint8_t {
    pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
    pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor
};

// A pen: colour, width, style and mode.
class TPen : public TGraphicsObject {
    KIV_PERSISTENT(TPen)
public:
    TPen() = default;
    TPen(const TPen& other);
    TPen& operator=(const TPen& other);
    ~TPen() override;
    void Assign(const TPen& source);
    void Assign(const TPersistent& source) override;
    HPEN Handle() const;
    // Takes colour, width and style from the pen's record; the mode stays.
    void SetHandle(HPEN value);
    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    int Width() const { return FWidth; }
    void SetWidth(int value);
    TPenStyle Style() const { return FStyle; }
    void SetStyle(TPenStyle value);
    TPenMode Mode() const { return FMode; }
    void SetMode(TPenMode value);

    LOGPEN GetLogPen() const;
    // The pen mix mode as the device's raster operation (R2_*).
    int Rop2() const;

    bool operator==(const TPen& o) const
    {
        return FColor == o.FColor && FWidth == o.FWidth && FStyle == o.FStyle && FMode == o.FMode;
    }

protected:
    void Changed() override;

private:
    void DropHandle() const;

    mutable HPEN FHandle = nullptr;
    TColor FColor = clBlack;
    int FWidth = 1;
    TPenStyle FStyle = TPenStyle::psSolid;
    TPenMode FMode = TPenMode::pmCopy;
};

enum class TBrushStyle : uint8_t { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };

// A brush: colour, style and an optional bitmap.
class TBrush : public TGraphicsObject {
    KIV_PERSISTENT(TBrush)
public:
    TBrush() = default;
    TBrush(const TBrush& other);
    TBrush& operator=(const TBrush& other);
    ~TBrush() override;
    void Assign(const TBrush& source);
    void Assign(const TPersistent& source) override;
    HBRUSH Handle() const;
    // Takes style and colour from the brush's record.
    void SetHandle(HBRUSH value);
    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    TBrushStyle Style() const { return FStyle; }
    void SetStyle(TBrushStyle value);

    LOGBRUSH GetLogBrush() const;

    bool operator==(const TBrush& o) const { return FColor == o.FColor && FStyle == o.FStyle; }

protected:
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

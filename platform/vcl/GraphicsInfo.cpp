// Published properties of the font, pen and brush objects.
#include "platform/vcl/Graphics.h"
#include "platform/vcl/TypInfo.h"

namespace kiv {

namespace {
// The names are listed in the order of the bit values: fsBold (1) first, fsStrikeOut (8) last.
const TEnumInfo& FontStyleNames()
{
    // The table is built on the first call only, and the reference stays valid after it.
    static const TEnumInfo info{QStringLiteral("TFontStyle"),
                                {QStringLiteral("fsBold"), QStringLiteral("fsItalic"), QStringLiteral("fsUnderline"),
                                 QStringLiteral("fsStrikeOut")}};
    return info;
}
// The pitch names follow the enumerator order, so each name's index is its value: fpFixed is 2.
const TEnumInfo& FontPitchNames()
{
    static const TEnumInfo info{QStringLiteral("TFontPitch"),
                                {QStringLiteral("fpDefault"), QStringLiteral("fpVariable"), QStringLiteral("fpFixed")}};
    return info;
}
const TEnumInfo& PenStyleNames()
{
    // This holds seven names in enumerator order, from psSolid (0) to psInsideFrame (6).
    static const TEnumInfo info{QStringLiteral("TPenStyle"),
                                {QStringLiteral("psSolid"), QStringLiteral("psDash"), QStringLiteral("psDot"),
                                 QStringLiteral("psDashDot"), QStringLiteral("psDashDotDot"), QStringLiteral("psClear"),
                                 QStringLiteral("psInsideFrame")}};
    return info;
}
const TEnumInfo& PenModeNames()
{
    // This holds sixteen names in enumerator order; pmCopy is at index 4, the default used below.
    static const TEnumInfo info{QStringLiteral("TPenMode"),
                                {QStringLiteral("pmBlack"), QStringLiteral("pmWhite"), QStringLiteral("pmNop"),
                                 QStringLiteral("pmNot"), QStringLiteral("pmCopy"), QStringLiteral("pmNotCopy"),
                                 QStringLiteral("pmMergePenNot"), QStringLiteral("pmMaskPenNot"),
                                 QStringLiteral("pmMergeNotPen"), QStringLiteral("pmMaskNotPen"),
                                 QStringLiteral("pmMerge"), QStringLiteral("pmNotMerge"), QStringLiteral("pmMask"),
                                 QStringLiteral("pmNotMask"), QStringLiteral("pmXor"), QStringLiteral("pmNotXor")}};
    return info;
}
const TEnumInfo& BrushStyleNames()
{
    // This holds eight names in enumerator order; bsSolid is 0 and bsClear is 1.
    static const TEnumInfo info{QStringLiteral("TBrushStyle"),
                                {QStringLiteral("bsSolid"), QStringLiteral("bsClear"), QStringLiteral("bsHorizontal"),
                                 QStringLiteral("bsVertical"), QStringLiteral("bsFDiagonal"),
                                 QStringLiteral("bsBDiagonal"), QStringLiteral("bsCross"),
                                 QStringLiteral("bsDiagCross")}};
    return info;
}
} // namespace

const TClassInfo& TGraphicsObject::StaticClassInfo()
{
    // Only the class name and its parent are given here; it adds no properties.
    static const TClassInfo info(QStringLiteral("TGraphicsObject"), &TPersistent::StaticClassInfo());
    return info;
}

// Name and Height are always written: their starting values depend on the screen.
const TClassInfo& TFont::StaticClassInfo()
{
    // The defaults given here match the field initialisers: Charset DEFAULT_CHARSET, Color
    // clWindowText, Pitch 0 (fpDefault) and Orientation 0. Color can also use the identifiers of
    // ColorIdents. Height has no default and Name has std::nullopt. NotStored comes right after
    // Size, whose value the header derives from Height and PixelsPerInch.
    static const TClassInfo info =
        TClassBuilder<TFont>(QStringLiteral("TFont"), &TGraphicsObject::StaticClassInfo())
            .Integer(QStringLiteral("Charset"), &TFont::Charset, &TFont::SetCharset, DEFAULT_CHARSET)
            .Integer(QStringLiteral("Color"), &TFont::Color, &TFont::SetColor, clWindowText, &ColorIdents())
            .Integer(QStringLiteral("Height"), &TFont::Height, &TFont::SetHeight)
            .String(QStringLiteral("Name"), &TFont::Name, &TFont::SetName, std::nullopt)
            .Enum(QStringLiteral("Pitch"), FontPitchNames(), &TFont::Pitch, &TFont::SetPitch, 0)
            .Integer(QStringLiteral("Orientation"), &TFont::Orientation, &TFont::SetOrientation, 0)
            .Integer(QStringLiteral("Size"), &TFont::Size, &TFont::SetSize)
            .NotStored()
            .Set(QStringLiteral("Style"), FontStyleNames(), &TFont::Style, &TFont::SetStyle);
    return info;
}

const TClassInfo& TPen::StaticClassInfo()
{
    // The defaults match the field initialisers: Color clBlack, Mode pmCopy (4), Style 0 (psSolid)
    // and Width 1.
    static const TClassInfo info =
        TClassBuilder<TPen>(QStringLiteral("TPen"), &TGraphicsObject::StaticClassInfo())
            .Integer(QStringLiteral("Color"), &TPen::Color, &TPen::SetColor, clBlack, &ColorIdents())
            .Enum(QStringLiteral("Mode"), PenModeNames(), &TPen::Mode, &TPen::SetMode, int64_t(TPenMode::pmCopy))
            .Enum(QStringLiteral("Style"), PenStyleNames(), &TPen::Style, &TPen::SetStyle, 0)
            .Integer(QStringLiteral("Width"), &TPen::Width, &TPen::SetWidth, 1);
    return info;
}

const TClassInfo& TBrush::StaticClassInfo()
{
    // The defaults match the field initialisers: Color clWhite and Style 0 (bsSolid).
    static const TClassInfo info =
        TClassBuilder<TBrush>(QStringLiteral("TBrush"), &TGraphicsObject::StaticClassInfo())
            .Integer(QStringLiteral("Color"), &TBrush::Color, &TBrush::SetColor, clWhite, &ColorIdents())
            .Enum(QStringLiteral("Style"), BrushStyleNames(), &TBrush::Style, &TBrush::SetStyle, 0);
    return info;
}

void TFont::Assign(const TPersistent& source)
{
    // A TFont, or any class derived from it, goes to the typed overload; any other source falls
    // through to TGraphicsObject::Assign.
    if (auto f = dynamic_cast<const TFont*>(&source))
        Assign(*f);
    else
        TGraphicsObject::Assign(source);
}

void TPen::Assign(const TPersistent& source)
{
    // A pen source takes the typed overload; anything else goes to the base class.
    if (auto p = dynamic_cast<const TPen*>(&source))
        Assign(*p);
    else
        TGraphicsObject::Assign(source);
}

void TBrush::Assign(const TPersistent& source)
{
    // A brush source takes the typed overload; anything else goes to the base class.
    if (auto b = dynamic_cast<const TBrush*>(&source))
        Assign(*b);
    else
        TGraphicsObject::Assign(source);
}

} // namespace kiv

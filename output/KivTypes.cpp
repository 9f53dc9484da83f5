/*
 * Moves the page file's records between their fixed byte layouts and the in-memory structs. Each
 * record has one Encode and one Decode, which write or read every field at a fixed offset through
 * the little-endian helpers, so the result depends neither on the host's byte order nor on struct
 * layout. Text fields stay as raw bytes in the structs and become QString only through the UTF-16
 * and Windows-1252 helpers at the top, which the header and font accessors share. The records from
 * before version 5 use 8-bit text, and TKivAnsiLogFont::ToLogFont carries an old font into the
 * version-5 layout. The printer record can also check whether its values fit the tagged block.
 */
#include "output/KivTypes.h"
#include "platform/rtl/Encoding.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace kiv {

// ---- Text fields

QString KivFieldText16(const uint8_t* field, int units)
{
    // Reads one code unit at a time, stopping at the first NUL or after Units units, so a field
    // with no NUL yields all its units; surrogates are appended unit by unit, so a pair comes back
    // whole and a lone half stays as it is.
    QString text;
    for (int i = 0; i < units; ++i) {
        const char16_t c = char16_t(LEGet16(field + 2 * i));
        if (c == 0)
            break;
        text.append(QChar(c));
    }
    return text;
}

void KivSetFieldText16(uint8_t* field, int units, const QString& text)
{
    // Zeroing the whole field first supplies the NUL terminator and the padding, so the loop only
    // writes the kept characters.
    std::memset(field, 0, size_t(units) * 2);
    // One unit is kept for the NUL: with Units 4 and "abcdef", n is 3 and the field holds "abc"
    // then zeros; if the third kept unit were a high surrogate, n would drop to 2.
    qsizetype n = std::min<qsizetype>(text.size(), units - 1);
    // never leave half of a surrogate pair at the cut
    if (n > 0 && n < text.size() && text.at(n - 1).isHighSurrogate())
        --n;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        // A NUL inside the text ends the copy there, where a reader would stop anyway.
        if (c == 0)
            break;
        LEPut16(field + 2 * i, c);
    }
}

// ---- Windows-1252

QString KivDecodeAnsi(const uint8_t* bytes, int count)
{
    // A negative count is passed on as zero, which decodes to an empty string.
    return DecodeWindows1252(reinterpret_cast<const char*>(bytes), count > 0 ? count : 0);
}

QString KivDecodeAnsi(const QByteArray& bytes) { return DecodeWindows1252(bytes.constData(), bytes.size()); }

QByteArray KivEncodeAnsi(const QString& text) { return EncodeWindows1252(text); }

// Text of an 8-bit field, up to its NUL.
static QString AnsiFieldText(const uint8_t* field, int size)
{
    int n = 0;
    while (n < size && field[n] != 0)
        ++n;
    // With no NUL in the field, all Size bytes are decoded.
    return KivDecodeAnsi(field, n);
}

// ---- Errors

EKivFileCorrupt::EKivFileCorrupt(const QString& detail)
    : EReadError(QStringLiteral("Corrupt KIV file")), FDetail(detail)
{
}

// ---- TKivFileHeader

QString TKivFileHeader::DescriptionText() const { return KivFieldText16(Description, DescriptionUnits); }

void TKivFileHeader::SetDescriptionText(const QString& text)
{
    KivSetFieldText16(Description, DescriptionUnits, text);
}

// Name takes bytes 0 to 2, Key starts at 3, Version at 7 and HeaderLen at 11, and the 202
// description bytes start at 15, ending at 217.
void TKivFileHeader::Encode(uint8_t* out) const
{
    std::memcpy(out, Name, 3);
    LEPut32(out + 3, uint32_t(Key));
    LEPutFloat(out + 7, Version);
    LEPut32(out + 11, uint32_t(HeaderLen));
    // The description is copied as raw bytes because it is already held in its on-disk form.
    std::memcpy(out + 15, Description, sizeof Description);
}

TKivFileHeader TKivFileHeader::Decode(const uint8_t* in)
{
    TKivFileHeader h;
    std::memcpy(h.Name, in, 3);
    // Key and HeaderLen are read unsigned and reinterpreted, so stored bytes FF FF FF FF come back
    // as -1.
    h.Key = int32_t(LEGet32(in + 3));
    h.Version = LEGetFloat(in + 7);
    h.HeaderLen = int32_t(LEGet32(in + 11));
    std::memcpy(h.Description, in + 15, sizeof h.Description);
    return h;
}

// ---- TKivAnsiFileHeader

QString TKivAnsiFileHeader::DescriptionText() const
{
    // Without a NUL, the 8-bit field yields up to 101 characters; cutting to DescriptionUnits - 1,
    // that is 100, keeps the result within the version-5 limit.
    return AnsiFieldText(Description, DescriptionBytes).left(TKivFileHeader::DescriptionUnits - 1);
}

// The offsets match TKivFileHeader up to 15; only the description differs, 101 single bytes,
// giving 116 in all.
void TKivAnsiFileHeader::Encode(uint8_t* out) const
{
    std::memcpy(out, Name, 3);
    LEPut32(out + 3, uint32_t(Key));
    LEPutFloat(out + 7, Version);
    LEPut32(out + 11, uint32_t(HeaderLen));
    std::memcpy(out + 15, Description, sizeof Description);
}

TKivAnsiFileHeader TKivAnsiFileHeader::Decode(const uint8_t* in)
{
    TKivAnsiFileHeader h;
    std::memcpy(h.Name, in, 3);
    h.Key = int32_t(LEGet32(in + 3));
    h.Version = LEGetFloat(in + 7);
    h.HeaderLen = int32_t(LEGet32(in + 11));
    std::memcpy(h.Description, in + 15, sizeof h.Description);
    return h;
}

// ---- TKivFileInfo

void TKivFileInfo::Encode(uint8_t* out) const
{
    // Pages takes bytes 0 to 3, then Objects and the two resolutions follow at 4, 6 and 8.
    LEPut32(out, uint32_t(Pages));
    LEPut16(out + 4, Objects);
    LEPut16(out + 6, PixelsPerInchX);
    LEPut16(out + 8, PixelsPerInchY);
}

TKivFileInfo TKivFileInfo::Decode(const uint8_t* in)
{
    TKivFileInfo i;
    i.Pages = int32_t(LEGet32(in));
    i.Objects = LEGet16(in + 4);
    i.PixelsPerInchX = LEGet16(in + 6);
    i.PixelsPerInchY = LEGet16(in + 8);
    return i;
}

// ---- Fonts

static void EncodeFontFixed(uint8_t* out, int32_t color, uint16_t size, uint8_t italic, uint8_t underline,
                            uint8_t strikeOut, uint16_t escapement, uint16_t weight, uint8_t charSet,
                            uint8_t outPrecision, uint8_t clipPrecision, uint8_t quality, uint8_t pitchAndFamily)
{
    // Both font layouts share these offsets: colour 0, size 4, the style bytes 6 to 8, escapement
    // 9, weight 11 and five single bytes from 13 to 17. That makes 18 bytes, where
    // TKivLogFont::FixedSize puts the name.
    LEPut32(out, uint32_t(color));
    LEPut16(out + 4, size);
    out[6] = italic;
    out[7] = underline;
    out[8] = strikeOut;
    LEPut16(out + 9, escapement);
    LEPut16(out + 11, weight);
    out[13] = charSet;
    out[14] = outPrecision;
    out[15] = clipPrecision;
    out[16] = quality;
    out[17] = pitchAndFamily;
}

// Written as a template so that one reader fills both TKivLogFont and TKivAnsiLogFont, whose fixed
// fields share names and offsets.
template <typename Font> static void DecodeFontFixed(Font& f, const uint8_t* in)
{
    f.Color = int32_t(LEGet32(in));
    f.Size = LEGet16(in + 4);
    f.Italic = in[6];
    f.Underline = in[7];
    f.StrikeOut = in[8];
    f.Escapement = LEGet16(in + 9);
    f.Weight = LEGet16(in + 11);
    f.CharSet = in[13];
    f.OutPrecision = in[14];
    f.ClipPrecision = in[15];
    f.Quality = in[16];
    f.PitchAndFamily = in[17];
}

QString TKivLogFont::NameText() const { return KivFieldText16(Name, NameUnits); }

void TKivLogFont::SetNameText(const QString& name) { KivSetFieldText16(Name, NameUnits, name); }

void TKivLogFont::Encode(uint8_t* out) const
{
    EncodeFontFixed(out, Color, Size, Italic, Underline, StrikeOut, Escapement, Weight, CharSet, OutPrecision,
                    ClipPrecision, Quality, PitchAndFamily);
    // The 64 name bytes follow the fixed part at 18, making 82.
    std::memcpy(out + FixedSize, Name, sizeof Name);
}

TKivLogFont TKivLogFont::Decode(const uint8_t* in)
{
    TKivLogFont f;
    DecodeFontFixed(f, in);
    std::memcpy(f.Name, in + FixedSize, sizeof f.Name);
    return f;
}

QString TKivAnsiLogFont::NameText() const { return AnsiFieldText(Name, NameBytes); }

// Each fixed field is copied as it is; only the name changes, decoded from Windows-1252 and stored
// again as UTF-16, and SetNameText keeps at most 31 of the up to 32 characters the old field can
// hold.
TKivLogFont TKivAnsiLogFont::ToLogFont() const
{
    TKivLogFont f;
    f.Color = Color;
    f.Size = Size;
    f.Italic = Italic;
    f.Underline = Underline;
    f.StrikeOut = StrikeOut;
    f.Escapement = Escapement;
    f.Weight = Weight;
    f.CharSet = CharSet;
    f.OutPrecision = OutPrecision;
    f.ClipPrecision = ClipPrecision;
    f.Quality = Quality;
    f.PitchAndFamily = PitchAndFamily;
    f.SetNameText(NameText());
    return f;
}

void TKivAnsiLogFont::Encode(uint8_t* out) const
{
    EncodeFontFixed(out, Color, Size, Italic, Underline, StrikeOut, Escapement, Weight, CharSet, OutPrecision,
                    ClipPrecision, Quality, PitchAndFamily);
    // The 32 name bytes start at the same offset, 18, as in the version-5 font, making 50.
    std::memcpy(out + TKivLogFont::FixedSize, Name, sizeof Name);
}

TKivAnsiLogFont TKivAnsiLogFont::Decode(const uint8_t* in)
{
    TKivAnsiLogFont f;
    DecodeFontFixed(f, in);
    std::memcpy(f.Name, in + TKivLogFont::FixedSize, sizeof f.Name);
    return f;
}

// ---- Pens and brushes

void TKivLogPen::Encode(uint8_t* out) const
{
    // Colour takes bytes 0 to 3, Style byte 4, Width bytes 5 and 6, and Mode byte 7.
    LEPut32(out, uint32_t(Color));
    out[4] = Style;
    LEPut16(out + 5, Width);
    out[7] = Mode;
}

TKivLogPen TKivLogPen::Decode(const uint8_t* in)
{
    TKivLogPen p;
    p.Color = int32_t(LEGet32(in));
    p.Style = in[4];
    p.Width = LEGet16(in + 5);
    p.Mode = in[7];
    return p;
}

void TKivLogBrush::Encode(uint8_t* out) const
{
    LEPut32(out, uint32_t(Color));
    out[4] = Style;
}

TKivLogBrush TKivLogBrush::Decode(const uint8_t* in)
{
    TKivLogBrush b;
    b.Color = int32_t(LEGet32(in));
    b.Style = in[4];
    return b;
}

// ---- TKivFilePrinterInfo

void TKivFilePrinterInfo::Encode(uint8_t* out) const
{
    // Two words at 0 and 2, the doubles at 4 and 12, eight words from 20 to 34, then the collation
    // byte at 36.
    LEPut16(out, Orientation);
    LEPut16(out + 2, PaperSize);
    LEPutDouble(out + 4, Length);
    LEPutDouble(out + 12, Width);
    LEPut16(out + 20, Scale);
    LEPut16(out + 22, Copies);
    LEPut16(out + 24, Source);
    // The cast keeps PrintQuality's bits and Decode casts them back, so -3 comes back as -3.
    LEPut16(out + 26, uint16_t(PrintQuality));
    LEPut16(out + 28, Color);
    LEPut16(out + 30, Duplex);
    LEPut16(out + 32, YResolution);
    LEPut16(out + 34, TTOption);
    out[36] = CollatedCopies;
}

TKivFilePrinterInfo TKivFilePrinterInfo::Decode(const uint8_t* in, int size)
{
    TKivFilePrinterInfo p;
    p.Orientation = LEGet16(in);
    p.PaperSize = LEGet16(in + 2);
    p.Length = LEGetDouble(in + 4);
    p.Width = LEGetDouble(in + 12);
    p.Scale = LEGet16(in + 20);
    p.Copies = LEGet16(in + 22);
    p.Source = LEGet16(in + 24);
    p.PrintQuality = int16_t(LEGet16(in + 26));
    p.Color = LEGet16(in + 28);
    p.Duplex = LEGet16(in + 30);
    p.YResolution = LEGet16(in + 32);
    p.TTOption = LEGet16(in + 34);
    // A shorter record, such as the 36 bytes of the oldest files, never has byte 36 read and
    // counts as collated.
    p.CollatedCopies = size >= RecordSize ? in[36] : 1;
    return p;
}

bool TKivFilePrinterInfo::LengthsValid() const
{
    // the block stores inches as Round(inches * 254) in 32 bits
    constexpr double limit = 2147483647.0 / 254.0;
    // At 254 units per inch, 8.5 inches is stored as 2159, far below the limit of about 8454660
    // inches; NaN and the infinities fail isfinite first.
    const double length = Length, width = Width;
    return std::isfinite(length) && std::isfinite(width) && std::fabs(length) < limit && std::fabs(width) < limit;
}

QString TKivFilePrinterInfo::Misfit() const
{
    // The lengths are checked before any word, so a record with both faults reports the lengths.
    if (!LengthsValid())
        return QStringLiteral("paper size out of range");
    // PrintQuality is already signed and is left out; the first word above 32767 in this order is
    // reported, so Copies of 40000 gives "printer setting Copies is 40000, ...".
    const std::pair<const char*, uint16_t> words[] = {
        {"Orientation", Orientation}, {"PaperSize", PaperSize}, {"Scale", Scale},   {"Copies", Copies},
        {"Source", Source},           {"Color", Color},         {"Duplex", Duplex}, {"YResolution", YResolution},
        {"TTOption", TTOption}};
    for (const auto& [name, value] : words)
        if (value > 32767)
            return QStringLiteral("printer setting %1 is %2, beyond the 32767 a page file holds")
                .arg(QLatin1String(name))
                .arg(value);
    return QString();
}

// ---- TKivPlaceMetaHeader

void TKivPlaceMetaHeader::Encode(uint8_t* out) const
{
    LEPut32(out, Key);
    LEPut16(out + 4, Hmf);
    // Casting a signed coordinate to uint16_t keeps its bits, so -1 is written as FF FF and
    // Decode's int16_t cast gives -1 back.
    LEPut16(out + 6, uint16_t(BBox.Left));
    LEPut16(out + 8, uint16_t(BBox.Top));
    LEPut16(out + 10, uint16_t(BBox.Right));
    LEPut16(out + 12, uint16_t(BBox.Bottom));
    LEPut16(out + 14, Inch);
    LEPut32(out + 16, Reserved);
    LEPut16(out + 20, CheckSum);
}

TKivPlaceMetaHeader TKivPlaceMetaHeader::Decode(const uint8_t* in)
{
    TKivPlaceMetaHeader h;
    h.Key = LEGet32(in);
    h.Hmf = LEGet16(in + 4);
    h.BBox.Left = int16_t(LEGet16(in + 6));
    h.BBox.Top = int16_t(LEGet16(in + 8));
    h.BBox.Right = int16_t(LEGet16(in + 10));
    h.BBox.Bottom = int16_t(LEGet16(in + 12));
    h.Inch = LEGet16(in + 14);
    h.Reserved = LEGet32(in + 16);
    h.CheckSum = LEGet16(in + 20);
    return h;
}

} // namespace kiv

/*
 * Keeps one printer setup: paper, copy and quality values, each with a flag saying it was asked
 * for. Setters range-check, store and flag a value. The page-file side writes a tagged block with
 * WriteToStream and reads it back with ReadFromStream, and the fixed printer record goes through
 * SetPrintInfo and GetPrintInfo. SetData pushes the flagged values into the owned
 * TKivPrinterSettings, then GetData reads back what the driver kept along with the printable-area
 * margins, so the fields after SetData are the driver's values.
 */
#include "output/KivSetup.h"
#include "output/KivFile.h"
#include "output/KivPSet.h"
#include "output/KivStr.h"
#include "output/KivUtil.h"
#include "platform/rtl/KivMath.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Printers.h"

#include <vector>

namespace kiv {

TKivPrinterSetup::TKivPrinterSetup() : FPrinterSettings(std::make_unique<TKivPrinterSettings>()) {}

TKivPrinterSetup::~TKivPrinterSetup() = default;

void TKivPrinterSetup::Assign(const TKivPrinterSetup& source)
{
    // Values, flags and the nested printer settings are copied; the four print-area margins are
    // not, and keep this setup's own values.
    if (&source == this)
        return;
    FOrientation = source.FOrientation;
    FPaperSize = source.FPaperSize;
    FLength = source.FLength;
    FWidth = source.FWidth;
    FScale = source.FScale;
    FCopies = source.FCopies;
    FSource = source.FSource;
    FPrintQuality = source.FPrintQuality;
    FColor = source.FColor;
    FDuplex = source.FDuplex;
    FYResolution = source.FYResolution;
    FTTOption = source.FTTOption;
    FCollatedCopies = source.FCollatedCopies;
    FFormName = source.FFormName;
    FPrintSet = source.FPrintSet;
    FPrinterSettings->Assign(source.FPrinterSettings.get());
}

// ---- Setters: every value set is flagged, also one equal to the value held:
// a setup's values are what was asked for (a fresh setup's Letter and
// portrait are placeholders, not the printer's), so a job that asks a fresh
// setup for Letter prints Letter. Values that the page file and the driver
// keep in 16 bits are refused where they are set (EConvertError); nothing
// changes then.

template <typename T> static void Store(T& field, const T& value, bool& flag)
{
    field = value;
    flag = true;
}

// Values the page file and the driver keep in 16-bit fields.
static int32_t Checked16(int32_t value, const char* name)
{
    // Signed 16-bit range, -32768 to 32767: Copies 40000 raises, and nothing changes.
    if (value < INT16_MIN || value > INT16_MAX)
        throw EConvertError(QStringLiteral("%1 %2 is out of range (%3 to %4)")
                                 .arg(QLatin1String(name))
                                 .arg(value)
                                 .arg(INT16_MIN)
                                 .arg(INT16_MAX));
    return value;
}

// Sheet lengths reach the driver in tenths of a millimetre, 16 bits wide.
static double CheckedInches(double value, const char* name)
{
    // There are 254 tenths of a millimetre to the inch, so 11 in becomes 2794; the negated test
    // also refuses NaN, and the top is 32767/254, about 129 in.
    const double tenths = value * 254;
    if (!(tenths >= 0) || Round(tenths) > INT16_MAX)
        throw EConvertError(QStringLiteral("%1 %2 in is out of range (0 to %3 in)")
                                 .arg(QLatin1String(name))
                                 .arg(value)
                                 .arg(INT16_MAX / 254.0, 0, 'f', 2));
    return value;
}

// Check runs before Store, so a refused value leaves both the field and its flag untouched;
// CollatedCopies passes v unchecked.
#define KIV_SETTER(Name, Type, Field, Slot, Check)                                                                   \
    void TKivPrinterSetup::Set##Name(Type v) { Store(Field, Type(Check), FPrintSet[Slot]); }

KIV_SETTER(Orientation, int32_t, FOrientation, kpsOrientation, Checked16(v, "Orientation"))
KIV_SETTER(PaperSize, int32_t, FPaperSize, kpsPaperSize, Checked16(v, "Paper size"))
KIV_SETTER(Length, double, FLength, kpsPaperLength, CheckedInches(v, "Paper length"))
KIV_SETTER(Width, double, FWidth, kpsPaperWidth, CheckedInches(v, "Paper width"))
KIV_SETTER(Scale, int32_t, FScale, kpsScale, Checked16(v, "Scale"))
KIV_SETTER(Copies, int32_t, FCopies, kpsCopies, Checked16(v, "Copies"))
KIV_SETTER(Source, int32_t, FSource, kpsDefaultSource, Checked16(v, "Paper source"))
KIV_SETTER(PrintQuality, int32_t, FPrintQuality, kpsPrintQuality, Checked16(v, "Print quality"))
KIV_SETTER(Color, int32_t, FColor, kpsColor, Checked16(v, "Color"))
KIV_SETTER(Duplex, int32_t, FDuplex, kpsDuplex, Checked16(v, "Duplex"))
KIV_SETTER(YResolution, int32_t, FYResolution, kpsYResolution, Checked16(v, "Y resolution"))
KIV_SETTER(TTOption, int32_t, FTTOption, kpsTTOption, Checked16(v, "TrueType option"))
KIV_SETTER(CollatedCopies, bool, FCollatedCopies, kpsCollate, v)
#undef KIV_SETTER

void TKivPrinterSetup::SetFormName(const QString& v) { Store(FFormName, v, FPrintSet[kpsFormName]); }

// Only the flags clear and the values stay; unflagged values are not sent to the driver, and the
// optional tags are no longer written to a page file.
void TKivPrinterSetup::ClearSettings() { FPrintSet.fill(false); }

void TKivPrinterSetup::SetPrintArea(double left, double top, double right, double bottom)
{
    FLeftPrintArea = left;
    FTopPrintArea = top;
    FRightPrintArea = right;
    FBottomPrintArea = bottom;
}

// ---- The fixed printer record

void TKivPrinterSetup::SetPrintInfo(const TKivFilePrinterInfo& info)
{
    // Every flag is set, the form name's included, although the record holds no form name and
    // FFormName keeps its value.
    FOrientation = info.Orientation;
    FPaperSize = info.PaperSize;
    FLength = info.Length;
    FWidth = info.Width;
    FScale = info.Scale;
    FCopies = info.Copies;
    FSource = info.Source;
    FPrintQuality = info.PrintQuality;
    FColor = info.Color;
    FDuplex = info.Duplex;
    FYResolution = info.YResolution;
    FTTOption = info.TTOption;
    FCollatedCopies = info.CollatedCopies != 0;
    FPrintSet.fill(true);
}

void TKivPrinterSetup::GetPrintInfo(TKivFilePrinterInfo& info) const
{
    // Narrowed to the record's 16-bit fields, with print quality alone signed; the form name,
    // flags and margins are not part of the record.
    info.Orientation = uint16_t(FOrientation);
    info.PaperSize = uint16_t(FPaperSize);
    info.Length = FLength;
    info.Width = FWidth;
    info.Scale = uint16_t(FScale);
    info.Copies = uint16_t(FCopies);
    info.Source = uint16_t(FSource);
    info.PrintQuality = int16_t(FPrintQuality);
    info.Color = uint16_t(FColor);
    info.Duplex = uint16_t(FDuplex);
    info.YResolution = uint16_t(FYResolution);
    info.TTOption = uint16_t(FTTOption);
    info.CollatedCopies = FCollatedCopies ? 1 : 0;
}

// ---- Comparisons

bool TKivPrinterSetup::IsRunningEqual(const TKivPrinterSetup& ps) const
{
    // An exact comparison, doubles included, of paper, copies, source, duplex, collation and form
    // name; flags and margins are ignored, and IsEqual adds the remaining values.
    return FOrientation == ps.FOrientation && FPaperSize == ps.FPaperSize && FLength == ps.FLength &&
           FWidth == ps.FWidth && FCopies == ps.FCopies && FSource == ps.FSource && FDuplex == ps.FDuplex &&
           FCollatedCopies == ps.FCollatedCopies && FFormName == ps.FFormName;
}

bool TKivPrinterSetup::IsEqual(const TKivPrinterSetup& ps) const
{
    return IsRunningEqual(ps) && FScale == ps.FScale && FPrintQuality == ps.FPrintQuality && FColor == ps.FColor &&
           FYResolution == ps.FYResolution && FTTOption == ps.FTTOption;
}

// ---- The tagged block

namespace {

void Put16(std::vector<uint8_t>& b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// Width of the value of a fixed-width tag.
int ValueWidth(int tag)
{
    // Lengths travel as 32-bit tenths of a millimetre and collation as one byte; every other fixed
    // tag takes 2 bytes, while the form name carries its own count.
    switch (tag) {
    case kpsPaperLength:
    case kpsPaperWidth: return 4;
    case kpsCollate: return 1;
    default: return 2;
    }
}

// One parsed tag with its value, or Name for the form name, held until the whole block has parsed.
struct TSetupItem {
    int Tag;
    int32_t Value;
    QString Name;
};

} // namespace

void TKivPrinterSetup::WriteToStream(TStream& stream) const
{
    // Layout: a 16-bit record tag, a 32-bit length placeholder, then little-endian tag/value
    // items; the length is patched in once the items are written.
    std::vector<uint8_t> b;
    Put16(b, krPrinterSetup);
    Put32(b, 0);
    auto item16 = [&](TKivPrintSettings tag, int32_t value) {
        Put16(b, tag);
        Put16(b, uint16_t(value));
    };
    // Orientation, paper size, source and duplex are written whether flagged or not; the other
    // values are written only when flagged.
    item16(kpsOrientation, FOrientation);
    item16(kpsPaperSize, FPaperSize);
    if (FPrintSet[kpsPaperLength]) {
        Put16(b, kpsPaperLength);
        // Rounded tenths of a millimetre: 8.5 in is written as 2159.
        Put32(b, uint32_t(Round(FLength * 254)));
    }
    if (FPrintSet[kpsPaperWidth]) {
        Put16(b, kpsPaperWidth);
        Put32(b, uint32_t(Round(FWidth * 254)));
    }
    if (FPrintSet[kpsScale])
        item16(kpsScale, FScale);
    if (FPrintSet[kpsCopies])
        item16(kpsCopies, FCopies);
    item16(kpsDefaultSource, FSource);
    if (FPrintSet[kpsPrintQuality])
        item16(kpsPrintQuality, FPrintQuality);
    if (FPrintSet[kpsColor])
        item16(kpsColor, FColor);
    item16(kpsDuplex, FDuplex);
    if (FPrintSet[kpsYResolution])
        item16(kpsYResolution, FYResolution);
    if (FPrintSet[kpsTTOption])
        item16(kpsTTOption, FTTOption);
    if (FPrintSet[kpsCollate]) {
        Put16(b, kpsCollate);
        b.push_back(FCollatedCopies ? 1 : 0);
    }
    if (FPrintSet[kpsFormName]) {
        // The name is encoded to ANSI, cut to MaxFormNameLength bytes and written after its 16-bit
        // byte count.
        const QByteArray name = KivEncodeAnsi(FFormName).left(MaxFormNameLength);
        Put16(b, kpsFormName);
        Put16(b, uint16_t(name.size()));
        b.insert(b.end(), name.begin(), name.end());
    }
    // The length excludes the 6-byte head: a 30-byte block stores 24.
    LEPut32(b.data() + 2, uint32_t(b.size() - 6));
    stream.WriteBuffer(b.data(), int64_t(b.size()));
}

bool TKivPrinterSetup::ReadFromStream(TStream& stream)
{
    // Expects the stream just past the record tag; only the 32-bit length is read here.
    uint8_t head[4];
    if (stream.Read(head, 4) != 4)
        throw EKivFileCorrupt(QStringLiteral("printer setup block cut short"));
    const int32_t n = int32_t(LEGet32(head));
    // A zero or negative length means no block: the result is false and nothing changes.
    if (n <= 0)
        return false;
    if (n > stream.Remaining())
        throw EKivFileCorrupt(QStringLiteral("printer setup block longer than the data"));
    std::vector<uint8_t> block(static_cast<size_t>(n));
    stream.ReadBuffer(block.data(), n);

    // Parse everything first so that a malformed block changes nothing.
    std::vector<TSetupItem> items;
    int32_t pos = 0;
    while (pos < n) {
        if (n - pos < 2)
            throw EKivFileCorrupt(QStringLiteral("printer setup item cut short"));
        // Tags are read signed, so one above 32767 comes out negative and ends parsing like any
        // unknown tag; the whole block is already read, so the stream lands after it and the items
        // before it still apply.
        const int tag = int16_t(LEGet16(&block[size_t(pos)]));
        pos += 2;
        if (tag < 0 || tag >= KivPrintSettingsCount)
            break;  // unknown item: the rest of the block is skipped
        TSetupItem item{tag, 0, QString()};
        if (tag == kpsFormName) {
            if (n - pos < 2)
                throw EKivFileCorrupt(QStringLiteral("form name cut short"));
            const int count = int16_t(LEGet16(&block[size_t(pos)]));
            pos += 2;
            // The full count is skipped even when only MaxFormNameLength bytes are decoded.
            if (count < 0 || count > n - pos)
                throw EKivFileCorrupt(QStringLiteral("form name length outside the block"));
            item.Name = KivDecodeAnsi(&block[size_t(pos)], std::min(count, int(MaxFormNameLength)));
            pos += count;
        } else {
            const int width = ValueWidth(tag);
            if (n - pos < width)
                throw EKivFileCorrupt(QStringLiteral("printer setup item cut short"));
            const uint8_t* p = &block[size_t(pos)];
            // Four-byte lengths are read as signed 32 bits, two-byte values are sign-extended and
            // the collate byte is unsigned.
            item.Value = width == 4 ? int32_t(LEGet32(p)) : width == 2 ? int32_t(int16_t(LEGet16(p))) : p[0];
            pos += width;
        }
        items.push_back(std::move(item));
    }

    // What a page file says counts as set, whatever a fresh setup holds:
    // the setters flag every value, the items written only when flagged are
    // flagged by their presence.
    for (const TSetupItem& item : items) {
        // The setters' range checks always pass for these sign-extended 16-bit values; a tag given
        // twice ends with its last value, and flags of absent tags keep their earlier state.
        switch (item.Tag) {
        case kpsOrientation: SetOrientation(item.Value); break;
        case kpsPaperSize: SetPaperSize(item.Value); break;
        // Tenths of a millimetre back to inches: 2794 gives 11.0.
        case kpsPaperLength: FLength = item.Value / 254.0; break;
        case kpsPaperWidth: FWidth = item.Value / 254.0; break;
        case kpsScale: FScale = item.Value; break;
        case kpsCopies: FCopies = item.Value; break;
        case kpsDefaultSource: SetSource(item.Value); break;
        case kpsPrintQuality: FPrintQuality = item.Value; break;
        case kpsColor: FColor = item.Value; break;
        case kpsDuplex: SetDuplex(item.Value); break;
        case kpsYResolution: FYResolution = item.Value; break;
        case kpsTTOption: FTTOption = item.Value; break;
        case kpsCollate: FCollatedCopies = item.Value != 0; break;
        case kpsFormName: FFormName = item.Name; break;
        default: break;
        }
        Flag(TKivPrintSettings(item.Tag));
    }
    return true;
}

static TStream& RecordStreamOf(TKivFile& af)
{
    // The file's record stream, used at its current position; a file without one raises
    // EKivFileError.
    TKivStream* stream = af.Stream();
    if (!stream)
        throw EKivFileError(QStringLiteral("The KIV file holds no document"));
    return *stream;
}

void TKivPrinterSetup::WriteToKivFile(TKivFile& af) const { WriteToStream(RecordStreamOf(af)); }

bool TKivPrinterSetup::ReadFromKivFile(TKivFile& af) { return ReadFromStream(RecordStreamOf(af)); }

// ---- Printer driver side

void TKivPrinterSetup::SetData() { SetDataWithFlag(false); }

void TKivPrinterSetup::SetDataReset() { SetDataWithFlag(true); }

void TKivPrinterSetup::SetDataWithFlag(bool reset)
{
    // Only flagged values reach the driver settings. They are applied, with the reset flag, only
    // when printers exist; GetData then reloads every field from what the driver kept, so values
    // it changed show up here.
    CopyToPrinterSettings();
    if (Printer().HasPrinters())
        FPrinterSettings->SetValues(reset);
    GetData();
}

void TKivPrinterSetup::CopyToPrinterSettings()
{
    TKivPrinterSettings& ps = *FPrinterSettings;
    // Indexed by tag: the initializer must follow the tag numbering from kpsOrientation up to just
    // before kpsCollate, the tags the loop covers; the form name goes separately.
    const int32_t values[kpsCollate] = {
        FOrientation, FPaperSize, Round(FLength * 254), Round(FWidth * 254), FScale, FCopies,
        FSource, FPrintQuality, FColor, FDuplex, FYResolution, FTTOption,
    };
    for (int k = 0; k < kpsCollate; ++k)
        if (FPrintSet[size_t(k)])
            ps.SetPSProperty(k, values[k]);
    if (FPrintSet[kpsFormName])
        ps.SetFormName(FFormName);
}

void TKivPrinterSetup::CopyFromPrinterSettings()
{
    const TKivPrinterSettings& ps = *FPrinterSettings;
    FOrientation = ps.Orientation();
    FPaperSize = ps.PaperSize();
    FLength = ps.PaperLength() / 254.0;
    FWidth = ps.PaperWidth() / 254.0;
    FScale = ps.Scale();
    FCopies = ps.Copies();
    FSource = ps.DefaultSource();
    FPrintQuality = ps.PrintQuality();
    FColor = ps.Color();
    FDuplex = ps.Duplex();
    FYResolution = ps.YResolution();
    FTTOption = ps.TTOption();
    FFormName = ps.FormName();
    // A driver that reports no usable paper size gets 11 by 8.5 inches, and both values are
    // replaced even if only one was unusable.
    if (FLength <= 0 || FWidth <= 0) {
        FLength = 11.0;
        FWidth = 8.5;
    }
}

void TKivPrinterSetup::GetData()
{
    if (!Printer().HasPrinters())
        return;
    FPrinterSettings->GetValues();
    CopyFromPrinterSettings();
    // Margins need the printer's DC and a positive resolution; without them they keep their
    // previous values.
    HDC dc = Printer().Handle();
    if (!dc)
        return;
    const TPoint resolution = KivGetResolution(dc);
    if (resolution.x <= 0 || resolution.y <= 0)
        return;
    const TRect area = KivGetPrintableArea(dc);
    const TPoint physical = KivGetPhysicalSize(dc);
    // Margins in inches: the right margin is what lies beyond the printable area, so a 5100-pixel
    // sheet at 600 dpi with the area ending at 4950 leaves 0.25 in.
    FLeftPrintArea = double(area.Left) / resolution.x;
    FTopPrintArea = double(area.Top) / resolution.y;
    FRightPrintArea = double(physical.x - area.Right) / resolution.x;
    FBottomPrintArea = double(physical.y - area.Bottom) / resolution.y;
}

int TKivPrinterSetup::GetPrinterCount() const { return HasPrinters() ? Printer().PrinterCount() : 0; }

bool TKivPrinterSetup::HasPrinters() const
{
    // Both the profile's default-device entry and the printer list must be present.
    return !GetProfileString(QStringLiteral("windows"), QStringLiteral("device")).isEmpty() && Printer().HasPrinters();
}

int TKivPrinterSetup::GetXPixels() const { return GetDeviceCaps(Printer().Handle(), LOGPIXELSX); }

int TKivPrinterSetup::GetYPixels() const { return GetDeviceCaps(Printer().Handle(), LOGPIXELSY); }

} // namespace kiv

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

// ---- Setters: a value is flagged only when it changes

template <typename T> static void Store(T& field, const T& value, bool& flag)
{
    if (field == value)
        return;
    field = value;
    flag = true;
}

void TKivPrinterSetup::SetOrientation(int32_t v) { Store(FOrientation, v, FPrintSet[kpsOrientation]); }
void TKivPrinterSetup::SetPaperSize(int32_t v) { Store(FPaperSize, v, FPrintSet[kpsPaperSize]); }
void TKivPrinterSetup::SetLength(double v) { Store(FLength, v, FPrintSet[kpsPaperLength]); }
void TKivPrinterSetup::SetWidth(double v) { Store(FWidth, v, FPrintSet[kpsPaperWidth]); }
void TKivPrinterSetup::SetScale(int32_t v) { Store(FScale, v, FPrintSet[kpsScale]); }
void TKivPrinterSetup::SetCopies(int32_t v) { Store(FCopies, v, FPrintSet[kpsCopies]); }
void TKivPrinterSetup::SetSource(int32_t v) { Store(FSource, v, FPrintSet[kpsDefaultSource]); }
void TKivPrinterSetup::SetPrintQuality(int32_t v) { Store(FPrintQuality, v, FPrintSet[kpsPrintQuality]); }
void TKivPrinterSetup::SetColor(int32_t v) { Store(FColor, v, FPrintSet[kpsColor]); }
void TKivPrinterSetup::SetDuplex(int32_t v) { Store(FDuplex, v, FPrintSet[kpsDuplex]); }
void TKivPrinterSetup::SetYResolution(int32_t v) { Store(FYResolution, v, FPrintSet[kpsYResolution]); }
void TKivPrinterSetup::SetTTOption(int32_t v) { Store(FTTOption, v, FPrintSet[kpsTTOption]); }
void TKivPrinterSetup::SetCollatedCopies(bool v) { Store(FCollatedCopies, v, FPrintSet[kpsCollate]); }
void TKivPrinterSetup::SetFormName(const QString& v) { Store(FFormName, v, FPrintSet[kpsFormName]); }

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
    switch (tag) {
    case kpsPaperLength:
    case kpsPaperWidth: return 4;
    case kpsCollate: return 1;
    default: return 2;
    }
}

struct TSetupItem {
    int Tag;
    int32_t Value;
    QString Name;
};

} // namespace

void TKivPrinterSetup::WriteToStream(TStream& stream) const
{
    std::vector<uint8_t> b;
    Put16(b, krPrinterSetup);
    Put32(b, 0);
    auto item16 = [&](TKivPrintSettings tag, int32_t value) {
        Put16(b, tag);
        Put16(b, uint16_t(value));
    };
    item16(kpsOrientation, FOrientation);
    item16(kpsPaperSize, FPaperSize);
    if (FPrintSet[kpsPaperLength]) {
        Put16(b, kpsPaperLength);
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
        const QByteArray name = KivEncodeAnsi(FFormName).left(MaxFormNameLength);
        Put16(b, kpsFormName);
        Put16(b, uint16_t(name.size()));
        b.insert(b.end(), name.begin(), name.end());
    }
    LEPut32(b.data() + 2, uint32_t(b.size() - 6));
    stream.WriteBuffer(b.data(), int64_t(b.size()));
}

bool TKivPrinterSetup::ReadFromStream(TStream& stream)
{
    uint8_t head[4];
    if (stream.Read(head, 4) != 4)
        throw EKivFileCorrupt(QStringLiteral("printer setup block cut short"));
    const int32_t n = int32_t(LEGet32(head));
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
            if (count < 0 || count > n - pos)
                throw EKivFileCorrupt(QStringLiteral("form name length outside the block"));
            item.Name = KivDecodeAnsi(&block[size_t(pos)], std::min(count, int(MaxFormNameLength)));
            pos += count;
        } else {
            const int width = ValueWidth(tag);
            if (n - pos < width)
                throw EKivFileCorrupt(QStringLiteral("printer setup item cut short"));
            const uint8_t* p = &block[size_t(pos)];
            item.Value = width == 4 ? int32_t(LEGet32(p)) : width == 2 ? int32_t(int16_t(LEGet16(p))) : p[0];
            pos += width;
        }
        items.push_back(std::move(item));
    }

    for (const TSetupItem& item : items) {
        switch (item.Tag) {
        case kpsOrientation: SetOrientation(item.Value); break;
        case kpsPaperSize: SetPaperSize(item.Value); break;
        // the items below are written only when flagged: their presence
        // is the flag, also when the value equals the one held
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
        if (item.Tag != kpsOrientation && item.Tag != kpsPaperSize && item.Tag != kpsDefaultSource &&
            item.Tag != kpsDuplex)
            Flag(TKivPrintSettings(item.Tag));
    }
    return true;
}

static TStream& RecordStreamOf(TKivFile& af)
{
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
    CopyToPrinterSettings();
    if (KivGetPrinterCount() > 0)
        FPrinterSettings->SetValues(reset);
    GetData();
}

void TKivPrinterSetup::CopyToPrinterSettings()
{
    TKivPrinterSettings& ps = *FPrinterSettings;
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
    if (FLength <= 0 || FWidth <= 0) {
        FLength = 11.0;
        FWidth = 8.5;
    }
}

void TKivPrinterSetup::GetData()
{
    if (KivGetPrinterCount() <= 0)
        return;
    FPrinterSettings->GetValues();
    CopyFromPrinterSettings();
    HDC dc = Printer().Handle();
    if (!dc)
        return;
    const TPoint resolution = KivGetResolution(dc);
    if (resolution.x <= 0 || resolution.y <= 0)
        return;
    const TRect area = KivGetPrintableArea(dc);
    const TPoint physical = KivGetPhysicalSize(dc);
    FLeftPrintArea = double(area.Left) / resolution.x;
    FTopPrintArea = double(area.Top) / resolution.y;
    FRightPrintArea = double(physical.x - area.Right) / resolution.x;
    FBottomPrintArea = double(physical.y - area.Bottom) / resolution.y;
}

int TKivPrinterSetup::GetPrinterCount() const
{
    if (GetProfileString(QStringLiteral("windows"), QStringLiteral("device")).isEmpty())
        return 0;
    return Printer().PrinterCount();
}

int TKivPrinterSetup::GetXPixels() const { return GetDeviceCaps(Printer().Handle(), LOGPIXELSX); }

int TKivPrinterSetup::GetYPixels() const { return GetDeviceCaps(Printer().Handle(), LOGPIXELSY); }

} // namespace kiv

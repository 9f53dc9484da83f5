/*
 * Reads and writes printer settings through the application-wide printer object's device mode, and
 * keeps one capability record per printer name for the process. A TKivPrinterInfo copies itself
 * from that cache in its constructor. On the first sight of a printer name it builds an entry,
 * which fills bins, resolutions and papers from the driver and then reads the printer's settings
 * of that moment with GetValues. TKivPrinterSettings keeps numeric properties in slots with a
 * parallel set flag for each. GetValues copies the flagged device-mode fields into these slots,
 * and SetValues writes them back, choosing a paper by name, code or size. Every device-mode access
 * follows the same order: GetDeviceMode, then a TDeviceModeHold that calls ReleaseDeviceMode when
 * the scope ends.
 */
#include "output/KivPSet.h"
#include "platform/vcl/Papers.h"

#include <QHash>
#include <cmath>

namespace kiv {

namespace {

// One information object per printer name, built when the process first
// works with the printer and never refreshed.
struct TKivPrinterCache {
    // Owns the entries, so pointers taken from KivCachedPrinterInfo stay valid only until
    // KivClearPrinterInfoCache empties the vector.
    std::vector<std::unique_ptr<TKivPrinterInfo>> Entries;
    // Set while the TKivPrinterInfo constructor fills or reads the cache. Nested TKivPrinterInfo
    // objects built in that time skip the cache, and clearing is refused.
    bool Busy = false;
};

TKivPrinterCache PrinterCache;

// Keeps the low 16 bits and reinterprets them as signed, e.g. 65535 becomes -1 and 70000 becomes
// 4464; no range check is made.
int16_t Field16(int32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }

QString CurrentPrinterName()
{
    // This is the key the cache entries are matched by, and it is stored as FPrinterName by
    // FillCapabilities.
    return Printer().PrinterName();
}

// Holds an information object's device mode for a scope.
class TDeviceModeHold {
public:
    explicit TDeviceModeHold(TKivPrinterInfo& info) : FInfo(info) {}
    // Because the release runs on every exit, the early return after a null device mode and any
    // thrown exception still clear the handles.
    ~TDeviceModeHold() { FInfo.ReleaseDeviceMode(); }
    TDeviceModeHold(const TDeviceModeHold&) = delete;
    TDeviceModeHold& operator=(const TDeviceModeHold&) = delete;

private:
    TKivPrinterInfo& FInfo;
};

} // namespace

// ---------------------------------------------------------------------------
// Free functions

int KivGetPrinterCount() { return Printer().PrinterCount(); }

// Re-selects the current device, driver and port with no device mode passed, so the printer object
// takes the mode it derives itself; nothing happens when there is no printer or a job is printing.
void KivResetPrinter()
{
    TPrinter& p = Printer();
    if (!p.HasPrinters() || p.Printing())
        return;
    QString device, driver, port;
    TDeviceMode* mode = nullptr;
    p.GetPrinter(device, driver, port, mode);
    p.SetPrinter(device, driver, port, nullptr);
}

// Always kwvWinNT, so the version test in SetValues reduces to whether a form name was set.
TKivWinVersion KivWinVersion() { return kwvWinNT; }

// True only when every blank-separated word of wanted, ignoring case, occurs somewhere in
// candidate. For example, "ENV 10" against "Envelope #10" finds both "ENV" and "10". An empty
// wanted, or a leading or doubled blank, gives an empty word and so false.
bool CompareStrings(const QString& wanted, const QString& candidate)
{
    QString rest = wanted.toUpper();
    const QString target = candidate.toUpper();
    do {
        const qsizetype blank = rest.indexOf(u' ');
        QString word;
        if (blank >= 0) {
            word = rest.left(blank);
            rest = rest.mid(blank + 1);
        } else {
            word = rest;
            rest.clear();
        }
        if (word.isEmpty() || !target.contains(word))
            return false;
    } while (!rest.isEmpty());
    return true;
}

// Read only: returns the entry for the name or null, and never builds one.
const TKivPrinterInfo* KivCachedPrinterInfo(const QString& printerName)
{
    for (const auto& e : PrinterCache.Entries)
        if (e->PrinterName() == printerName)
            return e.get();
    return nullptr;
}

void KivClearPrinterInfoCache()
{
    // Clearing during construction would free the entry the constructor is about to copy from.
    if (!PrinterCache.Busy)
        PrinterCache.Entries.clear();
}

// ---------------------------------------------------------------------------
// TKivPrinterSettings

TKivPrinterSettings::TKivPrinterSettings() = default;

void TKivPrinterSettings::Assign(const TKivPrinterSettings* source)
{
    if (!source)
        return;
    // Only the slots below kpsFormName are copied, while all set flags, the form name and the
    // custom-size flag come along.
    for (int k = 0; k < kpsFormName; ++k)
        FPSProperties[size_t(k)] = source->FPSProperties[size_t(k)];
    FPrintSet = source->FPrintSet;
    FFormName = source->FFormName;
    FCustomPaperSize = source->FCustomPaperSize;
}

int32_t TKivPrinterSettings::GetPSProperty(int index) const
{
    // Out-of-range indexes read as 0 and are ignored on write, so callers need no bounds check.
    if (index < 0 || index >= KivPrintSettingsCount)
        return 0;
    return FPSProperties[size_t(index)];
}

void TKivPrinterSettings::SetPSProperty(int index, int32_t value)
{
    if (index < 0 || index >= KivPrintSettingsCount)
        return;
    FPSProperties[size_t(index)] = value;
    // The set flag is what SetValues tests, so a value stored through this method is later written
    // to the device even when it equals the printer's own.
    FPrintSet[size_t(index)] = true;
}

void TKivPrinterSettings::SetFormName(const QString& value)
{
    FFormName = value;
    FPrintSet[kpsFormName] = true;
}

// Each field is copied only when the device mode flags it as present; slots the device mode does
// not flag keep their earlier values and set flags.
void TKivPrinterSettings::GetValues()
{
    TKivPrinterInfo info;
    info.GetDeviceMode(false);
    TDeviceModeHold hold(info);
    if (!info.DeviceMode)
        return;
    const TDeviceMode& dm = *info.DeviceMode;
    const TKivPaper* paper = nullptr;
    if (dm.dmFields & DM_ORIENTATION)
        SetPSProperty(kpsOrientation, dm.dmOrientation);
    if (dm.dmFields & DM_PAPERSIZE) {
        SetPSProperty(kpsPaperSize, dm.dmPaperSize);
        // The paper code is matched first; a form name, when present, replaces that match below.
        paper = info.GetPaperByNum(dm.dmPaperSize);
    }
    if (dm.dmFields & DM_FORMNAME) {
        FFormName = dm.FormName();
        paper = info.GetPaperByName(FFormName);
    }
    // Maps each plain 16-bit device-mode field to its settings slot. SetValues writes each of
    // these fields back except the vertical resolution.
    static const struct { uint32_t bit; int slot; int16_t TDeviceMode::*field; } fields[] = {
        {DM_SCALE, kpsScale, &TDeviceMode::dmScale},
        {DM_COPIES, kpsCopies, &TDeviceMode::dmCopies},
        {DM_DEFAULTSOURCE, kpsDefaultSource, &TDeviceMode::dmDefaultSource},
        {DM_PRINTQUALITY, kpsPrintQuality, &TDeviceMode::dmPrintQuality},
        {DM_COLOR, kpsColor, &TDeviceMode::dmColor},
        {DM_DUPLEX, kpsDuplex, &TDeviceMode::dmDuplex},
        {DM_YRESOLUTION, kpsYResolution, &TDeviceMode::dmYResolution},
        {DM_TTOPTION, kpsTTOption, &TDeviceMode::dmTTOption},
        {DM_COLLATE, kpsCollate, &TDeviceMode::dmCollate},
    };
    for (const auto& f : fields)
        if (dm.dmFields & f.bit)
            SetPSProperty(f.slot, dm.*f.field);
    // a standard paper the printer makes without listing it: the table's size
    TKivPaper standardPaper;
    // Used only when the printer lists no match, a code (not a form name) was given, and the code
    // is not the user-defined one.
    if (!paper && (dm.dmFields & DM_PAPERSIZE) && !(dm.dmFields & DM_FORMNAME) && dm.dmPaperSize != DMPAPER_USER)
        if (const TStandardPaper* standard = StandardPaper(dm.dmPaperSize)) {
            // Converts the table's unit to tenths of a millimetre, the unit of the printer's paper
            // list. For example, 8.5 inches gives 8.5 × 254 = 2159, and 210 mm gives 2100.
            const double tenths = standard->Inches ? 254.0 : 10.0;
            standardPaper.PaperNum = uint16_t(standard->Code);
            standardPaper.PaperSize = TPoint{int32_t(std::lround(standard->Width * tenths)),
                                             int32_t(std::lround(standard->Length * tenths))};
            paper = &standardPaper;
        }
    if (paper) {
        // A user-defined paper takes length and width from the device mode itself rather than from
        // a listed size.
        if (paper->PaperNum == DMPAPER_USER) {
            FCustomPaperSize = true;
            if (dm.dmFields & DM_PAPERLENGTH)
                SetPSProperty(kpsPaperLength, dm.dmPaperLength);
            if (dm.dmFields & DM_PAPERWIDTH)
                SetPSProperty(kpsPaperWidth, dm.dmPaperWidth);
        } else if (FPSProperties[kpsOrientation] == DMORIENT_PORTRAIT) {
            SetPSProperty(kpsPaperLength, paper->PaperSize.y);
            SetPSProperty(kpsPaperWidth, paper->PaperSize.x);
        } else {
            SetPSProperty(kpsPaperLength, paper->PaperSize.x);
            SetPSProperty(kpsPaperWidth, paper->PaperSize.y);
        }
    }
}

namespace {

// The printer's paper of a standard paper's size, each side within a point.
TKivPaper* PaperOfSize(TKivPrinterInfo& info, const TStandardPaper& standard)
{
    // Both sides are compared in points. Printer sizes in tenths of a millimetre become points by
    // × 72 / 254, so a listed 2100 × 2970 gives about 595.3 × 841.9. That matches a 210 × 297 mm
    // table entry within the one-point tolerance.
    const double points = standard.Inches ? 72.0 : 72.0 / 25.4;  // per unit of the table
    const double w = standard.Width * points, l = standard.Length * points;
    for (TKivPaper& p : info.PaperList())
        if (p.PaperNum != DMPAPER_USER && std::abs(p.PaperSize.x * 72.0 / 254.0 - w) <= 1.0 &&
            std::abs(p.PaperSize.y * 72.0 / 254.0 - l) <= 1.0)
            return &p;
    return nullptr;
}

} // namespace

// reset first re-selects the printer through KivResetPrinter, so the fields are written over the
// mode the printer object derives rather than one already changed.
void TKivPrinterSettings::SetValues(bool reset)
{
    TKivPrinterInfo info;
    info.GetDeviceMode(reset);
    TDeviceModeHold hold(info);
    if (!info.DeviceMode)
        return;
    TDeviceMode& dm = *info.DeviceMode;
    // The cache entry's settings, copied in this object's constructor: what the printer reported
    // when the process first saw it.
    const TKivPrinterSettings& first = info.PrinterSettings();
    // A value is this object's when set here, else the printer's first-seen one.
    auto available = [&](int k, int32_t& value) {
        if (FPrintSet[size_t(k)]) {
            value = FPSProperties[size_t(k)];
            return true;
        }
        if (first.FPrintSet[size_t(k)]) {
            value = first.FPSProperties[size_t(k)];
            return true;
        }
        return false;
    };
    int32_t v = 0;

    // Any orientation other than portrait or landscape is dropped and leaves the device field as
    // it was.
    if (available(kpsOrientation, v) && (v == DMORIENT_PORTRAIT || v == DMORIENT_LANDSCAPE)) {
        dm.dmFields |= DM_ORIENTATION;
        dm.dmOrientation = Field16(v);
    }

    // The paper is rewritten only when this object set a form name or paper code; inherited
    // first-seen values alone never change the paper.
    if (FPrintSet[kpsFormName] || FPrintSet[kpsPaperSize]) {
        TKivPaper* paper = nullptr;
        QString formName;
        if (FPrintSet[kpsFormName]) {
            formName = FFormName;
            if (!formName.isEmpty())
                paper = info.GetPaperByName(formName);
        } else {
            // Without an own form name, the first-seen one serves only as the last fallback below.
            formName = first.FFormName;
        }
        const bool haveCode = available(kpsPaperSize, v);
        // standard is non-null only for a code the standard table knows, and never for the
        // user-defined code.
        const TStandardPaper* standard = haveCode && v != DMPAPER_USER ? StandardPaper(v) : nullptr;
        if (!paper && haveCode)
            paper = info.GetPaperByNum(v);
        // a standard paper by its size, never by a name of another size
        if (!paper && standard)
            paper = PaperOfSize(info, *standard);
        // A code the standard table does not know is looked up by its generic name. An unknown
        // code yields "Letter", whose single word matches any listed paper containing it.
        if (!paper && haveCode && !standard)
            paper = info.FindPaperByName(TKivPrinterInfo::GetPaperName(v));
        // (a size of the page's own is no form of the printer's)
        const bool userSize = haveCode && v == DMPAPER_USER;
        // Reached only with no code, or a code that is neither standard nor user-defined; a
        // standard code never falls back to a form name of some other size.
        if (!paper && !standard && !userSize && !formName.isEmpty())
            paper = info.GetPaperByName(formName);
        // Both fields are cleared first, so when no case below applies the device mode names no
        // paper at all.
        dm.dmFields &= ~(DM_PAPERSIZE | DM_FORMNAME);
        if (!paper && standard) {
            // a standard paper the printer does not list: the printer
            // object prints it on a custom size of it or the nearest larger
            // paper
            dm.dmFields |= DM_PAPERSIZE;
            dm.dmPaperSize = Field16(v);
        }
        // a size of the page's own on a printer without custom sizes: the
        // printer object prints it on a paper of that size or the nearest
        // larger one
        const bool ownSize = !paper && userSize;
        if (ownSize) {
            dm.dmFields |= DM_PAPERSIZE;
            dm.dmPaperSize = DMPAPER_USER;
        }
        if (paper) {
            if (FPrintSet[kpsFormName] && KivWinVersion() == kwvWinNT) {
                dm.dmFields |= DM_FORMNAME;
                // Only the form name is set here; dmPaperSize is still overwritten with the listed
                // paper's code just after.
                dm.SetFormName(paper->PaperName);  // cut to the field
            }
            dm.dmFields |= DM_PAPERSIZE;
            dm.dmPaperSize = Field16(paper->PaperNum);
        }
        if (ownSize || paper) {
            // Explicit dimensions go out for the own-size case, for a listed user-defined paper,
            // or when GetValues marked the settings as custom-sized.
            if (ownSize || paper->PaperNum == DMPAPER_USER || FCustomPaperSize) {
                if (available(kpsPaperLength, v)) {
                    dm.dmFields |= DM_PAPERLENGTH;
                    dm.dmPaperLength = Field16(v);
                }
                if (available(kpsPaperWidth, v)) {
                    dm.dmFields |= DM_PAPERWIDTH;
                    dm.dmPaperWidth = Field16(v);
                }
            }
        }
    }

    if (available(kpsScale, v)) {
        dm.dmFields |= DM_SCALE;
        dm.dmScale = Field16(v);
    }
    if (available(kpsCopies, v)) {
        dm.dmFields |= DM_COPIES;
        dm.dmCopies = Field16(v);
    }
    if (available(kpsDefaultSource, v))
        if (const TKivBinInfo* bin = info.FindBinByNum(v)) {
            dm.dmFields |= DM_DEFAULTSOURCE;
            dm.dmDefaultSource = Field16(bin->binNumber);
        }
    // Only the predefined quality codes, which are negative in the platform's numbering, pass this
    // range test; a positive dots-per-inch value is not written.
    if (available(kpsPrintQuality, v) && v >= DMRES_HIGH && v <= DMRES_DRAFT) {
        dm.dmFields |= DM_PRINTQUALITY;
        dm.dmPrintQuality = Field16(v);
    }
    if (available(kpsColor, v) && (v == DMCOLOR_MONOCHROME || v == DMCOLOR_COLOR)) {
        dm.dmFields |= DM_COLOR;
        dm.dmColor = Field16(v);
    }
    if (available(kpsDuplex, v)) {
        dm.dmFields |= DM_DUPLEX;
        dm.dmDuplex = Field16(v);
    }
    // The vertical resolution is not written.
    if (info.TrueType() > 0 && available(kpsTTOption, v)) {
        dm.dmFields |= DM_TTOPTION;
        dm.dmTTOption = Field16(v);
    }
    if (available(kpsCollate, v)) {
        dm.dmFields |= DM_COLLATE;
        dm.dmCollate = Field16(v);
    }

    // Inside a document the changed settings apply from the next page.
    if (Printer().Printing())
        Printer().ResetDC();
}

// ---------------------------------------------------------------------------
// TKivPrinterInfo

TKivPrinterInfo::TKivPrinterInfo() : FPrinterSettings(std::make_unique<TKivPrinterSettings>())
{
    // Nested objects built during the fill, including the fresh entry below and the one GetValues
    // creates, see Busy set and skip the cache, which stops endless recursion.
    if (PrinterCache.Busy || !Printer().HasPrinters())
        return;
    PrinterCache.Busy = true;
    try {
        const QString name = CurrentPrinterName();
        TKivPrinterInfo* entry = nullptr;
        // Without a break the last matching entry wins, though entries are only added when no
        // match exists.
        for (const auto& e : PrinterCache.Entries)
            if (e->FPrinterName == name)
                entry = e.get();
        if (!entry) {
            auto fresh = std::make_unique<TKivPrinterInfo>();
            // The capability lists must be filled before GetValues, because its paper lookups
            // search them.
            fresh->Update();
            entry = fresh.get();
            PrinterCache.Entries.push_back(std::move(fresh));
            entry->PrinterSettings().GetValues();
        }
        // Copies rather than shares, so this object's settings can be changed without touching the
        // cache entry that SetValues falls back to.
        Assign(entry);
    } catch (...) {
        // Busy is restored on both paths; otherwise a failed fill would leave every later object
        // skipping the cache.
        PrinterCache.Busy = false;
        throw;
    }
    PrinterCache.Busy = false;
}

TKivPrinterInfo::~TKivPrinterInfo() = default;

void TKivPrinterInfo::Assign(const TKivPrinterInfo* source)
{
    // Self-assignment is skipped, as is a null source.
    if (!source || source == this)
        return;
    FBinList = source->FBinList;
    FResolutions = source->FResolutions;
    FPaperList = source->FPaperList;
    FCopies = source->FCopies;
    FDuplex = source->FDuplex;
    FPrinterName = source->FPrinterName;
    FTrueType = source->FTrueType;
    FPrinterSettings->Assign(source->FPrinterSettings.get());
}

void TKivPrinterInfo::Update()
{
    GetDeviceMode(false);
    TDeviceModeHold hold(*this);
    if (DeviceMode)
        FillCapabilities();
}

void TKivPrinterInfo::FillCapabilities()
{
    TPrinterCapabilities caps;
    try {
        // A driver that throws is treated as reporting nothing: every list empties and FCopies
        // becomes 0.
        caps = Printer().DeviceCapabilities(Device);
    } catch (const Exception&) {
        caps = TPrinterCapabilities();
    }
    FCopies = caps.Valid ? caps.MaxCopies : 0;

    FBinList.clear();
    for (const TPrinterBin& b : caps.Bins)
        FBinList.push_back({b.Name, b.Code});

    FDuplex = caps.Duplex;

    FResolutions.clear();
    for (const TPrinterResolution& r : caps.Resolutions)
        FResolutions.push_back({r.X, r.Y});

    FPaperList.clear();
    for (const TPrinterPaper& p : caps.Papers)
        FPaperList.push_back({p.Name, p.Code, TPoint{p.Width, p.Length}});

    FPrinterName = CurrentPrinterName();
}

void TKivPrinterInfo::GetDeviceMode(bool reset)
{
    // Safe to call twice; a held device mode is kept until ReleaseDeviceMode.
    if (DeviceMode || !Printer().HasPrinters())
        return;
    GetPrinter(reset);
    if (DevHandle)
        DeviceMode = DevHandle;
}

void TKivPrinterInfo::GetPrinter(bool reset)
{
    if (reset)
        KivResetPrinter();
    TPrinter& p = Printer();
    Handle = p.Handle();
    p.GetPrinter(Device, Driver, Port, DevHandle);
    if (!DevHandle) {
        // Re-selecting the current index and asking again is the one retry made when the first
        // request returns no device mode.
        p.SetPrinterIndex(p.PrinterIndex());
        p.GetPrinter(Device, Driver, Port, DevHandle);
    }
    if (DevHandle)
        Handle = p.Handle();
}

// Only clears the three pointers and frees nothing here; a null DeviceMode makes it a no-op.
void TKivPrinterInfo::ReleaseDeviceMode()
{
    if (!DeviceMode)
        return;
    DeviceMode = nullptr;
    Handle = nullptr;
    DevHandle = nullptr;
}

bool TKivPrinterInfo::PrinterChanged() const
{
    if (!Printer().HasPrinters())
        return false;
    // Compares against the name recorded at fill time; with no printers the answer is false.
    return CurrentPrinterName() != FPrinterName;
}

TKivPaper* TKivPrinterInfo::GetPaperByNum(int value)
{
    for (auto& p : FPaperList)
        if (p.PaperNum == value)
            return &p;
    return nullptr;
}

TKivPaper* TKivPrinterInfo::GetPaperByName(const QString& formName)
{
    // Tries an exact match ignoring case first, then a prefix match.
    const QString wanted = formName.toUpper();
    for (auto& p : FPaperList)
        if (p.PaperName.toUpper() == wanted)
            return &p;
    // The device mode holds CCHFORMNAME - 1 characters of a longer name.
    if (wanted.size() == CCHFORMNAME - 1)
        for (auto& p : FPaperList)
            if (p.PaperName.left(CCHFORMNAME - 1).toUpper() == wanted)
                return &p;
    return nullptr;
}

TKivPaper* TKivPrinterInfo::FindPaperByName(const QString& formName)
{
    // The first listed paper whose name contains every word wins, so list order decides between
    // several matches.
    for (auto& p : FPaperList)
        if (CompareStrings(formName, p.PaperName))
            return &p;
    return nullptr;
}

QString TKivPrinterInfo::GetPaperName(int value)
{
    static const QHash<int, QString> names = [] {
        static const struct { int code; const char* name; } table[] = {
            {1, "Letter"},
            {2, "LETTER SMALL"},
            {3, "TABLOID"},
            {4, "LEDGER"},
            {5, "Legal"},
            {6, "STATEMENT"},
            {7, "Executive"},
            {8, "A3"},
            {9, "A4"},
            {10, "A4 SMALL"},
            {11, "A5"},
            {12, "B4"},
            {13, "B5"},
            {14, "FOLIO"},
            {15, "QUARTO"},
            {16, "10 14"},
            {17, "11 17"},
            {18, "NOTE"},
            {19, "ENV 9"},
            {20, "ENV 10"},
            {21, "ENV 11"},
            {22, "ENV 12"},
            {23, "ENV 14"},
            {24, "C SHEET"},
            {25, "D SHEET"},
            {26, "E SHEET"},
            {27, "ENV_DL"},
            {28, "ENV_C5"},
            {29, "ENV_C3"},
            {30, "ENV_C4"},
            {31, "ENV_C6"},
            {32, "ENV_C65"},
            {33, "ENV_B4"},
            {34, "ENV_B5"},
            {35, "ENV_B6"},
            {36, "ENV_ITALY"},
            {37, "ENV_MONARCH"},
            {38, "ENV_PERSONAL"},
            {39, "FANFOLD_US"},
            {40, "FANFOLD_STD_GERMAN"},
            {41, "FANFOLD_LGL_GERMAN"},
            {42, "ISO_B4"},
            {43, "JAPANESE_POSTCARD"},
            {44, "9X11"},
            {45, "10X11"},
            {46, "15X11"},
            {47, "ENV_INVITE"},
            {50, "LETTER_EXTRA"},
            {51, "LEGAL_EXTRA"},
            {52, "TABLOID_EXTRA"},
            {53, "A4_EXTRA"},
            {54, "LETTER_TRANSVERSE"},
            {55, "A4_TRANSVERSE"},
            {56, "LETTER_EXTRA_TRANSVERSE"},
            {57, "A_PLUS"},
            {58, "B_PLUS"},
            {59, "LETTER_PLUS"},
            {60, "A4_PLUS"},
            {61, "A5_TRANSVERSE"},
            {62, "B5_TRANSVERSE"},
            {63, "A3_EXTRA"},
            {64, "A5_EXTRA"},
            {65, "B5_EXTRA"},
            {66, "A2"},
            {67, "A3_TRANSVERSE"},
            {68, "A3_EXTRA_TRANSVERSE"},
            {69, "DBL_JAPANESE_POSTCARD"},
            {70, "A6"},
            {75, "LETTER_ROTATED"},
            {76, "A3_ROTATED"},
            {77, "A4_ROTATED"},
            {78, "A5_ROTATED"},
            {79, "B4_JIS_ROTATED"},
            {80, "B5_JIS_ROTATED"},
            {81, "JAPANESE_POSTCARD_ROTATED"},
            {82, "DBL_JAPANESE_POSTCARD_ROTATED"},
            {83, "A6_ROTATED"},
            {88, "B6_JIS"},
            {89, "B6_JIS_ROTATED"},
            {90, "12X11"},
            {93, "P16K"},
            {94, "P32K"},
            {95, "P32KBIG"},
            {96, "PENV_1"},
            {97, "PENV_2"},
            {98, "PENV_3"},
            {99, "PENV_4"},
            {100, "PENV_5"},
            {101, "PENV_6"},
            {102, "PENV_7"},
            {103, "PENV_8"},
            {104, "PENV_9"},
            {105, "PENV_10"},
            {109, "PENV_1_ROTATED"},
            {110, "PENV_2_ROTATED"},
            {111, "PENV_3_ROTATED"},
            {112, "PENV_4_ROTATED"},
            {113, "PENV_5_ROTATED"},
            {114, "PENV_6_ROTATED"},
            {115, "PENV_7_ROTATED"},
            {116, "PENV_8_ROTATED"},
            {117, "PENV_9_ROTATED"},
            {118, "PENV_10_ROTATED"},
            {256, "Custom"},
        };
        QHash<int, QString> h;
        for (const auto& e : table)
            h.insert(e.code, QString::fromLatin1(e.name));
        return h;
    }();
    // Any code missing from the table, such as 48 or 71, gives "Letter".
    return names.value(value, QStringLiteral("Letter"));
}

QString TKivPrinterInfo::GetBinName(int value)
{
    switch (value) {
    case 1: return QStringLiteral("Upper");
    case 2: return QStringLiteral("Lower");
    case 3: return QStringLiteral("Middle");
    case 4: return QStringLiteral("Manual");
    case 5: return QStringLiteral("Envelope");
    case 6: return QStringLiteral("Envelope Manual");
    case 7: return QStringLiteral("Auto");
    case 8: return QStringLiteral("Tractor");
    case 9: return QStringLiteral("Small Format");
    case 10: return QStringLiteral("Large Format");
    case 11: return QStringLiteral("Large Capacity");
    case 14: return QStringLiteral("Cassette");
    case 15: return QStringLiteral("Form Source");
    // Codes not named above, e.g. 12, give "Override Bin #12".
    default: return QStringLiteral("Override Bin #") + QString::number(value);
    }
}

// Starts from the first entry and takes the last later entry that meets both minimums. For a list
// 300×300, 600×600, 1200×600, a request for 600×600 returns 1200×600. When nothing qualifies, the
// first entry is returned even if it is lower.
TKivResolution* TKivPrinterInfo::GetResolution(int horzRes, int vertRes)
{
    if (FResolutions.empty())
        return nullptr;
    TKivResolution* choice = &FResolutions.front();
    for (size_t i = 1; i < FResolutions.size(); ++i)
        if (FResolutions[i].HorzRes >= horzRes && FResolutions[i].VertRes >= vertRes)
            choice = &FResolutions[i];
    return choice;
}

TKivBinInfo* TKivPrinterInfo::GetBinByNum(int value)
{
    for (auto& b : FBinList)
        if (b.binNumber == value)
            return &b;
    return nullptr;
}

TKivBinInfo* TKivPrinterInfo::FindBinByNum(int binNum)
{
    if (TKivBinInfo* bin = GetBinByNum(binNum))
        return bin;
    // The generic name is matched word by word, so a printer's own wording of the bin can still be
    // found.
    return FindBinByName(GetBinName(binNum));
}

TKivBinInfo* TKivPrinterInfo::FindBinByName(const QString& binName)
{
    for (auto& b : FBinList)
        if (CompareStrings(binName, b.binName))
            return &b;
    return nullptr;
}

} // namespace kiv

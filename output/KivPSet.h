#pragma once
// Printer capabilities and driver settings: what the current printer can do,
// and the fourteen setting slots read from and written into its device mode.
// All lengths are tenths of a millimetre.
#include "platform/gdi/GdiTypes.h"
#include "platform/vcl/Printers.h"

#include <QString>
#include <array>
#include "output/KivTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kiv {


enum TKivWinVersion : int { kwvWin31, kwvWin95, kwvWinNT };

// A paper a printer offers: its name and size.
struct TKivPaper {
    QString PaperName;
    uint16_t PaperNum = 0;  // paper code, DMPAPER_USER = user-defined
    TPoint PaperSize;       // x width, y length, in portrait
};

// A paper bin a printer offers.
struct TKivBinInfo {
    QString binName;
    uint16_t binNumber = 0;
};

// A resolution a printer offers.
struct TKivResolution {
    int32_t HorzRes = 0;
    int32_t VertRes = 0;
};

// A printer's current settings, read and written as a device mode.
class TKivPrinterSettings {
public:
    TKivPrinterSettings();
    virtual ~TKivPrinterSettings() = default;
    // Slots 0 to 12, all flags, the form name and the custom-paper mark; a null source does nothing.
    virtual void Assign(const TKivPrinterSettings* source);

    // Reads the current printer's device mode into the slots.
    void GetValues();
    // Writes the slots into the current printer's device mode; with Reset the
    // printer first returns to its defaults.
    void SetValues(bool reset);

    int32_t GetPSProperty(int index) const;
    // Stores the value and marks the slot set.
    void SetPSProperty(int index, int32_t value);
    const QString& FormName() const { return FFormName; }
    void SetFormName(const QString& value);
    bool IsSet(int index) const { return index >= 0 && index < KivPrintSettingsCount && FPrintSet[size_t(index)]; }
    int PropCount() const { return FPropCount; }
    bool CustomPaperSize() const { return FCustomPaperSize; }
    void SetCustomPaperSize(bool value) { FCustomPaperSize = value; }

    int32_t Orientation() const { return GetPSProperty(kpsOrientation); }
    void SetOrientation(int32_t v) { SetPSProperty(kpsOrientation, v); }
    int32_t PaperSize() const { return GetPSProperty(kpsPaperSize); }
    void SetPaperSize(int32_t v) { SetPSProperty(kpsPaperSize, v); }
    int32_t PaperLength() const { return GetPSProperty(kpsPaperLength); }
    void SetPaperLength(int32_t v) { SetPSProperty(kpsPaperLength, v); }
    int32_t PaperWidth() const { return GetPSProperty(kpsPaperWidth); }
    void SetPaperWidth(int32_t v) { SetPSProperty(kpsPaperWidth, v); }
    int32_t Scale() const { return GetPSProperty(kpsScale); }
    void SetScale(int32_t v) { SetPSProperty(kpsScale, v); }
    int32_t Copies() const { return GetPSProperty(kpsCopies); }
    void SetCopies(int32_t v) { SetPSProperty(kpsCopies, v); }
    int32_t DefaultSource() const { return GetPSProperty(kpsDefaultSource); }
    void SetDefaultSource(int32_t v) { SetPSProperty(kpsDefaultSource, v); }
    int32_t PrintQuality() const { return GetPSProperty(kpsPrintQuality); }
    void SetPrintQuality(int32_t v) { SetPSProperty(kpsPrintQuality, v); }
    int32_t Color() const { return GetPSProperty(kpsColor); }
    void SetColor(int32_t v) { SetPSProperty(kpsColor, v); }
    int32_t Duplex() const { return GetPSProperty(kpsDuplex); }
    void SetDuplex(int32_t v) { SetPSProperty(kpsDuplex, v); }
    int32_t YResolution() const { return GetPSProperty(kpsYResolution); }
    void SetYResolution(int32_t v) { SetPSProperty(kpsYResolution, v); }
    int32_t TTOption() const { return GetPSProperty(kpsTTOption); }
    void SetTTOption(int32_t v) { SetPSProperty(kpsTTOption, v); }
    int32_t Collate() const { return GetPSProperty(kpsCollate); }
    void SetCollate(int32_t v) { SetPSProperty(kpsCollate, v); }

private:
    std::array<int32_t, KivPrintSettingsCount> FPSProperties{};
    QString FFormName;
    std::array<bool, KivPrintSettingsCount> FPrintSet{};
    int32_t FPropCount = KivPrintSettingsCount;
    bool FCustomPaperSize = false;
};

// What a printer offers: papers, bins, resolutions and duplex.
class TKivPrinterInfo {
public:
    // Takes the current printer's capabilities and first-seen settings from the cache.
    TKivPrinterInfo();
    virtual ~TKivPrinterInfo();
    TKivPrinterInfo(const TKivPrinterInfo&) = delete;
    TKivPrinterInfo& operator=(const TKivPrinterInfo&) = delete;
    // Lists, copies, duplex, name, TrueType value and settings of another
    // information object; a null source does nothing.
    virtual void Assign(const TKivPrinterInfo* source);

    // Fills the capability lists from the current printer.
    void Update();
    void GetDeviceMode(bool reset);
    void GetPrinter(bool reset);
    void ReleaseDeviceMode();
    bool PrinterChanged() const;

    TKivPaper* GetPaperByNum(int value);
    // Exact name in any case; a name that fills the device mode's form-name
    // field also finds the longer paper name it was cut from.
    TKivPaper* GetPaperByName(const QString& formName);
    TKivPaper* FindPaperByName(const QString& formName);
    static QString GetPaperName(int value);
    TKivResolution* GetResolution(int horzRes, int vertRes);
    static QString GetBinName(int value);
    TKivBinInfo* GetBinByNum(int value);
    TKivBinInfo* FindBinByNum(int binNum);
    TKivBinInfo* FindBinByName(const QString& binName);

    TKivPrinterSettings& PrinterSettings() { return *FPrinterSettings; }
    const TKivPrinterSettings& PrinterSettings() const { return *FPrinterSettings; }
    std::vector<TKivBinInfo>& BinList() { return FBinList; }
    int32_t Copies() const { return FCopies; }
    void SetCopies(int32_t v) { FCopies = v; }
    bool Duplex() const { return FDuplex; }
    void SetDuplex(bool v) { FDuplex = v; }
    std::vector<TKivResolution>& Resolutions() { return FResolutions; }
    std::vector<TKivPaper>& PaperList() { return FPaperList; }
    int32_t TrueType() const { return FTrueType; }
    void SetTrueType(int32_t v) { FTrueType = v; }
    const QString& PrinterName() const { return FPrinterName; }

    // Names returned by the printer object, and the device mode while it is held.
    QString Device, Driver, Port;
    HDC Handle = nullptr;
    TDeviceMode* DevHandle = nullptr;
    TDeviceMode* DeviceMode = nullptr;

private:
    void FillCapabilities();

    std::vector<TKivBinInfo> FBinList;
    int32_t FCopies = 0;
    bool FDuplex = false;
    std::vector<TKivResolution> FResolutions;
    TPoint FMaxExtent, FMinExtent;
    std::vector<TKivPaper> FPaperList;
    QString FPrinterName;
    int32_t FTrueType = 0;
    std::unique_ptr<TKivPrinterSettings> FPrinterSettings;
};

// True when every blank-separated word of Wanted occurs in Candidate (both upper-cased).
bool CompareStrings(const QString& wanted, const QString& candidate);

int KivGetPrinterCount();
// Returns the current printer's device mode to the printer's defaults.
void KivResetPrinter();
TKivWinVersion KivWinVersion();

// The capability cache: the entry for a printer name, or null; and its removal (tests).
const TKivPrinterInfo* KivCachedPrinterInfo(const QString& printerName);
void KivClearPrinterInfoCache();

} // namespace kiv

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


// The system family whose device modes the settings are written for; always kwvWinNT here.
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

    // The value of slot Index (kpsOrientation to kpsCollate); 0 for an index outside the slots.
    int32_t GetPSProperty(int index) const;
    // Stores the value and marks the slot set.
    void SetPSProperty(int index, int32_t value);
    // The paper's form name; setting it marks the form-name slot set, and SetValues then looks the
    // paper up by this name first.
    const QString& FormName() const { return FFormName; }
    void SetFormName(const QString& value);
    // True once slot Index has a value here; SetValues writes the printer's first-seen value for a
    // slot not set.
    bool IsSet(int index) const { return index >= 0 && index < KivPrintSettingsCount && FPrintSet[size_t(index)]; }
    // Number of slots: 14.
    int PropCount() const { return FPropCount; }
    // True for a user-defined paper size: SetValues then writes PaperLength and PaperWidth
    // whatever the paper.
    bool CustomPaperSize() const { return FCustomPaperSize; }
    void SetCustomPaperSize(bool value) { FCustomPaperSize = value; }

    // DMORIENT_PORTRAIT (1) or DMORIENT_LANDSCAPE (2); SetValues writes no other value.
    int32_t Orientation() const { return GetPSProperty(kpsOrientation); }
    void SetOrientation(int32_t v) { SetPSProperty(kpsOrientation, v); }
    // The paper code (DMPAPER_LETTER, DMPAPER_A4 ..., DMPAPER_USER for a custom size).
    int32_t PaperSize() const { return GetPSProperty(kpsPaperSize); }
    void SetPaperSize(int32_t v) { SetPSProperty(kpsPaperSize, v); }
    // Length of the paper as it lies in the orientation, in tenths of a millimetre.
    int32_t PaperLength() const { return GetPSProperty(kpsPaperLength); }
    void SetPaperLength(int32_t v) { SetPSProperty(kpsPaperLength, v); }
    // Width of the paper as it lies in the orientation, in tenths of a millimetre.
    int32_t PaperWidth() const { return GetPSProperty(kpsPaperWidth); }
    void SetPaperWidth(int32_t v) { SetPSProperty(kpsPaperWidth, v); }
    // Percent the printer scales the page by (100 for none).
    int32_t Scale() const { return GetPSProperty(kpsScale); }
    void SetScale(int32_t v) { SetPSProperty(kpsScale, v); }
    // Number of copies the printer makes.
    int32_t Copies() const { return GetPSProperty(kpsCopies); }
    void SetCopies(int32_t v) { SetPSProperty(kpsCopies, v); }
    // The paper bin (DMBIN code); SetValues writes it only when the printer has that bin, by code
    // or by name.
    int32_t DefaultSource() const { return GetPSProperty(kpsDefaultSource); }
    void SetDefaultSource(int32_t v) { SetPSProperty(kpsDefaultSource, v); }
    // Print quality, DMRES_DRAFT (-1) to DMRES_HIGH (-4); SetValues writes no other value.
    int32_t PrintQuality() const { return GetPSProperty(kpsPrintQuality); }
    void SetPrintQuality(int32_t v) { SetPSProperty(kpsPrintQuality, v); }
    // DMCOLOR_MONOCHROME (1) or DMCOLOR_COLOR (2); SetValues writes no other value.
    int32_t Color() const { return GetPSProperty(kpsColor); }
    void SetColor(int32_t v) { SetPSProperty(kpsColor, v); }
    // DMDUP_SIMPLEX (1), DMDUP_VERTICAL (2) or DMDUP_HORIZONTAL (3).
    int32_t Duplex() const { return GetPSProperty(kpsDuplex); }
    void SetDuplex(int32_t v) { SetPSProperty(kpsDuplex, v); }
    // The vertical resolution in dots per inch, as read; SetValues never writes it.
    int32_t YResolution() const { return GetPSProperty(kpsYResolution); }
    void SetYResolution(int32_t v) { SetPSProperty(kpsYResolution, v); }
    // How TrueType fonts print (DMTT code), as read; SetValues writes it only for a printer
    // that reports a TrueType capability, which none does.
    int32_t TTOption() const { return GetPSProperty(kpsTTOption); }
    void SetTTOption(int32_t v) { SetPSProperty(kpsTTOption, v); }
    // DMCOLLATE_TRUE (1) to collate copies, DMCOLLATE_FALSE (0) not to.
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
    // Holds the current printer's device mode in DeviceMode, unless one is held already; nothing
    // while there are no printers. With Reset the printer first returns to its defaults.
    void GetDeviceMode(bool reset);
    // Takes the current printer's names, device mode and device context from the printer object,
    // selecting the printer again when it has no device mode yet; with Reset it first returns to
    // its defaults.
    void GetPrinter(bool reset);
    // Forgets the device mode held and its device context; the printer object keeps them.
    void ReleaseDeviceMode();
    // True when the current printer is no longer the one the lists were taken from; False while
    // there are no printers.
    bool PrinterChanged() const;

    // The listed paper with paper code Value, or null.
    TKivPaper* GetPaperByNum(int value);
    // Exact name in any case; a name that fills the device mode's form-name
    // field also finds the longer paper name it was cut from.
    TKivPaper* GetPaperByName(const QString& formName);
    // The first listed paper whose name holds every blank-separated word of FormName in any case,
    // or null.
    TKivPaper* FindPaperByName(const QString& formName);
    // A name for paper code Value ("A4", "ENV_DL", "Custom" for 256); "Letter" for a code not
    // known.
    static QString GetPaperName(int value);
    // The last listed resolution at least HorzRes by VertRes, else the first one listed; null when
    // none is listed.
    TKivResolution* GetResolution(int horzRes, int vertRes);
    // A name for bin code Value ("Upper", "Manual", "Tractor" ...); "Override Bin #" and the
    // number for a code not known.
    static QString GetBinName(int value);
    // The listed bin with bin code Value, or null.
    TKivBinInfo* GetBinByNum(int value);
    // The listed bin with code BinNum, else the one whose name matches that code's name
    // (FindBinByName); null when neither is there.
    TKivBinInfo* FindBinByNum(int binNum);
    // The first listed bin whose name holds every blank-separated word of BinName in any case, or
    // null.
    TKivBinInfo* FindBinByName(const QString& binName);

    // The printer's settings as the process first saw them (from the cache); SetValues takes a
    // slot not set elsewhere from here.
    TKivPrinterSettings& PrinterSettings() { return *FPrinterSettings; }
    // The same, read-only.
    const TKivPrinterSettings& PrinterSettings() const { return *FPrinterSettings; }
    // The paper bins the printer offers.
    std::vector<TKivBinInfo>& BinList() { return FBinList; }
    // Most copies the printer makes of one job; 0 when it does not say.
    int32_t Copies() const { return FCopies; }
    void SetCopies(int32_t v) { FCopies = v; }
    // True when the printer prints on both sides.
    bool Duplex() const { return FDuplex; }
    void SetDuplex(bool v) { FDuplex = v; }
    // The resolutions the printer offers, in dots per inch.
    std::vector<TKivResolution>& Resolutions() { return FResolutions; }
    // The papers the printer offers, sizes in tenths of a millimetre.
    std::vector<TKivPaper>& PaperList() { return FPaperList; }
    // The printer's TrueType capability; the printer object reports none, so it is 0 in every
    // information object the system makes.
    int32_t TrueType() const { return FTrueType; }
    void SetTrueType(int32_t v) { FTrueType = v; }
    // Name of the printer the lists were taken from; empty while there are no printers.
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

// Number of printers the printer object knows.
int KivGetPrinterCount();
// Returns the current printer's device mode to the printer's defaults.
void KivResetPrinter();
// Always kwvWinNT: form names are written into device modes.
TKivWinVersion KivWinVersion();

// The capability cache: the entry for a printer name, or null; and its removal (tests).
const TKivPrinterInfo* KivCachedPrinterInfo(const QString& printerName);
// Empties the capability cache, unless an entry is being built; the next information object reads
// its printer again.
void KivClearPrinterInfoCache();

} // namespace kiv

#pragma once
// The printing settings of a report page: paper (size, orientation, source,
// duplex, copies, quality, colour, TrueType handling, form name), page size
// and margins in the page's units, page range, destination, and the options
// of the viewer window. Most settings have a use-current value that leaves
// the printer's own setting alone. The setup translates itself to and from
// the printer setup it owns, and through that to the printer.
#include "output/KivSetup.h"
#include "output/KivTypes.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/Forms.h"
#include "report/ZeqUtil.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace kiv {

struct TEnumInfo;

// The paper's orientation: portrait, landscape, or the printer's current one.
enum TZeqPaperOrientation : uint8_t { poPortrait, poLandscape, poUseCurrent };

// The paper sizes of the printer's table (letter, A4, envelopes ...);
// psCustom takes the setup's Width and Height, psUseCurrent the printer's own
// size.
enum TZeqPaperSize : uint8_t {
    psLetter, psExecutive, psLegal, psA4, psCustom, psLetterSmall, psTabloid, psLedger, psStatement, psA3,
    psA4Small, psA5, psB4, psB5, psFolio, psQuarto, ps10x14, ps11x17, psNote, psEnv_9, psEnv_10, psEnv_11,
    psEnv_12, psEnv_14, psCSheet, psDSheet, psESheet, psUseCurrent, psENV_DL, psENV_C5, psENV_C3, psENV_C4,
    psENV_C6, psENV_C65, psENV_B4, psENV_B5, psENV_B6, psENV_ITALY, psENV_MONARCH, psENV_PERSONAL,
    psFANFOLD_US, psFANFOLD_STD_GERMAN, psFANFOLD_LGL_GERMAN, psISO_B4, psJAPANESE_POSTCARD, ps9X11, ps10X11,
    ps15X11, psENV_INVITE, psLETTER_EXTRA, psLEGAL_EXTRA, psTABLOID_EXTRA, psA4_EXTRA, psLETTER_TRANSVERSE,
    psA4_TRANSVERSE, psLETTER_EXTRA_TRANSVERSE, psA_PLUS, psB_PLUS, psLETTER_PLUS, psA4_PLUS, psA5_TRANSVERSE,
    psB5_TRANSVERSE, psA3_EXTRA, psA5_EXTRA, psB5_EXTRA, psA2, psA3_TRANSVERSE, psA3_EXTRA_TRANSVERSE,
    psDBL_JAPANESE_POSTCARD, psA6, psLETTER_ROTATED, psA3_ROTATED, psA4_ROTATED, psA5_ROTATED,
    psB4_JIS_ROTATED, psB5_JIS_ROTATED, psJAPANESE_POSTCARD_ROTATED, psDBL_JAPANESE_POSTCARD_ROTATED,
    psA6_ROTATED, psB6_JIS, psB6_JIS_ROTATED, ps12X11, psP16K, psP32K, psP32KBIG, psPENV_1, psPENV_2,
    psPENV_3, psPENV_4, psPENV_5, psPENV_6, psPENV_7, psPENV_8, psPENV_9, psPENV_10, psPENV_1_ROTATED,
    psPENV_2_ROTATED, psPENV_3_ROTATED, psPENV_4_ROTATED, psPENV_5_ROTATED, psPENV_6_ROTATED,
    psPENV_7_ROTATED, psPENV_8_ROTATED, psPENV_9_ROTATED, psPENV_10_ROTATED,
};
constexpr int ZeqPaperSizeCount = 105;

// The printer's paper bins; ppsUseCurrent leaves the printer's bin,
// psOverride sends SourceNum.
enum TZeqPaperSource : uint8_t {
    psUpper, psLower, psAuto, psManual, psEnvelope, psEnvelopeManual, psCassette, psMiddle, psSmallFmt,
    psLargeCapacity, psTractor, psLargeFmt, ppsUseCurrent, psOverride,  // psOverride sends SourceNum
};

// One-sided, two-sided turned on the long or on the short edge, or the
// printer's current setting.
enum TZeqPaperDuplex : uint8_t { pdSimplex, pdDuplexLongEdge, pdDuplexShortEdge, pdUseCurrent };
using TZeqPaperCopies = uint16_t;  // 0 .. 9999
constexpr int ZeqMaxCopies = 9999;
// The print quality, or the printer's current one.
enum TZeqPrintQuality : uint8_t { pqHigh, pqMedium, pqLow, pqDraft, pqCustom, pqUseCurrent };
// How the printer gets TrueType fonts: as bitmaps, downloaded, replaced by
// its own fonts, downloaded as outlines, or its current way.
enum TZeqTrueTypeOption : uint8_t { ttBitmap, ttDownLoad, ttSubDev, ttDownLoadOutline, ttUseCurrent };
// Where a run's pages go: the printer, the preview window or a file.
enum TZeqDestination : uint8_t { destPrinter, destScreen, destFile };
// Where the preview keeps its page file: in a file or in memory.
enum TZeqPreviewStream : uint8_t { psFile, psMemory };
// Whether the run waits while the preview window is open (mpModal); the
// others show it and go on.
enum TZeqModalPreview : uint8_t { mpModal, mpNonModal, mpDefault };
// Who owns the preview window: the report's owner (poFormOwned) or the
// application (the others).
enum TZeqPreviewOwner : uint8_t { poFormOwned, poAppOwned, poDefault };
// The preview window's style; only pfsStayOnTop changes how it shows.
enum TZeqFormStyle : uint8_t { pfsNormal, pfsMDIChild, pfsStayOnTop, pfsDefault };

// The names of the paper sizes (psLetter to psPENV_10_ROTATED) by which form
// files write a Size.
const TEnumInfo& ZeqPaperSizeInfo();
// The names of the paper sources (psUpper to psOverride) by which form files
// write a Source.
const TEnumInfo& ZeqPaperSourceInfo();
// The names of the units (unitInches, unitMiliMeters, unitCentiMeters) by
// which form files write them.
const TEnumInfo& ZeqUnitsInfo();
// The names of the viewer's zoom steps (kz200 to kzPage) by which form files
// write them.
const TEnumInfo& KivZoomInfo();

// The printer's codes of the page-setup values and back.
int32_t ZeqPaperSizeCode(TZeqPaperSize size);              // any unlisted value: 1
TZeqPaperSize ZeqPaperSizeOfCode(int32_t code);            // any unlisted code: psUseCurrent
// The printer's bin code of a source: SourceNum for psOverride (7, the
// automatic bin, when it is not above 0); any unlisted value: 7.
int32_t ZeqPaperSourceCode(TZeqPaperSource source, int32_t sourceNum);
// The source of a printer's bin code: ppsUseCurrent for a code of 0 or less,
// a listed bin, else psOverride with SourceNum set to the code.
TZeqPaperSource ZeqPaperSourceOfCode(int32_t code, int32_t& sourceNum);
// Portrait width and height of a size of the paper table in Units; false for
// sizes outside it (custom, use-current and the later sizes).
bool ZeqPaperDimensions(TZeqPaperSize size, TZeqUnits units, double& width, double& height);

// How the preview window of a report shows it.
class TZeqPreviewSettings : public TPersistent {
    KIV_PERSISTENT(TZeqPreviewSettings)
public:
    TZeqPreviewSettings() = default;
    // From other preview settings: all but Zoom.
    void Assign(const TPersistent& source) override;

    // Whether the run waits while the preview window is open (mpModal) or shows it and goes on.
    TZeqModalPreview ModalPreview() const { return FModalPreview; }
    void SetModalPreview(TZeqModalPreview value) { FModalPreview = value; }
    // poFormOwned: the preview window belongs to the report's owner (outside the designer), else to the application.
    TZeqPreviewOwner PreviewOwner() const { return FPreviewOwner; }
    void SetPreviewOwner(TZeqPreviewOwner value) { FPreviewOwner = value; }
    // pfsStayOnTop keeps the preview window above the others; the other styles show it normally.
    TZeqFormStyle FormStyle() const { return FFormStyle; }
    void SetFormStyle(TZeqFormStyle value) { FFormStyle = value; }
    // The state the preview window opens in (maximized by default).
    TWindowState WindowState() const { return FWindowState; }
    void SetWindowState(TWindowState value) { FWindowState = value; }
    // The zoom step the preview window opens with; Assign does not copy it.
    TKivZoom Zoom() const { return FZoom; }
    void SetZoom(TKivZoom value) { FZoom = value; }

private:
    TZeqModalPreview FModalPreview = mpDefault;
    TZeqPreviewOwner FPreviewOwner = poDefault;
    TZeqFormStyle FFormStyle = pfsDefault;
    TWindowState FWindowState = wsMaximized;
    TKivZoom FZoom = kz100;
};

// A report page's paper, orientation, margins, copies and destination.
class TZeqPageSetup : public TPersistent {
    KIV_PERSISTENT(TZeqPageSetup)
public:
    // Takes the current printer's settings into its printer setup.
    TZeqPageSetup();
    ~TZeqPageSetup() override;
    TZeqPageSetup(const TZeqPageSetup&) = delete;
    TZeqPageSetup& operator=(const TZeqPageSetup&) = delete;

    // From another page setup: its printer setup first, then the page values
    // (not TrueTypeOption, AdjustMargin, TextDriverCompatibility nor the
    // print margins).
    void Assign(const TPersistent& source) override;
    // The margins are stored here when they differ from 0.5.
    void DefineProperties(TFiler& filer) override;

    // The page that owns the setup (set by the page).
    TComponent* Page() const { return FPage; }
    void SetPage(TComponent* page) { FPage = page; }
    // Converts lengths between inches, millimetres and centimetres for the setup's values.
    TZeqUnitMaster& UM() { return *FUM; }

    // Portrait, landscape, or the printer's current orientation.
    TZeqPaperOrientation Orientation() const { return FOrientation; }
    virtual void SetOrientation(TZeqPaperOrientation value);
    // The paper: a standard size, psCustom (Width and Height), or the printer's current one.
    TZeqPaperSize Size() const { return FSize; }
    virtual void SetSize(TZeqPaperSize value);
    // The paper bin, and the bin's number where the source is a numbered bin.
    TZeqPaperSource Source() const { return FSource; }
    virtual void SetSource(TZeqPaperSource value);
    // The printer's bin code sent when Source is psOverride.
    int32_t SourceNum() const { return FSourceNum; }
    void SetSourceNum(int32_t value) { FSourceNum = value; }
    // One-sided or two-sided printing.
    TZeqPaperDuplex Duplex() const { return FDuplex; }
    virtual void SetDuplex(TZeqPaperDuplex value);
    // The number of copies.
    TZeqPaperCopies Copies() const { return FCopies; }
    // Raises EConvertError outside 0..9999; takes any integer so that a value
    // beyond the 16-bit field is refused, never cut.
    virtual void SetCopies(int64_t value);
    // The paper height in Units; a side no printer takes raises EConvertError. A standard Size sets it.
    double Height() const { return FHeight; }
    virtual void SetHeight(double value);
    // The paper width in Units; a side no printer takes raises EConvertError. A standard Size sets it.
    double Width() const { return FWidth; }
    virtual void SetWidth(double value);
    // Pixels per unit of Units (not stored).
    double PixelsPerUnit() const { return FPixelsPerUnit; }
    virtual void SetPixelsPerUnit(double value);
    // The print quality (high, medium, low, draft, custom) or the printer's current one.
    TZeqPrintQuality PrintQuality() const { return FPrintQuality; }
    virtual void SetPrintQuality(TZeqPrintQuality value);
    // The left margin in Units (0.5 by default); the printable area starts there.
    double LeftMargin() const { return FLeftMargin; }
    virtual void SetLeftMargin(double value);
    // The top margin in Units (0.5 by default).
    double TopMargin() const { return FTopMargin; }
    virtual void SetTopMargin(double value);
    // The bottom margin in Units (0.5 by default).
    double BottomMargin() const { return FBottomMargin; }
    virtual void SetBottomMargin(double value);
    // The right margin in Units (0.5 by default).
    double RightMargin() const { return FRightMargin; }
    virtual void SetRightMargin(double value);
    // True: colour printing; false: monochrome.
    bool Color() const { return FColor; }
    virtual void SetColor(bool value);
    // The unit of the lengths: inches, millimetres or centimetres.
    TZeqUnits Units() const { return FUnits; }
    // Converts every length (and the resolution figure) to the new unit,
    // except while the page is being read.
    virtual void SetUnits(TZeqUnits value);
    // How the printer handles TrueType fonts (bitmap, download, substitute, outline) or its current way.
    // Assign does not copy it.
    TZeqTrueTypeOption TrueTypeOption() const { return FTrueTypeOption; }
    virtual void SetTrueTypeOption(TZeqTrueTypeOption value);
    // The first page number printed; pages before it are made but not printed (0: from the first).
    int32_t RangeStart() const { return FRangeStart; }
    void SetRangeStart(int32_t value) { FRangeStart = value; }
    // The last page number printed; the run stops printing after it (0: to the end).
    int32_t RangeEnd() const { return FRangeEnd; }
    void SetRangeEnd(int32_t value) { FRangeEnd = value; }
    // Where the report goes: the printer, the preview window or a file.
    TZeqDestination Destination() const { return FDestination; }
    void SetDestination(TZeqDestination value) { FDestination = value; }
    // Whether the preview's page file is kept in a file or in memory; stored with the form, the run does not read it.
    TZeqPreviewStream PreviewStream() const { return FPreviewStream; }
    void SetPreviewStream(TZeqPreviewStream value) { FPreviewStream = value; }
    // True: margins inside the printer's unprintable area are raised to it when the printer's settings are read.
    // A custom size keeps its margins.
    bool AdjustMargin() const { return FAdjustMargin; }
    void SetAdjustMargin(bool value) { FAdjustMargin = value; }
    // How the preview window is shown.
    TZeqPreviewSettings& PreviewSettings() { return *FPreviewSettings; }
    const TZeqPreviewSettings& PreviewSettings() const { return *FPreviewSettings; }
    // True: memo lines are written as plain text, without justification, for text-only printer drivers.
    bool TextDriverCompatibility() const { return FTextDriverCompatibility; }
    void SetTextDriverCompatibility(bool value) { FTextDriverCompatibility = value; }
    // Stored with the form for the application's own use; the run does not read it.
    bool DirectPrinter() const { return FDirectPrinter; }
    void SetDirectPrinter(bool value) { FDirectPrinter = value; }
    // True: the printer collates the copies.
    bool CollatedCopies() const { return FCollatedCopies; }
    void SetCollatedCopies(bool value) { FCollatedCopies = value; }
    // The printer's name of the paper form; empty leaves the printer's setting.
    const QString& FormName() const { return FFormName; }
    void SetFormName(const QString& value) { FFormName = value; }

    // The printer's unprintable margins in Units.
    double LeftPrint() const { return FLeftPrint; }
    void SetLeftPrint(double value) { FLeftPrint = value; }
    // The printer's unprintable top margin in Units.
    double TopPrint() const { return FTopPrint; }
    void SetTopPrint(double value) { FTopPrint = value; }
    // The printer's unprintable right margin in Units.
    double RightPrint() const { return FRightPrint; }
    void SetRightPrint(double value) { FRightPrint = value; }
    // The printer's unprintable bottom margin in Units.
    double BottomPrint() const { return FBottomPrint; }
    void SetBottomPrint(double value) { FBottomPrint = value; }

    // The resolution figure per inch: PixelsPerUnit times the units in an inch, rounded.
    int32_t PixelsPerInch() const { return GetPixelsPerInch(); }
    int32_t GetPixelsPerInch() const;
    // The printable height and width in Units (page size less margins).
    double PrintHeight() const { return GetPrintHeight(); }
    double GetPrintHeight() const;
    // The printable width in Units: Width less the left and right margins.
    double PrintWidth() const { return GetPrintWidth(); }
    double GetPrintWidth() const;
    // True when at least one printer is installed.
    bool AnyPrinters() const { return GetAnyPrinters(); }
    bool GetAnyPrinters() const;

    // The printer setup the page file records for the page.
    TKivPrinterSetup& KivPrinterSetup() { return *FKivPrinterSetup; }
    // The owned printer setup copies PS, then the page values follow it.
    void SetKivPrinterSetup(const TKivPrinterSetup& ps);
    // PS copies the owned printer setup.
    void GetKivPrinterSetup(TKivPrinterSetup& ps) const;

    // The page values into the printer setup (use-current values are left out).
    void WriteToKPS();
    // The printer setup's values into the page values.
    void ReadFromKPS();
    // Pushes the values to the printer: WriteToKPS, then the printer setup's SetData.
    virtual void LoadSettings();
    // Reads the printer: the printer setup's GetData, then ReadFromKPS.
    virtual void CopySettings();

    // Repaints and rearranges the page's design surface after a change.
    void PageRefresh();

    // EConvertError when a side of the sheet is beyond what a printer takes
    // (a form's values are checked once the form is read).
    void CheckSize() const;

private:
    bool PageReading() const;

    int32_t CurrentPrinterDpiX() const;

    TComponent* FPage = nullptr;
    TZeqPaperOrientation FOrientation = poUseCurrent;
    TZeqPaperSize FSize = psUseCurrent;
    TZeqPaperSource FSource = ppsUseCurrent;
    int32_t FSourceNum = 0;
    TZeqPaperDuplex FDuplex = pdUseCurrent;
    TZeqPaperCopies FCopies = 1;
    double FHeight = 11;
    double FWidth = 8.5;
    double FPixelsPerUnit = 300;
    double FLeftMargin = 0.5;
    double FTopMargin = 0.5;
    double FBottomMargin = 0.5;
    double FRightMargin = 0.5;
    bool FColor = true;
    TZeqUnits FUnits = unitInches;
    std::unique_ptr<TZeqUnitMaster> FUM;
    int32_t FRangeStart = 0;
    int32_t FRangeEnd = 0;
    TZeqDestination FDestination = destScreen;
    TZeqPreviewStream FPreviewStream = psFile;
    TZeqPrintQuality FPrintQuality = pqUseCurrent;
    TZeqTrueTypeOption FTrueTypeOption = ttUseCurrent;
    double FLeftPrint = 0;
    double FTopPrint = 0;
    double FBottomPrint = 0;
    double FRightPrint = 0;
    bool FAdjustMargin = true;
    std::unique_ptr<TZeqPreviewSettings> FPreviewSettings;
    std::unique_ptr<TKivPrinterSetup> FKivPrinterSetup;
    bool FTextDriverCompatibility = false;
    bool FDirectPrinter = false;
    bool FCollatedCopies = true;
    QString FFormName;
};

} // namespace kiv

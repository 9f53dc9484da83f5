#pragma once
// The printer setup: one set of printer settings with a "set" flag per value.
// Only flagged values override what the printer already holds. The setup is
// stored in page files as a tagged block and, in old files, as the fixed
// printer record.
#include "output/KivTypes.h"

#include <QString>
#include <array>
#include <cstdint>
#include <memory>

namespace kiv {

class TStream;
class TKivFile;
class TKivPrinterSettings;

// The printer setup of a page: paper, orientation, bin, copies and duplex.
class TKivPrinterSetup {
public:
    TKivPrinterSetup();
    ~TKivPrinterSetup();
    // A value object: copied with Assign, which leaves the print-area margins.
    TKivPrinterSetup(const TKivPrinterSetup&) = delete;
    TKivPrinterSetup& operator=(const TKivPrinterSetup&) = delete;

    // Copies the values, the form name, all flags and the driver-side
    // settings; not the print-area margins.
    void Assign(const TKivPrinterSetup& source);

    // Values. Orientation 1 portrait, 2 landscape; PaperSize a paper code
    // (256 user-defined); Length and Width in inches; Source a bin code;
    // PrintQuality a negative quality code or dots per inch; Color 1
    // monochrome, 2 colour; Duplex 1 simplex, 2 long edge, 3 short edge;
    // TTOption 1 bitmap, 2 download, 3 substitute, 4 outline.
    int32_t Orientation() const { return FOrientation; }
    // The paper code (1 Letter at first, 9 A4, 256 user-defined).
    int32_t PaperSize() const { return FPaperSize; }
    // Length of the sheet in inches as it lies in the orientation (11 at first).
    double Length() const { return FLength; }
    // Width of the sheet in inches as it lies in the orientation (8.5 at first).
    double Width() const { return FWidth; }
    // Percent the printer scales the page by (100 at first).
    int32_t Scale() const { return FScale; }
    // Copies the printer makes of each page (1 at first).
    int32_t Copies() const { return FCopies; }
    // The paper bin's code (1, the upper bin, at first).
    int32_t Source() const { return FSource; }
    // Print quality (-4, high, at first); only the codes -1 to -4 reach the printer.
    int32_t PrintQuality() const { return FPrintQuality; }
    // 1 monochrome, 2 colour (the default).
    int32_t Color() const { return FColor; }
    // 1 one side (the default), 2 both sides turned on the long edge, 3 on the short edge.
    int32_t Duplex() const { return FDuplex; }
    // Vertical resolution in dots per inch, as read from the printer; 0 at first. It never reaches
    // the printer.
    int32_t YResolution() const { return FYResolution; }
    // How TrueType fonts print (2, download, at first).
    int32_t TTOption() const { return FTTOption; }
    // True (the default) to print whole copies one after the other; the print loop does the
    // collating.
    bool CollatedCopies() const { return FCollatedCopies; }
    // The paper's form name as the printer lists it; empty at first. A form name set is looked up
    // before the paper code.
    const QString& FormName() const { return FFormName; }

    // Each setter stores the value and flags it, also one equal to the held
    // value. Integers outside 16 bits and sheet sides beyond 129.00 in are
    // refused with EConvertError, and nothing changes.
    void SetOrientation(int32_t value);
    // Sets the paper code and flags it; outside 16 bits raises EConvertError.
    void SetPaperSize(int32_t value);
    // Sets the sheet's length in inches and flags it; below 0 or above 129.00 raises
    // EConvertError.
    void SetLength(double value);
    // Sets the sheet's width in inches and flags it; below 0 or above 129.00 raises EConvertError.
    void SetWidth(double value);
    // Sets the scale in percent and flags it; outside 16 bits raises EConvertError.
    void SetScale(int32_t value);
    // Sets the number of copies and flags it; outside 16 bits raises EConvertError.
    void SetCopies(int32_t value);
    // Sets the bin code and flags it; outside 16 bits raises EConvertError.
    void SetSource(int32_t value);
    // Sets the print quality and flags it; outside 16 bits raises EConvertError.
    void SetPrintQuality(int32_t value);
    // Sets colour or monochrome and flags it; outside 16 bits raises EConvertError.
    void SetColor(int32_t value);
    // Sets the duplex mode and flags it; outside 16 bits raises EConvertError.
    void SetDuplex(int32_t value);
    // Sets the vertical resolution and flags it; outside 16 bits raises EConvertError.
    void SetYResolution(int32_t value);
    // Sets the TrueType option and flags it; outside 16 bits raises EConvertError.
    void SetTTOption(int32_t value);
    // Sets collation and flags it; never refused.
    void SetCollatedCopies(bool value);
    // Sets the form name and flags it; never refused (a name past MaxFormNameLength is cut when
    // written).
    void SetFormName(const QString& value);

    // True when the value of Setting is flagged: set here, read from a page file or taken from the
    // fixed record.
    bool PrintSet(TKivPrintSettings setting) const { return FPrintSet[setting]; }
    // Clears every flag; the values stay.
    void ClearSettings();

    // Unprintable margins of the current printer in inches.
    double LeftPrintArea() const { return FLeftPrintArea; }
    // Unprintable margin at the top, in inches.
    double TopPrintArea() const { return FTopPrintArea; }
    // Unprintable margin at the right, in inches.
    double RightPrintArea() const { return FRightPrintArea; }
    // Unprintable margin at the bottom, in inches.
    double BottomPrintArea() const { return FBottomPrintArea; }
    // Sets the four unprintable margins, in inches; no flag changes and nothing is checked.
    void SetPrintArea(double left, double top, double right, double bottom);

    // The fixed printer record: SetPrintInfo takes every field and flags all
    // fourteen settings (the form name keeps its value); GetPrintInfo cuts
    // each integer to its 16-bit field.
    void SetPrintInfo(const TKivFilePrinterInfo& info);
    void GetPrintInfo(TKivFilePrinterInfo& info) const;

    // All values equal (flags and margins are not compared).
    bool IsEqual(const TKivPrinterSetup& ps) const;
    // Equal in what needs a new printer page: orientation, paper, size,
    // copies, source, duplex, collation and form name.
    bool IsRunningEqual(const TKivPrinterSetup& ps) const;

    // The tagged block: Word 101, Int32 item length, the items.
    void WriteToStream(TStream& stream) const;
    // Reads a block whose Word 101 has been read. False when its length is
    // 0 or less. Orientation, paper size, source and duplex (always written)
    // go through their setters; every other item present is flagged, as the
    // writer writes it only when flagged. Values absent from the block keep
    // their value and flag. Raises EKivFileCorrupt for a block that runs past
    // the data or holds a malformed item; then nothing is applied. After an
    // unknown tag the rest of the block is skipped. The stream is left at
    // the block's end.
    bool ReadFromStream(TStream& stream);
    // The same on the record stream of a page file, at its current position.
    void WriteToKivFile(TKivFile& af) const;
    // Reads the block from the page file's record stream, as ReadFromStream; raises EKivFileError
    // when the file holds no document.
    bool ReadFromKivFile(TKivFile& af);

    // ---- Printer driver side, through the owned driver settings.
    // Pushes the flagged values to the current printer (SetDataReset returns
    // the printer to its defaults first), then reads everything back.
    void SetData();
    // SetData after the printer returns to its defaults.
    void SetDataReset();
    // SetData, or SetDataReset with Reset; without a printer the values reach only the driver
    // settings.
    void SetDataWithFlag(bool reset);
    // Reads the current printer's values and unprintable margins; flags stay.
    // Without a printer nothing changes.
    void GetData();
    // Flagged values into the driver settings (lengths as tenths of a
    // millimetre); collation is the print loop's and is not passed.
    void CopyToPrinterSettings();
    // The driver settings' values (slots 0 to 11 and the form name) into the
    // values; a length or width of 0 or less gives the 11 x 8.5 in sheet.
    // Collation and flags stay.
    void CopyFromPrinterSettings();
    // The owned driver settings that stand between the values and the printer's device mode.
    TKivPrinterSettings& PrinterSettings() { return *FPrinterSettings; }
    // The same, read-only.
    const TKivPrinterSettings& PrinterSettings() const { return *FPrinterSettings; }

    // Printers installed; 0 when no default printer is recorded.
    int GetPrinterCount() const;
    // Whether there is any printer, without listing the queues.
    bool HasPrinters() const;
    // GetPrinterCount.
    int PrinterCount() const { return GetPrinterCount(); }
    // The current printer's logical pixels per inch.
    int GetXPixels() const;
    // The current printer's logical pixels per inch down the page.
    int GetYPixels() const;
    // GetXPixels: across the page.
    int PixelsPerInchX() const { return GetXPixels(); }
    // GetYPixels: down the page.
    int PixelsPerInchY() const { return GetYPixels(); }

    // Form names longer than this are cut when written and read.
    static constexpr int MaxFormNameLength = 255;

private:
    void Flag(TKivPrintSettings setting) { FPrintSet[setting] = true; }

    int32_t FOrientation = 1;
    int32_t FPaperSize = 1;
    double FLength = 11.0;
    double FWidth = 8.5;
    int32_t FScale = 100;
    int32_t FCopies = 1;
    int32_t FSource = 1;
    int32_t FPrintQuality = -4;
    int32_t FColor = 2;
    int32_t FDuplex = 1;
    int32_t FYResolution = 0;
    int32_t FTTOption = 2;
    bool FCollatedCopies = true;
    QString FFormName;
    double FLeftPrintArea = 0;
    double FRightPrintArea = 0;
    double FTopPrintArea = 0;
    double FBottomPrintArea = 0;
    std::unique_ptr<TKivPrinterSettings> FPrinterSettings;
    std::array<bool, KivPrintSettingsCount> FPrintSet{};
};

} // namespace kiv

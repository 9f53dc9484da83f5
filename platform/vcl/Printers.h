#pragma once
// The process-wide printer object: the printer list (every CUPS queue of the
// machine and the file printers, among them the built-in PDF-file printer),
// the current printer, a device-mode record per printer, the printer's
// capabilities and the print document (begin, pages, end, abort).
#include "platform/gdi/GdiTypes.h"
#include "platform/rtl/Exceptions.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QPagedPaintDevice;
class QPainter;

namespace kiv {

class TWorkThread;
// A printer that cannot do what was asked: no such printer, a job already running or not started, a
// setting the printer refuses.
class EPrinter : public Exception { using Exception::Exception; };

// ---------------------------------------------------------------------------
// Device mode: the settings a printer keeps, one flag per field.

constexpr uint32_t DM_ORIENTATION = 0x00000001;
constexpr uint32_t DM_PAPERSIZE = 0x00000002;
constexpr uint32_t DM_PAPERLENGTH = 0x00000004;
constexpr uint32_t DM_PAPERWIDTH = 0x00000008;
constexpr uint32_t DM_SCALE = 0x00000010;
constexpr uint32_t DM_COPIES = 0x00000100;
constexpr uint32_t DM_DEFAULTSOURCE = 0x00000200;
constexpr uint32_t DM_PRINTQUALITY = 0x00000400;
constexpr uint32_t DM_COLOR = 0x00000800;
constexpr uint32_t DM_DUPLEX = 0x00001000;
constexpr uint32_t DM_YRESOLUTION = 0x00002000;
constexpr uint32_t DM_TTOPTION = 0x00004000;
constexpr uint32_t DM_COLLATE = 0x00008000;
constexpr uint32_t DM_FORMNAME = 0x00010000;

constexpr int16_t DMORIENT_PORTRAIT = 1, DMORIENT_LANDSCAPE = 2;
// Paper codes used by name in the code; the printer lists the rest.
constexpr int16_t DMPAPER_LETTER = 1, DMPAPER_LEGAL = 5, DMPAPER_A3 = 8, DMPAPER_A4 = 9, DMPAPER_A5 = 11;
constexpr int16_t DMPAPER_USER = 256;
// Paper bins. Bins a printer names but that have no standard code get
// codes from DMBIN_USER + 1 upwards.
constexpr int16_t DMBIN_UPPER = 1, DMBIN_LOWER = 2, DMBIN_MIDDLE = 3, DMBIN_MANUAL = 4, DMBIN_ENVELOPE = 5,
                  DMBIN_ENVMANUAL = 6, DMBIN_AUTO = 7, DMBIN_TRACTOR = 8, DMBIN_SMALLFMT = 9, DMBIN_LARGEFMT = 10,
                  DMBIN_LARGECAPACITY = 11, DMBIN_CASSETTE = 14, DMBIN_FORMSOURCE = 15, DMBIN_USER = 256;
// Print quality: negative codes, or a positive value in dots per inch.
constexpr int16_t DMRES_DRAFT = -1, DMRES_LOW = -2, DMRES_MEDIUM = -3, DMRES_HIGH = -4;
constexpr int16_t DMCOLOR_MONOCHROME = 1, DMCOLOR_COLOR = 2;
constexpr int16_t DMDUP_SIMPLEX = 1, DMDUP_VERTICAL = 2, DMDUP_HORIZONTAL = 3;
constexpr int16_t DMTT_BITMAP = 1, DMTT_DOWNLOAD = 2, DMTT_SUBDEV = 3, DMTT_DOWNLOAD_OUTLINE = 4;
constexpr int16_t DMCOLLATE_FALSE = 0, DMCOLLATE_TRUE = 1;

// Characters of the form-name field, the terminating zero included.
constexpr int CCHFORMNAME = 32;

// A printer's settings as a device mode: paper, orientation, copies...
struct TDeviceMode {
    uint32_t dmFields = 0;
    int16_t dmOrientation = 0;
    int16_t dmPaperSize = 0;
    int16_t dmPaperLength = 0;  // tenths of a millimetre
    int16_t dmPaperWidth = 0;   // tenths of a millimetre
    int16_t dmScale = 0;        // percent
    int16_t dmCopies = 0;
    int16_t dmDefaultSource = 0;
    int16_t dmPrintQuality = 0;
    int16_t dmColor = 0;
    int16_t dmDuplex = 0;
    int16_t dmYResolution = 0;
    int16_t dmTTOption = 0;
    int16_t dmCollate = 0;
    char16_t dmFormName[CCHFORMNAME] = {};

    // The form-name field as text, up to its terminating zero.
    QString FormName() const;
    // Copies at most CCHFORMNAME - 1 characters and terminates the field.
    void SetFormName(const QString& name);
    // True when every field is equal, the unused ones too.
    friend bool operator==(const TDeviceMode&, const TDeviceMode&) = default;
};

// ---------------------------------------------------------------------------
// What a printer can do. Lengths in tenths of a millimetre.

struct TPrinterPaper {
    QString Key;       // the queue's media name (passed with a job)
    QString Name;      // the name shown to people; the form name
    uint16_t Code = 0; // paper code; DMPAPER_USER for the user-defined size
    int32_t Width = 0; // portrait width
    int32_t Length = 0;
    // Unprintable margins of the sheet in portrait.
    int32_t MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;
};

// A paper bin of a printer.
struct TPrinterBin {
    QString Key;   // the queue's media-source keyword
    QString Name;
    uint16_t Code = 0;
};

// A resolution a printer offers.
struct TPrinterResolution {
    int32_t X = 0;
    int32_t Y = 0;
    // True when both directions are equal.
    friend bool operator==(const TPrinterResolution&, const TPrinterResolution&) = default;
};

// What a printer offers, as its queue tells.
struct TPrinterCapabilities {
    bool Valid = false;  // false: the printer could not be asked
    std::vector<TPrinterBin> Bins;
    int32_t MaxCopies = 0;
    bool Duplex = false;
    std::vector<TPrinterResolution> Resolutions;
    std::vector<TPrinterPaper> Papers;  // a DMPAPER_USER entry when custom sizes are allowed
    bool Color = true;
    int32_t TrueType = 0;
    // Defaults of the printer ("driver defaults").
    QString DefaultPaperKey;
    QString DefaultBinKey;
    TPrinterResolution DefaultResolution;
    int16_t DefaultDuplex = DMDUP_SIMPLEX;
    // print-quality values (3 draft, 4 normal, 5 high) the queue takes.
    std::vector<int> PrintQualities;
    // Lowest and highest custom size, when the printer allows custom sizes.
    int32_t MinCustomWidth = 0, MinCustomLength = 0, MaxCustomWidth = 0, MaxCustomLength = 0;

    // The paper with that media name (exact case); null when the printer has none.
    const TPrinterPaper* PaperByKey(const QString& key) const;
    // The first paper with that paper code; null when the printer has none.
    const TPrinterPaper* PaperByCode(int code) const;
    // Exact name (any case), or the paper whose name a full form-name field
    // holds cut short.
    const TPrinterPaper* PaperByName(const QString& name) const;
    // The bin with that code; null when the printer has none.
    const TPrinterBin* BinByCode(int code) const;
    // The bin with that media-source keyword (exact case); null when the printer has none.
    const TPrinterBin* BinByKey(const QString& key) const;
};

// Device metrics of a printer page, in device pixels.
struct TPrinterMetrics {
    int DpiX = 0, DpiY = 0;
    int PhysicalWidth = 0, PhysicalHeight = 0;  // the whole sheet
    int OffsetX = 0, OffsetY = 0;               // left/top unprintable margin
    int PrintableWidth = 0, PrintableHeight = 0;
    // True when every metric is equal.
    friend bool operator==(const TPrinterMetrics&, const TPrinterMetrics&) = default;
};

// A printer is a CUPS queue or a file printer writing PDF.
enum class TPrinterKind { pkQueue, pkFile };

class TPrinterEntry;

// ---------------------------------------------------------------------------

// The printers of the machine (the CUPS queues and the built-in file
// printers) and the current one's device mode, canvas and print job; the
// process has one, Printer().
class TPrinter {
public:
    TPrinter();
    ~TPrinter();
    TPrinter(const TPrinter&) = delete;
    TPrinter& operator=(const TPrinter&) = delete;

    // The built-in PDF-file printer's name.
    static QString PdfPrinterName();

    // Printer names: the CUPS queues, then the file printers. Listing the
    // queues asks CUPS for all of them, so it waits until a caller needs the
    // list (Printers, PrinterCount, an index); until then the printers known
    // are the CUPS default and the file printers.
    QStringList Printers();
    // Number of printers; asks CUPS for the whole list first.
    int PrinterCount() { return int(Printers().size()); }
    // Whether there is any printer (the PDF-file printer always is), without listing.
    bool HasPrinters();
    // Reads the queue list again; the current printer stays when it still exists.
    void Refresh();
    // The current printer (the default one until another is chosen).
    int PrinterIndex();
    // -1 selects the default printer. Raises EPrinter while printing or for an index outside the list.
    void SetPrinterIndex(int index);
    // The current printer's name, without listing.
    QString PrinterName();
    // Whether the current printer is a CUPS queue or a file printer, without listing.
    TPrinterKind PrinterKind();
    // Selects the printer of that name, keeping its device mode; lists the
    // queues only for a name that is neither the default nor a file printer.
    // Raises EPrinter for an unknown name, or for another printer while printing.
    void SelectPrinter(const QString& name);
    // The default printer: the CUPS default when CUPS names one, else the PDF-file printer.
    QString DefaultPrinterName();
    // Whether the printer at Index is a CUPS queue or a file printer; raises EPrinter for an index outside the list.
    TPrinterKind Kind(int index);

    // The current printer's names and its device mode (the printer's own
    // record: changes made through the pointer are the printer's from then on).
    void GetPrinter(QString& device, QString& driver, QString& port, TDeviceMode*& mode);
    // Selects the printer named Device; with a mode its record becomes a copy
    // of it, without one the printer's record returns to the printer's defaults.
    void SetPrinter(const QString& device, const QString& driver, const QString& port, const TDeviceMode* mode);
    // The printer's own defaults for its device mode.
    TDeviceMode DefaultDeviceMode(const QString& device);

    // What the named printer can do (Valid false for an unknown printer or
    // one that cannot be asked).
    TPrinterCapabilities DeviceCapabilities(const QString& device);

    // File printers print into a PDF file. The built-in one always exists;
    // others may be added (with capabilities of their own) and removed.
    void AddFilePrinter(const QString& name, const TPrinterCapabilities& caps);
    // Removes an added file printer (the built-in one stays; an unknown name does nothing); the current printer
    // becomes the default when it was this one. Raises EPrinter while it prints.
    void RemoveFilePrinter(const QString& name);
    // The PDF file the named file printer writes; SetOutputFileName sets it and raises EPrinter for a printer
    // that is not a file printer.
    QString OutputFileName(const QString& device);
    void SetOutputFileName(const QString& device, const QString& fileName);

    // Options passed with every job sent to a CUPS queue, after our own.
    QList<QPair<QString, QString>> JobOptions() const { return FJobOptions; }
    void SetJobOptions(const QList<QPair<QString, QString>>& options) { FJobOptions = options; }

    // ---- the document ----
    // The document's title: the print job's name on a queue ("Untitled" when
    // empty).
    QString Title() const { return FTitle; }
    void SetTitle(const QString& title) { FTitle = title; }
    // The author and subject of a PDF file (the PDF-file printer); empty: none.
    QString Author() const { return FAuthor; }
    void SetAuthor(const QString& author) { FAuthor = author; }
    // The subject of a PDF file (the PDF-file printer); empty: none.
    QString Subject() const { return FSubject; }
    void SetSubject(const QString& subject) { FSubject = subject; }
    // True between BeginDoc and the end or abort of the document.
    bool Printing() const;
    // True when the last document was aborted.
    bool Aborted() const { return FAborted; }
    // Pages begun in the document so far.
    int PageNumber() const { return FPageNumber; }
    // Begins the document on the current printer and opens its first page.
    void BeginDoc();
    // Closes the open page (if any) and ends the document: a CUPS queue gets
    // the job, a file printer's file is written. Raises EPrinter on failure.
    void EndDoc();
    // Closes the open page and opens the next one.
    void NewPage();
    // Opens a page: nothing while one is open; a page after a closed one
    // becomes the next page of the document.
    void StartPage();
    // Closes the open page; the device gets a new page only when another is started.
    void EndPage();
    // Ends the document without output: no job, no file.
    void Abort();
    // Takes the current device mode's paper and orientation for the next page.
    void ResetDC();
    // The CUPS job of the last document sent to a queue (0: none).
    int LastJobId() const { return FLastJobId; }

    // ---- the device ----
    // The document's paint device (null outside a document).
    QPagedPaintDevice* PaintDevice() const;
    // The document's painter (null outside a document). Everything drawn
    // goes through it; its origin is the corner of the sheet and one unit
    // is one device pixel.
    QPainter* Painter() const;
    // A document printed to a file is drawn on a thread of its own, unless
    // KIV_PRINT_THREAD is 0: PaintDevice and Painter wait until it has
    // drawn everything given to it. DrawingPainter and DrawingThread do not
    // wait; they are for the printer's device context, which hands its
    // drawing to that thread. The painter, without waiting.
    QPainter* DrawingPainter() const;
    // The thread the document is drawn on; null outside a document or when
    // it is drawn on the calling thread.
    std::shared_ptr<TWorkThread> DrawingThread() const;
    // Metrics of the open page, or, outside a document, of a page with the current device mode.
    TPrinterMetrics Metrics();

    // The printer's device context, made by the device-context layer. Until
    // a provider is installed Handle() is null.
    using THandleProvider = std::function<HDC(TPrinter&)>;
    // The provider's clean-up runs when a document ends or is aborted, after
    // OnDocumentEnd; applications never replace it.
    void SetHandleProvider(THandleProvider provider, std::function<void()> documentEnd = {})
    {
        FHandleProvider = std::move(provider);
        FHandleDocumentEnd = std::move(documentEnd);
    }
    // The printer's device context from the installed provider; null without one.
    HDC Handle() { return FHandleProvider ? FHandleProvider(*this) : nullptr; }
    // Called after ResetDC changed the page settings inside a document, for
    // the device context to take the new page.
    std::function<void()> OnDeviceReset;
    // The application's hook: called when the document ends or is aborted,
    // while its painter is still alive.
    std::function<void()> OnDocumentEnd;
    // Told, once a document, when a page goes on other paper than it asks
    // for (a paper the printer lacks); without it the text goes to the log.
    std::function<void(const QString&)> OnNotice;

    // What the scheduler holds for a job (attribute name to text); for
    // status displays and checks.
    static QList<QPair<QString, QString>> QueueJobAttributes(int jobId);
    // Cancels the job on the queue and purges it from the scheduler; true
    // when CUPS accepted.
    static bool CancelQueueJob(const QString& queue, int jobId);

private:
    class TDocument;
    TPrinterEntry& Entry(int index);
    TPrinterEntry* FindEntry(const QString& name);
    TPrinterEntry& CurrentEntry();
    int CurrentIndex();
    static std::unique_ptr<TPrinterEntry> MakeBuiltInPdfPrinter();
    void EnsureEntries();
    void EnsureList();
    void FinishDocument(bool abort);
    void WaitForDrawing() const;
    static bool DrawOnThread();

    std::vector<std::unique_ptr<TPrinterEntry>> FEntries;
    bool FEntriesMade = false;  // the default and the file printers
    bool FListRead = false;     // every queue
    QString FDefaultName;       // the CUPS default, empty when none
    int FIndex = -1;
    QString FTitle;
    QString FAuthor;
    QString FSubject;
    bool FAborted = false;
    int FPageNumber = 0;
    int FLastJobId = 0;
    std::unique_ptr<TDocument> FDocument;
    THandleProvider FHandleProvider;
    std::function<void()> FHandleDocumentEnd;
    QList<QPair<QString, QString>> FJobOptions;
};

// The application's printer object: the process-wide one, or the printer
// of the innermost TPrinterScope.
TPrinter& Printer();

// While it lives, Printer() is the given printer: code that prints on "the
// printer" prints on it, and the process-wide printer's selection and
// settings are left alone. For a second document printed while another
// job uses the process-wide printer (a page file printed as it is
// recorded). Main thread only; scopes nest.
class TPrinterScope {
public:
    // Makes Printer the application's printer until the scope ends; the previous one comes back then.
    explicit TPrinterScope(TPrinter& printer);
    ~TPrinterScope();
    TPrinterScope(const TPrinterScope&) = delete;
    TPrinterScope& operator=(const TPrinterScope&) = delete;

private:
    TPrinter* FPrevious;
};

// Gives the printer its device context (the device-context layer's part).
void InstallPrinterDC(TPrinter& printer);

// The profile entry section "windows", key "device": the default printer's
// name. Any other entry gives Default.
QString GetProfileString(const QString& section, const QString& key, const QString& defaultValue = QString());

} // namespace kiv

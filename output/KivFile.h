#pragma once
// The page file in memory: recorder of a report run, reader of stored page
// files, and the source of page transfers to printers and devices.
#include "output/KivSetup.h"
#include "output/KivStr.h"
#include "output/KivTypes.h"
#include "output/KivUtil.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Classes.h"

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kiv {

class TFont;
class TPen;
class TBrush;
class TGraphic;
class TKivExportFilter;
class TKivKivFile;

// A record type the player neither knows nor has registered: the record has
// no known length, so the rest of its page cannot be read.
class EKivUnknownRecord : public EReadError {
public:
    // File: the page file's name, when it has one.
    EKivUnknownRecord(int recType, int page, const QString& file = QString());
    int RecordType() const noexcept { return FRecordType; }

private:
    int FRecordType;
};

// Handler of a custom record: called with the record stream just after the
// record type; it must read exactly its record's payload with the file's
// field readers.
using TKivRecordPrintEvent = std::function<void(HDC handle, TKivKivFile& kivFile)>;

// One registration of a custom record type.
class TKivRecType {
public:
    int16_t RecordType = 0;
    TKivRecordPrintEvent RecordPrintEvent;
};

// Registers a handler for a record type of the application's own. There is
// no removal; the first registration of a type wins. A type the player
// knows itself never reaches the registry.
void KivAddRecordType(int16_t recType, TKivRecordPrintEvent handler);

// One entry of the page table: the offset of the page's first record in the record stream.
struct TKivPagePosition {
    int32_t Pos = 0;
};

// Abstract source and target of page transfers. A source's Send, SendPage
// and SendPages call the target's LoadKivFile, LoadPage and LoadPages with
// the source, so a target can pull pages from any source.
class TKivFile : public TPersistent {
public:
    TKivFile();
    ~TKivFile() override;
    TKivFile(const TKivFile&) = delete;
    TKivFile& operator=(const TKivFile&) = delete;
    QString ClassName() const override { return QStringLiteral("TKivFile"); }

    // As a target: takes every page of KivFile (a printer prints them).
    virtual void LoadKivFile(TKivFile& kivFile) = 0;
    // As a target: takes one page of KivFile (1 the first).
    virtual void LoadPage(TKivFile& kivFile, int page) = 0;
    // As a target: takes the pages StartPage to EndPage of KivFile.
    virtual void LoadPages(TKivFile& kivFile, int startPage, int endPage) = 0;
    // Reads the document from a page file, or from a stream.
    virtual void LoadFromFile(const QString& fileName) = 0;
    virtual void LoadFromStream(TStream& loadStream) = 0;
    // As a source: hands every page to KivFile (its LoadKivFile).
    virtual void Send(TKivFile& kivFile) = 0;
    // As a source: hands one page to KivFile (its LoadPage).
    virtual void SendPage(TKivFile& kivFile, int page) = 0;
    // As a source: hands the pages StartPage to EndPage to KivFile (its LoadPages).
    virtual void SendPages(TKivFile& kivFile, int startPage, int endPage) = 0;
    // Writes the document as a page file (whole or not at all), or into a stream.
    virtual void SaveToFile(const QString& fileName) = 0;
    virtual void SaveToStream(TStream& saveStream) = 0;
    // Draws one page on a device context.
    virtual void PlayPage(HDC dc, int page) = 0;
    // Frees the record stream and the page positions.
    virtual void Clear();

    // The record stream; null when the file holds no document.
    TKivStream* Stream() const { return FStream.get(); }
    // The page table: where each page's records start, and the number of pages.
    TKivList<TKivPagePosition>& Pages() { return FPages; }
    const TKivList<TKivPagePosition>& Pages() const { return FPages; }
    int PageCount() const { return FPages.Count(); }

    // Printer setup of the document, and the working copy page setups are read into.
    TKivPrinterSetup& KivPrinterSetup() { return *FKivPrinterSetup; }
    const TKivPrinterSetup& KivPrinterSetup() const { return *FKivPrinterSetup; }
    void SetKivPrinterSetup(const TKivPrinterSetup& value) { FKivPrinterSetup->Assign(value); }

    // The scale of playing, in percent, across and down.
    int32_t HorzScale() const { return FHorzScale; }
    void SetHorzScale(int32_t value) { FHorzScale = value; }
    int32_t VertScale() const { return FVertScale; }
    void SetVertScale(int32_t value) { FVertScale = value; }
    // The origin pages are played at (with SetOrigin), across and down.
    int32_t OrgX() const { return FOrgX; }
    void SetOrgX(int32_t value) { FOrgX = value; }
    int32_t OrgY() const { return FOrgY; }
    void SetOrgY(int32_t value) { FOrgY = value; }
    // True: pages are played at OrgX, OrgY.
    bool SetOrigin() const { return FSetOrigin; }
    void SetSetOrigin(bool value) { FSetOrigin = value; }
    // True: the printer's own settings are kept, not the pages'.
    bool IgnorePrinterSettings() const { return FIgnorePrinterSettings; }
    void SetIgnorePrinterSettings(bool value) { FIgnorePrinterSettings = value; }
    // The text of the error that ended the last transfer (empty: none).
    const QString& ExceptionText() const { return FExceptionText; }
    void SetExceptionText(const QString& value) { FExceptionText = value; }

protected:
    std::unique_ptr<TKivStream> FStream;
    TKivList<TKivPagePosition> FPages;
    std::unique_ptr<TKivPrinterSetup> FKivPrinterSetup;
    int32_t FHorzScale = 100;
    int32_t FVertScale = 100;
    int32_t FOrgX = 0;
    int32_t FOrgY = 0;
    bool FSetOrigin = false;
    bool FIgnorePrinterSettings = false;
    QString FExceptionText;
};

// One entry of the object table: a stored font, pen or brush, and the
// drawing objects playback makes from it for a device.
class TKivKivFileObject {
public:
    TKivKivFileObject();
    ~TKivKivFileObject();
    TKivKivFileObject(const TKivKivFileObject&) = delete;
    TKivKivFileObject& operator=(const TKivKivFileObject&) = delete;

    TKivKivFileObjectTypes ObjectType = kotNone;
    std::unique_ptr<TPen> Pen;
    std::unique_ptr<TBrush> Brush;
    std::unique_ptr<TFont> Font;
    // Device objects, made and owned by playback.
    HFONT SelectFont = nullptr;
    HBRUSH SelectBrush = nullptr;
    HPEN SelectPen = nullptr;
    TKivLogPen LogPen;
    TKivLogBrush LogBrush;
    TKivLogFont LogFont;

    // The stored record equals the argument: fonts by their first 18 bytes
    // and their names (case-sensitive, bounded by the field), pens and
    // brushes by all their bytes.
    bool FontSame(const TKivLogFont& lf) const;
    bool PenSame(const TKivLogPen& lp) const;
    bool BrushSame(const TKivLogBrush& lb) const;

    // The entry as the object table stores it: Word code and body; an entry
    // of kind kotNone writes the code 0 alone, so that the entries after it
    // keep their numbers. Read takes the version-5 layout and raises
    // EKivFileCorrupt for a short body; another code reads no body.
    void Write(TStream& stream) const;
    void Read(TStream& stream);

    // Makes the platform font, pen or brush of the entry for a device of
    // the given vertical resolution, unless it exists. The device handles
    // (SelectFont, SelectBrush, SelectPen) are made by playback.
    void CreateObject(int pixelsPerInchY);
    // Frees the platform object and the device handles; the record stays.
    void DeleteObject();

private:
    void ReleaseHandles() noexcept;
};

// The page file.
class TKivKivFile : public TKivFile {
public:
    TKivKivFile();
    ~TKivKivFile() override;
    QString ClassName() const override { return QStringLiteral("TKivKivFile"); }

    // ---- Transfer: a page file is a source, never a target.
    void LoadKivFile(TKivFile& kivFile) override;
    void LoadPage(TKivFile& kivFile, int page) override;
    void LoadPages(TKivFile& kivFile, int startPage, int endPage) override;
    void Send(TKivFile& kivFile) override;
    void SendPage(TKivFile& kivFile, int page) override;
    void SendPages(TKivFile& kivFile, int startPage, int endPage) override;

    // ---- Storage. Saving always writes version 5.0; it raises
    // EKivFileError while recording and for a file that holds no document.
    // SaveToFile writes a temporary file beside FileName and renames it into
    // place, so a failed save leaves an existing file as it was.
    void SaveToFile(const QString& fileName) override;
    // Writes from the stream's current position on.
    void SaveToStream(TStream& saveStream) override;
    // Reads a page file of any version up to 5.0 starting at the stream's
    // current position. Errors: "ERROR: not an KIV file", "This KIV File
    // Version is not supported", EKivFileCorrupt; the file is then left cleared.
    void LoadFromFile(const QString& fileName) override;
    void LoadFromStream(TStream& loadStream) override;

    // Empties the file: no record stream, no pages, no objects, empty user stream.
    void Clear() override;

    // ---- Playback. PlayPage plays page Page (1-based) onto DC at the DC's
    // resolution and the file's zoom (HorzScale, VertScale), or hands the
    // records to ExportFilter in export mode. While recording only complete
    // pages play; a complete file raises EListError for a page outside its
    // table. The record stream's position is kept, so playback may
    // interleave with recording. A zoom or file resolution below 1 is
    // refused with EKivFileError before anything is drawn. A record type
    // that is neither known nor registered ends the page: its error goes to
    // the application's exception handler and PlayPage returns normally.
    // Other errors leave PlayPage after the page's device objects are freed.
    // A page of a complete file that ends before its page-end record was
    // cut: EKivFileCorrupt, whose detail names the page and the file the
    // document was loaded from, as for every other bad record.
    void PlayPage(HDC dc, int page) override;
    // Plays one record whose type has just been read; the stream stands at
    // its payload. Raises EKivUnknownRecord for a type it cannot play.
    void PlayRecord(int recType, HDC dc);
    // The printer setup of the page last played (the document's setup with
    // the page's stored setup read into it). Playback never changes the
    // document's own setup, so a save after viewing or printing stores what
    // was loaded or recorded.
    TKivPrinterSetup& PagePrinterSetup() { return *FPagePrinterSetup; }

    // ---- Recording. Every command below raises EKivFileError when no
    // recording is in progress, and refuses a value that does not fit its
    // field without writing anything.
    void BeginDoc();
    void NewPage();
    void EndDoc();

    // Copies the whole of Value (from its start, whatever its position; the
    // position is kept). BeginDoc empties the user stream.
    void SetUserStream(TStream& value);
    TMemoryStream& UserStream() { return FUserStream; }

    // Object selection: records a selection (record 4), adding the object
    // to the table when no equal one is there.
    void SetFont(const TFont& font);
    void SetLogFont(const TFont& font, const LOGFONTW& logFont);
    void SetPen(const TPen& pen);
    void SetBrush(const TBrush& brush);

    // Drawing commands, one record each. Coordinates are logical units of
    // the recording canvas; those stored in 16 bits must lie in -32768..32767.
    void SetTextAlign(uint16_t flags);
    void Textout(int32_t x, int32_t y, const QString& text);
    void MoveTo(int32_t x, int32_t y);
    void LineTo(int32_t x, int32_t y);
    void PTextout(int32_t x, int32_t y, const char16_t* text, int32_t count);
    void ExtTextout(int32_t x, int32_t y, uint16_t options, const TRect& rect, const char16_t* text, int32_t count);
    void TextRect(const TRect& rect, int32_t x, int32_t y, const QString& text);
    void FillRect(const TRect& rect);
    void Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void RoundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3);
    void Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // Nothing is recorded for a missing graphic or one that saves no bytes.
    void Draw(int32_t x, int32_t y, const TGraphic* graphic);
    void StretchDraw(const TRect& rect, const TGraphic* graphic);
    void ShadeRect(const TRect& rect, TKivShadePercent shade);
    void SetBkColor(int32_t bkColor);
    void TextJustify(const TRect& rect, int32_t x, int32_t y, const QString& text, bool endParagraph,
                     const TRect& fullRect);
    // The whole stream is recorded, from its start.
    void DrawBitmap(int32_t x, int32_t y, TStream& stream);
    void StretchDrawBitmap(const TRect& rect, TStream& stream);
    void RtfDraw(const TRect& rect, TStream& stream, int32_t startPos, int32_t endPos, bool setDefFont);
    void DrawCheckBox(const TRect& rect, TKivCheckStyle checkStyle, TColor color, int32_t thickness);
    void DrawShapeType(TKivDrawType dt, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                       int32_t x4, int32_t y4);
    void PolyDrawType(TKivPolyType pt, const TPoint* points, int32_t count);
    void PolyDrawType(TKivPolyType pt, const std::vector<TPoint>& points)
    {
        PolyDrawType(pt, points.data(), int32_t(points.size()));
    }
    void Print3of9Barcode(int32_t left, int32_t top, int32_t width, int32_t height, int32_t narrowWidth,
                          int32_t wideWidth, bool inches, bool vertical, const QString& barData);
    void Print2of5Barcode(int32_t left, int32_t top, int32_t width, int32_t height, int32_t narrowWidth,
                          int32_t wideWidth, bool inches, bool vertical, const QString& barData);
    // Record 100.
    void WritePrinterInfo(const TKivFilePrinterInfo& info);

    // ---- Field writers and readers on the record stream at its current
    // position (for the recorder, playback and custom records). Writers
    // refuse values outside their field; readers raise EKivFileCorrupt when
    // the stream holds fewer bytes than the field needs.
    void WriteType(uint16_t recType);
    void WriteWord(uint16_t value);
    void WriteSmallInt(int32_t value);
    void WriteLongInt(int32_t value);
    void WriteBoolean(bool value);
    void WriteRect(const TRect& rect);
    void WriteString(const QString& text);
    // Counted text: Int32 byte count, then the characters as UTF-16LE.
    void WritePChar(const char16_t* text, int32_t count);
    void WriteStream(TStream& stream);
    // SmallInt count, then Int32 x, Int32 y of every point.
    void WritePoints(const TPoint* points, int32_t count);

    uint16_t ReadType() { return ReadWord(); }
    uint16_t ReadWord() { return LEGet16(Take(2)); }
    int32_t ReadSmallInt() { return int16_t(ReadWord()); }
    int32_t ReadLongInt() { return int32_t(LEGet32(Take(4))); }
    bool ReadBoolean() { return *Take(1) != 0; }
    TRect ReadRect();
    QString ReadString();
    // Reads ByteCount bytes of counted text (its count read before).
    QString ReadPChar(int32_t byteCount);
    // Reads the Int32 count and copies that many bytes into Stream at its position.
    void ReadStream(TStream& stream);
    std::vector<TPoint> ReadPoints();
    TKivFilePrinterInfo ReadPrinterInfo();

    // Fills KPS with the printer setup stored at the start of Page (clamped
    // to the complete pages); False when the file holds none for it.
    bool GetPagePrinterInfo(TKivPrinterSetup& kps, int page);

    // ---- Properties
    float PercentDone() const { return FPercentDone; }
    void SetPercentDone(float value) { FPercentDone = value; }
    int PageWidth() const;
    int PageHeight() const;
    int PixelsPerInchX() const { return KivFileInfo.PixelsPerInchX; }
    int PixelsPerInchY() const { return KivFileInfo.PixelsPerInchY; }
    // 1 to 65535; anything else raises EKivFileError.
    void SetPixelsPerInchX(int value);
    void SetPixelsPerInchY(int value);
    const QString& Description() const { return FDescription; }
    void SetDescription(const QString& value) { FDescription = value; }
    bool Running() const { return FRunning; }
    bool CreateFile() const { return FCreateFile; }
    void SetCreateFile(bool value) { FCreateFile = value; }
    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& value) { FFileName = value; }
    int ObjectCount() const { return int(FObjects.size()); }
    // Raises EListError for an index outside the table.
    TKivKivFileObject* Objects(int index) const;
    int32_t LastFont() const { return FLastFont; }
    void SetLastFont(int32_t value) { FLastFont = value; }
    int32_t LastPen() const { return FLastPen; }
    void SetLastPen(int32_t value) { FLastPen = value; }
    int32_t LastBrush() const { return FLastBrush; }
    void SetLastBrush(int32_t value) { FLastBrush = value; }
    int32_t CurrFont() const { return FCurrFont; }
    int32_t CurrPen() const { return FCurrPen; }
    int32_t CurrBrush() const { return FCurrBrush; }
    bool Exporting() const { return FExporting; }
    void SetExporting(bool value) { FExporting = value; }
    TKivExportFilter* ExportFilter() const { return FExportFilter; }
    void SetExportFilter(TKivExportFilter* value) { FExportFilter = value; }

    // The table may hold at most this many objects (a selection is a SmallInt).
    static constexpr int MaxObjects = 32767;

    TKivFileHeader KivFileHeader;
    TKivFileInfo KivFileInfo;
    TKivFilePrinterInfo KivFilePrinterInfo;

private:
    TKivStream& RequireStream() const;
    void RequireRunning() const;
    void RequireSaveable() const;
    void Append(const std::vector<uint8_t>& record);
    void Append(const uint8_t* record, size_t size);
    int32_t SelectObject(TKivKivFileObjectTypes kind, const std::vector<uint8_t>& body);
    // The next Count bytes of the record stream, or EKivFileCorrupt(What)
    // when fewer are left; valid until the next read.
    const uint8_t* Take(int64_t count, const char* what = "record cut short")
    {
        if (FPlay.Active && count >= 0 && uint64_t(count) <= FPlay.Bytes.size() - FPlay.Pos) {
            const uint8_t* p = FPlay.Bytes.data() + FPlay.Pos;
            FPlay.Pos += size_t(count);
            return p;
        }
        return TakeFromStream(count, what);
    }
    const uint8_t* TakeFromStream(int64_t count, const char* what);
    // Bytes of the record stream after the read position.
    int64_t Left();
    // Playback reads its fields from a page's bytes held in memory; these
    // hand the read position back to the record stream and take it again,
    // around code that reads the stream itself.
    void StartPlay(int64_t start, int64_t end);
    bool SuspendPlay();
    // Unless the code in between only read, the bytes held are read again.
    void ResumePlay(bool active, bool onlyRead);
    // Hands the read position to the record stream for its lifetime.
    class TPlayPause {
    public:
        TPlayPause(TKivKivFile& file, bool onlyRead)
            : FFile(file), FPlaying(file.SuspendPlay()), FOnlyRead(onlyRead)
        {
        }
        ~TPlayPause() { FFile.ResumePlay(FPlaying, FOnlyRead); }
        TPlayPause(const TPlayPause&) = delete;
        TPlayPause& operator=(const TPlayPause&) = delete;

    private:
        TKivKivFile& FFile;
        bool FPlaying;
        bool FOnlyRead;
    };
    void WriteDocument(TStream& out, const TKivPrinterSetup& setup);
    void WriteFile(const QString& fileName, const TKivPrinterSetup& setup);
    void Load(TStream& loadStream);
    void ConvertRecords(TStream& source, float version, std::vector<int32_t>& pageOffsets);
    void RecordBarcode(uint16_t recType, int32_t left, int32_t top, int32_t width, int32_t height,
                       int32_t narrowWidth, int32_t wideWidth, bool inches, bool vertical, const QString& barData);

    std::vector<std::unique_ptr<TKivKivFileObject>> FObjects;
    // Kind and record bytes of every object recorded, to its index.
    std::unordered_map<std::string, int32_t> FObjectIndex;
    // The object last selected of each kind: labels select the same font
    // and brush again and again.
    struct TLastObject {
        std::vector<uint8_t> Body;
        int32_t Index = -1;
    };
    TLastObject FLastObjects[4];
    QString FFileName;
    // The file the document was loaded from; errors of its pages name it.
    QString FSourceName;
    // "FILE, page N" (or "page N" without a file) for messages.
    QString PageText(int page) const;
    int32_t FLastFont = -1;
    int32_t FLastPen = -1;
    int32_t FLastBrush = -1;
    int32_t FCurrFont = -1;
    int32_t FCurrPen = -1;
    int32_t FCurrBrush = -1;
    bool FRunning = false;
    float FPercentDone = 0;
    QString FDescription;
    TMemoryStream FUserStream;
    bool FCreateFile = false;
    std::unique_ptr<TKivPrinterSetup> FKivStartPrinterSetup;
    std::unique_ptr<TKivPrinterSetup> FPagePrinterSetup;
    int FPlayingPage = 0;
    // The record stream's bytes [Start, Start + Bytes.size()) while a page plays.
    struct TPlayBytes {
        std::vector<uint8_t> Bytes;
        int64_t Start = 0;
        int64_t End = 0;  // the record stream's size
        size_t Pos = 0;   // the read position within Bytes
        bool Active = false;
    };
    TPlayBytes FPlay;
    std::vector<uint8_t> FFieldBytes;  // a field read outside playback
    bool FExporting = false;
    TKivExportFilter* FExportFilter = nullptr;
};

// Ends the print job and starts a new one whenever the duplex mode changes
// from one printed page to the next.
extern bool DuplexNewJob;

// Holds one page file: loads it after checking its signature, saves it and
// sends its pages to a target.
class TKivFiler {
public:
    TKivFiler();
    virtual ~TKivFiler();
    TKivFiler(const TKivFiler&) = delete;
    TKivFiler& operator=(const TKivFiler&) = delete;

    TKivFile* KivFile() const { return FKivFile; }
    // Holding another file frees the one held; setting none lets go of the
    // held file without freeing it (the caller takes it over).
    virtual void SetKivFile(TKivFile* value);

    // Checks the signature at the stream's position ("ERROR: not an KIV
    // file", keeping the file held), then loads a new page file from there.
    // After a failed load the filer holds no file.
    virtual void LoadFromStream(TStream& stream);
    virtual void LoadFromFile(const QString& fileName);
    // Forwarded to the held file; nothing when none is held.
    virtual void SaveToFile(const QString& fileName);
    virtual void SaveToStream(TStream& stream);
    virtual void Send(TKivFile& af);
    virtual void SendPage(TKivFile& af, int page);
    virtual void SendPages(TKivFile& af, int startPage, int endPage);

private:
    TKivFile* FKivFile = nullptr;
};

// A target that plays one page onto the device context given to it.
class TKivDeviceContext : public TKivFile {
public:
    QString ClassName() const override { return QStringLiteral("TKivDeviceContext"); }
    HDC DC() const { return FDC; }
    void SetDC(HDC value) { FDC = value; }

    // Plays Page, clamped to the source's complete pages, onto DC.
    void LoadPage(TKivFile& kivFile, int page) override;
    void LoadKivFile(TKivFile&) override {}
    void LoadPages(TKivFile&, int, int) override {}
    // A device context is not loaded from files: the file is opened and closed.
    void LoadFromFile(const QString& fileName) override;
    void LoadFromStream(TStream&) override {}
    void Send(TKivFile&) override {}
    void SendPage(TKivFile&, int) override {}
    void SendPages(TKivFile&, int, int) override {}
    void SaveToFile(const QString&) override {}
    void SaveToStream(TStream&) override {}
    void PlayPage(HDC, int) override {}

private:
    HDC FDC = nullptr;
};

// A target that prints a page range of a page file: copies, collation,
// per-page printer settings, duplex jobs, status and stop or abort.
class TKivPrinter : public TKivFile {
public:
    TKivPrinter();
    ~TKivPrinter() override;
    QString ClassName() const override { return QStringLiteral("TKivPrinter"); }

    // Abort: what was sent of the job is discarded. Stop: no further page
    // is printed and the job ends normally. Both are reset by LoadPages.
    bool AbortPrinting() const { return FAbortPrinting; }
    void SetAbortPrinting(bool value) { FAbortPrinting = value; }
    bool StopPrinting() const { return FStopPrinting; }
    void SetStopPrinting(bool value) { FStopPrinting = value; }
    // Called before the job, before every page and after the job.
    TNotifyMethod OnStatus;
    // The page being printed.
    int32_t PageNumber() const { return FPageNumber; }
    void SetPageNumber(int32_t value) { FPageNumber = value; }
    // Number of copies of the whole run in place of the stored ones, when
    // above 0 (a command-line copy count).
    int32_t Copies() const { return FCopies; }
    void SetCopies(int32_t value) { FCopies = value; }
    // The PDF's author and subject (the PDF-file printer); empty: none.
    const QString& PdfAuthor() const { return FPdfAuthor; }
    void SetPdfAuthor(const QString& value) { FPdfAuthor = value; }
    const QString& PdfSubject() const { return FPdfSubject; }
    void SetPdfSubject(const QString& value) { FPdfSubject = value; }

    // Prints Page, clamped to the source's complete pages.
    void LoadPage(TKivFile& kivFile, int page) override;
    // The print loop. The source must be a page file (EKivFileError
    // otherwise). An error of the document's end arrives in ExceptionText;
    // any other error aborts the printer document and leaves LoadPages.
    void LoadPages(TKivFile& kivFile, int startPage, int endPage) override;

    // The print loop in steps, for a page file still being recorded: every
    // page is printed once it is complete. BeginFollowing opens the document
    // on the first page (which must be complete); false: the job cannot
    // follow (collated copies go round every page), and nothing is begun.
    // Follow prints the pages complete so far and, once the recording has
    // ended, the rest, and ends the document. A failure drops the document
    // and stops following. Printing happens on Printer(), as in LoadPages.
    bool BeginFollowing(TKivKivFile& source);
    void Follow(TKivKivFile& source);
    bool Following() const;
    void AbortFollowing() noexcept;
    // The pages of a page file that are complete.
    static int CompletePages(const TKivKivFile& source);

    void LoadFromFile(const QString& fileName) override;
    void LoadKivFile(TKivFile&) override {}
    void LoadFromStream(TStream&) override {}
    void Send(TKivFile&) override {}
    void SendPage(TKivFile&, int) override {}
    void SendPages(TKivFile&, int, int) override {}
    void SaveToFile(const QString&) override {}
    void SaveToStream(TStream&) override {}
    void PlayPage(HDC, int) override {}

private:
    class TLoop;
    void Status();

    std::unique_ptr<TLoop> FLoop;
    bool FAbortPrinting = false;
    bool FStopPrinting = false;
    int32_t FPageNumber = 0;
    int32_t FCopies = 0;
    QString FPdfAuthor;
    QString FPdfSubject;
};

} // namespace kiv

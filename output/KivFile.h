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
    // The record type that was read and could not be played.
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
    // The application's record type, one the player does not know itself.
    int16_t RecordType = 0;
    // The handler that plays the record.
    TKivRecordPrintEvent RecordPrintEvent;
};

// Registers a handler for a record type of the application's own. There is
// no removal; the first registration of a type wins. A type the player
// knows itself never reaches the registry.
void KivAddRecordType(int16_t recType, TKivRecordPrintEvent handler);

// One entry of the page table: the offset of the page's first record in the record stream.
struct TKivPagePosition {
    // Offset in bytes from the start of the record stream.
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
    // The class's name for messages and class lookups: "TKivFile".
    QString ClassName() const override { return QStringLiteral("TKivFile"); }

    // As a target: takes every page of KivFile (a printer prints them).
    virtual void LoadKivFile(TKivFile& kivFile) = 0;
    // As a target: takes one page of KivFile (1 the first).
    virtual void LoadPage(TKivFile& kivFile, int page) = 0;
    // As a target: takes the pages StartPage to EndPage of KivFile.
    virtual void LoadPages(TKivFile& kivFile, int startPage, int endPage) = 0;
    // Reads the document from the page file FileName.
    virtual void LoadFromFile(const QString& fileName) = 0;
    // Reads the document from Stream, starting at its current position.
    virtual void LoadFromStream(TStream& loadStream) = 0;
    // As a source: hands every page to KivFile (its LoadKivFile).
    virtual void Send(TKivFile& kivFile) = 0;
    // As a source: hands one page to KivFile (its LoadPage).
    virtual void SendPage(TKivFile& kivFile, int page) = 0;
    // As a source: hands the pages StartPage to EndPage to KivFile (its LoadPages).
    virtual void SendPages(TKivFile& kivFile, int startPage, int endPage) = 0;
    // Writes the document as the page file FileName, whole or not at all.
    virtual void SaveToFile(const QString& fileName) = 0;
    // Writes the document into Stream at its current position.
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
    // Pages in the page table; while a page file records, the last one is still being drawn.
    int PageCount() const { return FPages.Count(); }

    // Printer setup of the document, and the working copy page setups are read into.
    TKivPrinterSetup& KivPrinterSetup() { return *FKivPrinterSetup; }
    const TKivPrinterSetup& KivPrinterSetup() const { return *FKivPrinterSetup; }
    void SetKivPrinterSetup(const TKivPrinterSetup& value) { FKivPrinterSetup->Assign(value); }

    // The zoom pages are played at across, in percent (100: the page's own size).
    // Below 1 makes PlayPage raise EKivFileError.
    int32_t HorzScale() const { return FHorzScale; }
    void SetHorzScale(int32_t value) { FHorzScale = value; }
    // The zoom pages are played at down the page, in percent (100: the page's own size).
    // Below 1 makes PlayPage raise EKivFileError.
    int32_t VertScale() const { return FVertScale; }
    void SetVertScale(int32_t value) { FVertScale = value; }
    // An origin across for the pages, kept for the application.
    // The print loop sets it; playback itself does not read it.
    int32_t OrgX() const { return FOrgX; }
    void SetOrgX(int32_t value) { FOrgX = value; }
    // An origin down for the pages, kept for the application; playback itself does not read it.
    int32_t OrgY() const { return FOrgY; }
    void SetOrgY(int32_t value) { FOrgY = value; }
    // Whether OrgX and OrgY apply, kept for the application.
    // The print loop sets it; playback itself does not read it.
    bool SetOrigin() const { return FSetOrigin; }
    // Sets whether OrgX and OrgY apply.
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

    // Font, pen or brush; kotNone for an empty entry.
    TKivKivFileObjectTypes ObjectType = kotNone;
    // The platform pen of a pen entry, made by CreateObject while a page plays; null otherwise.
    std::unique_ptr<TPen> Pen;
    // The platform brush of a brush entry, made by CreateObject while a page plays; null otherwise.
    std::unique_ptr<TBrush> Brush;
    // The platform font of a font entry, made by CreateObject while a page plays; null otherwise.
    std::unique_ptr<TFont> Font;
    // The device font of a font entry: made while a page plays, freed when it ends.
    HFONT SelectFont = nullptr;
    // The device brush of a brush entry: made while a page plays, freed when it ends.
    HBRUSH SelectBrush = nullptr;
    // The device pen of a pen entry: made while a page plays, freed when it ends.
    HPEN SelectPen = nullptr;
    // The stored record of a pen entry.
    TKivLogPen LogPen;
    // The stored record of a brush entry.
    TKivLogBrush LogBrush;
    // The stored record of a font entry.
    TKivLogFont LogFont;

    // The stored font equals Lf.
    // Compares their first 18 bytes and their names (case-sensitive, bounded by the field).
    bool FontSame(const TKivLogFont& lf) const;
    // The stored pen equals Lp in all its bytes.
    bool PenSame(const TKivLogPen& lp) const;
    // The stored brush equals Lb in all its bytes.
    bool BrushSame(const TKivLogBrush& lb) const;

    // Writes the entry as the object table stores it: Word code and body.
    // An entry of kind kotNone writes the code 0 alone, so that the entries
    // after it keep their numbers.
    void Write(TStream& stream) const;
    // Reads an entry in the version-5 layout; raises EKivFileCorrupt for a short code or body.
    // A code it does not know makes an empty entry and reads no body.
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
    // The class's name for messages and class lookups: "TKivKivFile".
    QString ClassName() const override { return QStringLiteral("TKivKivFile"); }

    // ---- Transfer: a page file is a source, never a target.
    // LoadKivFile does nothing.
    void LoadKivFile(TKivFile& kivFile) override;
    // Does nothing: a page file is never a target.
    void LoadPage(TKivFile& kivFile, int page) override;
    // Does nothing: a page file is never a target.
    void LoadPages(TKivFile& kivFile, int startPage, int endPage) override;
    // Hands every page to KivFile through its LoadKivFile.
    void Send(TKivFile& kivFile) override;
    // Hands page Page (1 the first) to KivFile through its LoadPage.
    void SendPage(TKivFile& kivFile, int page) override;
    // Hands the pages StartPage to EndPage to KivFile through its LoadPages.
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
    // The same from Stream's current position; its errors name no file.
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
    // Ends the page being recorded and starts the next.
    // The new page stores the printer setup in force and selects the current font, pen and brush again.
    void NewPage();
    // Ends the recording: closes the last page and, with CreateFile, writes the page file to FileName.
    // A failed write keeps the recording, which can still be saved.
    void EndDoc();

    // Copies the whole of Value (from its start, whatever its position; the
    // position is kept). BeginDoc empties the user stream.
    void SetUserStream(TStream& value);
    TMemoryStream& UserStream() { return FUserStream; }

    // Object selection: records a selection (record 4), adding the object
    // to the table when no equal one is there.
    void SetFont(const TFont& font);
    // Selects the font of Font's name, size and colour with LogFont's style and angle.
    // A size between whole points keeps its hundredths; a size outside 0 to 65535 points raises EKivFileError.
    void SetLogFont(const TFont& font, const LOGFONTW& logFont);
    // Selects a pen of Pen's colour, style, width and mode; raises EKivFileError for a width outside 0 to 65535.
    void SetPen(const TPen& pen);
    // Selects a brush of Brush's colour and style.
    void SetBrush(const TBrush& brush);

    // Drawing commands, one record each. Coordinates are logical units of
    // the recording canvas; those stored in 16 bits must lie in -32768..32767.
    void SetTextAlign(uint16_t flags);
    // Records Text drawn at X, Y by the text alignment.
    void Textout(int32_t x, int32_t y, const QString& text);
    // Records a move of the current position to X, Y.
    void MoveTo(int32_t x, int32_t y);
    // Records a line with the pen from the current position to X, Y.
    void LineTo(int32_t x, int32_t y);
    // Records Count UTF-16 code units of Text drawn at X, Y.
    // Raises EKivFileError for a negative count, or a null Text with a count.
    void PTextout(int32_t x, int32_t y, const char16_t* text, int32_t count);
    // Records Count UTF-16 code units of Text drawn at X, Y with the device's ETO_ options and their rectangle.
    void ExtTextout(int32_t x, int32_t y, uint16_t options, const TRect& rect, const char16_t* text, int32_t count);
    // Records Text drawn at X, Y clipped to Rect, which is filled first unless the brush is clear.
    void TextRect(const TRect& rect, int32_t x, int32_t y, const QString& text);
    // Records Rect filled with the brush.
    void FillRect(const TRect& rect);
    // Records the rectangle X1, Y1 to X2, Y2, outlined with the pen and filled with the brush.
    void Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // Records the rectangle X1, Y1 to X2, Y2 with corners rounded by an ellipse X3 wide and Y3 high.
    void RoundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3);
    // Records the ellipse that fits the box X1, Y1 to X2, Y2.
    void Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // Nothing is recorded for a missing graphic or one that saves no bytes.
    void Draw(int32_t x, int32_t y, const TGraphic* graphic);
    // Records Graphic, its kind and saved bytes, stretched into Rect.
    void StretchDraw(const TRect& rect, const TGraphic* graphic);
    // Records Rect filled with the dot pattern of Shade.
    void ShadeRect(const TRect& rect, TKivShadePercent shade);
    // Records the background colour, an RGB value in 32 bits.
    void SetBkColor(int32_t bkColor);
    // Records one line of a memo as TKivCanvas::TextJustify draws it, with its rectangles.
    void TextJustify(const TRect& rect, int32_t x, int32_t y, const QString& text, bool endParagraph,
                     const TRect& fullRect);
    // The whole stream is recorded, from its start.
    void DrawBitmap(int32_t x, int32_t y, TStream& stream);
    // Records the bitmap held in Stream stretched into Rect.
    void StretchDrawBitmap(const TRect& rect, TStream& stream);
    // Records the rich text held in Stream, from its start, drawn into Rect.
    // Characters StartPos to EndPos are drawn (-1: the end); SetDefFont makes the font then selected
    // format text that sets none of its own. Raises EKivFileError for 2 GB or more.
    void RtfDraw(const TRect& rect, TStream& stream, int32_t startPos, int32_t endPos, bool setDefFont);
    // Records a cross or check mark inside Rect in Color, Thickness pixels wide.
    void DrawCheckBox(const TRect& rect, TKivCheckStyle checkStyle, TColor color, int32_t thickness);
    // Records an arc, chord or pie of the ellipse in the box X1, Y1 to X2, Y2.
    // It runs from the ray towards X3, Y3 to the ray towards X4, Y4; the coordinates are stored in 32 bits.
    void DrawShapeType(TKivDrawType dt, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                       int32_t x4, int32_t y4);
    // Records Count points (32 bits each) as a polygon or a polyline.
    // Raises EKivFileError for a count outside 0 to 32767, or a null Points with a count.
    void PolyDrawType(TKivPolyType pt, const TPoint* points, int32_t count);
    void PolyDrawType(TKivPolyType pt, const std::vector<TPoint>& points)
    {
        PolyDrawType(pt, points.data(), int32_t(points.size()));
    }
    // Records a Code 39 bar code as TKivCanvas::Print3of9Barcode draws it; every number must fit 16 bits.
    void Print3of9Barcode(int32_t left, int32_t top, int32_t width, int32_t height, int32_t narrowWidth,
                          int32_t wideWidth, bool inches, bool vertical, const QString& barData);
    // Records an Interleaved 2 of 5 bar code as TKivCanvas::Print2of5Barcode draws it; every number must fit 16 bits.
    void Print2of5Barcode(int32_t left, int32_t top, int32_t width, int32_t height, int32_t narrowWidth,
                          int32_t wideWidth, bool inches, bool vertical, const QString& barData);
    // Record 100.
    void WritePrinterInfo(const TKivFilePrinterInfo& info);

    // ---- Field writers and readers on the record stream at its current
    // position (for the recorder, playback and custom records). Writers
    // refuse values outside their field; readers raise EKivFileCorrupt when
    // the stream holds fewer bytes than the field needs.
    void WriteType(uint16_t recType);
    // Writes Value as two bytes, least significant first.
    void WriteWord(uint16_t value);
    // Writes Value as a signed 16-bit word; raises EKivFileError outside -32768 to 32767.
    void WriteSmallInt(int32_t value);
    // Writes Value as four bytes, least significant first.
    void WriteLongInt(int32_t value);
    // Writes one byte: 1 for true, 0 for false.
    void WriteBoolean(bool value);
    // Writes left, top, right and bottom as signed 16-bit words; raises EKivFileError when one does not fit.
    void WriteRect(const TRect& rect);
    // Writes Text as a counted text: its byte count in 32 bits, then UTF-16LE.
    void WriteString(const QString& text);
    // Counted text: Int32 byte count, then the characters as UTF-16LE.
    void WritePChar(const char16_t* text, int32_t count);
    // Writes the size of Stream in 32 bits, then the whole of it from its start; raises EKivFileError for 2 GB or more.
    void WriteStream(TStream& stream);
    // SmallInt count, then Int32 x, Int32 y of every point.
    void WritePoints(const TPoint* points, int32_t count);

    // Reads a record type: the next two bytes.
    uint16_t ReadType() { return ReadWord(); }
    // Reads two bytes as an unsigned 16-bit value.
    uint16_t ReadWord() { return LEGet16(Take(2)); }
    // Reads two bytes as a signed 16-bit value.
    int32_t ReadSmallInt() { return int16_t(ReadWord()); }
    // Reads four bytes as a signed 32-bit value.
    int32_t ReadLongInt() { return int32_t(LEGet32(Take(4))); }
    // Reads one byte; any value but 0 is true.
    bool ReadBoolean() { return *Take(1) != 0; }
    // Reads left, top, right and bottom as signed 16-bit values.
    TRect ReadRect();
    // Reads a counted text: its byte count, then the text.
    // The count is 16-bit in files before version 4, 32-bit after; the text UTF-16LE in version 5, Windows-1252 before.
    QString ReadString();
    // Reads ByteCount bytes of counted text (its count read before).
    QString ReadPChar(int32_t byteCount);
    // Reads the Int32 count and copies that many bytes into Stream at its position.
    void ReadStream(TStream& stream);
    // Reads what WritePoints wrote; raises EKivFileCorrupt when the count runs past the data.
    std::vector<TPoint> ReadPoints();
    // Reads the 37-byte printer record of record 100.
    TKivFilePrinterInfo ReadPrinterInfo();

    // Fills KPS with the printer setup stored at the start of Page (clamped
    // to the complete pages); False when the file holds none for it.
    bool GetPagePrinterInfo(TKivPrinterSetup& kps, int page);

    // ---- Properties
    // How far the recording or loading of the file has come, 0 to 100.
    float PercentDone() const { return FPercentDone; }
    void SetPercentDone(float value) { FPercentDone = value; }
    // The paper's width in pixels of the file's horizontal resolution, from the document's printer setup.
    int PageWidth() const;
    // The paper's length in pixels of the file's vertical resolution, from the document's printer setup.
    int PageHeight() const;
    // Horizontal resolution of the recorded coordinates in pixels per inch; the screen's for a new file.
    int PixelsPerInchX() const { return KivFileInfo.PixelsPerInchX; }
    // Vertical resolution of the recorded coordinates in pixels per inch; the screen's for a new file.
    int PixelsPerInchY() const { return KivFileInfo.PixelsPerInchY; }
    // Sets the horizontal resolution: 1 to 65535; anything else raises EKivFileError.
    void SetPixelsPerInchX(int value);
    // Sets the vertical resolution: 1 to 65535; anything else raises EKivFileError.
    void SetPixelsPerInchY(int value);
    // The document's description; loading reads it from the header.
    // Its first 100 characters go into the header when the recording ends or the file is saved.
    const QString& Description() const { return FDescription; }
    void SetDescription(const QString& value) { FDescription = value; }
    // True between BeginDoc and EndDoc; the last page is then still being drawn and does not play.
    bool Running() const { return FRunning; }
    // True: EndDoc writes the page file to FileName.
    // False: the recording stays in memory and the printer setup goes back to the one of BeginDoc.
    bool CreateFile() const { return FCreateFile; }
    void SetCreateFile(bool value) { FCreateFile = value; }
    // The page file EndDoc writes when CreateFile is set; loading does not set it.
    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& value) { FFileName = value; }
    // Entries in the object table: the fonts, pens and brushes the pages select.
    int ObjectCount() const { return int(FObjects.size()); }
    // Raises EListError for an index outside the table.
    TKivKivFileObject* Objects(int index) const;
    // Entry of the font the page being played selected last; -1 before any.
    int32_t LastFont() const { return FLastFont; }
    void SetLastFont(int32_t value) { FLastFont = value; }
    // Entry of the pen the page being played selected last; -1 before any.
    int32_t LastPen() const { return FLastPen; }
    void SetLastPen(int32_t value) { FLastPen = value; }
    // Entry of the brush the page being played selected last; -1 before any.
    int32_t LastBrush() const { return FLastBrush; }
    void SetLastBrush(int32_t value) { FLastBrush = value; }
    // Entry of the font recorded last; -1 before any. Every new page selects it again.
    int32_t CurrFont() const { return FCurrFont; }
    // Entry of the pen recorded last; -1 before any. Every new page selects it again.
    int32_t CurrPen() const { return FCurrPen; }
    // Entry of the brush recorded last; -1 before any. Every new page selects it again.
    int32_t CurrBrush() const { return FCurrBrush; }
    // True: playback hands the records to ExportFilter instead of drawing them.
    // With a filter that exports graphics, the records are drawn on the device context as usual.
    bool Exporting() const { return FExporting; }
    void SetExporting(bool value) { FExporting = value; }
    // The export filter playback hands the records to while Exporting; the file does not own it.
    TKivExportFilter* ExportFilter() const { return FExportFilter; }
    void SetExportFilter(TKivExportFilter* value) { FExportFilter = value; }

    // The table may hold at most this many objects (a selection is a SmallInt).
    static constexpr int MaxObjects = 32767;

    // The header as loaded, or as last recorded or saved.
    TKivFileHeader KivFileHeader;
    // Page and object counts and the file's resolution.
    TKivFileInfo KivFileInfo;
    // The fixed printer record: a file's below version 4 as loaded, or the last record 100 played.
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

    // The page file held, which the filer frees; null when none.
    TKivFile* KivFile() const { return FKivFile; }
    // Holding another file frees the one held; setting none lets go of the
    // held file without freeing it (the caller takes it over).
    virtual void SetKivFile(TKivFile* value);

    // Checks the signature at the stream's position ("ERROR: not an KIV
    // file", keeping the file held), then loads a new page file from there.
    // After a failed load the filer holds no file.
    virtual void LoadFromStream(TStream& stream);
    // Loads the page file FileName as LoadFromStream does; a file that cannot be opened raises before anything changes.
    virtual void LoadFromFile(const QString& fileName);
    // Saves the held file as the page file FileName; nothing when none is held.
    virtual void SaveToFile(const QString& fileName);
    // Writes the held file into Stream; nothing when none is held.
    virtual void SaveToStream(TStream& stream);
    // Hands every page of the held file to Af; nothing when none is held.
    virtual void Send(TKivFile& af);
    // Hands page Page of the held file to Af; nothing when none is held.
    virtual void SendPage(TKivFile& af, int page);
    // Hands the pages StartPage to EndPage of the held file to Af; nothing when none is held.
    virtual void SendPages(TKivFile& af, int startPage, int endPage);

private:
    TKivFile* FKivFile = nullptr;
};

// A target that plays one page onto the device context given to it.
class TKivDeviceContext : public TKivFile {
public:
    // The class's name for messages and class lookups: "TKivDeviceContext".
    QString ClassName() const override { return QStringLiteral("TKivDeviceContext"); }
    // The device context pages are played onto; the target does not own it.
    HDC DC() const { return FDC; }
    void SetDC(HDC value) { FDC = value; }

    // Plays Page, clamped to the source's complete pages, onto DC.
    void LoadPage(TKivFile& kivFile, int page) override;
    // Does nothing: the target takes single pages.
    void LoadKivFile(TKivFile&) override {}
    // Does nothing: the target takes single pages.
    void LoadPages(TKivFile&, int, int) override {}
    // A device context is not loaded from files: the file is opened and closed.
    void LoadFromFile(const QString& fileName) override;
    // Does nothing: a device context reads no document.
    void LoadFromStream(TStream&) override {}
    // Does nothing: a device context is never a source.
    void Send(TKivFile&) override {}
    // Does nothing: a device context is never a source.
    void SendPage(TKivFile&, int) override {}
    // Does nothing: a device context is never a source.
    void SendPages(TKivFile&, int, int) override {}
    // Does nothing: a device context holds no document.
    void SaveToFile(const QString&) override {}
    // Does nothing: a device context holds no document.
    void SaveToStream(TStream&) override {}
    // Does nothing: a device context holds no pages.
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
    // The class's name for messages and class lookups: "TKivPrinter".
    QString ClassName() const override { return QStringLiteral("TKivPrinter"); }

    // True: what was sent of the job is discarded.
    // No further page is printed; LoadPages and BeginFollowing reset it.
    bool AbortPrinting() const { return FAbortPrinting; }
    void SetAbortPrinting(bool value) { FAbortPrinting = value; }
    // True: no further page is printed and the job ends normally. Reset by LoadPages and BeginFollowing.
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
    // The PDF's subject (the PDF-file printer); empty: none.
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
    // on the first page (which must be complete, else EKivFileError); false:
    // the job cannot follow (collated copies go round every page), and
    // nothing is begun. A failure drops the document and stops following.
    // Printing happens on Printer(), as in LoadPages.
    bool BeginFollowing(TKivKivFile& source);
    // Prints the pages of Source complete so far; nothing when not following.
    // Once the recording has ended it prints the rest and ends the document. A failure stops following and raises.
    void Follow(TKivKivFile& source);
    // True from a BeginFollowing that returned true until Follow ends the document or following stops.
    bool Following() const;
    // Drops the followed job's document, discarding what was sent; nothing when not following.
    void AbortFollowing() noexcept;
    // The pages of a page file that are complete.
    static int CompletePages(const TKivKivFile& source);

    void LoadFromFile(const QString& fileName) override;
    // Does nothing: the printer takes page ranges.
    void LoadKivFile(TKivFile&) override {}
    // Does nothing: a printer reads no document.
    void LoadFromStream(TStream&) override {}
    // Does nothing: a printer is never a source.
    void Send(TKivFile&) override {}
    // Does nothing: a printer is never a source.
    void SendPage(TKivFile&, int) override {}
    // Does nothing: a printer is never a source.
    void SendPages(TKivFile&, int, int) override {}
    // Does nothing: a printer holds no document.
    void SaveToFile(const QString&) override {}
    // Does nothing: a printer holds no document.
    void SaveToStream(TStream&) override {}
    // Does nothing: a printer holds no pages.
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

#pragma once
// The RTF writer of a report run. The page makes one for a run whose output
// type is rich text; the bands write paragraphs, borders and page breaks
// into it and the labels tab stops, tabs, font changes and text. Each page
// leaves memory once the page after it is laid out: its body goes on into a
// spill stream (a temporary file past a small memory part). The header
// (font table, paper, margins, orientation) is known only at the end, so the
// document is assembled from the two when the run finishes.
//
// The document goes into a temporary file beside the target, which replaces
// the target only when it is complete: a run that fails or is cancelled
// leaves an older document as it was.
#include "platform/rtl/Streams.h"
#include "platform/vcl/Graphics.h"

#include <QString>
#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace kiv {

class TKivStream;
class TZeqPageSetup;
class TZeqRtfFile;

// A paragraph's border in rich-text output: a box, or a line below it.
enum TZeqRtfBorderType : uint8_t { rbtBox, rbtBottom };
// The kind of a tab stop in rich-text output: left, centred or right.
enum TZeqTabAlignment : uint8_t { taLeft, taCenter, taRight };

// Writes Text into Stream one byte per character: characters up to 255 as
// their code, any other as '?'.
void ZeqRtfWriteText(TStream& stream, const QString& text);
// Text as RTF body text: backslash and braces escaped, tabs as `\tab`, line
// ends as `\line`, other control characters dropped, characters above 127
// as `\uN` followed by a one-byte fallback. Nothing in Text can open, close
// or end a group or start a control word.
QString ZeqRtfEscape(const QString& text);

// Text that stands for the number of the page and for the number of pages
// in a document: written by TextOut, they become fields the word processor
// fills in on every page (for the page header and footer of an RTF run,
// whose text is written once).
QString ZeqRtfPageNumberText();
// The mark that TextOut turns into the field of the document's number of
// pages.
QString ZeqRtfPageCountText();

// Rows[Row] := at least Height, the list grown to hold it.
inline void ZeqRaiseRow(std::vector<int>& rows, int row, int height)
{
    if (row < 0)
        return;
    if (size_t(row) >= rows.size())
        rows.resize(size_t(row) + 1, 0);
    rows[size_t(row)] = std::max(rows[size_t(row)], height);
}

// One entry of the font table.
class TZeqRtfFont {
public:
    TZeqRtfFont();
    virtual ~TZeqRtfFont();
    TZeqRtfFont(const TZeqRtfFont&) = delete;
    TZeqRtfFont& operator=(const TZeqRtfFont&) = delete;

    // Copies F and takes pitch-and-family, character set and face name
    // from its logical font.
    virtual void SetFont(const TFont& f);
    // Takes the font of F as SetFont does; the entry's number stays.
    virtual void Assign(const TZeqRtfFont& f) { SetFont(*f.FFont); }
    // Style, size, colour, pitch, name and the logical bytes are equal.
    virtual bool FontSame(const TFont& f) const;
    // Pitch, name and the logical bytes are equal (size, style and colour
    // do not matter).
    virtual bool DefinitionSame(const TFont& f) const;
    // The font-table entry: `{\fN\fFAMILY\fcharset0\fprqP NAME;}`
    virtual void WriteHeader(TStream& stream) const;
    // The character words of the entry into the writer's body.
    void WriteFont(TZeqRtfFile& rtfFile) const;
    // The face the table names: the face pages print with when the entry's
    // own face is not installed (the own face then stays as the alternate).
    QString PrintedFace() const;

    // The entry's number in the font table, from 1; AddFont sets it.
    int32_t Number() const { return FNumber; }
    void SetNumber(int32_t value) { FNumber = value; }
    // The pitch-and-family byte of the font's logical font.
    uint8_t PitchAndFamily() const { return FPitchAndFamily; }
    // The character-set byte of the font's logical font.
    uint8_t CharSet() const { return FCharSet; }
    // The font's face name.
    const QString& Name() const { return FName; }
    // The font the entry was made from.
    const TFont& Font() const { return *FFont; }

private:
    int32_t FNumber = 0;
    uint8_t FPitchAndFamily = 0;
    uint8_t FCharSet = 0;
    QString FName;
    std::unique_ptr<TFont> FFont;
};

// A report written as an RTF document.
class TZeqRtfFile {
public:
    // Opens a temporary file beside FileName (raises EFCreateError when
    // that cannot be done) and starts the body with the default font.
    explicit TZeqRtfFile(const QString& fileName);
    // A document neither finished nor cancelled is finished here; an error
    // then goes to the application's exception handler.
    virtual ~TZeqRtfFile();
    TZeqRtfFile(const TZeqRtfFile&) = delete;
    TZeqRtfFile& operator=(const TZeqRtfFile&) = delete;

    // Closes every open group and the document, writes header and body and
    // puts the file in place of the target. Raises on a write error (the
    // target is then left as it was). Once only; later calls do nothing.
    void Finish();
    // Drops the document: the target is left as it was.
    void Cancel() noexcept;
    // True once Finish or Cancel ran.
    bool Finished() const { return FFinished; }
    // The file the document goes to.
    const QString& FileName() const { return FFileName; }

    // Copies the page setup whose paper, margins and orientation the
    // document's header gives.
    void SetPageSetup(const TZeqPageSetup& ps);
    // Makes the entry current without writing anything.
    virtual void SetRtfFont(TZeqRtfFont* f) { FRtfFont = f; }
    // Appends F (taking it over), numbers it with the new count and makes it current.
    virtual void AddFont(TZeqRtfFont* f);
    // Makes F current: nothing when the current entry is the same font;
    // otherwise the first entry of the same definition, or a new one, takes
    // F and its words open a group of their own.
    void SetFont(const TFont& f);
    // Paragraphs begun by ParagraphDefault from now on get a border of
    // BorderType.
    virtual void StartBorder() { FBorder = true; }
    // Ends the border; a box (not rbtBottom) is also closed by an empty
    // default paragraph.
    virtual void EndBorder();
    // Body text, escaped (ZeqRtfEscape).
    virtual void TextOut(const QString& text);
    // The whole of S, from its start, byte for byte into the body.
    virtual void TextOutStream(TStream& s);
    // Header and body into the write stream.
    virtual void WriteFile();
    // Ends the paragraph.
    virtual void NewParagraph() { Write(QStringLiteral("\\par ")); }
    // Opens a group and counts it.
    virtual void PushBrace();
    // Closes the last open group; nothing when none is open.
    virtual void PopBrace();
    // A tab stop at XPos twips.
    virtual void DefineTab(int32_t xPos, TZeqTabAlignment t);
    // Writes a tab: the text moves to the next tab stop.
    virtual void Tab() { Write(QStringLiteral("\\tab ")); }
    // The paragraph's lines exactly Twips high (nothing when Twips <= 0).
    // The first row after a page break inside a band is SplitTwips higher,
    // as a continued band is on the pages.
    void RowHeight(int32_t twips, int32_t splitTwips = 0);
    // Twips of space below the paragraph (nothing when Twips <= 0).
    void SpaceAfter(int32_t twips);
    // Until EndHeader, paragraphs go into the page header of the current
    // page; its height grows the top margin, so the body starts below it as
    // on a page.
    void StartHeader();
    // Back to the body, when the page header is being written.
    void EndHeader();
    // True while paragraphs go into the page header.
    bool InHeader() const { return FZone == zoneHeader; }
    // Room the pages keep at their foot for the page footer: the bottom margin grows by it.
    void SetFootRoom(int32_t twips) { FFootRoom = std::max(0, twips); }
    int32_t FootRoom() const { return FFootRoom; }
    // The height between the top and bottom margins in twips as the pages have it (whole pixels).
    // The bottom margin takes what the paper has beyond it, so the body is exactly as high as on a
    // page. 0: the paper's own.
    void SetPrintHeight(int32_t twips) { FPrintHeight = std::max(0, twips); }
    // Until EndFooter, paragraphs go into the page footer of the current
    // page, in the room kept for it.
    void StartFooter();
    // Back to the body, when the page footer is being written.
    void EndFooter();
    // True while paragraphs go into the page footer.
    bool InFooter() const { return FZone == zoneFooter; }
    // The current page ends and the next begins: the body breaks here, and
    // page header and footer written from now on are the next page's.
    // Consecutive pages with the same header and footer share a section;
    // a page whose header or footer differs starts a section of its own.
    // Row >= 0: the break falls inside the band whose rows are written
    // next (after EndSlices), before its row Row; body paragraphs written
    // until then (bands repeated on the new page) follow the break.
    void NewPage(int32_t row = -1);
    // The rows of the band that NewPage(Row) broke follow now.
    void EndSlices();
    // The band row the next paragraph holds; -1 after a band's last row
    // (breaks still due inside the band fall there).
    void SetBandRow(int32_t row);
    // Pages begun so far (1 before the first NewPage).
    int32_t PageCount() const { return FPagesDone + int32_t(FPages.size()); }
    // Height of the current page's header written so far.
    int32_t HeaderHeight() const { return FPages.back().HeaderHeight; }
    // How far, in twips, the rows that follow reach past the right margin
    // (labels the pages print there): their paragraphs run on that far, so
    // the word processor breaks no line the pages print whole.
    void SetOverhang(int32_t twips) { FOverhang = std::max(0, twips); }
    // The paper's width in twips, as the document gives it.
    int32_t PaperWidth() { return Paper().Width; }
    // Markup into the body, unchanged.
    void Write(const QString& text);
    // Closes the open group and starts a paragraph with the default
    // properties: page break and border words when set, font 1.
    void ParagraphDefault();
    // A framed paragraph at (X, Y) twips from the margins.
    void StartFrame(int32_t x, int32_t y, int32_t w, int32_t h);
    // Ends the framed paragraph and begins a default one.
    void EndFrame();

    // The temporary file the document is written to; it replaces the target
    // at Finish.
    TStream* WriteStream() const { return FWriteStream.get(); }
    // The body of the pages still being laid out (the page before the
    // current one and the current one), without page headers and footers.
    TMemoryStream& Stream() { return *FStream; }
    // Bytes of the body written so far, those of finished pages included.
    int64_t BodySize() const { return FBase + FStream->Size(); }
    // The font SetFont made current last.
    const TFont& Font() const { return *FFont; }
    // The current font-table entry.
    TZeqRtfFont* RtfFont() const { return FRtfFont; }
    // The font table's entries in order, numbered from 1.
    const std::vector<std::unique_ptr<TZeqRtfFont>>& FontList() const { return FFontList; }
    // How many groups opened by PushBrace are still open.
    int32_t BraceCount() const { return FBraceCount; }
    // The copy of the page setup the header is made from.
    TZeqPageSetup& PageSetup() { return *FPageSetup; }
    // True: paragraphs begun by ParagraphDefault get a border (StartBorder, EndBorder).
    bool Border() const { return FBorder; }
    void SetBorder(bool value) { FBorder = value; }
    // A box around the paragraph, or a line below it.
    TZeqRtfBorderType BorderType() const { return FBorderType; }
    void SetBorderType(TZeqRtfBorderType value) { FBorderType = value; }
    // True: paragraphs begun by ParagraphDefault start a new page.
    bool PageBreak() const { return FPageBreak; }
    void SetPageBreak(bool value) { FPageBreak = value; }

private:
    class TSaveStream;
    TSaveStream* SaveStream() const;
    // Where the body words go now: the page header, the page footer or the body.
    TMemoryStream& Target();
    // The paper and its margins in twips, as the page setup gives them.
    struct TPaper {
        int32_t Width = 0, Height = 0, Left = 0, Right = 0, Top = 0, Bottom = 0;
        bool Landscape = false;
    };
    TPaper Paper();

    QString FFileName;
    std::unique_ptr<TStream> FWriteStream;
    std::unique_ptr<TMemoryStream> FStream;
    std::unique_ptr<TFont> FFont;
    TZeqRtfFont* FRtfFont = nullptr;
    std::vector<std::unique_ptr<TZeqRtfFont>> FFontList;
    int32_t FBraceCount = 0;
    std::unique_ptr<TZeqPageSetup> FPageSetup;
    bool FBorder = false;
    TZeqRtfBorderType FBorderType = rbtBox;
    bool FPageBreak = false;
    bool FFinished = false;
    // Each page's header and footer: their paragraphs, the header's height
    // and which of them, if any, is being written.
    enum TZone : uint8_t { zoneBody, zoneHeader, zoneFooter };
    void EnterZone(TZone zone);
    struct TPageZones {
        std::unique_ptr<TMemoryStream> Header;
        std::unique_ptr<TMemoryStream> Footer;
        int32_t HeaderHeight = 0;
    };
    // The zones of the pages not yet finished, from page FPagesDone on;
    // the first page's stay until the end (the document's own words).
    std::deque<TPageZones> FPages;
    int32_t FPagesDone = 0;
    TPageZones FFirstZones;
    const TPageZones& Zones(int32_t page) const
    {
        return page < FPagesDone ? FFirstZones : FPages[size_t(page - FPagesDone)];
    }
    TZone FZone = zoneBody;
    int32_t FFootRoom = 0;
    int32_t FPrintHeight = 0;
    int32_t FOverhang = 0;
    // Where the body breaks between pages (offsets into the whole body), from
    // break FBreaksDone on; FStream holds the body from offset FBase on.
    std::deque<int64_t> FBreaks;
    int32_t FBreaksDone = 0;
    int64_t FBase = 0;
    // The finished pages: their body, each followed by the words that begin
    // the next page.
    std::unique_ptr<TKivStream> FDone;
    // Moves the pages whose next page's header and footer are known (every
    // page, with All) into FDone.
    void FinishPages(bool all);
    // Breaks due inside the band written next, with the paragraphs that
    // follow each of them; while FDeferring, body paragraphs go there.
    struct TPendingBreak {
        int32_t Row = 0;
        std::unique_ptr<TMemoryStream> Rows;
    };
    std::vector<TPendingBreak> FPending;
    bool FDeferring = false;
    int32_t FBandRow = -1;
    bool FSplitDue = false;
    // Puts the breaks due up to the band row Row into the body.
    void PlaceBreaks(int32_t row);
    // Page words of a page's section: size, margins, header and footer
    // places.
    QString PageWords(const TPaper& paper, const TPageZones& zones, bool section) const;
    static bool HasText(const std::unique_ptr<TMemoryStream>& s) { return s && s->Size() > 0; }
    bool SameZones(const TPageZones& a, const TPageZones& b) const;
};

} // namespace kiv

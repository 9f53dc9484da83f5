/*
 * Records drawing calls as a binary stream of typed little-endian records, grouped into pages.
 * Fonts, pens and brushes are stored once in an object table and chosen by index. The same stream
 * can be played back through a window of held bytes, and the whole document can be saved. The call
 * order is BeginDoc, then any number of drawing calls and NewPage calls, then EndDoc. While a
 * document is being recorded, the Save calls refuse to run. On disk the layout is a header, the
 * file info, the printer setup, the user stream, the page offsets and the object table, with the
 * record stream last.
 */
#include "output/KivFile.h"
#include "output/KivFontSize.h"
#include "output/KivFileFields.h"
#include "output/KivCtrl.h"
#include "output/KivImg.h"
#include "output/KivRtfP.h"
#include "output/KivOut.h"
#include "output/KivXport.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/KivMath.h"
#include "platform/rtl/StringLists.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/Graphic.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Screen.h"

#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <climits>
#include <cstring>
#include <map>

namespace kiv {

using namespace kivfile;

// ======================================================================
// TKivFile

TKivFile::TKivFile() : FKivPrinterSetup(std::make_unique<TKivPrinterSetup>()) {}

// The call names the base class, so only the base's stream and page list are freed here; the
// members that own their data free themselves.
TKivFile::~TKivFile() { TKivFile::Clear(); }

void TKivFile::Clear()
{
    FStream.reset();
    // The page list holds raw owning pointers. Each one is deleted before the list is emptied,
    // because emptying it first would leak them.
    for (int i = 0; i < FPages.Count(); ++i)
        delete FPages.Items(i);
    FPages.Clear();
}

// ======================================================================
// TKivKivFileObject

TKivKivFileObject::TKivKivFileObject() = default;

TKivKivFileObject::~TKivKivFileObject() { ReleaseHandles(); }

// Only the first FixedSize bytes of the two encodings are compared byte by byte, and the names are
// then compared as text. Leftover bytes after a name's end therefore never make two equal fonts
// look different.
bool TKivKivFileObject::FontSame(const TKivLogFont& lf) const
{
    uint8_t a[TKivLogFont::RecordSize], b[TKivLogFont::RecordSize];
    LogFont.Encode(a);
    lf.Encode(b);
    return KivIsPCharEqual(a, b, TKivLogFont::FixedSize) && LogFont.NameText() == lf.NameText();
}

// Two pens are the same only when every byte of their encodings matches.
bool TKivKivFileObject::PenSame(const TKivLogPen& lp) const
{
    uint8_t a[TKivLogPen::RecordSize], b[TKivLogPen::RecordSize];
    LogPen.Encode(a);
    lp.Encode(b);
    return KivIsPCharEqual(a, b, TKivLogPen::RecordSize);
}

bool TKivKivFileObject::BrushSame(const TKivLogBrush& lb) const
{
    uint8_t a[TKivLogBrush::RecordSize], b[TKivLogBrush::RecordSize];
    LogBrush.Encode(a);
    lb.Encode(b);
    return KivIsPCharEqual(a, b, TKivLogBrush::RecordSize);
}

// Writes a 2-byte code followed by the encoded record. The size starts at 2 for the code and grows
// by the record's size; for example, a brush writes 2 + TKivLogBrush::RecordSize bytes.
void TKivKivFileObject::Write(TStream& stream) const
{
    uint8_t buffer[2 + TKivLogFont::RecordSize];
    int size = 2;
    switch (ObjectType) {
    case kotFont:
        LEPut16(buffer, KivObjectCodeFont);
        LogFont.Encode(buffer + 2);
        size += TKivLogFont::RecordSize;
        break;
    case kotPen:
        LEPut16(buffer, KivObjectCodePen);
        LogPen.Encode(buffer + 2);
        size += TKivLogPen::RecordSize;
        break;
    case kotBrush:
        LEPut16(buffer, KivObjectCodeBrush);
        LogBrush.Encode(buffer + 2);
        size += TKivLogBrush::RecordSize;
        break;
    default:
        // an entry that holds nothing keeps its place in the numbering: a
        // code without body, which a reader takes as an empty entry
        LEPut16(buffer, 0);
        break;
    }
    stream.WriteBuffer(buffer, size);
}

// This mirrors Write: the code chooses which record follows it. An unknown code, including the 0
// that Write uses for an empty entry, reads no body and leaves the entry as kotNone.
void TKivKivFileObject::Read(TStream& stream)
{
    uint8_t code[2];
    // A table entry cut short stops the whole load as corrupt instead of leaving a half-read
    // entry.
    if (stream.Read(code, 2) != 2)
        throw EKivFileCorrupt(QStringLiteral("object table cut short"));
    switch (LEGet16(code)) {
    case KivObjectCodeFont: {
        LogFont = KivReadRecord<TKivLogFont>(stream);
        // nothing of the field past the name's end but a size's hundredths
        const int centi = KivLogFontCentiPoints(LogFont);
        LogFont.SetNameText(LogFont.NameText());
        if (centi != LogFont.Size * 100)
            KivSetLogFontCentiPoints(LogFont, centi);
        ObjectType = kotFont;
        break;
    }
    case KivObjectCodePen:
        LogPen = KivReadRecord<TKivLogPen>(stream);
        ObjectType = kotPen;
        break;
    case KivObjectCodeBrush:
        LogBrush = KivReadRecord<TKivLogBrush>(stream);
        ObjectType = kotBrush;
        break;
    default: ObjectType = kotNone; break;
    }
}

// Each object is built only once. While the wrapper object exists, a second call does nothing, so
// the GDI handle is created only once per object. DeleteObject has to run before the object can be
// rebuilt, for example at another resolution.
void TKivKivFileObject::CreateObject(int pixelsPerInchY)
{
    switch (ObjectType) {
    case kotFont:
        if (!Font) {
            auto font = std::make_unique<TFont>();
            // The face name is cut to LF_FACESIZE - 1 characters so that, with its terminator, it
            // fits a LOGFONT face name.
            font->SetName(LogFont.NameText().left(LF_FACESIZE - 1));
            font->SetPixelsPerInch(pixelsPerInchY);
            font->SetColor(LogFont.Color);
            font->SetSize(LogFont.Size);
            // The height comes from the hundredths at the target's vertical resolution. It
            // replaces the height that SetSize just derived, so fractional point sizes survive.
            font->SetHeight(KivCentiPointsHeight(KivLogFontCentiPoints(LogFont), pixelsPerInchY));
            font->SetPitch(TFontPitch::fpDefault);
            TFontStyles style = 0;
            // Any weight of FW_BOLD or more shows as bold; lighter weights show as regular in the
            // style set, while the GDI font below keeps the exact weight.
            if (LogFont.Weight >= FW_BOLD)
                style |= fsBold;
            if (LogFont.Italic)
                style |= fsItalic;
            if (LogFont.Underline)
                style |= fsUnderline;
            if (LogFont.StrikeOut)
                style |= fsStrikeOut;
            font->SetStyle(style);
            Font = std::move(font);
            LOGFONTW lf{};
            lf.lfHeight = KivCentiPointsHeight(KivLogFontCentiPoints(LogFont), pixelsPerInchY);
            lf.lfEscapement = int16_t(LogFont.Escapement);
            lf.lfWeight = LogFont.Weight;
            lf.lfItalic = LogFont.Italic;
            lf.lfUnderline = LogFont.Underline;
            lf.lfStrikeOut = LogFont.StrikeOut;
            lf.lfCharSet = LogFont.CharSet;
            lf.lfOutPrecision = LogFont.OutPrecision;
            lf.lfClipPrecision = LogFont.ClipPrecision;
            lf.lfQuality = LogFont.Quality;
            lf.lfPitchAndFamily = LogFont.PitchAndFamily;
            SetFaceName(lf, LogFont.NameText());
            SelectFont = CreateFontIndirectW(&lf);
        }
        break;
    case kotBrush:
        if (!Brush) {
            auto brush = std::make_unique<TBrush>();
            brush->SetColor(LogBrush.Color);
            // A style value read from a file may lie outside the enumeration. Anything past
            // bsDiagCross becomes a solid brush instead of an invalid enum value.
            brush->SetStyle(LogBrush.Style <= uint8_t(TBrushStyle::bsDiagCross) ? TBrushStyle(LogBrush.Style)
                                                                                : TBrushStyle::bsSolid);
            Brush = std::move(brush);
            const LOGBRUSH lb = Brush->GetLogBrush();
            SelectBrush = CreateBrushIndirect(&lb);
        }
        break;
    case kotPen:
        if (!Pen) {
            auto pen = std::make_unique<TPen>();
            pen->SetColor(LogPen.Color);
            pen->SetWidth(LogPen.Width);
            // The same guard applies to the pen: a mode past pmNotXor falls back to pmCopy, and a
            // style past psInsideFrame falls back to solid.
            pen->SetMode(LogPen.Mode <= uint8_t(TPenMode::pmNotXor) ? TPenMode(LogPen.Mode) : TPenMode::pmCopy);
            pen->SetStyle(LogPen.Style <= uint8_t(TPenStyle::psInsideFrame) ? TPenStyle(LogPen.Style)
                                                                            : TPenStyle::psSolid);
            Pen = std::move(pen);
            const LOGPEN lp = Pen->GetLogPen();
            SelectPen = CreatePenIndirect(&lp);
        }
        break;
    default: break;
    }
}

// Drops both the wrapper objects and the GDI handles, so the next CreateObject builds them afresh.
void TKivKivFileObject::DeleteObject()
{
    Pen.reset();
    Brush.reset();
    Font.reset();
    ReleaseHandles();
}

// Every handle is set to null after release. A second call, including the one in the destructor
// after DeleteObject, then finds nothing to release.
void TKivKivFileObject::ReleaseHandles() noexcept
{
    // freed now, or as soon as no device context holds them any more
    for (HGDIOBJ* handle : {&SelectFont, &SelectBrush, &SelectPen}) {
        if (*handle)
            ReleaseObject(*handle);
        *handle = nullptr;
    }
}

// ======================================================================
// TKivKivFile: life cycle and state

TKivKivFile::TKivKivFile() : FPagePrinterSetup(std::make_unique<TKivPrinterSetup>())
{
    // A new file starts at the screen's resolution on both axes until SetPixelsPerInchX or
    // SetPixelsPerInchY changes it.
    const int ppi = Screen().PixelsPerInch();
    KivFileInfo.PixelsPerInchX = uint16_t(ppi);
    KivFileInfo.PixelsPerInchY = uint16_t(ppi);
}

TKivKivFile::~TKivKivFile() { Clear(); }

// -1 marks "nothing selected", which keeps NewPage from reselecting stale objects. Clearing also
// ends a recording in progress, because FRunning is reset and the stream is gone.
void TKivKivFile::Clear()
{
    TKivFile::Clear();
    FLastFont = FLastPen = FLastBrush = -1;
    FCurrFont = FCurrPen = FCurrBrush = -1;
    FObjects.clear();
    FObjectIndex.clear();
    for (TLastObject& last : FLastObjects)
        last = {};
    FUserStream.Clear();
    FSourceName.clear();
    FRunning = false;
    FKivStartPrinterSetup.reset();
    KivFileInfo.Pages = 0;
    KivFileInfo.Objects = 0;
}

// Any read or write that needs the record stream goes through here, so a missing document raises a
// file error instead of dereferencing null.
TKivStream& TKivKivFile::RequireStream() const
{
    if (!FStream)
        throw EKivFileError(QStringLiteral("The KIV file holds no document"));
    return *FStream;
}

// Both conditions are checked, since a stream can exist (a loaded file) without a recording in
// progress.
void TKivKivFile::RequireRunning() const
{
    if (!FRunning || !FStream)
        throw EKivFileError(QStringLiteral("No KIV file recording in progress"));
}

// A document being recorded has no closing page-end record yet, so saving waits for EndDoc.
void TKivKivFile::RequireSaveable() const
{
    if (FRunning)
        throw EKivFileError(QStringLiteral("A KIV file cannot be saved while it is recorded"));
    RequireStream();
}

TKivKivFileObject* TKivKivFile::Objects(int index) const
{
    // The index must lie in 0..ObjectCount()-1; anything else raises before the vector is touched.
    CheckListIndex(index, ObjectCount());
    return FObjects[size_t(index)].get();
}

void TKivKivFile::SetPixelsPerInchX(int value)
{
    // The resolution is stored in 16 bits, so only 1 to 65535 is accepted. Zero is rejected as
    // well.
    if (value < 1 || value > 65535)
        throw EKivFileError(QStringLiteral("Invalid resolution %1 for a KIV file").arg(value));
    KivFileInfo.PixelsPerInchX = uint16_t(value);
}

void TKivKivFile::SetPixelsPerInchY(int value)
{
    if (value < 1 || value > 65535)
        throw EKivFileError(QStringLiteral("Invalid resolution %1 for a KIV file").arg(value));
    KivFileInfo.PixelsPerInchY = uint16_t(value);
}

// The setup's width times the dots per inch, rounded; for example, 8.5 × 96 = 816 pixels.
int TKivKivFile::PageWidth() const { return Round(FKivPrinterSetup->Width() * PixelsPerInchX()); }

int TKivKivFile::PageHeight() const { return Round(FKivPrinterSetup->Length() * PixelsPerInchY()); }

// Copies all of the given stream from its start, whatever its position. The guard puts the
// source's position back afterwards, and the copy is left at position 0 ready to be read.
void TKivKivFile::SetUserStream(TStream& value)
{
    FUserStream.Clear();
    TPositionGuard keep(value);
    const int64_t size = value.Size();
    value.SetPosition(0);
    if (size > 0)
        FUserStream.CopyFrom(value, size);
    FUserStream.SetPosition(0);
}

// ======================================================================
// Transfer

void TKivKivFile::LoadKivFile(TKivFile&) {}
// This class loads nothing from another file. The Send methods hand this file to the target's Load
// methods instead.
void TKivKivFile::LoadPage(TKivFile&, int) {}
void TKivKivFile::LoadPages(TKivFile&, int, int) {}
void TKivKivFile::Send(TKivFile& kivFile) { kivFile.LoadKivFile(*this); }
void TKivKivFile::SendPage(TKivFile& kivFile, int page) { kivFile.LoadPage(*this, page); }
void TKivKivFile::SendPages(TKivFile& kivFile, int startPage, int endPage)
{
    kivFile.LoadPages(*this, startPage, endPage);
}

// ======================================================================
// Recording

void TKivKivFile::Append(const std::vector<uint8_t>& record) { Append(record.data(), record.size()); }

// Seeks to the end before every record, because playback and page-setup reads move the stream
// position. The callers have already checked that a stream exists.
void TKivKivFile::Append(const uint8_t* record, size_t size)
{
    TKivStream& s = *FStream;
    s.Seek(0, TSeekOrigin::soEnd);
    s.WriteBuffer(record, int64_t(size));
}

// The setup writes itself into a memory stream, and its bytes are then copied into the record so
// they sit inline in the record stream.
static void AppendSetupBlock(TRecordBuilder& b, const TKivPrinterSetup& setup)
{
    TMemoryStream block;
    setup.WriteToStream(block);
    b.Raw(block.Memory(), size_t(block.Size()));
}

// Clear runs first so that nothing of a previous document survives. The setup in force now is kept
// aside; EndDoc uses it as the document's setup.
void TKivKivFile::BeginDoc()
{
    FPercentDone = 0;
    Clear();
    KivFileHeader = TKivFileHeader();
    std::memcpy(KivFileHeader.Name, "KIV", 3);
    KivFileHeader.Key = KivFileKey;
    KivFileHeader.Version = KivFileVersion;
    KivFileHeader.HeaderLen = 0;
    FStream = std::make_unique<TKivStream>();
    FKivStartPrinterSetup = std::make_unique<TKivPrinterSetup>();
    FKivStartPrinterSetup->Assign(*FKivPrinterSetup);
    auto first = std::make_unique<TKivPagePosition>();
    // The first page starts the stream. Its setup block is appended below, before the first
    // page-start record.
    FPages.Add(first.release());

    TRecordBuilder b;
    AppendSetupBlock(b, *FKivPrinterSetup);
    b.Word(krPageStart);
    Append(b.Bytes);
    // FRunning is set only after the opening records are in place, so a failure above leaves no
    // half-started recording.
    FRunning = true;
}

void TKivKivFile::NewPage()
{
    RequireRunning();
    // The recorded position skips the 2-byte page-end word written first, so it points at the new
    // page's setup block. For example, if the stream holds 1000 bytes, the end word takes bytes
    // 1000–1001 and the page's position is 1002. Positions are stored in 32 bits, hence the limit.
    const int64_t pagePos = FStream->Size() + 2;
    if (pagePos > INT32_MAX)
        TooLarge();
    TRecordBuilder b;
    b.Word(krPageEnd);
    AppendSetupBlock(b, *FKivPrinterSetup);
    b.Word(krPageStart);
    // The current font, pen and brush are selected again at the start of each page, so a page
    // played back on its own draws with the same objects.
    for (int32_t current : {FCurrFont, FCurrPen, FCurrBrush}) {
        if (current != -1) {
            b.Word(krSelectObject);
            b.SmallInt(current);
        }
    }
    auto position = std::make_unique<TKivPagePosition>();
    position->Pos = int32_t(pagePos);
    Append(b.Bytes);
    // The page is listed only after its records are appended, so a failed append adds no page.
    FPages.Add(position.release());
}

void TKivKivFile::EndDoc()
{
    RequireRunning();
    TRecordBuilder b;
    b.Word(krPageEnd);
    Append(b.Bytes);
    KivFileInfo.Pages = FPages.Count();
    KivFileInfo.Objects = uint16_t(FObjects.size());
    KivFileHeader.SetDescriptionText(FDescription);
    // The recording is complete before anything is written to disk, so a
    // failed write loses nothing: the file can still be saved elsewhere.
    std::unique_ptr<TKivPrinterSetup> start = std::move(FKivStartPrinterSetup);
    // Only when no file is made does the live setup go back to the one in force at BeginDoc.
    // Either way the saved file gets the setup from the start.
    if (!FCreateFile)
        FKivPrinterSetup->Assign(*start);
    FRunning = false;
    FPercentDone = 100;
    if (FCreateFile)
        WriteFile(FFileName, *start);
}

// Every path appends a select record holding the index as 16 bits. The lookup first tries the last
// object of this kind, then the table of all objects by kind plus body, and only then adds a new
// entry. Choosing font A, then B, then A misses the per-kind cache on the third call but finds A
// in the table at index 0.
int32_t TKivKivFile::SelectObject(TKivKivFileObjectTypes kind, const std::vector<uint8_t>& body)
{
    auto selectRecord = [this](int32_t index) {
        uint8_t record[4];
        LEPut16(record, krSelectObject);
        LEPut16(record + 2, uint16_t(int16_t(index)));
        Append(record, sizeof record);
    };
    // The cache is kept per kind, so selecting a pen does not evict the last font.
    TLastObject& last = FLastObjects[kind & 3];
    if (last.Index >= 0 && last.Body == body) {
        selectRecord(last.Index);
        return last.Index;
    }
    std::string key(1, char(kind));
    key.append(reinterpret_cast<const char*>(body.data()), body.size());
    if (auto it = FObjectIndex.find(key); it != FObjectIndex.end()) {
        selectRecord(it->second);
        last = {body, it->second};
        return it->second;
    }
    TRecordBuilder b;
    b.Word(krSelectObject);
    // The limit is checked before anything is appended or stored. A full table therefore leaves
    // the stream and the index untouched.
    if (FObjects.size() >= size_t(MaxObjects))
        throw EKivFileError(QStringLiteral("Too many objects for a KIV file (at most %1)").arg(MaxObjects));
    const int32_t index = int32_t(FObjects.size());
    auto entry = std::make_unique<TKivKivFileObject>();
    entry->ObjectType = kind;
    switch (kind) {
    case kotFont: entry->LogFont = TKivLogFont::Decode(body.data()); break;
    case kotPen: entry->LogPen = TKivLogPen::Decode(body.data()); break;
    case kotBrush: entry->LogBrush = TKivLogBrush::Decode(body.data()); break;
    default: break;
    }
    // Capacity grows by doubling, starting at 16.
    if (FObjects.size() == FObjects.capacity())
        FObjects.reserve(std::max<size_t>(16, FObjects.capacity() * 2));
    b.SmallInt(index);
    Append(b.Bytes);
    // The entry is stored after its select record is written. The index then always matches the
    // entry's place in the vector, which Write saves in order.
    FObjects.push_back(std::move(entry));
    FObjectIndex.emplace(std::move(key), index);
    last = {body, index};
    return index;
}

void TKivKivFile::SetFont(const TFont& font) { SetLogFont(font, font.GetLogFont()); }

void TKivKivFile::SetLogFont(const TFont& font, const LOGFONTW& logFont)
{
    RequireRunning();
    // whole points for every reader, the hundredths beside them
    const int64_t centi = KivFontCentiPoints64(font);
    // The size is rounded to the nearest whole point: 1050 hundredths give 11 and 1049 give 10.
    // Sizes above KivMaxFontPoints are refused instead of being truncated to 16 bits.
    const int64_t size = (centi + 50) / 100;
    if (size < 0 || size > KivMaxFontPoints)
        throw EKivFileError(QStringLiteral("Font size %1 does not fit a KIV file").arg(size));
    TKivLogFont lf;
    lf.Color = font.Color();
    lf.Size = uint16_t(size);
    lf.Italic = logFont.lfItalic;
    lf.Underline = logFont.lfUnderline;
    lf.StrikeOut = logFont.lfStrikeOut;
    lf.Escapement = uint16_t(logFont.lfEscapement);
    lf.Weight = uint16_t(logFont.lfWeight);
    lf.CharSet = logFont.lfCharSet;
    lf.OutPrecision = logFont.lfOutPrecision;
    lf.ClipPrecision = logFont.lfClipPrecision;
    lf.Quality = logFont.lfQuality;
    lf.PitchAndFamily = logFont.lfPitchAndFamily;
    lf.SetNameText(font.Name());
    // A height between whole points keeps its hundredths too.
    if (centi != size * 100)
        KivSetLogFontCentiPoints(lf, int(centi));
    std::vector<uint8_t> body(TKivLogFont::RecordSize);
    lf.Encode(body.data());
    // The chosen index is remembered so that NewPage can select it again on the next page.
    FCurrFont = SelectObject(kotFont, body);
}

void TKivKivFile::SetPen(const TPen& pen)
{
    RequireRunning();
    // The width is stored in 16 bits, so only 0 to 65535 is recorded.
    if (pen.Width() < 0 || pen.Width() > 65535)
        throw EKivFileError(QStringLiteral("Pen width %1 does not fit a KIV file").arg(pen.Width()));
    TKivLogPen lp;
    lp.Color = pen.Color();
    lp.Style = uint8_t(pen.Style());
    lp.Width = uint16_t(pen.Width());
    lp.Mode = uint8_t(pen.Mode());
    std::vector<uint8_t> body(TKivLogPen::RecordSize);
    lp.Encode(body.data());
    FCurrPen = SelectObject(kotPen, body);
}

void TKivKivFile::SetBrush(const TBrush& brush)
{
    RequireRunning();
    TKivLogBrush lb;
    lb.Color = brush.Color();
    lb.Style = uint8_t(brush.Style());
    std::vector<uint8_t> body(TKivLogBrush::RecordSize);
    lb.Encode(body.data());
    FCurrBrush = SelectObject(kotBrush, body);
}

void TKivKivFile::SetTextAlign(uint16_t flags)
{
    RequireRunning();
    TRecordBuilder b;
    b.Word(krSetTextAlign);
    b.Word(flags);
    Append(b.Bytes);
}

// Each drawing record is its type word followed by the fields in this order. A reader must take
// them back in the same order.
void TKivKivFile::Textout(int32_t x, int32_t y, const QString& text)
{
    RequireRunning();
    TRecordBuilder b;
    b.Word(krTextout);
    b.SmallInt(x);
    b.SmallInt(y);
    b.Str(text);
    Append(b.Bytes);
}

void TKivKivFile::MoveTo(int32_t x, int32_t y)
{
    RequireRunning();
    TRecordBuilder b;
    b.Word(krMoveTo);
    b.SmallInt(x);
    b.SmallInt(y);
    Append(b.Bytes);
}

void TKivKivFile::LineTo(int32_t x, int32_t y)
{
    RequireRunning();
    TRecordBuilder b;
    b.Word(krLineTo);
    b.SmallInt(x);
    b.SmallInt(y);
    Append(b.Bytes);
}

void TKivKivFile::PTextout(int32_t x, int32_t y, const char16_t* text, int32_t count)
{
    RequireRunning();
    TRecordBuilder b;
    b.Word(krPTextout);
    b.SmallInt(x);
    b.SmallInt(y);
    b.Counted(text, count);
    Append(b.Bytes);
}

void TKivKivFile::ExtTextout(int32_t x, int32_t y, uint16_t options, const TRect& rect, const char16_t* text,
                             int32_t count)
{
    RequireRunning();
    TRecordBuilder b;
    b.Word(krExtTextout);
    b.SmallInt(x);
    b.SmallInt(y);
    b.Word(options);
    b.Rect(rect);
    b.Counted(text, count);
    Append(b.Bytes);
}

void TKivKivFile::TextRect(const TRect& rect, int32_t x, int32_t y, const QString& text)
{
    RequireRunning();
    TRecordBuilder b;
    b.Word(krTextRect);
    b.Rect(rect);
    b.SmallInt(x);
    b.SmallInt(y);
    b.Str(text);
    Append(b.Bytes);
}

void TKivKivFile::FillRect(const TRect& rect)
{
    RequireRunning();
    TRecordBuilder b;
    b.Word(krFillRect);
    b.Rect(rect);
    Append(b.Bytes);
}

void TKivKivFile::Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    RequireRunning();
    TRecordBuilder b;
    b.Word(krRectangle);
    for (int32_t v : {x1, y1, x2, y2})
        b.SmallInt(v);
    Append(b.Bytes);
}

void TKivKivFile::RoundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3)
{
    RequireRunning();
    TRecordBuilder b;
    b.Word(krRoundRect);
    for (int32_t v : {x1, y1, x2, y2, x3, y3})
        b.SmallInt(v);
    Append(b.Bytes);
}

void TKivKivFile::Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    RequireRunning();
    TRecordBuilder b;
    b.Word(krEllipse);
    for (int32_t v : {x1, y1, x2, y2})
        b.SmallInt(v);
    Append(b.Bytes);
}

// A null graphic, or one that saves no bytes, is skipped without a record or an error.
void TKivKivFile::Draw(int32_t x, int32_t y, const TGraphic* graphic)
{
    RequireRunning();
    if (!graphic)
        return;
    TMemoryStream data;
    graphic->SaveToStream(data);
    if (data.Size() == 0)
        return;
    TRecordBuilder b;
    b.Word(krDraw);
    b.SmallInt(x);
    b.SmallInt(y);
    // The graphic's kind is written before its data so that a reader can pick the class to load
    // the bytes with.
    b.Word(uint16_t(graphic->Kind()));
    b.Stream(data);
    Append(b.Bytes);
}

void TKivKivFile::StretchDraw(const TRect& rect, const TGraphic* graphic)
{
    RequireRunning();
    if (!graphic)
        return;
    TMemoryStream data;
    graphic->SaveToStream(data);
    if (data.Size() == 0)
        return;
    TRecordBuilder b;
    b.Word(krStretchDraw);
    b.Rect(rect);
    b.Word(uint16_t(graphic->Kind()));
    b.Stream(data);
    Append(b.Bytes);
}

void TKivKivFile::ShadeRect(const TRect& rect, TKivShadePercent shade)
{
    RequireRunning();
    TRecordBuilder b;
    b.Word(krShadeRect);
    b.Rect(rect);
    b.SmallInt(shade);
    Append(b.Bytes);
}

void TKivKivFile::SetBkColor(int32_t bkColor)
{
    RequireRunning();
    TRecordBuilder b;
    b.Word(krSetBkColor);
    b.LongInt(bkColor);
    Append(b.Bytes);
}

void TKivKivFile::TextJustify(const TRect& rect, int32_t x, int32_t y, const QString& text, bool endParagraph,
                              const TRect& fullRect)
{
    RequireRunning();
    TRecordBuilder b;
    b.Word(krTextJustify);
    b.Rect(rect);
    b.SmallInt(x);
    b.SmallInt(y);
    b.Str(text);
    b.Bool(endParagraph);
    b.Rect(fullRect);
    Append(b.Bytes);
}

void TKivKivFile::DrawBitmap(int32_t x, int32_t y, TStream& stream)
{
    RequireRunning();
    TRecordBuilder b;
    b.Word(krDrawBitmap);
    b.SmallInt(x);
    b.SmallInt(y);
    b.Stream(stream);
    Append(b.Bytes);
}

void TKivKivFile::StretchDrawBitmap(const TRect& rect, TStream& stream)
{
    RequireRunning();
    TRecordBuilder b;
    b.Word(krStretchDrawBitmap);
    b.Rect(rect);
    b.Stream(stream);
    Append(b.Bytes);
}

void TKivKivFile::RtfDraw(const TRect& rect, TStream& stream, int32_t startPos, int32_t endPos, bool setDefFont)
{
    RequireRunning();
    const int64_t size = stream.Size();
    // The limit keeps size + 25 within 32 bits; for example, a 1000-byte stream records 1025.
    if (size > INT32_MAX - 25)
        TooLarge();
    TRecordBuilder b;
    b.Word(krRtfDraw);
    b.LongInt(int32_t(size + 25));  // the payload's length, this field included
    b.Rect(rect);
    b.Bool(setDefFont);
    b.LongInt(startPos);
    b.LongInt(endPos);
    b.Stream(stream);
    Append(b.Bytes);
}

void TKivKivFile::DrawCheckBox(const TRect& rect, TKivCheckStyle checkStyle, TColor color, int32_t thickness)
{
    RequireRunning();
    TRecordBuilder b;
    b.Word(krDrawCheckBox);
    b.Rect(rect);
    b.SmallInt(checkStyle);
    b.LongInt(color);
    b.SmallInt(thickness);
    Append(b.Bytes);
}

void TKivKivFile::DrawShapeType(TKivDrawType dt, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                                int32_t y3, int32_t x4, int32_t y4)
{
    RequireRunning();
    TRecordBuilder b;
    b.Word(krDrawShapeType);
    b.SmallInt(dt);
    // All four x values are written before the four y values, which is not the order of the
    // parameters.
    for (int32_t v : {x1, x2, x3, x4, y1, y2, y3, y4})
        b.LongInt(v);
    Append(b.Bytes);
}

void TKivKivFile::PolyDrawType(TKivPolyType pt, const TPoint* points, int32_t count)
{
    RequireRunning();
    // The count is written by SmallInt, hence the limit of 32767. A null array is allowed only
    // with zero points.
    if (count < 0 || count > 32767 || (count > 0 && !points))
        throw EKivFileError(QStringLiteral("A KIV file holds 0 to 32767 points per polygon, not %1").arg(count));
    TRecordBuilder b;
    b.Word(krPolyDrawType);
    b.SmallInt(pt);
    b.SmallInt(count);
    for (int32_t i = 0; i < count; ++i) {
        b.LongInt(points[i].x);
        b.LongInt(points[i].y);
    }
    Append(b.Bytes);
}

// The two barcode records differ only in their type word, so both writers share this body.
void TKivKivFile::RecordBarcode(uint16_t recType, int32_t left, int32_t top, int32_t width, int32_t height,
                                int32_t narrowWidth, int32_t wideWidth, bool inches, bool vertical,
                                const QString& barData)
{
    RequireRunning();
    TRecordBuilder b;
    b.Word(recType);
    for (int32_t v : {left, top, width, height, narrowWidth, wideWidth})
        b.SmallInt(v);
    b.Bool(inches);
    b.Bool(vertical);
    b.Str(barData);
    Append(b.Bytes);
}

void TKivKivFile::Print3of9Barcode(int32_t left, int32_t top, int32_t width, int32_t height, int32_t narrowWidth,
                                   int32_t wideWidth, bool inches, bool vertical, const QString& barData)
{
    RecordBarcode(krPrint3of9Barcode, left, top, width, height, narrowWidth, wideWidth, inches, vertical, barData);
}

void TKivKivFile::Print2of5Barcode(int32_t left, int32_t top, int32_t width, int32_t height, int32_t narrowWidth,
                                   int32_t wideWidth, bool inches, bool vertical, const QString& barData)
{
    RecordBarcode(krPrint2of5Barcode, left, top, width, height, narrowWidth, wideWidth, inches, vertical, barData);
}

void TKivKivFile::WritePrinterInfo(const TKivFilePrinterInfo& info)
{
    RequireRunning();
    TRecordBuilder b;
    b.Word(krPrinterInfo);
    // The builder grows by exactly one encoded info record after the type word, and the info is
    // encoded in place.
    b.Bytes.resize(2 + TKivFilePrinterInfo::RecordSize);
    info.Encode(b.Bytes.data() + 2);
    Append(b.Bytes);
}

// ======================================================================
// Field writers and readers

void TKivKivFile::WriteType(uint16_t recType) { WriteWord(recType); }

// The field writers write at the stream's current position, unlike Append, which always goes to
// the end. They need only a stream, not a recording in progress.
void TKivKivFile::WriteWord(uint16_t value)
{
    TRecordBuilder b;
    b.Word(value);
    RequireStream().WriteBuffer(b.Bytes.data(), int64_t(b.Bytes.size()));
}

void TKivKivFile::WriteSmallInt(int32_t value)
{
    TRecordBuilder b;
    b.SmallInt(value);
    RequireStream().WriteBuffer(b.Bytes.data(), int64_t(b.Bytes.size()));
}

void TKivKivFile::WriteLongInt(int32_t value)
{
    TRecordBuilder b;
    b.LongInt(value);
    RequireStream().WriteBuffer(b.Bytes.data(), int64_t(b.Bytes.size()));
}

void TKivKivFile::WriteBoolean(bool value)
{
    TRecordBuilder b;
    b.Bool(value);
    RequireStream().WriteBuffer(b.Bytes.data(), int64_t(b.Bytes.size()));
}

void TKivKivFile::WriteRect(const TRect& rect)
{
    TRecordBuilder b;
    b.Rect(rect);
    RequireStream().WriteBuffer(b.Bytes.data(), int64_t(b.Bytes.size()));
}

void TKivKivFile::WriteString(const QString& text)
{
    TRecordBuilder b;
    b.Str(text);
    RequireStream().WriteBuffer(b.Bytes.data(), int64_t(b.Bytes.size()));
}

void TKivKivFile::WritePChar(const char16_t* text, int32_t count)
{
    TRecordBuilder b;
    b.Counted(text, count);
    RequireStream().WriteBuffer(b.Bytes.data(), int64_t(b.Bytes.size()));
}

void TKivKivFile::WriteStream(TStream& stream)
{
    TRecordBuilder b;
    b.Stream(stream);
    RequireStream().WriteBuffer(b.Bytes.data(), int64_t(b.Bytes.size()));
}

// The same limits as PolyDrawType apply here, with the count first and then 8 bytes per point.
void TKivKivFile::WritePoints(const TPoint* points, int32_t count)
{
    if (count < 0 || count > 32767 || (count > 0 && !points))
        throw EKivFileError(QStringLiteral("A KIV file holds 0 to 32767 points per polygon, not %1").arg(count));
    TRecordBuilder b;
    b.SmallInt(count);
    for (int32_t i = 0; i < count; ++i) {
        b.LongInt(points[i].x);
        b.LongInt(points[i].y);
    }
    RequireStream().WriteBuffer(b.Bytes.data(), int64_t(b.Bytes.size()));
}

// During playback this counts the bytes from the play position to the end of the whole stream, not
// only the bytes held. It is clamped at 0.
int64_t TKivKivFile::Left()
{
    if (FPlay.Active) {
        const int64_t left = FPlay.End - FPlay.Start - int64_t(FPlay.Pos);
        return left > 0 ? left : 0;
    }
    return RequireStream().Remaining();
}

// Checks the field against what is left before anything is read, so a length read from a corrupt
// file raises instead of overrunning. Outside playback the bytes go to FFieldBytes; the returned
// pointer stays valid only until the next field is taken.
const uint8_t* TKivKivFile::TakeFromStream(int64_t count, const char* what)
{
    TKivStream& s = RequireStream();
    if (count < 0 || count > Left())
        throw EKivFileCorrupt(QString::fromLatin1(what));
    if (!FPlay.Active) {
        FFieldBytes.resize(size_t(count));
        if (count > 0)
            s.ReadBuffer(FFieldBytes.data(), count);
        return FFieldBytes.data();
    }
    // the field runs past the bytes held: hold the next ones from here
    constexpr int64_t Chunk = 64 * 1024;
    const int64_t at = FPlay.Start + int64_t(FPlay.Pos);
    // The window is reloaded from the current play position, with at least 64 KiB when that many
    // bytes remain. For example, at 1000 with End 5000, a 10-byte field holds 4000 bytes, and a
    // 100000-byte field holds exactly its own length.
    const int64_t n = std::min(FPlay.End - at, std::max(count, Chunk));
    FPlay.Bytes.clear();
    FPlay.Start = at;
    FPlay.Pos = 0;
    s.SetPosition(at);
    FPlay.Bytes.resize(size_t(n));
    try {
        s.ReadBuffer(FPlay.Bytes.data(), n);
    } catch (...) {
        FPlay.Bytes.clear();
        throw;
    }
    // The returned field counts as consumed, so the next read starts right after it.
    FPlay.Pos = size_t(count);
    return FPlay.Bytes.data();
}

void TKivKivFile::StartPlay(int64_t start, int64_t end)
{
    TKivStream& s = RequireStream();
    s.SetPosition(start);
    // Playback may run on to the end of the stream. The end argument only limits how much is read
    // up front.
    FPlay.End = s.Size();
    FPlay.Start = start;
    FPlay.Pos = 0;
    FPlay.Bytes.clear();
    // With start 100, end 600 and a stream of 400 bytes, 300 bytes are held. A start past the end
    // of the stream holds none.
    const int64_t n = std::clamp<int64_t>(end - start, 0, std::max<int64_t>(FPlay.End - start, 0));
    FPlay.Bytes.resize(size_t(n));
    if (n > 0)
        s.ReadBuffer(FPlay.Bytes.data(), n);
    FPlay.Active = true;
}

// Moves the stream to the logical play position so that direct reads go on where playback stopped.
// The return value tells whether playback was running and is meant to be handed back to
// ResumePlay.
bool TKivKivFile::SuspendPlay()
{
    if (!FPlay.Active)
        return false;
    FPlay.Active = false;
    RequireStream().SetPosition(FPlay.Start + int64_t(FPlay.Pos));
    return true;
}

void TKivKivFile::ResumePlay(bool active, bool onlyRead)
{
    if (!active || !FStream)
        return;
    const int64_t at = FStream->Position();
    FPlay.Active = true;
    // If the stream was only read and still lies within the held window, the window is kept and
    // only the offset moves.
    if (onlyRead && at >= FPlay.Start && at - FPlay.Start <= int64_t(FPlay.Bytes.size())) {
        FPlay.Pos = size_t(at - FPlay.Start);
        return;
    }
    // Otherwise the held bytes may be stale or out of reach, so the window is emptied and the next
    // field loads a fresh one from here.
    FPlay.Start = at;
    FPlay.End = FStream->Size();
    FPlay.Pos = 0;
    FPlay.Bytes.clear();
}

TRect TKivKivFile::ReadRect()
{
    TRect r;
    // The four corners are read in the order the writer's Rect puts them: left, top, right,
    // bottom.
    r.Left = ReadSmallInt();
    r.Top = ReadSmallInt();
    r.Right = ReadSmallInt();
    r.Bottom = ReadSmallInt();
    return r;
}

QString TKivKivFile::ReadString()
{
    const float version = KivFileHeader.Version;
    // Files before version 4 prefix strings with a 16-bit length; later ones use 32 bits.
    const int32_t n = version < 4 ? int32_t(ReadWord()) : ReadLongInt();
    return ReadPChar(n);
}

QString TKivKivFile::ReadPChar(int32_t byteCount)
{
    // The length counts bytes, not characters. It is checked here so that a bad length reports a
    // text error instead of a generic one, and files of version 5 or later are decoded
    // differently.
    if (byteCount < 0 || byteCount > Left())
        throw EKivFileCorrupt(QStringLiteral("text length beyond the end of the data"));
    return DecodeText(Take(byteCount), size_t(byteCount), KivFileHeader.Version >= 5);
}

void TKivKivFile::ReadStream(TStream& stream)
{
    const int32_t n = ReadLongInt();
    if (n < 0 || n > Left())
        throw EKivFileCorrupt(QStringLiteral("stream length beyond the end of the data"));
    // A zero length copies nothing and leaves the target stream untouched.
    if (n == 0)
        return;
    // When the play window already holds all n bytes, they are copied from memory without touching
    // the record stream.
    if (FPlay.Active && uint64_t(n) <= FPlay.Bytes.size() - FPlay.Pos) {
        stream.WriteBuffer(Take(n), n);
        return;
    }
    // a long stream goes across from the record stream, not through the page's bytes
    TPlayPause pause(*this, true);
    stream.CopyFrom(RequireStream(), n);
}

std::vector<TPoint> TKivKivFile::ReadPoints()
{
    const int32_t n = ReadSmallInt();
    // Each point takes 8 bytes, two little-endian 32-bit values. The product is formed in 64 bits
    // so that a large count cannot wrap past the check; 3 points need 24 bytes.
    if (n < 0 || int64_t(n) * 8 > Left())
        throw EKivFileCorrupt(QStringLiteral("point count beyond the end of the data"));
    const uint8_t* b = Take(int64_t(n) * 8);
    std::vector<TPoint> points(static_cast<size_t>(n));
    for (TPoint& p : points) {
        p.x = int32_t(LEGet32(b));
        p.y = int32_t(LEGet32(b + 4));
        b += 8;
    }
    return points;
}

TKivFilePrinterInfo TKivKivFile::ReadPrinterInfo()
{
    return TKivFilePrinterInfo::Decode(Take(TKivFilePrinterInfo::RecordSize));
}

// ======================================================================
// Page setups

bool TKivKivFile::GetPagePrinterInfo(TKivPrinterSetup& kps, int page)
{
    const int count = FPages.Count();
    // Without pages to read, the live setup stands in and false is returned. During a recording
    // the open last page is not readable, so a single page leaves nothing to read.
    if (!FStream || count == 0 || (FRunning && count < 2)) {
        kps.Assign(*FKivPrinterSetup);
        return false;
    }
    // read from the stream, whatever page is playing
    TPlayPause pause(*this, true);
    TPositionGuard keep(*FStream);
    // The page number is clamped into range. With three positions recorded and a recording in
    // progress, pages 1 and 2 are readable and page 5 reads page 2; once the recording has ended,
    // all three are readable.
    const int last = FRunning ? count - 1 : count;
    page = std::clamp(page, 1, last);
    FStream->SetPosition(FPages.Items(page - 1)->Pos);
    try {
        // A page's position points at its setup block. The first word of the block tells whether
        // it holds a printer-info record or a setup that reads itself; any other word yields
        // false.
        switch (ReadType()) {
        case krPrinterInfo: {
            const TKivFilePrinterInfo info = ReadPrinterInfo();
            // A non-empty misfit text means the info cannot be used, and it is reported as
            // corruption.
            if (const QString misfit = info.Misfit(); !misfit.isEmpty())
                throw EKivFileCorrupt(misfit);
            kps.SetPrintInfo(info);
            return true;
        }
        case krPrinterSetup: return kps.ReadFromKivFile(*this);
        default: return false;
        }
    } catch (const EKivFileCorrupt& e) {
        // The page is named in the message so that a corrupt setup can be traced to its page.
        throw EKivFileCorrupt(QStringLiteral("%1: %2").arg(PageText(page), e.Detail()));
    }
}

// ======================================================================
// Saving

void TKivKivFile::WriteDocument(TStream& out, const TKivPrinterSetup& setup)
{
    TKivStream& records = RequireStream();
    TMemoryStream block;
    setup.WriteToStream(block);
    TMemoryStream objects;
    for (const auto& entry : FObjects)
        entry->Write(objects);
    const int64_t userSize = FUserStream.Size();
    // The user stream's length and the object count must fit their 32-bit and 16-bit fields.
    if (userSize > INT32_MAX || FObjects.size() > 65535)
        TooLarge();
    // HeaderLen covers everything before the record stream: the header, the info, the setup block,
    // 4 bytes of user-stream length plus its bytes, 4 bytes per page and the object table. Three
    // pages add 12 bytes. Page positions are offsets into the record stream, so on disk a page
    // starts at HeaderLen plus its position.
    const int64_t headerLen = TKivFileHeader::RecordSize + TKivFileInfo::RecordSize + block.Size() + 4 + userSize +
                              4 * int64_t(FPages.Count()) + objects.Size();
    if (headerLen > INT32_MAX)
        TooLarge();

    // The header fields are filled again here, so saving a loaded file writes the current
    // signature, version and counts.
    std::memcpy(KivFileHeader.Name, "KIV", 3);
    KivFileHeader.Key = KivFileKey;
    KivFileHeader.Version = KivFileVersion;
    KivFileHeader.HeaderLen = int32_t(headerLen);
    KivFileHeader.SetDescriptionText(FDescription);
    KivFileInfo.Pages = FPages.Count();
    KivFileInfo.Objects = uint16_t(FObjects.size());

    KivWriteRecord(out, KivFileHeader);
    KivWriteRecord(out, KivFileInfo);
    FUserStream.SetPosition(0);
    TRecordBuilder b;
    b.Raw(block.Memory(), size_t(block.Size()));
    b.LongInt(int32_t(userSize));
    out.WriteBuffer(b.Bytes.data(), int64_t(b.Bytes.size()));
    if (userSize > 0)
        out.WriteBuffer(FUserStream.Memory(), userSize);
    b.Bytes.clear();
    for (int i = 0; i < FPages.Count(); ++i)
        b.LongInt(FPages.Items(i)->Pos);
    b.Raw(objects.Memory(), size_t(objects.Size()));
    out.WriteBuffer(b.Bytes.data(), int64_t(b.Bytes.size()));

    // The record stream is copied whole from its start, and the guard restores its position, which
    // playback may rely on.
    TPositionGuard keep(records);
    const int64_t size = records.Size();
    records.SetPosition(0);
    if (size > 0)
        out.CopyFrom(records, size);
}

void TKivKivFile::WriteFile(const QString& fileName, const TKivPrinterSetup& setup)
{
    // The file is committed only after the whole document has been written; an exception from
    // WriteDocument skips the commit.
    TAtomicFileStream out(fileName);
    WriteDocument(out, setup);
    out.Commit();
}

void TKivKivFile::SaveToStream(TStream& saveStream)
{
    RequireSaveable();
    // Saving uses the live setup, while EndDoc writes the setup that was in force at BeginDoc.
    WriteDocument(saveStream, *FKivPrinterSetup);
}

void TKivKivFile::SaveToFile(const QString& fileName)
{
    RequireSaveable();
    WriteFile(fileName, *FKivPrinterSetup);
}

} // namespace kiv

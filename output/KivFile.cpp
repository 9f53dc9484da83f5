#include "output/KivFile.h"
#include "output/KivCtrl.h"
#include "output/KivImg.h"
#include "output/KivRtfP.h"
#include "output/KivOut.h"
#include "output/KivXport.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/KivMath.h"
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

namespace {

const char* const NotKivFile = "ERROR: not an KIV file";
const char* const VersionNotSupported = "This KIV File Version is not supported";

[[noreturn]] void TooLarge()
{
    throw EKivFileError(QStringLiteral("The data is too large for a KIV file"));
}

// One record (or field) built in memory, so that a refused value leaves the
// record stream untouched and a record reaches it in one write.
class TRecordBuilder {
public:
    std::vector<uint8_t> Bytes;

    void Word(uint16_t v)
    {
        Bytes.push_back(uint8_t(v));
        Bytes.push_back(uint8_t(v >> 8));
    }
    void SmallInt(int32_t v)
    {
        if (v < -32768 || v > 32767)
            throw EKivFileError(
                QStringLiteral("Value %1 is outside the range of the KIV file (-32768 to 32767)").arg(v));
        Word(uint16_t(v));
    }
    void LongInt(int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            Bytes.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    }
    void Bool(bool v) { Bytes.push_back(v ? 1 : 0); }
    void Rect(const TRect& r)
    {
        SmallInt(r.Left);
        SmallInt(r.Top);
        SmallInt(r.Right);
        SmallInt(r.Bottom);
    }
    void Raw(const uint8_t* p, size_t n) { Bytes.insert(Bytes.end(), p, p + n); }
    void Raw(const std::vector<uint8_t>& v) { Raw(v.data(), v.size()); }
    void Units(const char16_t* text, int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
            Word(uint16_t(text[i]));
    }
    // Int32 byte count, then UTF-16LE.
    void Counted(const char16_t* text, int64_t count)
    {
        if (count < 0 || (count > 0 && !text))
            throw EKivFileError(QStringLiteral("Invalid text for the KIV file"));
        if (count * 2 > INT32_MAX)
            TooLarge();
        LongInt(int32_t(count * 2));
        Units(text, int32_t(count));
    }
    void Str(const QString& text) { Counted(reinterpret_cast<const char16_t*>(text.utf16()), text.size()); }
    // Int32 size, then the whole stream from its start.
    void Stream(TStream& s)
    {
        const int64_t size = s.Size();
        if (size > INT32_MAX)
            TooLarge();
        LongInt(int32_t(size));
        s.SetPosition(0);
        const size_t at = Bytes.size();
        Bytes.resize(at + size_t(size));
        if (size > 0)
            s.ReadBuffer(Bytes.data() + at, size);
    }
};

// Reads a stream to its end, checking every length against the bytes left.
class TBoundedReader {
public:
    explicit TBoundedReader(TStream& s) : FStream(s), FEnd(s.Size()) {}

    TStream& Stream() { return FStream; }
    int64_t Left()
    {
        const int64_t left = FEnd - FStream.Position();
        return left > 0 ? left : 0;
    }
    void Need(int64_t n, const char* what)
    {
        if (n < 0 || n > Left())
            throw EKivFileCorrupt(QString::fromLatin1(what));
    }
    void Read(void* buffer, int64_t n, const char* what = "record cut short")
    {
        Need(n, what);
        if (n > 0)
            FStream.ReadBuffer(buffer, n);
    }
    std::vector<uint8_t> Bytes(int64_t n, const char* what = "length beyond the end of the data")
    {
        Need(n, what);
        std::vector<uint8_t> v(static_cast<size_t>(n));
        if (n > 0)
            FStream.ReadBuffer(v.data(), n);
        return v;
    }
    uint16_t Word(const char* what = "record cut short")
    {
        uint8_t b[2];
        Read(b, 2, what);
        return LEGet16(b);
    }
    int32_t SmallInt(const char* what = "record cut short") { return int16_t(Word(what)); }
    int32_t LongInt(const char* what = "record cut short")
    {
        uint8_t b[4];
        Read(b, 4, what);
        return int32_t(LEGet32(b));
    }

private:
    TStream& FStream;
    int64_t FEnd;
};

// Text of a Str or counted text: UTF-16LE (version 5) or 8-bit.
QString DecodeText(const std::vector<uint8_t>& bytes, bool wide)
{
    if (!wide)
        return KivDecodeAnsi(bytes.data(), int(bytes.size()));
    if (bytes.size() % 2 != 0)
        throw EKivFileCorrupt(QStringLiteral("text of an odd number of bytes"));
    QString text;
    text.reserve(qsizetype(bytes.size() / 2));
    for (size_t i = 0; i < bytes.size(); i += 2)
        text.append(QChar(LEGet16(&bytes[i])));
    return text;
}

// Restores a stream's position when it goes out of scope.
class TPositionGuard {
public:
    explicit TPositionGuard(TStream& s) : FStream(s), FPos(s.Position()) {}
    ~TPositionGuard()
    {
        try {
            FStream.SetPosition(FPos);
        } catch (const Exception&) {
        }
    }

private:
    TStream& FStream;
    int64_t FPos;
};

} // namespace

// ======================================================================
// TKivFile

TKivFile::TKivFile() : FKivPrinterSetup(std::make_unique<TKivPrinterSetup>()) {}

TKivFile::~TKivFile() { TKivFile::Clear(); }

void TKivFile::Clear()
{
    FStream.reset();
    for (int i = 0; i < FPages.Count(); ++i)
        delete FPages.Items(i);
    FPages.Clear();
}

// ======================================================================
// TKivKivFileObject

TKivKivFileObject::TKivKivFileObject() = default;

TKivKivFileObject::~TKivKivFileObject() { ReleaseHandles(); }

bool TKivKivFileObject::FontSame(const TKivLogFont& lf) const
{
    uint8_t a[TKivLogFont::RecordSize], b[TKivLogFont::RecordSize];
    LogFont.Encode(a);
    lf.Encode(b);
    return KivIsPCharEqual(a, b, TKivLogFont::FixedSize) && LogFont.NameText() == lf.NameText();
}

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

void TKivKivFileObject::Read(TStream& stream)
{
    uint8_t code[2];
    if (stream.Read(code, 2) != 2)
        throw EKivFileCorrupt(QStringLiteral("object table cut short"));
    switch (LEGet16(code)) {
    case KivObjectCodeFont:
        LogFont = KivReadRecord<TKivLogFont>(stream);
        LogFont.SetNameText(LogFont.NameText());  // nothing of the field past the name's end
        ObjectType = kotFont;
        break;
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

void TKivKivFileObject::CreateObject(int pixelsPerInchY)
{
    switch (ObjectType) {
    case kotFont:
        if (!Font) {
            auto font = std::make_unique<TFont>();
            font->SetName(LogFont.NameText().left(LF_FACESIZE - 1));
            font->SetPixelsPerInch(pixelsPerInchY);
            font->SetColor(LogFont.Color);
            font->SetSize(LogFont.Size);
            font->SetHeight(-MulDiv(LogFont.Size, pixelsPerInchY, 72));
            font->SetPitch(TFontPitch::fpDefault);
            TFontStyles style = 0;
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
            lf.lfHeight = -MulDiv(LogFont.Size, pixelsPerInchY, 72);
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

void TKivKivFileObject::DeleteObject()
{
    Pen.reset();
    Brush.reset();
    Font.reset();
    ReleaseHandles();
}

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
    const int ppi = Screen().PixelsPerInch();
    KivFileInfo.PixelsPerInchX = uint16_t(ppi);
    KivFileInfo.PixelsPerInchY = uint16_t(ppi);
}

TKivKivFile::~TKivKivFile() { Clear(); }

void TKivKivFile::Clear()
{
    TKivFile::Clear();
    FLastFont = FLastPen = FLastBrush = -1;
    FCurrFont = FCurrPen = FCurrBrush = -1;
    FObjects.clear();
    FObjectIndex.clear();
    FUserStream.Clear();
    FRunning = false;
    FKivStartPrinterSetup.reset();
    KivFileInfo.Pages = 0;
    KivFileInfo.Objects = 0;
}

TKivStream& TKivKivFile::RequireStream() const
{
    if (!FStream)
        throw EKivFileError(QStringLiteral("The KIV file holds no document"));
    return *FStream;
}

void TKivKivFile::RequireRunning() const
{
    if (!FRunning || !FStream)
        throw EKivFileError(QStringLiteral("No KIV file recording in progress"));
}

void TKivKivFile::RequireSaveable() const
{
    if (FRunning)
        throw EKivFileError(QStringLiteral("A KIV file cannot be saved while it is recorded"));
    RequireStream();
}

TKivKivFileObject* TKivKivFile::Objects(int index) const
{
    if (index < 0 || index >= ObjectCount())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return FObjects[size_t(index)].get();
}

void TKivKivFile::SetPixelsPerInchX(int value)
{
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

int TKivKivFile::PageWidth() const { return Round(FKivPrinterSetup->Width() * PixelsPerInchX()); }

int TKivKivFile::PageHeight() const { return Round(FKivPrinterSetup->Length() * PixelsPerInchY()); }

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

void TKivKivFile::Append(const std::vector<uint8_t>& record)
{
    TKivStream& s = *FStream;
    s.Seek(0, TSeekOrigin::soEnd);
    s.WriteBuffer(record.data(), int64_t(record.size()));
}

static void AppendSetupBlock(TRecordBuilder& b, const TKivPrinterSetup& setup)
{
    TMemoryStream block;
    setup.WriteToStream(block);
    b.Raw(block.Memory(), size_t(block.Size()));
}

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
    FPages.Add(first.release());

    TRecordBuilder b;
    AppendSetupBlock(b, *FKivPrinterSetup);
    b.Word(krPageStart);
    Append(b.Bytes);
    FRunning = true;
}

void TKivKivFile::NewPage()
{
    RequireRunning();
    const int64_t pagePos = FStream->Size() + 2;
    if (pagePos > INT32_MAX)
        TooLarge();
    TRecordBuilder b;
    b.Word(krPageEnd);
    AppendSetupBlock(b, *FKivPrinterSetup);
    b.Word(krPageStart);
    for (int32_t current : {FCurrFont, FCurrPen, FCurrBrush}) {
        if (current != -1) {
            b.Word(krSelectObject);
            b.SmallInt(current);
        }
    }
    auto position = std::make_unique<TKivPagePosition>();
    position->Pos = int32_t(pagePos);
    Append(b.Bytes);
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
    if (!FCreateFile)
        FKivPrinterSetup->Assign(*start);
    FRunning = false;
    FPercentDone = 100;
    if (FCreateFile)
        WriteFile(FFileName, *start);
}

int32_t TKivKivFile::SelectObject(TKivKivFileObjectTypes kind, const std::vector<uint8_t>& body)
{
    std::string key(1, char(kind));
    key.append(reinterpret_cast<const char*>(body.data()), body.size());
    TRecordBuilder b;
    b.Word(krSelectObject);
    if (auto it = FObjectIndex.find(key); it != FObjectIndex.end()) {
        b.SmallInt(it->second);
        Append(b.Bytes);
        return it->second;
    }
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
    if (FObjects.size() == FObjects.capacity())
        FObjects.reserve(std::max<size_t>(16, FObjects.capacity() * 2));
    b.SmallInt(index);
    Append(b.Bytes);
    FObjects.push_back(std::move(entry));
    FObjectIndex.emplace(std::move(key), index);
    return index;
}

void TKivKivFile::SetFont(const TFont& font) { SetLogFont(font, font.GetLogFont()); }

void TKivKivFile::SetLogFont(const TFont& font, const LOGFONTW& logFont)
{
    RequireRunning();
    const int size = font.Size();
    if (size < 0 || size > 65535)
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
    std::vector<uint8_t> body(TKivLogFont::RecordSize);
    lf.Encode(body.data());
    FCurrFont = SelectObject(kotFont, body);
}

void TKivKivFile::SetPen(const TPen& pen)
{
    RequireRunning();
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
    for (int32_t v : {x1, x2, x3, x4, y1, y2, y3, y4})
        b.LongInt(v);
    Append(b.Bytes);
}

void TKivKivFile::PolyDrawType(TKivPolyType pt, const TPoint* points, int32_t count)
{
    RequireRunning();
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
    b.Bytes.resize(2 + TKivFilePrinterInfo::RecordSize);
    info.Encode(b.Bytes.data() + 2);
    Append(b.Bytes);
}

// ======================================================================
// Field writers and readers

void TKivKivFile::WriteType(uint16_t recType) { WriteWord(recType); }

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

void TKivKivFile::ReadChecked(void* buffer, int64_t count)
{
    TKivStream& s = RequireStream();
    if (count < 0 || count > s.Remaining())
        throw EKivFileCorrupt(QStringLiteral("record cut short"));
    if (count > 0)
        s.ReadBuffer(buffer, count);
}

uint16_t TKivKivFile::ReadType() { return ReadWord(); }

uint16_t TKivKivFile::ReadWord()
{
    uint8_t b[2];
    ReadChecked(b, 2);
    return LEGet16(b);
}

int32_t TKivKivFile::ReadSmallInt() { return int16_t(ReadWord()); }

int32_t TKivKivFile::ReadLongInt()
{
    uint8_t b[4];
    ReadChecked(b, 4);
    return int32_t(LEGet32(b));
}

bool TKivKivFile::ReadBoolean()
{
    uint8_t b = 0;
    ReadChecked(&b, 1);
    return b != 0;
}

TRect TKivKivFile::ReadRect()
{
    TRect r;
    r.Left = ReadSmallInt();
    r.Top = ReadSmallInt();
    r.Right = ReadSmallInt();
    r.Bottom = ReadSmallInt();
    return r;
}

QString TKivKivFile::ReadString()
{
    const float version = KivFileHeader.Version;
    const int32_t n = version < 4 ? int32_t(ReadWord()) : ReadLongInt();
    if (n < 0 || n > RequireStream().Remaining())
        throw EKivFileCorrupt(QStringLiteral("text length beyond the end of the data"));
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    ReadChecked(bytes.data(), n);
    return DecodeText(bytes, version >= 5);
}

QString TKivKivFile::ReadPChar(int32_t byteCount)
{
    if (byteCount < 0 || byteCount > RequireStream().Remaining())
        throw EKivFileCorrupt(QStringLiteral("text length beyond the end of the data"));
    std::vector<uint8_t> bytes(static_cast<size_t>(byteCount));
    ReadChecked(bytes.data(), byteCount);
    return DecodeText(bytes, KivFileHeader.Version >= 5);
}

void TKivKivFile::ReadStream(TStream& stream)
{
    const int32_t n = ReadLongInt();
    TKivStream& s = RequireStream();
    if (n < 0 || n > s.Remaining())
        throw EKivFileCorrupt(QStringLiteral("stream length beyond the end of the data"));
    if (n > 0)
        stream.CopyFrom(s, n);
}

std::vector<TPoint> TKivKivFile::ReadPoints()
{
    const int32_t n = ReadSmallInt();
    if (n < 0 || int64_t(n) * 8 > RequireStream().Remaining())
        throw EKivFileCorrupt(QStringLiteral("point count beyond the end of the data"));
    std::vector<TPoint> points(static_cast<size_t>(n));
    for (TPoint& p : points) {
        p.x = ReadLongInt();
        p.y = ReadLongInt();
    }
    return points;
}

TKivFilePrinterInfo TKivKivFile::ReadPrinterInfo()
{
    uint8_t b[TKivFilePrinterInfo::RecordSize];
    ReadChecked(b, sizeof b);
    return TKivFilePrinterInfo::Decode(b);
}

// ======================================================================
// Page setups

bool TKivKivFile::GetPagePrinterInfo(TKivPrinterSetup& kps, int page)
{
    const int count = FPages.Count();
    if (!FStream || count == 0 || (FRunning && count < 2)) {
        kps.Assign(*FKivPrinterSetup);
        return false;
    }
    TPositionGuard keep(*FStream);
    const int last = FRunning ? count - 1 : count;
    page = std::clamp(page, 1, last);
    FStream->SetPosition(FPages.Items(page - 1)->Pos);
    switch (ReadType()) {
    case krPrinterInfo: {
        const TKivFilePrinterInfo info = ReadPrinterInfo();
        if (!info.LengthsValid())
            throw EKivFileCorrupt(QStringLiteral("paper size out of range"));
        kps.SetPrintInfo(info);
        return true;
    }
    case krPrinterSetup: return kps.ReadFromKivFile(*this);
    default: return false;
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
    if (userSize > INT32_MAX || FObjects.size() > 65535)
        TooLarge();
    const int64_t headerLen = TKivFileHeader::RecordSize + TKivFileInfo::RecordSize + block.Size() + 4 + userSize +
                              4 * int64_t(FPages.Count()) + objects.Size();
    if (headerLen > INT32_MAX)
        TooLarge();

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

    TPositionGuard keep(records);
    const int64_t size = records.Size();
    records.SetPosition(0);
    if (size > 0)
        out.CopyFrom(records, size);
}

void TKivKivFile::WriteFile(const QString& fileName, const TKivPrinterSetup& setup)
{
    TAtomicFileStream out(fileName);
    WriteDocument(out, setup);
    out.Commit();
}

void TKivKivFile::SaveToStream(TStream& saveStream)
{
    RequireSaveable();
    WriteDocument(saveStream, *FKivPrinterSetup);
}

void TKivKivFile::SaveToFile(const QString& fileName)
{
    RequireSaveable();
    WriteFile(fileName, *FKivPrinterSetup);
}

// ======================================================================
// Loading

void TKivKivFile::LoadFromFile(const QString& fileName)
{
    Clear();
    TFileStream file(fileName, fmOpenRead);
    LoadFromStream(file);
}

void TKivKivFile::LoadFromStream(TStream& loadStream)
{
    Clear();
    try {
        Load(loadStream);
    } catch (...) {
        Clear();
        throw;
    }
}

void TKivKivFile::Load(TStream& loadStream)
{
    TBoundedReader r(loadStream);
    // the document setup comes from the file alone
    FKivPrinterSetup->Assign(TKivPrinterSetup());

    uint8_t head[TKivFileHeader::RecordSize] = {};
    if (r.Left() < 7)
        throw Exception(QString::fromLatin1(NotKivFile));
    r.Read(head, 7);
    if (int32_t(LEGet32(head + 3)) != KivFileKey)
        throw Exception(QString::fromLatin1(NotKivFile));
    r.Read(head + 7, 8, "header cut short");
    const float version = LEGetFloat(head + 7);
    if (!(version <= KivFileVersion))
        throw Exception(QString::fromLatin1(VersionNotSupported));

    TKivFileHeader header;
    if (version >= KivFileVersion) {
        r.Read(head + 15, TKivFileHeader::RecordSize - 15, "header cut short");
        header = TKivFileHeader::Decode(head);
        header.SetDescriptionText(header.DescriptionText());
    } else {
        r.Read(head + 15, TKivAnsiFileHeader::RecordSize - 15, "header cut short");
        const TKivAnsiFileHeader ansi = TKivAnsiFileHeader::Decode(head);
        std::memcpy(header.Name, ansi.Name, 3);
        header.Key = ansi.Key;
        header.Version = ansi.Version;
        header.HeaderLen = ansi.HeaderLen;
        header.SetDescriptionText(ansi.DescriptionText());
    }

    uint8_t infoBytes[TKivFileInfo::RecordSize];
    r.Read(infoBytes, sizeof infoBytes, "file info cut short");
    TKivFileInfo info = TKivFileInfo::Decode(infoBytes);
    if (info.PixelsPerInchX == 0 || info.PixelsPerInchY == 0)
        throw EKivFileCorrupt(QStringLiteral("zero resolution"));

    // document printer setup
    if (version < 4) {
        const int size = version < 3 ? TKivFilePrinterInfo::OldRecordSize : TKivFilePrinterInfo::RecordSize;
        uint8_t bytes[TKivFilePrinterInfo::RecordSize];
        r.Read(bytes, size, "printer info cut short");
        const TKivFilePrinterInfo printerInfo = TKivFilePrinterInfo::Decode(bytes, size);
        if (!printerInfo.LengthsValid())
            throw EKivFileCorrupt(QStringLiteral("paper size out of range"));
        KivFilePrinterInfo = printerInfo;
        FKivPrinterSetup->SetPrintInfo(printerInfo);
    } else {
        r.Word("printer setup cut short");
        FKivPrinterSetup->ReadFromStream(loadStream);
    }

    // user stream
    const int32_t userSize = r.LongInt("user stream cut short");
    if (userSize > 0) {
        r.Need(userSize, "user stream longer than the data");
        FUserStream.CopyFrom(loadStream, userSize);
        FUserStream.SetPosition(0);
    }

    // page table
    const int32_t pages = info.Pages;
    if (pages < 0)
        throw EKivFileCorrupt(QStringLiteral("negative page count"));
    r.Need(int64_t(pages) * 4, "page table longer than the data");
    std::vector<int32_t> offsets(static_cast<size_t>(pages));
    for (int32_t& offset : offsets)
        offset = r.LongInt();

    // object table
    FObjects.reserve(info.Objects);
    for (int i = 0; i < info.Objects; ++i) {
        auto entry = std::make_unique<TKivKivFileObject>();
        if (version >= KivFileVersion) {
            entry->Read(loadStream);
        } else {
            const uint16_t code = r.Word("object table cut short");
            switch (code) {
            case KivObjectCodeFont: {
                uint8_t bytes[TKivAnsiLogFont::RecordSize];
                r.Read(bytes, sizeof bytes, "object table cut short");
                entry->LogFont = TKivAnsiLogFont::Decode(bytes).ToLogFont();
                entry->ObjectType = kotFont;
                break;
            }
            case KivObjectCodePen: {
                uint8_t bytes[TKivLogPen::RecordSize];
                r.Read(bytes, sizeof bytes, "object table cut short");
                entry->LogPen = TKivLogPen::Decode(bytes);
                entry->ObjectType = kotPen;
                break;
            }
            case KivObjectCodeBrush: {
                uint8_t bytes[TKivLogBrush::RecordSize];
                r.Read(bytes, sizeof bytes, "object table cut short");
                entry->LogBrush = TKivLogBrush::Decode(bytes);
                entry->ObjectType = kotBrush;
                break;
            }
            default: break;
            }
        }
        FObjects.push_back(std::move(entry));
    }

    // record stream, always kept in the version-5 layout
    FStream = std::make_unique<TKivStream>();
    if (version >= KivFileVersion) {
        const int64_t length = r.Left();
        // a regular file is read in place: a page costs its own records only
        auto* file = dynamic_cast<TFileStream*>(&loadStream);
        if (file && length > 0 && QFileInfo(file->FileName()).isFile())
            FStream->ReadInPlace(file->FileName(), loadStream.Position(), length);
        else if (length > 0)
            FStream->CopyFrom(loadStream, length);
    } else {
        ConvertRecords(loadStream, version, offsets);
    }
    const int64_t recordSize = FStream->Size();
    for (int32_t offset : offsets) {
        if (offset < 0 || int64_t(offset) + 2 > recordSize)
            throw EKivFileCorrupt(QStringLiteral("page offset outside the record stream"));
    }
    for (int32_t offset : offsets) {
        auto position = std::make_unique<TKivPagePosition>();
        position->Pos = offset;
        FPages.Add(position.release());
    }

    header.Version = KivFileVersion;
    KivFileHeader = header;
    info.Pages = pages;
    KivFileInfo = info;
    FDescription = KivFileHeader.DescriptionText();
    FPercentDone = 100;
    FRunning = false;
}

// Rewrites the record stream of a file below version 5 in the version-5
// layout: texts become UTF-16 with Int32 counts, record 37 gains its second
// rectangle. Page offsets are moved with their records. A record type the
// player does not know is carried over as the player reads it: the type
// alone, its payload then read as records.
void TKivKivFile::ConvertRecords(TStream& source, float version, std::vector<int32_t>& pageOffsets)
{
    TBoundedReader r(source);
    const int64_t base = source.Position();
    const int64_t length = r.Left();
    std::map<int64_t, int64_t> starts;  // old offset of a page's first record -> new offset
    for (int32_t offset : pageOffsets) {
        if (offset < 0 || offset >= length)
            throw EKivFileCorrupt(QStringLiteral("page offset outside the record stream"));
        starts.emplace(offset, -1);
    }
    TKivStream& out = *FStream;
    const bool wordCounts = version < 4;

    while (r.Left() > 0) {
        if (auto it = starts.find(source.Position() - base); it != starts.end())
            it->second = out.Size();
        TRecordBuilder b;
        auto copy = [&](int64_t n) { b.Raw(r.Bytes(n, "record cut short")); };
        auto str = [&] {
            const int64_t n = wordCounts ? r.Word() : r.LongInt();
            const std::vector<uint8_t> bytes = r.Bytes(n);
            b.Str(KivDecodeAnsi(bytes.data(), int(bytes.size())));
        };
        auto counted = [&] {
            const std::vector<uint8_t> bytes = r.Bytes(r.LongInt());
            const QString text = KivDecodeAnsi(bytes.data(), int(bytes.size()));
            b.Counted(reinterpret_cast<const char16_t*>(text.utf16()), text.size());
        };
        auto stream = [&] {
            const int32_t n = r.LongInt();
            std::vector<uint8_t> bytes = r.Bytes(n);
            b.LongInt(n);
            b.Raw(bytes);
        };
        if (r.Left() < 2) {
            copy(r.Left());
        } else {
            const uint16_t type = r.Word();
            b.Word(type);
            switch (type) {
            case krSelectObject:
            case krSetTextAlign: copy(2); break;
            case krPageStart:
            case krPageEnd: break;
            case krTextout: copy(4); str(); break;
            case krMoveTo:
            case krLineTo:
            case krSetBkColor: copy(4); break;
            case krPTextout: copy(4); counted(); break;
            case krExtTextout: copy(4 + 2 + 8); counted(); break;
            case krTextRect: copy(8 + 4); str(); break;
            case krFillRect:
            case krRectangle:
            case krEllipse: copy(8); break;
            case krRoundRect: copy(12); break;
            case krDraw: copy(4 + 2); stream(); break;
            case krStretchDraw: copy(8 + 2); stream(); break;
            case krShadeRect: copy(8 + 2); break;
            case krTextJustify: {
                const std::vector<uint8_t> rect = r.Bytes(8, "record cut short");
                b.Raw(rect);
                copy(4);
                str();
                copy(1);
                if (version <= 1.0f)
                    b.Raw(rect);  // FullRect is the record's rectangle
                else
                    copy(8);
                break;
            }
            case krDrawBitmap: copy(4); stream(); break;
            case krStretchDrawBitmap: copy(8); stream(); break;
            case krRtfDraw: copy(4 + 8 + 1 + 4 + 4); stream(); break;
            case krDrawCheckBox: copy(8 + 2 + 4 + 2); break;
            case krDrawShapeType: copy(2 + 32); break;
            case krPolyDrawType: {
                copy(2);
                const int32_t n = r.SmallInt();
                if (n < 0)
                    throw EKivFileCorrupt(QStringLiteral("negative point count"));
                b.Word(uint16_t(n));
                copy(int64_t(n) * 8);
                break;
            }
            case krPrint3of9Barcode:
            case krPrint2of5Barcode: copy(12 + 2); str(); break;
            case krPrinterInfo: copy(TKivFilePrinterInfo::RecordSize); break;
            case krPrinterSetup: {
                const int32_t n = r.LongInt();
                b.LongInt(n);
                if (n > 0)
                    copy(n);
                break;
            }
            default: break;
            }
        }
        out.Seek(0, TSeekOrigin::soEnd);
        out.WriteBuffer(b.Bytes.data(), int64_t(b.Bytes.size()));
    }

    for (int32_t& offset : pageOffsets) {
        const int64_t moved = starts[offset];
        if (moved < 0)
            throw EKivFileCorrupt(QStringLiteral("page offset inside a record"));
        if (moved > INT32_MAX)
            TooLarge();
        offset = int32_t(moved);
    }
}

// ======================================================================
// Custom records

namespace {

std::vector<std::unique_ptr<TKivRecType>>& RecordTypes()
{
    static std::vector<std::unique_ptr<TKivRecType>> registry;
    return registry;
}

const TKivRecType* FindRecordType(int recType)
{
    for (const auto& entry : RecordTypes())
        if (entry->RecordType == recType)
            return entry.get();
    return nullptr;
}

} // namespace

void KivAddRecordType(int16_t recType, TKivRecordPrintEvent handler)
{
    auto entry = std::make_unique<TKivRecType>();
    entry->RecordType = recType;
    entry->RecordPrintEvent = std::move(handler);
    RecordTypes().push_back(std::move(entry));
}

EKivUnknownRecord::EKivUnknownRecord(int recType, int page)
    : EReadError(page > 0 ? QStringLiteral("Unknown record type %1 on page %2 of the KIV file: the rest of the page "
                                           "is not played")
                                .arg(recType)
                                .arg(page)
                          : QStringLiteral("Unknown record type %1 in the KIV file").arg(recType)),
      FRecordType(recType)
{
}

// ======================================================================
// Playback

namespace {

// Record values to device units: a point at the file's resolution lands at
// the device's resolution times the zoom, with MulDiv's rounding. Results
// keep 32 bits.
struct TPlayScale {
    int32_t DevX = 0;
    int32_t DevY = 0;
    int32_t PpiX = 1;
    int32_t PpiY = 1;

    int32_t X(int32_t v) const { return MulDiv(v, DevX, PpiX); }
    int32_t Y(int32_t v) const { return MulDiv(v, DevY, PpiY); }
    // A rectangle keeps its scaled width and height wherever it lies.
    TRect R(const TRect& r) const
    {
        TRect o;
        o.Left = X(r.Left);
        o.Top = Y(r.Top);
        o.Right = Sum(o.Left, X(r.Right - r.Left));
        o.Bottom = Sum(o.Top, Y(r.Bottom - r.Top));
        return o;
    }
    static int32_t Sum(int32_t a, int32_t b)
    {
        const int64_t sum = int64_t(a) + b;
        if (sum < INT32_MIN || sum > INT32_MAX)
            throw EMathError(QStringLiteral("Coordinate out of range"));
        return int32_t(sum);
    }
};

} // namespace

void TKivKivFile::PlayPage(HDC dc, int page)
{
    const int count = FPages.Count();
    if (count == 0 || !FStream)
        return;
    if (FRunning && (count < 2 || page < 1 || page >= count))
        return;
    const int32_t start = FPages.Items(page - 1)->Pos;
    if (FHorzScale < 1 || FVertScale < 1)
        throw EKivFileError(QStringLiteral("Invalid zoom %1 percent: pages are played at a zoom of 1 percent or more")
                                .arg(FHorzScale < 1 ? FHorzScale : FVertScale));
    if (PixelsPerInchX() < 1 || PixelsPerInchY() < 1)
        throw EKivFileError(QStringLiteral("Invalid resolution %1 x %2 in the KIV file")
                                .arg(PixelsPerInchX())
                                .arg(PixelsPerInchY()));

    TKivStream& s = *FStream;
    const int64_t keep = s.Position();
    FLastFont = FLastPen = FLastBrush = -1;
    FPagePrinterSetup->Assign(*FKivPrinterSetup);
    FPlayingPage = page;
    // Ends the page: the stock objects go back into the device context, the
    // entries' objects are freed (the next page makes them for its device),
    // and recording goes on where it was.
    auto finish = [&]() noexcept {
        FPlayingPage = 0;
        if (dc) {
            ::kiv::SelectObject(dc, GetStockObject(SYSTEM_FONT));
            ::kiv::SelectObject(dc, GetStockObject(NULL_BRUSH));
            ::kiv::SelectObject(dc, GetStockObject(BLACK_PEN));
        }
        for (const auto& entry : FObjects)
            entry->DeleteObject();
        try {
            s.SetPosition(keep);
        } catch (const Exception&) {
        }
    };

    std::exception_ptr unknown;
    try {
        s.SetPosition(start);
        const int64_t size = s.Size();
        while (size - s.Position() >= 2) {
            const uint16_t type = ReadType();
            if (type == krPageEnd || s.Position() >= size)
                break;
            PlayRecord(type, dc);
        }
    } catch (const EKivUnknownRecord&) {
        unknown = std::current_exception();
    } catch (...) {
        finish();
        throw;
    }
    finish();
    if (unknown)
        Application().HandleException(unknown);
}

void TKivKivFile::PlayRecord(int recType, HDC dc)
{
    TPlayScale sc;
    const TPoint resolution = KivGetResolution(dc);
    sc.DevX = resolution.x;
    sc.DevY = resolution.y;
    if (FHorzScale != 100)
        sc.DevX = MulDiv(sc.DevX, FHorzScale, 100);
    if (FVertScale != 100)
        sc.DevY = MulDiv(sc.DevY, FVertScale, 100);
    sc.PpiX = PixelsPerInchX();
    sc.PpiY = PixelsPerInchY();
    if (sc.PpiX < 1 || sc.PpiY < 1)
        throw EKivFileError(QStringLiteral("Invalid resolution %1 x %2 in the KIV file").arg(sc.PpiX).arg(sc.PpiY));
    TKivExportFilter* filter = FExporting && FExportFilter && !FExportFilter->IsGraphicExport() ? FExportFilter
                                                                                              : nullptr;
    auto readX = [&] { return sc.X(ReadSmallInt()); };
    auto readY = [&] { return sc.Y(ReadSmallInt()); };
    auto readRect = [&] { return sc.R(ReadRect()); };
    auto readText = [&] {
        const int32_t bytes = ReadLongInt();
        return ReadPChar(bytes);
    };
    auto utf16 = [](const QString& text) { return reinterpret_cast<const char16_t*>(text.utf16()); };
    // Shapes are drawn with the selected pen's width scaled like a coordinate.
    auto withScaledPen = [&](auto draw) {
        if (FLastPen == -1) {
            draw();
            return;
        }
        const TKivKivFileObject* entry = Objects(FLastPen);
        LOGPEN lp{};
        if (!entry->SelectPen || GetObjectW(entry->SelectPen, sizeof lp, &lp) == 0) {
            draw();
            return;
        }
        lp.lopnWidth.x = sc.X(lp.lopnWidth.x);
        HPEN pen = CreatePenIndirect(&lp);
        ::kiv::SelectObject(dc, pen);
        draw();
        ::kiv::SelectObject(dc, entry->SelectPen);
        DeleteObject(pen);
    };

    switch (recType) {
    case krSelectObject: {
        const int32_t index = ReadSmallInt();
        TKivKivFileObject* entry = Objects(index);
        entry->CreateObject(sc.DevY);
        switch (entry->ObjectType) {
        case kotBrush:
            if (filter) {
                filter->SetBrush(*entry->Brush);
            } else {
                ::kiv::SelectObject(dc, entry->SelectBrush);
                ::kiv::SetBkColor(dc, ColorToRGB(entry->Brush->Color()));
                SetBkMode(dc, entry->Brush->Style() == TBrushStyle::bsSolid ? OPAQUE : TRANSPARENT);
            }
            FLastBrush = index;
            break;
        case kotFont:
            if (filter) {
                filter->SetLogFont(*entry->Font, entry->LogFont);
            } else {
                ::kiv::SelectObject(dc, entry->SelectFont);
                SetTextColor(dc, ColorToRGB(entry->Font->Color()));
            }
            FLastFont = index;
            break;
        case kotPen:
            if (filter)
                filter->SetPen(*entry->Pen);
            else
                ::kiv::SelectObject(dc, entry->SelectPen);
            FLastPen = index;
            break;
        case kotNone: break;
        }
        break;
    }
    case krPageStart:
    case krPageEnd: break;
    case krSetTextAlign: {
        const uint16_t flags = ReadWord();
        if (filter)
            filter->SetTextAlign(flags);
        else
            ::kiv::SetTextAlign(dc, flags);
        break;
    }
    case krTextout: {
        const int32_t x = readX(), y = readY();
        const QString text = ReadString();
        if (filter)
            filter->Textout(x, y, text);
        else
            TextOutW(dc, x, y, utf16(text), int(text.size()));
        break;
    }
    case krMoveTo:
    case krLineTo: {
        const int32_t x = readX(), y = readY();
        if (recType == krMoveTo) {
            if (filter)
                filter->MoveTo(x, y);
            else
                MoveToEx(dc, x, y, nullptr);
        } else {
            if (filter)
                filter->LineTo(x, y);
            else
                ::kiv::LineTo(dc, x, y);
        }
        break;
    }
    case krPTextout: {
        const int32_t x = readX(), y = readY();
        const QString text = readText();
        if (filter)
            filter->PTextout(x, y, utf16(text), int32_t(text.size()));
        else
            TextOutW(dc, x, y, utf16(text), int(text.size()));
        break;
    }
    case krExtTextout: {
        const int32_t x = readX(), y = readY();
        const uint16_t options = ReadWord();
        const TRect rect = readRect();
        const QString text = readText();
        if (filter)
            filter->ExtTextout(x, y, options, rect, utf16(text), uint16_t(text.size()));
        else
            ExtTextOutW(dc, x, y, options, &rect, utf16(text), int(text.size()), nullptr);
        break;
    }
    case krTextRect: {
        const TRect rect = readRect();
        const int32_t x = readX(), y = readY();
        const QString text = ReadString();
        if (filter) {
            filter->TextRect(rect, x, y, text);
        } else {
            uint32_t options = ETO_CLIPPED;
            if (FLastBrush != -1 && Objects(FLastBrush)->LogBrush.Style != uint8_t(TBrushStyle::bsClear))
                options |= ETO_OPAQUE;
            ExtTextOutW(dc, x, y, options, &rect, utf16(text), int(text.size()), nullptr);
        }
        break;
    }
    case krFillRect: {
        TRect rect = readRect();
        if (KivIsScreen(dc)) {
            // a zero-width rule stays visible on a screen
            if (rect.Right <= rect.Left)
                rect.Right = rect.Left + 1;
            if (rect.Bottom <= rect.Top)
                rect.Bottom = rect.Top + 1;
        }
        if (FLastBrush != -1) {
            if (filter)
                filter->FillRect(rect);
            else
                ::kiv::FillRect(dc, &rect, Objects(FLastBrush)->SelectBrush);
        }
        break;
    }
    case krRectangle:
    case krEllipse: {
        const int32_t x1 = readX(), y1 = readY(), x2 = readX(), y2 = readY();
        if (filter) {
            if (recType == krRectangle)
                filter->Rectangle(x1, y1, x2, y2);
            else
                filter->Ellipse(x1, y1, x2, y2);
        } else {
            withScaledPen([&] {
                if (recType == krRectangle)
                    ::kiv::Rectangle(dc, x1, y1, x2, y2);
                else
                    ::kiv::Ellipse(dc, x1, y1, x2, y2);
            });
        }
        break;
    }
    case krRoundRect: {
        const int32_t x1 = readX(), y1 = readY(), x2 = readX(), y2 = readY(), x3 = readX(), y3 = readY();
        if (filter)
            filter->RoundRect(x1, y1, x2, y2, x3, y3);
        else
            withScaledPen([&] { ::kiv::RoundRect(dc, x1, y1, x2, y2, x3, y3); });
        break;
    }
    case krDraw:
    case krStretchDraw: {
        TRect rect;
        int32_t x = 0, y = 0;
        if (recType == krDraw) {
            x = readX();
            y = readY();
        } else {
            rect = readRect();
        }
        ReadWord();  // the graphic's kind: its bytes tell what it is
        TMemoryStream data;
        ReadStream(data);
        data.SetPosition(0);
        const std::unique_ptr<TGraphic> graphic = KivGetGraphic(&data);
        if (!graphic)
            break;
        if (recType == krDraw)
            rect = Rect(x, y, TPlayScale::Sum(x, sc.X(graphic->Width())), TPlayScale::Sum(y, sc.Y(graphic->Height())));
        if (filter)
            filter->StretchDraw(rect, *graphic);
        else
            KivStretchDrawBitMap(dc, rect, graphic.get());
        break;
    }
    case krShadeRect: {
        const TRect rect = readRect();
        const auto shade = TKivShadePercent(uint8_t(ReadSmallInt()));
        if (filter)
            filter->ShadeRect(rect, shade);
        else
            KivShadeRect(dc, rect, shade);
        break;
    }
    case krSetBkColor: {
        const int32_t color = ReadLongInt();
        if (filter)
            filter->SetBkColor(color);
        else
            ::kiv::SetBkColor(dc, COLORREF(uint32_t(color)));
        break;
    }
    case krTextJustify: {
        const TRect rect = readRect();
        const int32_t x = readX(), y = readY();
        const QString text = ReadString();
        const bool endParagraph = ReadBoolean();
        const TRect fullRect = readRect();
        if (FLastFont != -1) {
            if (filter)
                filter->TextJustify(rect, x, y, text, endParagraph, fullRect);
            else
                KivTextJustify(dc, rect, x, y, text, endParagraph, fullRect);
        }
        break;
    }
    case krDrawBitmap: {
        const int32_t x = readX(), y = readY();
        TMemoryStream data;
        ReadStream(data);
        data.SetPosition(0);
        if (filter) {
            filter->DrawBitmap(x, y, data);
        } else {
            TKivBitmap bitmap;
            bitmap.LoadFromStream(&data);
            // natural size, scaled by the zoom like every other record; a
            // bitmap stating no resolution has the file's
            bitmap.SetPixelsPerInch(PixelsPerInchX());
            bitmap.SetZoom(FHorzScale, FVertScale);
            bitmap.Draw(dc, x, y);
        }
        break;
    }
    case krStretchDrawBitmap: {
        const TRect rect = readRect();
        TMemoryStream data;
        ReadStream(data);
        data.SetPosition(0);
        if (filter) {
            filter->StretchDrawBitmap(rect, data);
        } else {
            TKivBitmap bitmap;
            bitmap.LoadFromStream(&data);
            bitmap.SetPixelsPerInch(PixelsPerInchX());
            bitmap.StretchDraw(dc, rect);
        }
        break;
    }
    case krRtfDraw: {
        ReadLongInt();  // the payload's length
        const TRect fileRect = ReadRect();
        const TRect rect = sc.R(fileRect);
        const bool setDefFont = ReadBoolean();
        const int32_t startPos = ReadLongInt();
        const int32_t endPos = ReadLongInt();
        TMemoryStream data;
        ReadStream(data);
        data.SetPosition(0);
        if (FLastFont == -1)
            break;
        if (filter) {
            filter->RtfDraw(rect, data, startPos, endPos, setDefFont);
            break;
        }
        TKivKivFileObject* entry = Objects(FLastFont);
        entry->CreateObject(sc.DevY);
        // laid out at the file's resolution, where the range was measured,
        // so that its lines break alike on every device, and scaled
        TKivRtfDraw draw;
        if (entry->Font) {
            TFont font;
            font.Assign(*entry->Font);
            font.SetPixelsPerInch(sc.PpiY);
            font.SetHeight(-MulDiv(entry->LogFont.Size, sc.PpiY, 72));
            draw.SetFont(font);
        }
        draw.SetSetDefaultFont(setDefFont);
        draw.SetHandle(dc);
        draw.SetRangeStart(startPos);
        draw.SetRangeEnd(endPos);
        draw.SetPixelsPerInchX(sc.PpiX);
        draw.SetPixelsPerInchY(sc.PpiY);
        draw.SetOutRect(fileRect);
        draw.SetTarget(rect);
        draw.LoadFromStream(data);
        draw.Print();
        break;
    }
    case krDrawCheckBox: {
        const TRect rect = readRect();
        const auto style = TKivCheckStyle(uint8_t(ReadSmallInt()));
        const int32_t color = ReadLongInt();
        const int32_t thickness = readX();
        if (filter)
            filter->DrawCheckBox(rect, style, TColor(color), thickness);
        else
            KivDrawCheckBox(dc, rect, style, TColor(color), thickness);
        break;
    }
    case krDrawShapeType: {
        const auto shape = TKivDrawType(uint8_t(ReadSmallInt()));
        int32_t x[4], y[4];
        for (int32_t& v : x)
            v = sc.X(ReadLongInt());
        for (int32_t& v : y)
            v = sc.Y(ReadLongInt());
        if (filter)
            filter->DrawShapeType(shape, x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3]);
        else
            withScaledPen([&] { KivDrawShapeType(dc, shape, x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3]); });
        break;
    }
    case krPolyDrawType: {
        const auto kind = TKivPolyType(uint8_t(ReadSmallInt()));
        std::vector<TPoint> points = ReadPoints();
        for (TPoint& p : points) {
            p.x = sc.X(p.x);
            p.y = sc.Y(p.y);
        }
        if (filter)
            filter->PolyDrawType(kind, points.data(), int32_t(points.size()));
        else
            withScaledPen([&] { KivPolyDrawType(dc, kind, points.data(), int(points.size())); });
        break;
    }
    case krPrint3of9Barcode:
    case krPrint2of5Barcode: {
        const int32_t left = readX(), top = readY(), width = readX(), height = readY();
        int32_t narrow = ReadSmallInt(), wide = ReadSmallInt();
        const bool inches = ReadBoolean();
        const bool vertical = ReadBoolean();
        const QString data = ReadString();
        if (!inches) {
            narrow = vertical ? sc.Y(narrow) : sc.X(narrow);
            wide = vertical ? sc.Y(wide) : sc.X(wide);
        } else if (!filter) {
            // thousandths of an inch become pixels once, at the device's
            // resolution and the zoom
            const int dpi = vertical ? sc.DevY : sc.DevX;
            auto pixels = [&](int32_t v) {
                return int32_t(std::clamp(std::nearbyint(double(v) * dpi / 1000.0), -32768.0, 32767.0));
            };
            narrow = pixels(narrow);
            wide = pixels(wide);
        }
        if (FLastBrush == -1)
            break;
        if (filter) {
            if (recType == krPrint3of9Barcode)
                filter->Print3of9Barcode(left, top, width, height, narrow, wide, inches, vertical, data);
            else
                filter->Print2of5Barcode(left, top, width, height, narrow, wide, inches, vertical, data);
        } else {
            std::unique_ptr<TKivBarCode> painter;
            if (recType == krPrint3of9Barcode)
                painter = std::make_unique<TKiv3of9BarCode>();
            else
                painter = std::make_unique<TKiv2of5BarCode>();
            painter->Width = width;
            painter->Height = height;
            painter->NarrowWidth = narrow;
            painter->WideWidth = wide;
            painter->WidthInInches_1000 = false;  // converted above
            painter->Vertical = vertical;
            painter->PrintDC(dc, Objects(FLastBrush)->SelectBrush, left, top, data);
        }
        break;
    }
    case krPrinterInfo: KivFilePrinterInfo = ReadPrinterInfo(); break;
    case krPrinterSetup: FPagePrinterSetup->ReadFromKivFile(*this); break;
    default: {
        const TKivRecType* entry = FindRecordType(recType);
        if (!entry || !entry->RecordPrintEvent)
            throw EKivUnknownRecord(recType, FPlayingPage);
        entry->RecordPrintEvent(dc, *this);
        break;
    }
    }
}

// ======================================================================
// TKivFiler

TKivFiler::TKivFiler() = default;

TKivFiler::~TKivFiler() { delete FKivFile; }

void TKivFiler::SetKivFile(TKivFile* value)
{
    if (FKivFile && value && value != FKivFile)
        delete FKivFile;
    FKivFile = value;
}

void TKivFiler::LoadFromStream(TStream& stream)
{
    const int64_t start = stream.Position();
    uint8_t head[TKivFileHeader::RecordSize] = {};
    const int32_t got = stream.Read(head, TKivFileHeader::RecordSize);
    if (got < 7 || int32_t(LEGet32(head + 3)) != KivFileKey)
        throw Exception(QString::fromLatin1(NotKivFile));
    auto file = std::make_unique<TKivKivFile>();
    TKivKivFile* loading = file.get();
    SetKivFile(file.release());
    try {
        // the file starts where its signature was read
        stream.SetPosition(start);
        loading->LoadFromStream(stream);
    } catch (...) {
        FKivFile = nullptr;
        delete loading;
        throw;
    }
}

void TKivFiler::LoadFromFile(const QString& fileName)
{
    TFileStream file(fileName, fmOpenRead);
    LoadFromStream(file);
}

void TKivFiler::SaveToFile(const QString& fileName)
{
    if (FKivFile)
        FKivFile->SaveToFile(fileName);
}

void TKivFiler::SaveToStream(TStream& stream)
{
    if (FKivFile)
        FKivFile->SaveToStream(stream);
}

void TKivFiler::Send(TKivFile& af)
{
    if (FKivFile)
        FKivFile->Send(af);
}

void TKivFiler::SendPage(TKivFile& af, int page)
{
    if (FKivFile)
        FKivFile->SendPage(af, page);
}

void TKivFiler::SendPages(TKivFile& af, int startPage, int endPage)
{
    if (FKivFile)
        FKivFile->SendPages(af, startPage, endPage);
}

// ======================================================================
// Targets

namespace {

// Page clamped to the source's complete pages (at least 1).
int ClampPage(TKivFile& source, int page)
{
    const auto* file = dynamic_cast<TKivKivFile*>(&source);
    const int last = file && file->Running() ? source.PageCount() - 1 : source.PageCount();
    return std::max(1, std::min(page, last));
}

// A file target's LoadFromFile: the file is opened and closed, nothing is read.
void OpenAndClose(TKivFile& target, const QString& fileName)
{
    TFileStream file(fileName, fmOpenRead);
    target.LoadFromStream(file);
}

} // namespace

void TKivDeviceContext::LoadPage(TKivFile& kivFile, int page) { kivFile.PlayPage(FDC, ClampPage(kivFile, page)); }

void TKivDeviceContext::LoadFromFile(const QString& fileName) { OpenAndClose(*this, fileName); }

bool DuplexNewJob = false;

TKivPrinter::TKivPrinter() = default;

void TKivPrinter::LoadFromFile(const QString& fileName) { OpenAndClose(*this, fileName); }

void TKivPrinter::LoadPage(TKivFile& kivFile, int page)
{
    const int clamped = ClampPage(kivFile, page);
    LoadPages(kivFile, clamped, clamped);
}

void TKivPrinter::Status() { OnStatus(this); }

void TKivPrinter::LoadPages(TKivFile& kivFile, int startPage, int endPage)
{
    auto* source = dynamic_cast<TKivKivFile*>(&kivFile);
    if (!source)
        throw EKivFileError(QStringLiteral("Only KIV files can be printed"));
    FAbortPrinting = false;
    FStopPrinting = false;
    FExceptionText.clear();
    int lastDuplex = 0;  // none yet

    const int pages = source->PageCount();
    if (source->Running() && endPage >= pages)
        endPage = pages - 1;
    else if (!source->Running() && endPage > pages)
        endPage = pages;
    if (startPage < 1)
        startPage = 1;
    if (startPage > endPage)
        return;

    const bool ignore = FIgnorePrinterSettings;
    // The loop works on a copy: printing leaves the document's setup as it is.
    TKivPrinterSetup setup;
    setup.Assign(source->KivPrinterSetup());
    TKivPrinterSetup previous;
    TKivOutput job;
    QString description = source->Description();
    if (description.isEmpty())
        description = source->KivFileHeader.DescriptionText();
    job.SetDescription(description);
    job.SetDestination(kdPrinter);
    const int32_t horzScale = source->HorzScale();
    const int32_t vertScale = source->VertScale();
    bool begun = false;

    try {
        source->GetPagePrinterInfo(setup, startPage);
        int copies = 0;
        bool collate = false;
        if (!ignore) {
            copies = setup.Copies();
            setup.SetCopies(1);
            collate = setup.CollatedCopies();
            setup.SetData();
            setup.GetData();
        } else {
            setup.GetData();
            copies = setup.Copies();
            collate = setup.CollatedCopies();
            if (copies > 1) {
                setup.SetCopies(1);
                setup.SetData();
            }
        }
        if (FCopies > 0)
            copies = FCopies;

        job.SetKivPrinterSetup(setup);
        previous.Assign(setup);
        FPageNumber = startPage;
        Status();
        job.BeginDoc();
        begun = true;
        bool jobFirstPage = true;  // the current job's first page is open and not yet printed

        // A new print job with the current setup, one copy: the printer's
        // own settings when they are to be used.
        auto restartJob = [&] {
            job.EndDoc();
            job.SetKivPrinterSetup(setup);
            if (ignore)
                job.KivPrinterSetup().ClearSettings();
            job.KivPrinterSetup().SetCopies(1);
            job.BeginDoc();
            jobFirstPage = true;
        };

        source->SetHorzScale(100);
        source->SetVertScale(100);
        source->SetSetOrigin(true);
        int j = startPage;
        int i = 0;
        while (j <= endPage) {
            FPageNumber = j;
            Status();
            if (!FAbortPrinting && !FStopPrinting) {
                // with the printer's settings the stored duplex of a page plays no part
                if (DuplexNewJob && lastDuplex != 0 && !ignore) {
                    source->GetPagePrinterInfo(setup, j);
                    if (setup.Duplex() != lastDuplex)
                        restartJob();
                }
                if (j > startPage || i > 0) {
                    if (!ignore && (i == 0 || collate)) {
                        setup.SetCopies(copies);
                        source->GetPagePrinterInfo(setup, j);
                        bool changed = true;
                        if (j > startPage) {
                            source->GetPagePrinterInfo(previous, j - 1);
                            previous.SetCopies(1);
                            changed = !previous.IsRunningEqual(setup);
                        }
                        if (changed) {
                            if (!collate && FCopies <= 0)
                                copies = setup.Copies();  // a page may carry its own number of copies
                            setup.SetCopies(1);
                            setup.SetData();
                        }
                    }
                    setup.GetData();
                    if (!jobFirstPage)
                        job.StartPage();
                }
                jobFirstPage = false;
                source->SetOrgX(-Round(setup.LeftPrintArea() * source->PixelsPerInchX()));
                source->SetOrgY(-Round(setup.TopPrintArea() * source->PixelsPerInchY()));
                source->PlayPage(job.Handle(), j);
                job.EndPage();
            }
            Application().ProcessMessages();
            if (copies <= 1) {
                ++j;
            } else if (collate) {
                ++j;
                if (j > endPage) {
                    ++i;
                    if (i < copies) {
                        j = startPage;
                        // each collated copy starts on a fresh sheet of a duplex printer
                        if (setup.Duplex() != DMDUP_SIMPLEX && !FAbortPrinting && !FStopPrinting)
                            restartJob();
                    }
                }
            } else {
                ++i;
                if (i >= copies) {
                    i = 0;
                    ++j;
                }
            }
            lastDuplex = setup.Duplex();
        }
        source->SetSetOrigin(false);
        source->SetHorzScale(horzScale);
        source->SetVertScale(vertScale);
        if (FAbortPrinting)
            job.Abort();
        else
            job.EndDoc();
        Status();
    } catch (...) {
        // the printer document is dropped, so the next job can print
        source->SetSetOrigin(false);
        source->SetHorzScale(horzScale);
        source->SetVertScale(vertScale);
        if (begun) {
            try {
                job.Abort();
            } catch (...) {
            }
        }
        if (!job.ExceptionText().isEmpty())
            FExceptionText = job.ExceptionText();
        throw;
    }
    if (!job.ExceptionText().isEmpty())
        FExceptionText = job.ExceptionText();
}

} // namespace kiv

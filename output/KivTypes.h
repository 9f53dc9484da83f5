#pragma once
// Records of the page file and the enumerations shared by the output engine.
//
// Every record is packed (no padding) so that its size is its size on disk,
// but it is never copied to or from disk as a block: Encode and Decode move
// it field by field in little-endian order. Text fields are kept as the bytes
// they have on disk (UTF-16LE or 8-bit) and reached through accessors.
#include "platform/gdi/GdiTypes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

#include <QByteArray>
#include <QString>
#include <bit>
#include <cstdint>

namespace kiv {

// ---- Little-endian field access

// Writes V at P as two bytes, the low one first.
inline void LEPut16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
// Stores V at P as four bytes, least significant first.
inline void LEPut32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
// Stores V at P as eight bytes, least significant first.
inline void LEPut64(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
// The 16-bit value of the two bytes at P, least significant first.
inline uint16_t LEGet16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// The 32-bit value of the four bytes at P, least significant first.
inline uint32_t LEGet32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
// The 64-bit value of the eight bytes at P, least significant first.
inline uint64_t LEGet64(const uint8_t* p) { return uint64_t(LEGet32(p)) | (uint64_t(LEGet32(p + 4)) << 32); }
// Stores V at P as the four bytes of its IEEE single, least significant first.
inline void LEPutFloat(uint8_t* p, float v) { LEPut32(p, std::bit_cast<uint32_t>(v)); }
// The IEEE single of the four bytes at P, bit for bit (a NaN stays a NaN).
inline float LEGetFloat(const uint8_t* p) { return std::bit_cast<float>(LEGet32(p)); }
// Stores V at P as the eight bytes of its IEEE double, least significant first.
inline void LEPutDouble(uint8_t* p, double v) { LEPut64(p, std::bit_cast<uint64_t>(v)); }
// The IEEE double of the eight bytes at P, bit for bit (a NaN stays a NaN).
inline double LEGetDouble(const uint8_t* p) { return std::bit_cast<double>(LEGet64(p)); }

// UTF-16LE text of a fixed field of Units code units: the text up to its
// first NUL, never past the field.
QString KivFieldText16(const uint8_t* field, int units);
// Stores at most Units - 1 characters, NUL-terminated, the rest of the field zero.
void KivSetFieldText16(uint8_t* field, int units, const QString& text);

// 8-bit text of the files before version 5 and of printer form names:
// Windows-1252, every byte value mapped (the five unassigned ones to the
// control characters of the same value).
QString KivDecodeAnsi(const uint8_t* bytes, int count);
QString KivDecodeAnsi(const QByteArray& bytes);
// Characters outside Windows-1252 become '?'.
QByteArray KivEncodeAnsi(const QString& text);

// ---- Errors of the page file

// A page file whose bytes contradict themselves (a count or offset beyond the
// data, a field out of its range). Message "Corrupt KIV file"; Detail tells what.
class EKivFileCorrupt : public EReadError {
public:
    // Carries the message "Corrupt KIV file" and, in Detail, what was found wrong.
    explicit EKivFileCorrupt(const QString& detail = QString());
    // What contradicts itself, e.g. "record cut short"; empty when the raiser said nothing more.
    const QString& Detail() const noexcept { return FDetail; }

private:
    QString FDetail;
};

// A page file used in a way it does not allow (recording before BeginDoc,
// saving while recording, a value that does not fit its field).
class EKivFileError : public Exception {
public:
    // Takes the message shown to the user, which names the misuse.
    using Exception::Exception;
};

// ---- Constants

constexpr int32_t KivFileKey = 101071;
// Version this library writes; files of this version and below are read.
constexpr float KivFileVersion = 5.0f;
// Key that opens a placeable-metafile header.
constexpr uint32_t KivPlaceHeadKey = 0x9AC6CDD7u;

// Record types of the record stream.
enum TKivRecordType : uint16_t {
    krSelectObject = 4,
    krPageStart = 5,
    krPageEnd = 6,
    krSetTextAlign = 20,
    krTextout = 21,
    krMoveTo = 23,
    krLineTo = 24,
    krPTextout = 25,
    krExtTextout = 26,
    krTextRect = 27,
    krFillRect = 28,
    krRectangle = 29,
    krRoundRect = 30,
    krEllipse = 31,
    krDraw = 32,
    krStretchDraw = 33,
    krShadeRect = 34,
    krSetBkColor = 35,
    krTextJustify = 37,
    krDrawBitmap = 38,
    krStretchDrawBitmap = 39,
    krRtfDraw = 40,
    krDrawCheckBox = 41,
    krDrawShapeType = 42,
    krPolyDrawType = 43,
    krPrint3of9Barcode = 44,
    krPrint2of5Barcode = 45,
    krPrinterInfo = 100,
    krPrinterSetup = 101,
};

// Object-table codes in the file (the in-memory kinds differ, see below).
constexpr uint16_t KivObjectCodeFont = 1;
// Code of a pen entry in the object table.
constexpr uint16_t KivObjectCodePen = 2;
// Code of a brush entry in the object table.
constexpr uint16_t KivObjectCodeBrush = 3;

// ---- Enumerations

// The kind of a drawing object in the page file's object table.
enum TKivKivFileObjectTypes : uint8_t { kotNone = 0, kotBrush = 1, kotFont = 2, kotPen = 3 };

// Shade of a shaded rectangle, from none through darkest to lightest; a value past spLight draws as spMedium.
enum TKivShadePercent : uint8_t { spNone, spVeryDark, spDark, spMedDark, spMedium, spMedLight, spLight };

// Mark drawn in a check box: a cross corner to corner, or a check.
enum TKivCheckStyle : uint8_t { kcsCross, kcsCheck };

// Figure of a partial ellipse: the arc alone, the arc closed by its chord, or a pie slice.
enum TKivDrawType : uint8_t { dtArc, dtChord, dtPie };

// A closed, filled polygon or an open line through the points.
enum TKivPolyType : uint8_t { ptPolygon, ptPolyLine };

// Zoom of the preview and the viewer: fixed percentages (200 ... 10), then
// fits to the page's width, height or whole page.
enum TKivZoom : uint8_t { kz200, kz150, kz100, kz75, kz50, kz25, kz10, kzWidth, kzHeight, kzPage };

// Printer settings a print set can carry, each with a flag telling whether it is set.
// kpsFormName is the printer form by name.
enum TKivPrintSettings : int {
    kpsOrientation,
    kpsPaperSize,
    kpsPaperLength,
    kpsPaperWidth,
    kpsScale,
    kpsCopies,
    kpsDefaultSource,
    kpsPrintQuality,
    kpsColor,
    kpsDuplex,
    kpsYResolution,
    kpsTTOption,
    kpsCollate,
    kpsFormName,
};
// Number of TKivPrintSettings values.
constexpr int KivPrintSettingsCount = 14;

// ---- Records

#pragma pack(push, 1)

// File header of version 5 (217 bytes).
struct TKivFileHeader {
    static constexpr int RecordSize = 217;
    // UTF-16 code units of the description field, its NUL included.
    static constexpr int DescriptionUnits = 101;

    // The letters "KIV".
    uint8_t Name[3] = {};
    // KivFileKey in every page file.
    int32_t Key = 0;
    // The version the file was written as.
    float Version = 0;
    // Bytes before the record stream: header, info, setup, user stream, page table and object table.
    int32_t HeaderLen = 0;
    uint8_t Description[DescriptionUnits * 2] = {};  // UTF-16LE, NUL-padded

    // At most 100 characters, up to the first NUL.
    QString DescriptionText() const;
    // Stores at most 100 characters; the rest of the field is zero.
    void SetDescriptionText(const QString& text);

    // Writes the record's 217 bytes to Out, numbers little-endian.
    void Encode(uint8_t* out) const;
    // Reads the record from 217 bytes at In; it checks nothing, the reader checks the key and the version.
    static TKivFileHeader Decode(const uint8_t* in);
};

// File header of the versions below 5 (116 bytes).
struct TKivAnsiFileHeader {
    static constexpr int RecordSize = 116;
    // Bytes of the description field, its NUL included.
    static constexpr int DescriptionBytes = 101;

    // The letters "KIV".
    uint8_t Name[3] = {};
    // KivFileKey in every page file.
    int32_t Key = 0;
    // The version the file was written as, below 5.
    float Version = 0;
    // Bytes before the record stream.
    int32_t HeaderLen = 0;
    uint8_t Description[DescriptionBytes] = {};  // 8-bit, NUL-terminated

    // The description up to its first NUL, decoded from Windows-1252 and cut to 100 characters.
    QString DescriptionText() const;

    // Writes the record's 116 bytes to Out, numbers little-endian.
    void Encode(uint8_t* out) const;
    // Reads the record from 116 bytes at In; it checks nothing.
    static TKivAnsiFileHeader Decode(const uint8_t* in);
};

// Page and object counts and the resolution of the coordinates (10 bytes).
struct TKivFileInfo {
    static constexpr int RecordSize = 10;

    // Pages in the file.
    int32_t Pages = 0;
    // Entries in the object table.
    uint16_t Objects = 0;
    // Resolution of the recorded coordinates across, in pixels per inch.
    uint16_t PixelsPerInchX = 0;
    // Resolution of the recorded coordinates down, in pixels per inch.
    uint16_t PixelsPerInchY = 0;

    // Writes the record's 10 bytes to Out, numbers little-endian.
    void Encode(uint8_t* out) const;
    // Reads the record from 10 bytes at In; it checks nothing.
    static TKivFileInfo Decode(const uint8_t* in);
};

// A font of the object table (82 bytes).
struct TKivLogFont {
    static constexpr int RecordSize = 82;
    static constexpr int FixedSize = 18;  // Color to PitchAndFamily
    // UTF-16 code units of the name field, its NUL included.
    static constexpr int NameUnits = 32;

    // Text colour, a TColor value.
    int32_t Color = 0;
    // Size in whole points; hundredths of a point may follow the name in its field.
    uint16_t Size = 0;
    uint8_t Italic = 0;
    uint8_t Underline = 0;
    uint8_t StrikeOut = 0;
    // Angle of the text in tenths of a degree, anticlockwise.
    uint16_t Escapement = 0;
    // Stroke weight: 400 normal, 700 bold and above play as bold.
    uint16_t Weight = 0;
    uint8_t CharSet = 0;
    uint8_t OutPrecision = 0;
    uint8_t ClipPrecision = 0;
    uint8_t Quality = 0;
    uint8_t PitchAndFamily = 0;
    uint8_t Name[NameUnits * 2] = {};  // UTF-16LE, at most 31 characters, NUL-padded

    // The font's face name: at most 31 characters, up to the first NUL.
    // Setting a longer name cuts it, never inside a surrogate pair.
    QString NameText() const;
    void SetNameText(const QString& name);

    // Writes the record's 82 bytes to Out, numbers little-endian.
    void Encode(uint8_t* out) const;
    // Reads the record from 82 bytes at In; it checks nothing.
    static TKivLogFont Decode(const uint8_t* in);
};

// A font of the object table before version 5 (50 bytes).
struct TKivAnsiLogFont {
    static constexpr int RecordSize = 50;
    // Bytes of the name field, its NUL included.
    static constexpr int NameBytes = 32;

    // Text colour, a TColor value.
    int32_t Color = 0;
    // Size in whole points.
    uint16_t Size = 0;
    uint8_t Italic = 0;
    uint8_t Underline = 0;
    uint8_t StrikeOut = 0;
    // Angle of the text in tenths of a degree, anticlockwise.
    uint16_t Escapement = 0;
    // Stroke weight: 400 normal, 700 bold and above play as bold.
    uint16_t Weight = 0;
    uint8_t CharSet = 0;
    uint8_t OutPrecision = 0;
    uint8_t ClipPrecision = 0;
    uint8_t Quality = 0;
    uint8_t PitchAndFamily = 0;
    uint8_t Name[NameBytes] = {};  // 8-bit, NUL-terminated

    // The font's face name up to its first NUL, decoded from Windows-1252.
    QString NameText() const;
    // The same font in the version-5 layout (name cut to 31 characters).
    TKivLogFont ToLogFont() const;

    // Writes the record's 50 bytes to Out, numbers little-endian.
    void Encode(uint8_t* out) const;
    // Reads the record from 50 bytes at In; it checks nothing.
    static TKivAnsiLogFont Decode(const uint8_t* in);
};

// A pen of the object table (8 bytes).
struct TKivLogPen {
    static constexpr int RecordSize = 8;

    // Line colour, a TColor value.
    int32_t Color = 0;
    // A TPenStyle value; an unknown one plays as solid.
    uint8_t Style = 0;
    // Line width in pixels of the file's resolution.
    uint16_t Width = 0;
    // A TPenMode value; an unknown one plays as pmCopy.
    uint8_t Mode = 0;

    // Writes the record's 8 bytes to Out, numbers little-endian.
    void Encode(uint8_t* out) const;
    // Reads the record from 8 bytes at In; it checks nothing.
    static TKivLogPen Decode(const uint8_t* in);
};

// A brush of the object table (5 bytes).
struct TKivLogBrush {
    static constexpr int RecordSize = 5;

    // Fill colour, a TColor value.
    int32_t Color = 0;
    // A TBrushStyle value; an unknown one plays as solid.
    uint8_t Style = 0;

    // Writes the record's 5 bytes to Out, numbers little-endian.
    void Encode(uint8_t* out) const;
    // Reads the record from 5 bytes at In; it checks nothing.
    static TKivLogBrush Decode(const uint8_t* in);
};

// The fixed printer record of version-3 files and of record 100 (37 bytes;
// the files below version 3 hold its first 36 bytes).
struct TKivFilePrinterInfo {
    static constexpr int RecordSize = 37;
    static constexpr int OldRecordSize = 36;

    // 1 portrait, 2 landscape.
    uint16_t Orientation = 0;
    // A paper code; 256 is user-defined, with Length and Width.
    uint16_t PaperSize = 0;
    double Length = 0;  // inches
    double Width = 0;   // inches
    // Scale of the printout in percent.
    uint16_t Scale = 0;
    uint16_t Copies = 0;
    // A paper bin code.
    uint16_t Source = 0;
    // A negative quality code, or dots per inch.
    int16_t PrintQuality = 0;
    // 1 monochrome, 2 colour.
    uint16_t Color = 0;
    // 1 simplex, 2 long edge, 3 short edge.
    uint16_t Duplex = 0;
    // Vertical dots per inch.
    uint16_t YResolution = 0;
    // 1 bitmap, 2 download, 3 substitute, 4 outline.
    uint16_t TTOption = 0;
    uint8_t CollatedCopies = 0;  // not 0 = collated

    // Writes all 37 bytes to Out, the collation byte included; numbers little-endian.
    void Encode(uint8_t* out) const;
    // Decodes RecordSize bytes, or OldRecordSize bytes with collation on.
    static TKivFilePrinterInfo Decode(const uint8_t* in, int size = RecordSize);
    // Length and width are finite and fit the tagged block (tenths of a millimetre in 32 bits).
    bool LengthsValid() const;
    // What keeps the record from the tagged block, which holds its 16-bit
    // values signed: a length that does not fit, or a word above 32767
    // (40000 would come back as -25536). Empty when it fits.
    QString Misfit() const;
};

// A rectangle in 16-bit coordinates, as page files store it.
struct TKivSmallRect {
    int16_t Left = 0;
    int16_t Top = 0;
    int16_t Right = 0;
    int16_t Bottom = 0;
};

// The placeable-metafile header (22 bytes).
struct TKivPlaceMetaHeader {
    static constexpr int RecordSize = 22;

    // KivPlaceHeadKey in a placeable metafile.
    uint32_t Key = 0;
    uint16_t Hmf = 0;
    // The picture's box in metafile units.
    TKivSmallRect BBox;
    // Metafile units per inch.
    uint16_t Inch = 0;
    uint32_t Reserved = 0;
    // XOR of the ten 16-bit words before it.
    uint16_t CheckSum = 0;

    // Writes the record's 22 bytes to Out, numbers little-endian, the box's coordinates signed.
    void Encode(uint8_t* out) const;
    // Reads the record from 22 bytes at In; it checks neither the key nor the checksum.
    static TKivPlaceMetaHeader Decode(const uint8_t* in);
};

#pragma pack(pop)

static_assert(sizeof(TKivFileHeader) == TKivFileHeader::RecordSize);
static_assert(sizeof(TKivAnsiFileHeader) == TKivAnsiFileHeader::RecordSize);
static_assert(sizeof(TKivFileInfo) == TKivFileInfo::RecordSize);
static_assert(sizeof(TKivLogFont) == TKivLogFont::RecordSize);
static_assert(sizeof(TKivAnsiLogFont) == TKivAnsiLogFont::RecordSize);
static_assert(sizeof(TKivLogPen) == TKivLogPen::RecordSize);
static_assert(sizeof(TKivLogBrush) == TKivLogBrush::RecordSize);
static_assert(sizeof(TKivFilePrinterInfo) == TKivFilePrinterInfo::RecordSize);
static_assert(sizeof(TKivPlaceMetaHeader) == TKivPlaceMetaHeader::RecordSize);

// Reads a record of Rec::RecordSize bytes; raises EKivFileCorrupt when the
// stream holds fewer.
template <typename Rec> Rec KivReadRecord(TStream& stream)
{
    uint8_t buffer[Rec::RecordSize];
    if (stream.Read(buffer, Rec::RecordSize) != Rec::RecordSize)
        throw EKivFileCorrupt(QStringLiteral("record cut short"));
    return Rec::Decode(buffer);
}

// Writes Record as its Rec::RecordSize bytes; a short write raises the stream's write error.
template <typename Rec> void KivWriteRecord(TStream& stream, const Rec& record)
{
    uint8_t buffer[Rec::RecordSize];
    record.Encode(buffer);
    stream.WriteBuffer(buffer, Rec::RecordSize);
}

// ---- Rows of the data control centre, read by the variables report

// A data-source guide.
struct TDsgItem {
    // True: the guide makes a variable of every field of the data source.
    bool CreateVariables = false;
    QString DataSourceName;   // the form designer's full name of the data source
    // Name of the guide's update level.
    QString UpdateLevelName;
    TRect CheckRect{};        // where the row's check box was last drawn
};

// An expression variable.
struct TExprItem {
    // Name of the variable.
    QString ExprName;
    // Name of its update level, or a prompt to fill one in.
    QString ExprLevelName;
    QString ExprEventName;    // handler of its OnGetData
    // Its data type in words ("String", "Float" ...).
    QString ExprTypeName;
    // True when the report uses the variable.
    bool Used = false;
};

// A total variable.
struct TTotalItem {
    // Name of the total variable.
    QString TotalName;
    // Name of its update level, or a prompt to fill one in.
    QString TotalLevelName;
    QString TotalVarName;     // the variable totalled
    // True when the report uses the variable.
    bool Used = false;
    // False when it and the variable it totals both have levels, and they differ.
    bool LevelMatch = true;
};

// A manual DB variable.
struct TDBItem {
    // Name of the variable.
    QString DBName;
    QString DataSourceName;   // component name of the data source
    // Field read, or a prompt to fill one in.
    QString DataField;
    // Name of its update level, or a prompt to fill one in.
    QString LevelName;
    // True when the report uses the variable.
    bool Used = false;
    // False when its level differs from that of its data source's guide.
    bool LevelMatch = true;
};

} // namespace kiv

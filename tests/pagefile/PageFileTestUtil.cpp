/*
 * Test helpers for the page-file format. Bytes appends little-endian fields to build files by
 * hand, and the stream functions move bytes between memory streams and a TKivKivFile. Dump walks a
 * file's record stream with the file's own field readers and turns each record into one text line.
 * PlayedCalls plays pages onto a recording device context and lists the calls that reached it.
 * Dump puts the stream position back when it is done, but PlayedCalls leaves the file's scales at
 * the zoom it was given. TestGraphic saves a fixed byte string, and ScopedTempDir points TMPDIR at
 * a fresh directory for as long as it lives.
 */
#include "PageFileTestUtil.h"

#include "platform/gdi/Gdi.h"
#include "platform/vcl/Graphics.h"

#include <QDir>
#include <bit>

using namespace kiv;

namespace kivtest {

// ---- Bytes

Bytes& Bytes::u8(uint8_t v)
{
    data.append(char(v));
    return *this;
}

// Low byte first: 0x1234 appends 34 then 12.
Bytes& Bytes::u16(uint16_t v)
{
    u8(uint8_t(v));
    return u8(uint8_t(v >> 8));
}

// The value is cast to unsigned first so that shifting a negative number is defined. For example,
// -4 appends FC FF FF FF.
Bytes& Bytes::i32(int32_t v)
{
    for (int i = 0; i < 4; ++i)
        u8(uint8_t(uint32_t(v) >> (8 * i)));
    return *this;
}

// Writes the float's IEEE bit pattern as an Int32. So f32(5.0f) gives the same four bytes the
// loader reads as the version field.
Bytes& Bytes::f32(float v) { return i32(int32_t(std::bit_cast<uint32_t>(v))); }

// The low 32 bits go first, so the whole double comes out little-endian.
Bytes& Bytes::f64(double v)
{
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    i32(int32_t(uint32_t(bits)));
    return i32(int32_t(uint32_t(bits >> 32)));
}

Bytes& Bytes::raw(const QByteArray& b)
{
    data.append(b);
    return *this;
}

Bytes& Bytes::zeros(int n)
{
    data.append(QByteArray(n, '\0'));
    return *this;
}

// Text longer than size is cut off. For example, the 4-byte font name padded to 32 gives its 4
// bytes and then 28 NULs.
Bytes& Bytes::ansi(const QByteArray& text, int size)
{
    raw(text.left(size));
    return zeros(size - int(text.left(size).size()));
}

// Always writes exactly units code units, cutting or zero-filling the text. For example, "hand
// made" at 101 units gives 9 units and 92 zeros, which is 202 bytes.
Bytes& Bytes::utf16(const QString& text, int units)
{
    for (int i = 0; i < units; ++i)
        u16(i < text.size() ? text.at(i).unicode() : 0);
    return *this;
}

// The count is a 16-bit word, so it only describes texts of at most 65535 bytes.
Bytes& Bytes::str8w(const QByteArray& text)
{
    u16(uint16_t(text.size()));
    return raw(text);
}

Bytes& Bytes::str8(const QByteArray& text)
{
    i32(int32_t(text.size()));
    return raw(text);
}

// The count is in bytes, twice the number of UTF-16 units. For example, "ab" writes the count 4
// and then four bytes.
Bytes& Bytes::str16(const QString& text)
{
    i32(int32_t(text.size() * 2));
    for (QChar c : text)
        u16(c.unicode());
    return *this;
}

// ---- Streams

void SetBytes(TMemoryStream& s, const QByteArray& bytes)
{
    // Clear empties the stream, so the result holds only these bytes. Rewinding to 0 lets the next
    // reader start at the first byte.
    s.Clear();
    if (!bytes.isEmpty())
        s.WriteBuffer(bytes.constData(), bytes.size());
    s.SetPosition(0);
}

QByteArray BytesOf(TMemoryStream& stream)
{
    // Copies Size bytes from the start of the stream's memory, wherever the position is.
    return QByteArray(reinterpret_cast<const char*>(stream.Memory()), qsizetype(stream.Size()));
}

QByteArray Saved(TKivKivFile& file)
{
    TMemoryStream s;
    file.SaveToStream(s);
    return BytesOf(s);
}

void LoadBytes(TKivKivFile& file, const QByteArray& bytes)
{
    TMemoryStream s;
    SetBytes(s, bytes);
    file.LoadFromStream(s);
}

// ---- Dump

static QString R(const TRect& r) { return QStringLiteral("[%1 %2 %3 %4]").arg(r.Left).arg(r.Top).arg(r.Right).arg(r.Bottom); }

static QString Q(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

static QString Hex(TMemoryStream& s) { return QString::fromLatin1(BytesOf(s).toHex()); }

QString SetupLine(const TKivPrinterSetup& s)
{
    // One character per print setting, in index order: '1' when the setting's flag is set, '0'
    // otherwise.
    QString flags;
    for (int i = 0; i < KivPrintSettingsCount; ++i)
        flags += s.PrintSet(TKivPrintSettings(i)) ? QLatin1Char('1') : QLatin1Char('0');
    return QStringLiteral("o=%1 p=%2 l=%3 w=%4 s=%5 c=%6 src=%7 q=%8 col=%9 d=%10 y=%11 tt=%12 coll=%13 form=%14 set=%15")
        .arg(s.Orientation())
        .arg(s.PaperSize())
        .arg(s.Length())
        .arg(s.Width())
        .arg(s.Scale())
        .arg(s.Copies())
        .arg(s.Source())
        .arg(s.PrintQuality())
        .arg(s.Color())
        .arg(s.Duplex())
        .arg(s.YResolution())
        .arg(s.TTOption())
        .arg(int(s.CollatedCopies()))
        .arg(Q(s.FormName()))
        .arg(flags);
}

static QString ObjectText(TKivKivFile& f, int index)
{
    // Index comes from a Select record. The object entry it names is read from the file's object
    // table, not from the record stream.
    const TKivKivFileObject* o = f.Objects(index);
    switch (o->ObjectType) {
    case kotFont: {
        const TKivLogFont& lf = o->LogFont;
        return QStringLiteral("font %1 %2 c=%3 w=%4 i=%5 u=%6 s=%7 e=%8 cs=%9 pf=%10")
            .arg(Q(lf.NameText()))
            .arg(lf.Size)
            .arg(lf.Color)
            .arg(lf.Weight)
            .arg(lf.Italic)
            .arg(lf.Underline)
            .arg(lf.StrikeOut)
            .arg(lf.Escapement)
            .arg(lf.CharSet)
            .arg(lf.PitchAndFamily);
    }
    case kotPen: {
        const TKivLogPen& lp = o->LogPen;
        return QStringLiteral("pen c=%1 s=%2 w=%3 m=%4").arg(lp.Color).arg(lp.Style).arg(lp.Width).arg(lp.Mode);
    }
    case kotBrush: {
        const TKivLogBrush& lb = o->LogBrush;
        return QStringLiteral("brush c=%1 s=%2").arg(lb.Color).arg(lb.Style);
    }
    // Any other object type prints as "none", including an entry that was loaded as kotNone.
    default: return QStringLiteral("none");
    }
}

QStringList Dump(TKivKivFile& f)
{
    QStringList out;
    TKivStream* s = f.Stream();
    if (!s)
        return out;
    // The position is saved and restored at the end, so Dump can run between other reads of the
    // same stream.
    const int64_t keep = s->Position();
    s->SetPosition(0);
    // A record needs at least the two bytes of its type word. A single byte left over is not
    // decoded and is reported as Trailing.
    while (s->Position() + 2 <= s->Size()) {
        const uint16_t type = f.ReadType();
        switch (type) {
        case krSelectObject: {
            const int index = f.ReadSmallInt();
            out << QStringLiteral("Select %1 %2").arg(index).arg(ObjectText(f, index));
            break;
        }
        case krPageStart: out << QStringLiteral("PageStart"); break;
        case krPageEnd: out << QStringLiteral("PageEnd"); break;
        case krSetTextAlign: out << QStringLiteral("SetTextAlign %1").arg(f.ReadWord()); break;
        case krTextout: {
            const int x = f.ReadSmallInt(), y = f.ReadSmallInt();
            out << QStringLiteral("Textout %1 %2 %3").arg(x).arg(y).arg(Q(f.ReadString()));
            break;
        }
        case krMoveTo:
        case krLineTo: {
            const int x = f.ReadSmallInt(), y = f.ReadSmallInt();
            out << QStringLiteral("%1 %2 %3").arg(type == krMoveTo ? "MoveTo" : "LineTo").arg(x).arg(y);
            break;
        }
        case krPTextout: {
            const int x = f.ReadSmallInt(), y = f.ReadSmallInt();
            // The character count is read before the characters, and ReadPChar takes exactly that
            // many.
            const int n = f.ReadLongInt();
            out << QStringLiteral("PTextout %1 %2 %3").arg(x).arg(y).arg(Q(f.ReadPChar(n)));
            break;
        }
        case krExtTextout: {
            const int x = f.ReadSmallInt(), y = f.ReadSmallInt();
            const int options = f.ReadWord();
            const TRect r = f.ReadRect();
            const int n = f.ReadLongInt();
            out << QStringLiteral("ExtTextout %1 %2 %3 %4 %5").arg(x).arg(y).arg(options).arg(R(r)).arg(Q(f.ReadPChar(n)));
            break;
        }
        case krTextRect: {
            const TRect r = f.ReadRect();
            const int x = f.ReadSmallInt(), y = f.ReadSmallInt();
            out << QStringLiteral("TextRect %1 %2 %3 %4").arg(R(r)).arg(x).arg(y).arg(Q(f.ReadString()));
            break;
        }
        case krFillRect: out << QStringLiteral("FillRect %1").arg(R(f.ReadRect())); break;
        case krRectangle:
        case krEllipse:
        case krRoundRect: {
            // RoundRect carries six small ints; Rectangle and Ellipse carry four.
            const int n = type == krRoundRect ? 6 : 4;
            QString line = type == krRectangle ? "Rectangle" : type == krEllipse ? "Ellipse" : "RoundRect";
            for (int i = 0; i < n; ++i)
                line += QStringLiteral(" %1").arg(f.ReadSmallInt());
            out << line;
            break;
        }
        case krDraw: {
            const int x = f.ReadSmallInt(), y = f.ReadSmallInt();
            const int kind = f.ReadWord();
            TMemoryStream data;
            f.ReadStream(data);
            // The picture bytes are printed as hex, so two dumps match only when the stored bytes
            // match exactly.
            out << QStringLiteral("Draw %1 %2 %3 %4").arg(x).arg(y).arg(kind).arg(Hex(data));
            break;
        }
        case krStretchDraw: {
            const TRect r = f.ReadRect();
            const int kind = f.ReadWord();
            TMemoryStream data;
            f.ReadStream(data);
            out << QStringLiteral("StretchDraw %1 %2 %3").arg(R(r)).arg(kind).arg(Hex(data));
            break;
        }
        case krShadeRect: {
            const TRect r = f.ReadRect();
            out << QStringLiteral("ShadeRect %1 %2").arg(R(r)).arg(f.ReadSmallInt());
            break;
        }
        case krSetBkColor: out << QStringLiteral("SetBkColor %1").arg(f.ReadLongInt()); break;
        case krTextJustify: {
            const TRect r = f.ReadRect();
            const int x = f.ReadSmallInt(), y = f.ReadSmallInt();
            const QString text = f.ReadString();
            const bool end = f.ReadBoolean();
            const TRect full = f.ReadRect();
            out << QStringLiteral("TextJustify %1 %2 %3 %4 %5 %6").arg(R(r)).arg(x).arg(y).arg(Q(text)).arg(int(end)).arg(R(full));
            break;
        }
        case krDrawBitmap: {
            const int x = f.ReadSmallInt(), y = f.ReadSmallInt();
            TMemoryStream data;
            f.ReadStream(data);
            out << QStringLiteral("DrawBitmap %1 %2 %3").arg(x).arg(y).arg(Hex(data));
            break;
        }
        case krStretchDrawBitmap: {
            const TRect r = f.ReadRect();
            TMemoryStream data;
            f.ReadStream(data);
            out << QStringLiteral("StretchDrawBitmap %1 %2").arg(R(r)).arg(Hex(data));
            break;
        }
        case krRtfDraw: {
            const int len = f.ReadLongInt();
            const TRect r = f.ReadRect();
            const bool def = f.ReadBoolean();
            const int start = f.ReadLongInt(), end = f.ReadLongInt();
            TMemoryStream data;
            f.ReadStream(data);
            out << QStringLiteral("RtfDraw %1 %2 %3 %4 %5 %6").arg(len).arg(R(r)).arg(int(def)).arg(start).arg(end).arg(Hex(data));
            break;
        }
        case krDrawCheckBox: {
            const TRect r = f.ReadRect();
            const int style = f.ReadSmallInt();
            const int color = f.ReadLongInt();
            out << QStringLiteral("DrawCheckBox %1 %2 %3 %4").arg(R(r)).arg(style).arg(color).arg(f.ReadSmallInt());
            break;
        }
        case krDrawShapeType: {
            const int dt = f.ReadSmallInt();
            // Reads eight longs and prints them interleaved, element 0 with element 4, 1 with 5,
            // and so on.
            int v[8];
            for (int& x : v)
                x = f.ReadLongInt();
            // in the order of the call: x1 y1 x2 y2 x3 y3 x4 y4
            out << QStringLiteral("DrawShapeType %1 %2 %3 %4 %5 %6 %7 %8 %9")
                       .arg(dt).arg(v[0]).arg(v[4]).arg(v[1]).arg(v[5]).arg(v[2]).arg(v[6]).arg(v[3]).arg(v[7]);
            break;
        }
        case krPolyDrawType: {
            const int pt = f.ReadSmallInt();
            QString line = QStringLiteral("PolyDrawType %1").arg(pt);
            for (const TPoint& p : f.ReadPoints())
                line += QStringLiteral(" (%1,%2)").arg(p.x).arg(p.y);
            out << line;
            break;
        }
        case krPrint3of9Barcode:
        case krPrint2of5Barcode: {
            QString line = type == krPrint3of9Barcode ? "Barcode39" : "Barcode25";
            for (int i = 0; i < 6; ++i)
                line += QStringLiteral(" %1").arg(f.ReadSmallInt());
            const bool inches = f.ReadBoolean(), vertical = f.ReadBoolean();
            line += QStringLiteral(" %1 %2 %3").arg(int(inches)).arg(int(vertical)).arg(Q(f.ReadString()));
            out << line;
            break;
        }
        case krPrinterInfo: {
            TKivPrinterSetup setup;
            // The fixed printer record is decoded into a fresh setup, so it prints in the same
            // SetupLine format as a tagged block.
            setup.SetPrintInfo(f.ReadPrinterInfo());
            out << QStringLiteral("PrinterInfo ") + SetupLine(setup);
            break;
        }
        case krPrinterSetup: {
            TKivPrinterSetup setup;
            // The setup reads its own tagged block from the file, so the block's length checks are
            // those of the setup reader.
            setup.ReadFromKivFile(f);
            out << QStringLiteral("Setup ") + SetupLine(setup);
            break;
        }
        // Only the type is printed. The loop then reads the next two bytes as the next type, so
        // the lines after an unknown record need not match real records.
        default: out << QStringLiteral("Unknown %1").arg(type); break;
        }
    }
    if (s->Position() < s->Size())
        out << QStringLiteral("Trailing %1").arg(s->Size() - s->Position());
    s->SetPosition(keep);
    return out;
}

// ---- Playback

QStringList PlayedCalls(TKivKivFile& file, int dpi, int zoom, int page)
{
    TDeviceInfo info;
    info.DpiX = dpi;
    info.DpiY = dpi;
    // The recording device reports itself as a raster printer at the given resolution in both
    // directions.
    info.Technology = DT_RASPRINTER;
    HDC dc = CreateRecordingDC(info);
    QStringList out;
    try {
        // Both scales are set on the file itself and stay at zoom after this function returns.
        file.SetHorzScale(zoom);
        file.SetVertScale(zoom);
        // A page of 0 or less plays every page; any other value plays only the page with that
        // number, and a number out of range plays nothing.
        for (int p = 1; p <= file.PageCount(); ++p)
            if (page <= 0 || p == page)
                file.PlayPage(dc, p);
    } catch (...) {
        // The device context is deleted before the exception is rethrown, so a failed playback
        // leaves no device behind.
        DeleteDC(dc);
        throw;
    }
    // Formats the calls after all pages have played: the call name, each argument, then the text
    // in quotes only when there is one.
    for (const TGdiRecord& r : *GetDCRecords(dc)) {
        QString line = r.Call;
        for (int32_t v : r.Args)
            line += QStringLiteral(" %1").arg(v);
        if (!r.Text.isEmpty())
            line += QStringLiteral(" \"%1\"").arg(r.Text);
        out << line;
    }
    DeleteDC(dc);
    return out;
}

// ---- TestGraphic

void TestGraphic::SaveToStream(TStream& stream) const
{
    if (!FData.isEmpty())
        stream.WriteBuffer(FData.constData(), FData.size());
}

void TestGraphic::LoadFromStream(TStream& stream)
{
    // Takes every byte left in the stream as the picture's data, however many there are.
    FData.resize(qsizetype(stream.Remaining()));
    stream.ReadBuffer(FData.data(), FData.size());
}

// ---- ScopedTempDir

ScopedTempDir::ScopedTempDir() : FOldTmp(qgetenv("TMPDIR")), FHadTmp(qEnvironmentVariableIsSet("TMPDIR"))
{
    // FDir is the first member, so its directory already exists here. It was made where TMPDIR
    // pointed before the change.
    qputenv("TMPDIR", FDir.path().toLocal8Bit());
}

ScopedTempDir::~ScopedTempDir()
{
    // FHadTmp tells an unset variable apart from one set to an empty value, so the environment
    // comes back exactly as it was.
    if (FHadTmp)
        qputenv("TMPDIR", FOldTmp);
    else
        qunsetenv("TMPDIR");
}

QStringList ScopedTempDir::files() const
{
    // Hidden and system entries are listed as well, so a file of any kind makes the list
    // non-empty.
    return QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace kivtest

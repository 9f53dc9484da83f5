#pragma once
// Helpers of the page-file tests: a byte builder for hand-made files, a
// decoder that lists the records of a page file as text, a picture class and
// a private temporary directory.
#include "output/KivFile.h"
#include "platform/vcl/Graphic.h"

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <ostream>
#include <vector>

// Readable failure messages for Qt strings and byte arrays.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray& b, std::ostream* os) { *os << b.toHex(' ').toStdString(); }
QT_END_NAMESPACE

namespace kivtest {

// Little-endian bytes, built field by field.
class Bytes {
public:
    Bytes& u8(uint8_t v);
    Bytes& u16(uint16_t v);
    Bytes& i16(int16_t v) { return u16(uint16_t(v)); }
    Bytes& i32(int32_t v);
    Bytes& f32(float v);
    Bytes& f64(double v);
    Bytes& raw(const QByteArray& b);
    Bytes& zeros(int n);
    // 8-bit text padded with NULs to Size bytes.
    Bytes& ansi(const QByteArray& text, int size);
    // UTF-16LE units padded with NULs to Units units.
    Bytes& utf16(const QString& text, int units);
    // Str fields: 8-bit with a Word count (below 4) or an Int32 count (4.x),
    // UTF-16 with an Int32 byte count (5).
    Bytes& str8w(const QByteArray& text);
    Bytes& str8(const QByteArray& text);
    Bytes& str16(const QString& text);
    int size() const { return int(data.size()); }
    QByteArray data;
};

// Replaces the stream's content with Bytes, positioned at 0.
void SetBytes(kiv::TMemoryStream& stream, const QByteArray& bytes);
QByteArray BytesOf(kiv::TMemoryStream& stream);
// The file saved into a new memory stream.
QByteArray Saved(kiv::TKivKivFile& file);
// A file loaded from bytes.
void LoadBytes(kiv::TKivKivFile& file, const QByteArray& bytes);

// The records of the file's record stream, one line each, walked with the
// file's field readers. Throws what the readers throw.
QStringList Dump(kiv::TKivKivFile& file);
// Every page of the file played onto a recording device context of the
// given resolution at a zoom: one line per call that reached the device
// (name, arguments, text); Page > 0 plays that page alone. Throws what
// playback throws.
QStringList PlayedCalls(kiv::TKivKivFile& file, int dpi, int zoom = 100, int page = 0);

// One line for a printer setup (values and flags).
QString SetupLine(const kiv::TKivPrinterSetup& setup);

// A picture whose saved form is a fixed byte string.
class TestGraphic : public kiv::TGraphic {
public:
    TestGraphic(kiv::TGraphicKind kind, QByteArray data) : FKind(kind), FData(std::move(data)) {}
    bool Empty() const override { return FData.isEmpty(); }
    int Width() const override { return 10; }
    int Height() const override { return 10; }
    kiv::TGraphicKind Kind() const override { return FKind; }
    void SaveToStream(kiv::TStream& stream) const override;
    void LoadFromStream(kiv::TStream& stream) override;
    void Draw(kiv::HDC, const kiv::TRect&) const override {}

private:
    kiv::TGraphicKind FKind;
    QByteArray FData;
};

// Points $TMPDIR at a fresh directory for the life of the object.
class ScopedTempDir {
public:
    ScopedTempDir();
    ~ScopedTempDir();
    QString path() const { return FDir.path(); }
    // Names of the files in the directory.
    QStringList files() const;

private:
    QTemporaryDir FDir;
    QByteArray FOldTmp;
    bool FHadTmp;
};

} // namespace kivtest

/*
 * Keeps records in a temporary file as a QDataStream of rows, each prefixed with its value count
 * and each value with a kind tag. Append writes at the end, while Rewind and Read walk from the
 * first record. A single stream serves both directions, and FWriting tells which one is current.
 * An Append after reading seeks back to the end, and a Read after appending rewinds first, so
 * interleaved reading starts again at record 0.
 */
#include "platform/data/RecordSpool.h"

#include <QDir>

namespace kiv {

namespace {
enum : quint8 { tagNull, tagInt, tagFloat, tagText, tagBytes, tagBool };
}

// QTemporaryFile replaces the XXXXXX with a unique name and, by default, removes the file when the
// spool is destroyed.
TRecordSpool::TRecordSpool() : FFile(QDir::temp().filePath(QStringLiteral("kiv-records-XXXXXX")))
{
    if (!FFile.open())
        throw EDatabaseError(QStringLiteral("Cannot make a temporary file for the records in %1: %2")
                                 .arg(QDir::tempPath(), FFile.errorString()));
    FStream.setDevice(&FFile);
}

TRecordSpool::~TRecordSpool() = default;

void TRecordSpool::Append(const TRecordValues& values)
{
    if (!FWriting) {
        // Reading moved the file position, so writing resumes at the end; resetStatus clears an
        // end-of-data status left by reading.
        FFile.seek(FFile.size());
        FStream.resetStatus();
        FWriting = true;
    }
    FStream << quint32(values.size());
    for (const TFieldValue& v : values) {
        if (auto i = std::get_if<int64_t>(&v))
            FStream << quint8(tagInt) << qint64(*i);
        else if (auto d = std::get_if<double>(&v))
            FStream << quint8(tagFloat) << *d;
        else if (auto s = std::get_if<QString>(&v))
            FStream << quint8(tagText) << *s;
        else if (auto b = std::get_if<QByteArray>(&v))
            FStream << quint8(tagBytes) << *b;
        else if (auto f = std::get_if<bool>(&v))
            FStream << quint8(tagBool) << *f;
        else
            FStream << quint8(tagNull);
    }
    // The stream status is checked once per record, after all of its values are written; a failed
    // record is not counted.
    if (FStream.status() != QDataStream::Ok)
        throw EDatabaseError(QStringLiteral("Cannot keep the records in %1: %2").arg(FFile.fileName(), FFile.errorString()));
    ++FCount;
}

void TRecordSpool::Rewind()
{
    FFile.flush();
    FFile.seek(0);
    FStream.resetStatus();
    FWriting = false;
    FRead = 0;
}

// The counts rather than the stream's end decide where the data stops. An unknown tag reads as
// null, and a short or damaged record raises EDatabaseError.
bool TRecordSpool::Read(TRecordValues& values)
{
    if (FWriting)
        Rewind();
    if (FRead >= FCount)
        return false;
    quint32 n = 0;
    FStream >> n;
    values.clear();
    values.reserve(n);
    for (quint32 k = 0; k < n && FStream.status() == QDataStream::Ok; ++k) {
        quint8 tag = tagNull;
        FStream >> tag;
        switch (tag) {
        case tagInt: { qint64 i = 0; FStream >> i; values.emplace_back(int64_t(i)); break; }
        case tagFloat: { double d = 0; FStream >> d; values.emplace_back(d); break; }
        case tagText: { QString s; FStream >> s; values.emplace_back(std::move(s)); break; }
        case tagBytes: { QByteArray b; FStream >> b; values.emplace_back(std::move(b)); break; }
        case tagBool: { bool b = false; FStream >> b; values.emplace_back(b); break; }
        default: values.emplace_back(std::monostate()); break;
        }
    }
    if (FStream.status() != QDataStream::Ok)
        throw EDatabaseError(QStringLiteral("Cannot read the kept records from %1").arg(FFile.fileName()));
    ++FRead;
    return true;
}

} // namespace kiv

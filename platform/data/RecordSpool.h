#pragma once
// Records kept on disk in the order they are written, read back from the
// first as often as asked: a data set that cannot go back to its first
// record keeps what it reads here, and memory does not grow with the result.
#include "platform/data/DB.h"

#include <QDataStream>
#include <QTemporaryFile>
#include <memory>

namespace kiv {

// Records kept on disk in written order and read back from the first.
class TRecordSpool {
public:
    // An empty spool in a temporary file of the system's temporary folder;
    // EDatabaseError when none can be made.
    TRecordSpool();
    ~TRecordSpool();
    TRecordSpool(const TRecordSpool&) = delete;
    TRecordSpool& operator=(const TRecordSpool&) = delete;

    // Adds a record at the end; EDatabaseError when the disk refuses it.
    void Append(const TRecordValues& values);
    // The number of records appended, whatever has been read.
    qint64 Count() const { return FCount; }
    // Starts reading at the first record.
    void Rewind();
    // The next record; false past the last one.
    bool Read(TRecordValues& values);

private:
    QTemporaryFile FFile;
    QDataStream FStream;
    qint64 FCount = 0;
    qint64 FRead = 0;
    bool FWriting = true;
};

} // namespace kiv

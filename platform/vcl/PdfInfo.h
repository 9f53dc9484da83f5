#pragma once
// The PDF's author and subject. Qt's writer sets only the title and the
// creator; a finished file gets them through an incremental update: a new
// Info dictionary, a cross-reference section for it and a trailer pointing
// back at the old one.
#include <QByteArray>
#include <QIODevice>
#include <QString>

namespace kiv {

// A write-only device that passes everything on to Target and keeps the first
// and last bytes written (where the writer puts the Info object and the
// trailer). Target must outlive it.
class TPdfTap : public QIODevice {
public:
    // Opens the tap for writing, unbuffered, in front of Target (which must be open for writing).
    explicit TPdfTap(QIODevice* target);

    // The first bytes written, at most Keep of them.
    const QByteArray& Head() const { return FHead; }
    // The last bytes written, at most Keep of them.
    QByteArray Tail() const { return FTail.right(Keep); }
    // Bytes passed on to the target so far.
    qint64 Size() const { return FSize; }
    // Stays where it is: true only for the current position, as the device only appends.
    bool seek(qint64 pos) override { return pos == this->pos(); }

    static constexpr qsizetype Keep = 64 * 1024;

protected:
    // Nothing can be read: always -1.
    qint64 readData(char*, qint64) override { return -1; }
    // Writes to the target and keeps what it took in the head and tail; answers the target's count.
    qint64 writeData(const char* data, qint64 length) override;

private:
    QIODevice* FTarget;
    QByteArray FHead;
    QByteArray FTail;
    qint64 FSize = 0;
};

// A PDF text string: a literal string for printable ASCII (parentheses and
// backslashes escaped), else UTF-16BE with its byte order mark, in hex.
QByteArray KivPdfTextString(const QString& text);

// The bytes to append to a PDF of Size bytes, whose first and last bytes are
// Head and Tail, so that its Info dictionary keeps its entries and gains
// Author and Subject (those that are not empty). Raises Exception when the
// file does not end in a cross-reference table and trailer, or its Info
// object is not in Head.
QByteArray KivPdfInfoUpdate(const QByteArray& head, const QByteArray& tail, qint64 size, const QString& author,
                            const QString& subject);

} // namespace kiv

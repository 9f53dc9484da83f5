/*
 * Loads a page file into a TKivKivFile. LoadFromFile opens the file and prefixes errors with its
 * name. LoadFromStream clears the object before and after a failed Load, so a load either
 * completes or leaves it empty. Load reads header, file info, printer setup, user stream, page
 * table, object table and record stream in that order through one TBoundedReader, while fields it
 * hands to other readers go unchecked. ConvertRecords rewrites a record stream older than version
 * 5 into the current layout and moves the page offsets with it.
 */
#include "output/KivFile.h"
#include "output/KivFileFields.h"
#include "platform/rtl/KivMath.h"

#include <QFileInfo>
#include <algorithm>
#include <climits>
#include <cstring>
#include <map>

namespace kiv {

using namespace kivfile;

// ======================================================================
// Loading

void TKivKivFile::LoadFromFile(const QString& fileName)
{
    // Clearing before the open means a file that cannot be opened also leaves the object empty.
    Clear();
    TFileStream file(fileName, fmOpenRead);
    try {
        LoadFromStream(file);
    } catch (const EKivFileCorrupt& e) {
        throw EKivFileCorrupt(QStringLiteral("%1: %2").arg(fileName, e.Detail()));
    } catch (const Exception& e) {
        // the system's own texts, now with the file they are about
        if (e.Message() == QLatin1String(NotKivFile) || e.Message() == QLatin1String(VersionNotSupported))
            throw Exception(QStringLiteral("%1: %2").arg(fileName, e.Message()));
        // Every other exception passes on unchanged.
        throw;
    }
    // The source name is set only after a complete load.
    FSourceName = fileName;
}

void TKivKivFile::LoadFromStream(TStream& loadStream)
{
    Clear();
    try {
        Load(loadStream);
    } catch (...) {
        // The second Clear drops tables that Load filled partly before it failed.
        Clear();
        throw;
    }
}

void TKivKivFile::Load(TStream& loadStream)
{
    // The reader's end is the stream size now, so every checked read below stops at the end of
    // this data.
    TBoundedReader r(loadStream);
    // the document setup comes from the file alone
    FKivPrinterSetup->Assign(TKivPrinterSetup());

    // The zero-filled buffer is filled in stages: name and key (7 bytes), then 8 more holding the
    // version, then the rest of whichever header the version selects.
    uint8_t head[TKivFileHeader::RecordSize] = {};
    // Data too short for name and key gets the not-a-KIV message, which LoadFromFile then prefixes
    // with the file name.
    if (r.Left() < 7)
        throw Exception(QString::fromLatin1(NotKivFile));
    r.Read(head, 7);
    // The key is the little-endian Int32 at bytes 3 to 6, after the 3-byte name.
    if (int32_t(LEGet32(head + 3)) != KivFileKey)
        throw Exception(QString::fromLatin1(NotKivFile));
    r.Read(head + 7, 8, "header cut short");
    const float version = LEGetFloat(head + 7);
    // The negated test also refuses a NaN version, because any comparison with NaN is false.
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
        // Fields of the older header are copied one by one, and its 8-bit description goes through
        // SetDescriptionText.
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
        // Below version 3 the shorter old record is read; the buffer fits the full one, and Decode
        // is told how many bytes are valid.
        const int size = version < 3 ? TKivFilePrinterInfo::OldRecordSize : TKivFilePrinterInfo::RecordSize;
        uint8_t bytes[TKivFilePrinterInfo::RecordSize];
        r.Read(bytes, size, "printer info cut short");
        const TKivFilePrinterInfo printerInfo = TKivFilePrinterInfo::Decode(bytes, size);
        // A non-empty Misfit text becomes the corruption detail.
        if (const QString misfit = printerInfo.Misfit(); !misfit.isEmpty())
            throw EKivFileCorrupt(misfit);
        KivFilePrinterInfo = printerInfo;
        FKivPrinterSetup->SetPrintInfo(printerInfo);
    } else {
        // From version 4 one word is skipped, then the printer setup reads itself straight from
        // the stream, outside the reader's checks.
        r.Word("printer setup cut short");
        FKivPrinterSetup->ReadFromStream(loadStream);
    }

    // user stream
    const int32_t userSize = r.LongInt("user stream cut short");
    // A size of zero or below means no user stream; Need checks the bytes exist before copying,
    // and position 0 lets later readers start at the beginning.
    if (userSize > 0) {
        r.Need(userSize, "user stream longer than the data");
        FUserStream.CopyFrom(loadStream, userSize);
        FUserStream.SetPosition(0);
    }

    // page table
    const int32_t pages = info.Pages;
    if (pages < 0)
        throw EKivFileCorrupt(QStringLiteral("negative page count"));
    // The product is taken in 64 bits, and checking it before the vector is built stops a huge
    // page count in a short file from allocating.
    r.Need(int64_t(pages) * 4, "page table longer than the data");
    std::vector<int32_t> offsets(static_cast<size_t>(pages));
    for (int32_t& offset : offsets)
        offset = r.LongInt();

    // object table: each entry takes two bytes at least
    FObjects.reserve(size_t(std::min<int64_t>(info.Objects, r.Left() / 2)));
    // Every entry is pushed, including one of an unknown older code left at its defaults, so table
    // indices follow file order.
    for (int i = 0; i < info.Objects; ++i) {
        auto entry = std::make_unique<TKivKivFileObject>();
        if (version >= KivFileVersion) {
            // Current-version entries read themselves from the stream, outside the reader's
            // checks.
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
        // All bytes after the object table belong to the record stream.
        const int64_t length = r.Left();
        // records that fit the memory part are read into it; more of a
        // regular file are read in place, where a page costs its own records
        // only (and the file is opened for each read, holding no descriptor)
        auto* file = dynamic_cast<TFileStream*>(&loadStream);
        // Only a regular file whose records exceed the memory limit is read in place; anything
        // else is copied.
        if (file && length > FStream->MaxMemUsage() && QFileInfo(file->FileName()).isFile())
            FStream->ReadInPlace(file->FileName(), loadStream.Position(), length);
        else if (length > 0)
            FStream->CopyFrom(loadStream, length);
    } else {
        // Older records are rewritten, and offsets are changed to their new positions.
        ConvertRecords(loadStream, version, offsets);
    }
    const int64_t recordSize = FStream->Size();
    for (int32_t offset : offsets) {
        // Each page needs room for at least a 2-byte record type: with 100 bytes of records,
        // offset 98 passes and 99 fails. A separate pass checks every offset before any page is
        // added.
        if (offset < 0 || int64_t(offset) + 2 > recordSize)
            throw EKivFileCorrupt(QStringLiteral("page offset outside the record stream"));
    }
    for (int32_t offset : offsets) {
        auto position = std::make_unique<TKivPagePosition>();
        position->Pos = offset;
        FPages.Add(position.release());
    }

    // The header is stamped with the current version, since the record stream now has that layout.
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
    // Page offsets count from base, the start of the old records.
    const int64_t base = source.Position();
    const int64_t length = r.Left();
    // Each value stays -1 until a record is found starting at that old offset.
    std::map<int64_t, int64_t> starts;  // old offset of a page's first record -> new offset
    for (int32_t offset : pageOffsets) {
        if (offset < 0 || offset >= length)
            throw EKivFileCorrupt(QStringLiteral("page offset outside the record stream"));
        starts.emplace(offset, -1);
    }
    TKivStream& out = *FStream;
    // Before version 4, the byte counts of Str texts are words, otherwise Int32.
    const bool wordCounts = version < 4;

    while (r.Left() > 0) {
        // A record starting at a page offset records where it begins in the output.
        if (auto it = starts.find(source.Position() - base); it != starts.end())
            it->second = out.Size();
        // Each converted record is built whole, then written once.
        TRecordBuilder b;
        auto copy = [&](int64_t n) { b.Raw(r.Bytes(n, "record cut short")); };
        auto str = [&] {
            // The count is in bytes of 8-bit text: "AB" has count 2 and is written as Int32 4
            // followed by four UTF-16LE bytes.
            const int64_t n = wordCounts ? r.Word() : r.LongInt();
            const std::vector<uint8_t> bytes = r.Bytes(n);
            b.Str(KivDecodeAnsi(bytes.data(), int(bytes.size())));
        };
        auto counted = [&] {
            const std::vector<uint8_t> bytes = r.Bytes(r.LongInt());
            const QString text = KivDecodeAnsi(bytes.data(), int(bytes.size()));
            b.Counted(reinterpret_cast<const char16_t*>(text.utf16()), text.size());
        };
        // Streams keep their Int32 size and bytes unchanged.
        auto stream = [&] {
            const int32_t n = r.LongInt();
            std::vector<uint8_t> bytes = r.Bytes(n);
            b.LongInt(n);
            b.Raw(bytes);
        };
        // A single trailing byte is copied as it is.
        if (r.Left() < 2) {
            copy(r.Left());
        } else {
            const uint16_t type = r.Word();
            // The type is kept; an unknown type carries only itself, and the bytes after it are
            // read as further records in later passes of the loop.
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
                // The rectangle is kept so that version 1.0 and earlier, which lack the full
                // rectangle, can repeat it at the end.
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
                // A negative count is refused; each point takes 8 bytes, so 3 points copy 24.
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
                // The setup data keeps its Int32 size; a size of zero or below copies nothing.
                const int32_t n = r.LongInt();
                b.LongInt(n);
                if (n > 0)
                    copy(n);
                break;
            }
            default: break;
            }
        }
        // Each record is appended at the end of the output.
        out.Seek(0, TSeekOrigin::soEnd);
        out.WriteBuffer(b.Bytes.data(), int64_t(b.Bytes.size()));
    }

    for (int32_t& offset : pageOffsets) {
        // Every offset is a key here from the earlier emplace; -1 means no record began at it.
        const int64_t moved = starts[offset];
        if (moved < 0)
            throw EKivFileCorrupt(QStringLiteral("page offset inside a record"));
        // New offsets must still fit the Int32 page table.
        if (moved > INT32_MAX)
            TooLarge();
        offset = int32_t(moved);
    }
}

} // namespace kiv

// The spill stream: bytes move to a temporary file past the memory limit and
// read back through a window; reads and writes across the boundary agree
// with a plain memory stream.
#include "PageFileTestUtil.h"
#include "output/KivStr.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace kiv;
using namespace kivtest;

namespace {

// Each byte mixes seed and index, so every op of a case writes data unlike earlier ones and an
// overwrite that misses shows up. The i >> 8 term shifts each 256-byte run: with seed 1, byte 0 is
// 31 but byte 256 is (31 + 1792 + 1) mod 256 = 32.
std::vector<uint8_t> Pattern(int seed, int count)
{
    std::vector<uint8_t> v(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        v[size_t(i)] = uint8_t(seed * 31 + i * 7 + (i >> 8));
    return v;
}

// Reads the whole stream from position 0 and leaves the position at its end. ReadBuffer is skipped
// for an empty stream, so it is never handed a zero-length buffer.
std::vector<uint8_t> Content(TStream& s)
{
    std::vector<uint8_t> v(static_cast<size_t>(s.Size()));
    s.SetPosition(0);
    if (!v.empty())
        s.ReadBuffer(v.data(), int64_t(v.size()));
    return v;
}

// One step of a case: the position is set to pos on both streams, then count bytes are written or
// read.
struct SpillOp {
    enum Kind { Write, Read } kind;
    int64_t pos;
    int32_t count;
};

// maxMem goes to SetMaxMemUsage before the ops run; small values force spills early.
struct SpillCase {
    const char* name;
    int32_t maxMem;
    std::vector<SpillOp> ops;
};

} // namespace

// Runs every case on a TKivStream and a TMemoryStream side by side. Each step must give the same
// read bytes, position and size on both, and the full contents must match at the end.
TEST(SpillStream, AgreesWithMemoryStreamAcrossTheBoundary)
{
    using K = SpillOp;
    // With limit 10 in the window case, the 25000-byte write stays in memory because the limit is
    // checked before writing. The next write moves it to the file, so later reads hit window
    // edges. The past-end and gap cases write beyond the size, so the gap bytes must match
    // whatever the memory stream holds there.
    const SpillCase cases[] = {
        {"memory only", 1000, {{K::Write, 0, 500}, {K::Read, 0, 500}, {K::Write, 100, 50}, {K::Read, 0, 600}}},
        {"read spans file and memory", 100, {{K::Write, 0, 150}, {K::Write, 150, 50}, {K::Read, 100, 100}, {K::Read, 0, 200}}},
        {"write into spilled data after a read",
         100,
         {{K::Write, 0, 300}, {K::Write, 300, 10}, {K::Read, 0, 50}, {K::Write, 20, 10}, {K::Read, 0, 50}, {K::Read, 25, 10}}},
        {"write over the file end into memory",
         100,
         {{K::Write, 0, 200}, {K::Write, 200, 50}, {K::Write, 180, 40}, {K::Read, 150, 100}, {K::Write, 250, 5}, {K::Read, 240, 20}}},
        {"window reloads at its edges",
         10,
         {{K::Write, 0, 25000}, {K::Write, 25000, 1}, {K::Read, 9990, 20}, {K::Read, 0, 20000}, {K::Read, 19990, 20}, {K::Read, 24990, 100}}},
        {"past the end", 1000, {{K::Write, 0, 10}, {K::Read, 110, 5}, {K::Write, 200, 5}, {K::Read, 0, 205}}},
        {"gap after a spill", 5, {{K::Write, 0, 10}, {K::Write, 10, 10}, {K::Write, 100, 5}, {K::Read, 0, 105}, {K::Read, 200, 1}}},
        {"limit zero", 0, {{K::Write, 0, 1}, {K::Write, 1, 1}, {K::Write, 2, 1}, {K::Read, 0, 3}, {K::Write, 1, 1}, {K::Read, 0, 3}}},
    };
    for (const SpillCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives every case a fresh temporary directory for its spill file.
        ScopedTempDir tmp;
        TKivStream s;
        s.SetMaxMemUsage(c.maxMem);
        TMemoryStream ref;
        int seed = 0;
        for (const SpillOp& op : c.ops) {
            // The seed advances per op, so no two writes in a case carry the same bytes.
            ++seed;
            s.SetPosition(op.pos);
            ref.SetPosition(op.pos);
            if (op.kind == SpillOp::Write) {
                const std::vector<uint8_t> data = Pattern(seed, op.count);
                // ASSERT, so a short write stops the case before later ops compare against
                // diverged data.
                ASSERT_EQ(s.Write(data.data(), op.count), op.count);
                ref.Write(data.data(), op.count);
            } else {
                std::vector<uint8_t> got(static_cast<size_t>(op.count)), want(static_cast<size_t>(op.count));
                const int32_t n = s.Read(got.data(), op.count);
                // Counts are compared first because a read past the end returns fewer bytes than
                // asked.
                ASSERT_EQ(n, ref.Read(want.data(), op.count)) << "read at " << op.pos;
                // Only the bytes actually read are compared.
                got.resize(size_t(n));
                want.resize(size_t(n));
                EXPECT_EQ(got, want) << "read at " << op.pos;
            }
            EXPECT_EQ(s.Position(), ref.Position());
            EXPECT_EQ(s.Size(), ref.Size());
        }
        EXPECT_EQ(Content(s), Content(ref));
    }
}

TEST(SpillStream, DefaultLimitSpillsOnceIntoOnePrivateFile)
{
    ScopedTempDir tmp;
    ASSERT_EQ(KivMaximumMemoryUsage, 512000);
    TKivStream s;
    const std::vector<uint8_t> block = Pattern(1, 1000);
    int spilledAt = -1;
    // 600 writes of 1000 bytes each, 600000 bytes in all.
    for (int i = 0; i < 600; ++i) {
        s.Write(block.data(), 1000);
        // The limit is checked before each write, so the memory part can exceed it by at most the
        // one block being written.
        EXPECT_LE(s.MemoryPartSize(), 512000 + 1000);
        if (spilledAt < 0 && s.HasFileStream())
            spilledAt = i + 1;
    }
    // After 512 writes memory holds exactly 512000, which does not spill. After 513 it holds
    // 513000, so write 514 first moves those 513000 bytes to the file.
    EXPECT_EQ(spilledAt, 514);
    // Only one spill happens: the remaining 87 writes bring memory to 87000, well under the limit.
    EXPECT_EQ(s.FileStreamSize(), 513000);
    EXPECT_EQ(s.Size(), 600000);
    // the file was made in TMPDIR and unlinked as soon as it was open, so a
    // killed process leaves nothing behind
    const QString name = s.TempFileName();
    EXPECT_EQ(QFileInfo(name).absolutePath(), QFileInfo(tmp.path()).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(name).fileName().startsWith(QLatin1String("Kiv")));
    EXPECT_TRUE(tmp.files().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(name));
    std::vector<uint8_t> back(1000);
    // Position 1000 lies inside the spilled part, so this reads the second block back from the
    // file.
    s.SetPosition(1000);
    ASSERT_EQ(s.Read(back.data(), 1000), 1000);
    EXPECT_EQ(back, block);

    // Clearing leaves no file and no file stream.
    s.Clear();
    EXPECT_TRUE(tmp.files().isEmpty());
    EXPECT_EQ(s.Size(), 0);
    EXPECT_FALSE(s.HasFileStream());
}

TEST(SpillStream, MemoryPartKeepsItsBlockBetweenSpills)
{
    ScopedTempDir tmp;
    TKivStream s;
    s.SetMaxMemUsage(64000);
    const std::vector<uint8_t> block = Pattern(3, 1000);
    int spills = 0;
    int64_t fileSize = 0;
    // With limit 64000 the first spill comes on write 66, when memory holds 65000. After it, that
    // write's 1000 bytes sit alone in memory, and another spill follows every 65 writes.
    for (int i = 0; i < 400; ++i) {
        s.Write(block.data(), 1000);
        if (s.FileStreamSize() != fileSize) {
            fileSize = s.FileStreamSize();
            ++spills;
            // emptied by the spill, but the block stays for the next one
            EXPECT_EQ(s.MemoryPartSize(), 1000);
            EXPECT_GE(s.MemoryPartCapacity(), 64000) << "after spill " << spills;
        }
    }
    EXPECT_GE(spills, 5);
    EXPECT_EQ(s.Size(), 400000);
    s.Clear();
    // Only Clear releases the block that the spills kept.
    EXPECT_EQ(s.MemoryPartCapacity(), 0);
}

TEST(SpillStream, SmallStreamNeverTouchesTheDisk)
{
    ScopedTempDir tmp;
    TKivStream s;
    const std::vector<uint8_t> block = Pattern(2, 4000);
    // 400000 bytes stay under the default 512000 limit, so no file is made.
    for (int i = 0; i < 100; ++i)
        s.Write(block.data(), 4000);
    EXPECT_FALSE(s.HasFileStream());
    EXPECT_TRUE(tmp.files().isEmpty());
}

TEST(SpillStream, ReadWindowAndLimitZero)
{
    ScopedTempDir tmp;
    TKivStream s;
    s.SetMaxMemUsage(0);
    const std::vector<uint8_t> data = Pattern(3, 30000);
    s.Write(data.data(), 30000);
    EXPECT_FALSE(s.HasFileStream());  // the check comes before the write
    // Memory holds 30000 > 0, so this write first moves them to the file.
    s.Write(data.data(), 1);
    EXPECT_EQ(s.FileStreamSize(), 30000);
    s.Write(data.data(), 1);
    EXPECT_EQ(s.FileStreamSize(), 30001);  // spilled again before the next write

    std::vector<uint8_t> buf(100000);
    s.SetPosition(0);
    // The read starts in the file, so the one byte left in memory is moved there first; the file
    // now holds 30002 bytes.
    s.Read(buf.data(), 100);
    EXPECT_EQ(s.MemoryPartSize(), 0);  // a read in the file moves memory there first
    EXPECT_EQ(s.BufferStart(), 0);
    EXPECT_EQ(s.BufferEnd(), 30002);  // the window stops at the end of the data
    const std::vector<uint8_t> more = Pattern(5, 200000);
    s.SetPosition(s.Size());
    s.Write(more.data(), int32_t(more.size()));
    // Before the 200000-byte write memory was empty, so it stayed in memory; this 1-byte write
    // spills it, leaving the file at 230002 bytes.
    s.Write(more.data(), 1);  // moves the 200,000 bytes to the file
    s.SetPosition(40000);
    s.Read(buf.data(), 100);
    EXPECT_EQ(s.BufferStart(), 40000);
    EXPECT_EQ(s.BufferEnd(), 40000 + 64 * 1024);  // one window of 64 KiB
    s.SetPosition(0);
    s.Read(buf.data(), 100000);
    EXPECT_EQ(s.BufferEnd() - s.BufferStart(), 100000);  // a longer read takes a window of its own length
    EXPECT_TRUE(std::equal(data.begin(), data.end(), buf.begin()));
    // Bytes 30000 and 30001 are two copies of data[0] and are skipped; the data in "more" starts
    // at 30002.
    EXPECT_TRUE(std::equal(more.begin(), more.begin() + (100000 - 30002), buf.begin() + 30002));
}

TEST(SpillStream, SeekBelowZeroIsRefused)
{
    TKivStream s;
    const std::vector<uint8_t> data = Pattern(4, 10);
    s.Write(data.data(), 10);
    // 10 - 11 = -1 from the end and -1 from the beginning are both refused, and the position stays
    // at 10.
    EXPECT_THROW(s.Seek(-11, TSeekOrigin::soEnd), EStreamError);
    EXPECT_THROW(s.Seek(-1, TSeekOrigin::soBeginning), EStreamError);
    EXPECT_EQ(s.Position(), 10);
    EXPECT_EQ(s.Seek(-10, TSeekOrigin::soCurrent), 0);
    // A seek past the end is allowed; reading there returns 0 bytes.
    EXPECT_EQ(s.Seek(100, TSeekOrigin::soEnd), 110);
    uint8_t b[5];
    EXPECT_EQ(s.Read(b, 5), 0);
}

TEST(SpillStream, DestructionDeletesTheFile)
{
    ScopedTempDir tmp;
    {
        TKivStream s;
        s.SetMaxMemUsage(10);
        const std::vector<uint8_t> data = Pattern(5, 100);
        s.Write(data.data(), 100);
        s.Write(data.data(), 100);
        ASSERT_TRUE(s.HasFileStream());
        EXPECT_TRUE(tmp.files().isEmpty());  // unlinked as soon as it is open
    }
    EXPECT_TRUE(tmp.files().isEmpty());
}

TEST(SpillStream, FileThatCannotBeCreatedKeepsTheMemoryPart)
{
    ScopedTempDir tmp;
    // Points temporary files at a directory that does not exist, so creating the spill file fails.
    qputenv("TMPDIR", (tmp.path() + QStringLiteral("/missing")).toLocal8Bit());
    TKivStream s;
    s.SetMaxMemUsage(10);
    const std::vector<uint8_t> data = Pattern(6, 100);
    s.Write(data.data(), 100);
    // The write that would spill throws, and the stream keeps its 100 bytes in memory with the
    // second write not applied.
    EXPECT_THROW(s.Write(data.data(), 100), EFileError);
    EXPECT_FALSE(s.HasFileStream());
    EXPECT_EQ(s.Size(), 100);
    EXPECT_EQ(Content(s), data);
    EXPECT_TRUE(tmp.files().isEmpty());
}

// Decoded pictures kept by their bytes, within one memory limit.
#include "platform/gdi/Dib.h"

#include <QHash>
#include <mutex>
#include <unordered_map>

namespace kiv {

int64_t PictureMemoryLimit = int64_t(512) * 1024 * 1024;

namespace {

// Pictures whose bytes are longer are decoded at each use: decoding them
// costs about what reading their bytes does.
constexpr int64_t MaxKeyBytes = int64_t(4) * 1024 * 1024;

struct TKept {
    QImage Image;
    int64_t Bytes = 0;
    uint64_t LastUse = 0;
};

struct TKeyHash {
    size_t operator()(const QByteArray& key) const noexcept { return qHash(key); }
};

struct TPictureCache {
    std::mutex Lock;
    std::unordered_map<QByteArray, TKept, TKeyHash> Kept;
    int64_t Bytes = 0;
    uint64_t Uses = 0;

    // Makes room for Need bytes, letting go of the pictures least lately
    // used that nobody else holds; false when they are not enough.
    bool MakeRoom(int64_t need)
    {
        while (Bytes + need > PictureMemoryLimit) {
            auto victim = Kept.end();
            for (auto it = Kept.begin(); it != Kept.end(); ++it)
                if (it->second.Image.isDetached() && (victim == Kept.end() || it->second.LastUse < victim->second.LastUse))
                    victim = it;
            if (victim == Kept.end())
                return false;
            Bytes -= victim->second.Bytes;
            Kept.erase(victim);
        }
        return true;
    }
};

TPictureCache& Cache()
{
    static TPictureCache* cache = new TPictureCache;  // pictures may be drawn while statics go
    return *cache;
}

[[noreturn]] void TooMuch(int64_t need, int64_t inUse)
{
    constexpr double MiB = 1024.0 * 1024.0;
    throw EPictureMemory(QStringLiteral("A picture of %1 MiB decoded does not fit the %2 MiB for pictures "
                                        "(%3 MiB held by the pictures in use)")
                             .arg(need / MiB, 0, 'f', 1)
                             .arg(PictureMemoryLimit / MiB, 0, 'f', 1)
                             .arg(inUse / MiB, 0, 'f', 1));
}

} // namespace

QImage DecodeDib(const uint8_t* info, int64_t infoSize, const uint8_t* bits, int64_t bitsSize)
{
    const TDibLayout l = ParseDibHeader(info, infoSize);
    const int64_t need = int64_t(l.Width) * l.Height * 4;
    if (need > PictureMemoryLimit)
        TooMuch(need, 0);
    const bool keep = info && bits && infoSize >= 0 && bitsSize >= 0 && infoSize + bitsSize <= MaxKeyBytes;
    if (!keep)
        return DecodeDibUncached(info, infoSize, bits, bitsSize);

    QByteArray key(reinterpret_cast<const char*>(info), qsizetype(infoSize));
    key.append(reinterpret_cast<const char*>(bits), qsizetype(bitsSize));
    TPictureCache& cache = Cache();
    {
        std::lock_guard<std::mutex> guard(cache.Lock);
        if (auto it = cache.Kept.find(key); it != cache.Kept.end()) {
            it->second.LastUse = ++cache.Uses;
            return it->second.Image;
        }
        if (!cache.MakeRoom(need))
            TooMuch(need, cache.Bytes);
    }
    QImage image = DecodeDibUncached(info, infoSize, bits, bitsSize);
    std::lock_guard<std::mutex> guard(cache.Lock);
    if (auto it = cache.Kept.find(key); it != cache.Kept.end())
        return it->second.Image;  // decoded meanwhile on another thread
    if (!cache.MakeRoom(need))
        TooMuch(need, cache.Bytes);
    cache.Kept.emplace(std::move(key), TKept{image, need, ++cache.Uses});
    cache.Bytes += need;
    return image;
}

int64_t PictureMemoryInUse()
{
    TPictureCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.Lock);
    return cache.Bytes;
}

} // namespace kiv

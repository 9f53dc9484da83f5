/*
 * Evaluates a raster operation's truth table on every bit of 32-bit words. For a known source
 * picture and a one-colour brush, it builds the Set and Clear planes and then flattens them into
 * one picture for destinations that cannot be read back.
 */
#include "platform/gdi/GdiRop.h"

namespace kiv {

uint32_t Rop3Bits(uint8_t rop3, uint32_t p, uint32_t s, uint32_t d)
{
    uint32_t result = 0;
    for (int i = 0; i < 8; ++i) {
        // For example, 0xCC has bits 2, 3, 6 and 7 set, all with S on, and their four terms cover
        // every P and D, so the result is s.
        if (!(rop3 & (1u << i)))
            continue;
        // bit i of the table stands for P = bit 2, S = bit 1, D = bit 0 of i
        result |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
    return result;
}

TRopPlanes RopPlanes(uint8_t rop3, const QImage& source, uint32_t brushRgb)
{
    const QImage s = source.convertToFormat(QImage::Format_RGB32);
    TRopPlanes planes{QImage(s.size(), QImage::Format_RGB32), QImage(s.size(), QImage::Format_RGB32)};
    for (int y = 0; y < s.height(); ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(s.constScanLine(y));
        auto* set = reinterpret_cast<uint32_t*>(planes.Set.scanLine(y));
        auto* clear = reinterpret_cast<uint32_t*>(planes.Clear.scanLine(y));
        for (int x = 0; x < s.width(); ++x) {
            // Set is the result over a destination of all ones and Clear over one of zeros; alpha
            // is forced opaque because the operation also mixes the top byte.
            set[x] = Rop3Bits(rop3, brushRgb, in[x], 0xFFFFFFFF) | 0xFF000000;
            clear[x] = (Rop3Bits(rop3, brushRgb, in[x], 0) & 0x00FFFFFF) | 0xFF000000;
        }
    }
    return planes;
}

QImage RopOverPaper(const TRopPlanes& planes)
{
    QImage out(planes.Set.size(), QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        const auto* set = reinterpret_cast<const uint32_t*>(planes.Set.constScanLine(y));
        const auto* clear = reinterpret_cast<const uint32_t*>(planes.Clear.constScanLine(y));
        auto* o = reinterpret_cast<uint32_t*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // Any other pixel takes Set, the result over white paper; when Set equals Clear the
            // operation ignores D and the pixel comes out opaque as well.
            const uint32_t a = set[x] & 0x00FFFFFF, b = clear[x] & 0x00FFFFFF;
            // the destination kept: every bit is D
            o[x] = (a == 0x00FFFFFF && b == 0) ? 0 : (a | 0xFF000000);
        }
    }
    return out;
}

} // namespace kiv

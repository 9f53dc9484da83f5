#pragma once
// Ternary raster operations (the brush P, the source S and the destination
// D combined bit by bit, the operation's middle byte the truth table) on
// 32-bit pixels, and the two pictures a known source and brush make of one.
#include <QImage>
#include <cstdint>

namespace kiv {

// The truth-table byte of a raster operation code.
constexpr uint8_t Rop3Index(uint32_t rop) { return uint8_t(rop >> 16); }

// The operation applied to every bit of P, S and D.
uint32_t Rop3Bits(uint8_t rop3, uint32_t p, uint32_t s, uint32_t d);

// With source and brush known, each result bit is one of 0, 1, D and not D:
// Result = Clear ^ (D & (Set ^ Clear)), where Set is the result over a
// destination of all ones and Clear over one of all zeros. Both come back
// opaque, in Format_RGB32, the size of Source.
struct TRopPlanes {
    QImage Set;
    QImage Clear;
};
// The planes of the operation over Source (any format) with a brush of one
// colour (0xRRGGBB, as a 32-bit pixel holds it).
TRopPlanes RopPlanes(uint8_t rop3, const QImage& source, uint32_t brushRgb);

// The operation as a picture over a destination nobody can read (a
// document): pixels the operation leaves alone are transparent, those it
// sets whatever is below are opaque, and the rest are taken over white paper.
QImage RopOverPaper(const TRopPlanes& planes);

} // namespace kiv

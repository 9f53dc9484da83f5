#pragma once
// Glyphs of a device font: the glyph of each character that maps on its own
// (a flat table), and text shaped as a whole for the scripts that need it
// (joining, marks, right-to-left order), cached per string.
#include <QFont>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QGlyphRun;

namespace kiv {

// Glyphs of one font run, positions from the text's start on its baseline.
struct TShapedRun {
    QRawFont Font;
    QList<quint32> Glyphs;
    QList<QPointF> Positions;
};

// A text shaped into glyph runs.
struct TShapedText {
    std::vector<TShapedRun> Runs;
};

// The glyphs of a font: texts shaped once and kept.
class TFontGlyphs {
public:
    // The glyphs of Font, learnt as texts ask for them.
    explicit TFontGlyphs(const QFont& font);

    // The font as the device makes it.
    const QFont& Font() const { return FFont; }
    // The font file's glyph tables; invalid when Qt has none for the font.
    const QRawFont& Raw() const { return FRaw; }
    // The glyph of each UTF-16 unit when every unit maps to one glyph of this
    // font in logical order (0 for blanks and control characters, which draw
    // nothing); false when the text needs shaping, reordering or another font.
    bool Direct(const char16_t* text, int count, quint32* glyphs);
    // Text laid out as one line in visual order, left to right from x 0.
    const TShapedText& Shaped(const QString& text);

private:
    QFont FFont;
    QRawFont FRaw;
    // Glyph of each character below SimpleLimit: Unknown until asked, 0 when
    // the character needs the shaper.
    static constexpr char16_t SimpleLimit = 0x2C00;
    static constexpr quint32 Unknown = 0xFFFFFFFFu;
    static constexpr quint32 Complex = 0xFFFFFFFEu;
    std::vector<quint32> FGlyphs;
    QHash<QString, TShapedText> FShaped;
};

// Draws what painting contexts on documents (PDF, printers) hold back: single
// characters wait there to be joined with the characters that continue them.
// Called before a document's page changes; every drawing call and DeleteDC
// flush their own context.
void GdiFlush();

// For measuring: while set, every glyph run a painting context draws is also
// handed here, in device pixels (the benchmark replays them on Qt alone).
void SetGlyphRunSink(std::function<void(const QGlyphRun&)> sink);
// The function SetGlyphRunSink set; empty while none is.
const std::function<void(const QGlyphRun&)>& GlyphRunSink();

} // namespace kiv

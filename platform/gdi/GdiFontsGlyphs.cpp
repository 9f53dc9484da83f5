/*
 * Gives the glyphs of one font in two ways. Direct looks each UTF-16 unit up in a flat table that
 * fills as characters are first asked for, and answers false as soon as any unit needs shaping.
 * Shaped lays a whole string out once with QTextLayout and keeps the runs in a hash keyed by the
 * string. A process-wide function can also be set to receive glyph runs.
 */
#include "platform/gdi/GdiFontsGlyphs.h"

#include <QGlyphRun>
#include <QTextLayout>
#include <QTextOption>

namespace kiv {

namespace {

// Characters drawn one glyph each, in logical order, without shaping: Latin,
// Greek, Cyrillic and the common punctuation and symbols.
bool MapsAlone(char16_t c)
{
    return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c < 0x0300) || (c >= 0x0370 && c < 0x0483) ||
           (c >= 0x048A && c < 0x0530) || (c >= 0x1E00 && c < 0x2000) || (c >= 0x2010 && c < 0x2028) ||
           (c >= 0x2030 && c < 0x2060) || (c >= 0x2070 && c < 0x2C00);
}

// Controls, C1 codes and spaces are checked first in Direct, so they never reach the table and
// always give glyph 0.
bool DrawsNothing(char16_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0) || QChar::isSpace(c); }

constexpr qsizetype MaxShaped = 4096;

} // namespace

TFontGlyphs::TFontGlyphs(const QFont& font)
    : FFont(font), FRaw(QRawFont::fromFont(font)), FGlyphs(SimpleLimit, Unknown)
{
}

bool TFontGlyphs::Direct(const char16_t* text, int count, quint32* glyphs)
{
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[i];
        if (DrawsNothing(c)) {
            glyphs[i] = 0;
            continue;
        }
        // Units from SimpleLimit up, surrogates included, have no table slot, so the whole text
        // goes to the shaper.
        if (c >= SimpleLimit)
            return false;
        quint32& g = FGlyphs[c];
        if (g == Unknown) {
            // The slot is marked Complex before the lookup, so a failed lookup is remembered and
            // never tried again.
            g = Complex;
            if (MapsAlone(c) && FRaw.isValid()) {
                const QChar ch(c);
                quint32 index = 0;
                int n = 1;
                // Index 0 is the font's missing glyph, so a character the font lacks stays Complex
                // and its text is shaped.
                if (FRaw.glyphIndexesForChars(&ch, 1, &index, &n) && n == 1 && index != 0)
                    g = index;
            }
        }
        if (g == Complex)
            return false;
        glyphs[i] = g;
    }
    return true;
}

const TShapedText& TFontGlyphs::Shaped(const QString& text)
{
    if (auto it = FShaped.constFind(text); it != FShaped.cend())
        return *it;
    // The whole cache is dropped at MaxShaped entries, so a reference returned by an earlier call
    // is invalid after this one.
    if (FShaped.size() >= MaxShaped)
        FShaped.clear();
    TShapedText shaped;
    QTextLayout layout(text, FFont);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    qreal ascent = 0;
    if (line.isValid()) {
        line.setLineWidth(1e7);
        line.setPosition(QPointF(0, 0));
        ascent = line.ascent();
    }
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        TShapedRun r;
        r.Font = run.rawFont();
        r.Glyphs = run.glyphIndexes();
        r.Positions = run.positions();
        // The line sits at y 0, so subtracting the ascent moves glyphs from the line's top to the
        // baseline: with ascent 12, a glyph at y 12 ends up at 0.
        for (QPointF& p : r.Positions)
            p.ry() -= ascent;
        shaped.Runs.push_back(std::move(r));
    }
    return *FShaped.insert(text, std::move(shaped));
}

namespace {
std::function<void(const QGlyphRun&)>& Sink()
{
    static std::function<void(const QGlyphRun&)> sink;
    return sink;
}
} // namespace

void SetGlyphRunSink(std::function<void(const QGlyphRun&)> sink) { Sink() = std::move(sink); }

const std::function<void(const QGlyphRun&)>& GlyphRunSink() { return Sink(); }

} // namespace kiv

/*
 * Holds a rich text in a QTextDocument, loads it from RTF or plain bytes, measures how much of a
 * character range fits into a rectangle, and draws such a range onto a device context.
 * LoadFromBytes picks the encoding and hands the text either to the RTF reader or to SetText; the
 * face the reader reports becomes the default face that ResetDefaultFormat keeps. FormatRange and
 * DrawRange both convert the rectangle with PixelsToTwips and lay the text out through WalkLines
 * at 1440 pixels per inch. As a result, a range measured with FormatRange breaks into the same
 * lines when DrawRange draws it. DrawRange then scales that twip layout onto the device pixels of
 * the target rectangle.
 */
#include "platform/vcl/RichEdit.h"

#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiFonts.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/KivMath.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/RtfReader.h"

#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace kiv {

namespace {

// Text is laid out in twips, whatever the device, so the lines break alike at
// every resolution; fonts take whole twips.
constexpr double LayoutPixelsPerInch = 1440;
// The largest font size a rich text sets (1638 points) in twips.
constexpr int MaxFontTwips = 32760;

QFont MakeFont(const QString& face, double points, bool bold, bool italic, bool underline, bool strikeOut,
               double pixelsPerPoint)
{
    // Hinting, kerning and subpixel antialiasing are turned off so that glyph widths follow the
    // twip size and are not fitted to a device grid.
    QFont font(SubstituteFaceName(face));
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferMatch | QFont::NoSubpixelAntialias));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setItalic(italic);
    font.setUnderline(underline);
    font.setStrikeOut(strikeOut);
    // With the layout's 20 pixels per point, 12 points gives 240 pixels (twips); the clamp keeps
    // the size between 1 and 32760, that is 1638 points.
    const double pixels = std::nearbyint(points * pixelsPerPoint);
    font.setPixelSize(int(std::clamp(pixels, 1.0, double(MaxFontTwips))));
    return font;
}

// The format a run is drawn with: its own properties over the default.
QTextCharFormat Effective(const QTextCharFormat& own, const TRichDefaultFormat& def, double pixelsPerPoint)
{
    auto has = [&](int p) { return own.hasProperty(p); };
    QString face = def.Face;
    // Only the run's first family is used, and only when it is not empty; otherwise the default
    // face stays.
    if (has(QTextFormat::FontFamilies)) {
        const QStringList families = own.fontFamilies().toStringList();
        if (!families.isEmpty() && !families.first().isEmpty())
            face = families.first();
    }
    const double points = has(QTextFormat::FontPointSize) ? own.fontPointSize() : def.Points;
    // A weight of DemiBold (600) or more counts as bold, so a document weight of 600 draws bold.
    const bool bold = has(QTextFormat::FontWeight) ? own.fontWeight() >= QFont::DemiBold : def.Bold;
    const bool italic = has(QTextFormat::FontItalic) ? own.fontItalic() : def.Italic;
    // An underline style alone also makes the run take its own underline flag instead of the
    // default's.
    const bool underline = has(QTextFormat::TextUnderlineStyle) || has(QTextFormat::FontUnderline)
                               ? own.fontUnderline()
                               : def.Underline;
    const bool strike = has(QTextFormat::FontStrikeOut) ? own.fontStrikeOut() : def.StrikeOut;
    QTextCharFormat out;
    out.setFont(MakeFont(face, points, bold, italic, underline, strike, pixelsPerPoint));
    out.setForeground(has(QTextFormat::ForegroundBrush) ? own.foreground() : QBrush(def.Color));
    // The background is copied only when the run sets one; otherwise the run has no background
    // brush.
    if (has(QTextFormat::BackgroundBrush))
        out.setBackground(own.background());
    return out;
}

// One line of a laid-out range, in twips from the rectangle's top-left corner.
struct TLine {
    double Top = 0;
    double Bottom = 0;
    int32_t Next = 0;  // the first character after the line
};

// Lays out Start..End at Width twips, paragraph piece by paragraph
// piece, and hands each line to Visit until it answers false. Layouts are
// kept in Keep when given (to draw them). With Chunk, a paragraph piece is
// laid out only up to Chunk characters; when Visit takes every line before
// such a cut (the cut's own line may break otherwise), the walk stops and
// answers false: the caller walks again with a larger chunk.
bool WalkLines(const QTextDocument& doc, const TRichDefaultFormat& def, int32_t start, int32_t end, double width,
               const std::function<bool(const TLine&)>& visit, std::vector<std::unique_ptr<QTextLayout>>* keep,
               int32_t chunk = 0)
{
    const double pixelsPerInch = LayoutPixelsPerInch;
    const double pixelsPerPoint = pixelsPerInch / 72.0;
    // A missing indent or spacing property counts as 0; at 1440 pixels per inch the twip value
    // passes through unchanged.
    auto twips = [&](const QTextBlockFormat& f, int property) {
        return f.hasProperty(property) ? f.intProperty(property) * pixelsPerInch / 1440.0 : 0.0;
    };
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Tab stops fall every half inch, that is 720 twips.
    option.setTabStopDistance(std::max(1.0, pixelsPerInch / 2));
    double y = 0;
    // The walk starts at the paragraph holding Start and stops at the first paragraph that begins
    // at or after End.
    for (QTextBlock block = doc.findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        const int32_t bpos = block.position();
        const QString text = block.text();
        const int32_t tlen = int32_t(text.size());
        const int32_t from = std::max(start, bpos) - bpos;
        // From and To are offsets inside the paragraph's text, and To is never below From.
        int32_t to = std::max(from, std::min(end, bpos + tlen) - bpos);
        // Mark means the range runs past this paragraph's text into a following paragraph, so the
        // paragraph separator is inside the range. For example, a paragraph at 0 with 10
        // characters and End 15 has Mark set.
        bool mark = end > bpos + tlen && block.next().isValid();
        // In a cut piece the paragraph end is not reached, so the separator is not counted.
        const bool cut = chunk > 0 && to - from > chunk;
        if (cut) {
            to = from + chunk;
            mark = false;
        }
        const bool atStart = from == 0;
        const QTextBlockFormat bf = block.blockFormat();
        // Only the separator of a paragraph begun before Start is left, so it becomes a
        // zero-height line whose Next lies after the separator. A refusal from Visit ends the walk
        // as finished.
        if (!atStart && from == to) {
            // only the paragraph mark of a paragraph begun earlier
            if (mark && !visit(TLine{y, y, bpos + tlen + 1}))
                return true;
            continue;
        }
        const double left = twips(bf, rbpLeftIndent), right = twips(bf, rbpRightIndent);
        const double first = atStart ? twips(bf, rbpFirstIndent) : 0.0;
        // Space before is added only when the piece starts its paragraph, so a piece that
        // continues a paragraph gets none.
        if (atStart)
            y += twips(bf, rbpSpaceBefore);

        auto layout = std::make_unique<QTextLayout>(
            text.mid(from, to - from),
            Effective(block.charFormat(), def, pixelsPerPoint).font());
        QList<QTextLayout::FormatRange> formats;
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            // Each fragment is clipped to From..To and shifted so that its offsets count from the
            // start of the piece.
            const int32_t fs = std::max<int32_t>(fragment.position() - bpos, from);
            const int32_t fe = std::min<int32_t>(fragment.position() - bpos + fragment.length(), to);
            if (fe <= fs)
                continue;
            QTextLayout::FormatRange range;
            range.start = fs - from;
            range.length = fe - fs;
            range.format = Effective(fragment.charFormat(), def, pixelsPerPoint);
            formats.append(range);
        }
        // A piece with no fragment formats still gets the default format over all of its text.
        if (formats.isEmpty() && to > from) {
            QTextLayout::FormatRange range{0, to - from, Effective(QTextCharFormat(), def, pixelsPerPoint)};
            formats.append(range);
        }
        layout->setFormats(formats);
        QTextOption o = option;
        o.setAlignment(bf.alignment() & Qt::AlignHorizontal_Mask);
        layout->setTextOption(o);
        layout->setCacheEnabled(true);

        std::vector<TLine> lines;
        layout->beginLayout();
        for (bool firstLine = true;; firstLine = false) {
            QTextLine line = layout->createLine();
            if (!line.isValid())
                break;
            // The first line adds the first-line indent. The clamp keeps x inside 0..width-1, so a
            // negative indent never moves text left of the rectangle.
            const double x = std::clamp(left + (firstLine ? first : 0.0), 0.0, std::max(0.0, width - 1));
            // The line width is at least 1 twip, even when the indents exceed the width.
            line.setLineWidth(std::max(1.0, width - x - std::max(0.0, right)));
            line.setPosition(QPointF(x, y));
            TLine l;
            l.Top = y;
            l.Bottom = y + line.height();
            // Next is the document position just after the line's text.
            l.Next = bpos + from + line.textStart() + line.textLength();
            lines.push_back(l);
            y = l.Bottom;
        }
        layout->endLayout();
        // Without this fallback an empty paragraph would yield no line, so no height and no Next.
        if (lines.empty()) {
            // an empty paragraph still takes a line of its font
            const QFontMetricsF m(layout->font());
            lines.push_back(TLine{y, y + m.ascent() + m.descent(), bpos + from});
            y = lines.back().Bottom;
        }
        // For a paragraph at 100 with 20 characters and End 130, Mark is set and Next becomes 121,
        // just past the separator; otherwise Next is the piece end, limited to End.
        lines.back().Next = mark ? bpos + tlen + 1 : std::min(bpos + to, end);
        // The line at the cut may break differently once the rest of the paragraph follows, so it
        // is not handed on.
        if (cut)
            lines.pop_back();
        if (keep)
            keep->push_back(std::move(layout));
        for (const TLine& l : lines)
            if (!visit(l))
                return true;
        if (cut)
            return false;
        // Space after is added only when the paragraph's end lies inside the range.
        if (mark)
            y += twips(bf, rbpSpaceAfter);
    }
    return true;
}

// Characters of a paragraph laid out at first when measuring: a long
// paragraph is not laid out to its end for every piece of it.
constexpr int32_t MeasureChunk = 4096;

// Used only for bytes without a byte-order mark. At most the first four pairs are checked.
bool IsUtf16LE(const QByteArray& bytes)
{
    // text of the Latin range as UTF-16LE: zero high bytes
    if (bytes.size() < 2 || bytes.size() % 2 != 0)
        return false;
    const qsizetype pairs = std::min<qsizetype>(bytes.size() / 2, 4);
    // Each checked pair needs a non-zero low byte and a zero high byte, so "A\0B\0" passes, while
    // empty or odd-length input does not.
    for (qsizetype i = 0; i < pairs; ++i)
        if (bytes[2 * i] == 0 || bytes[2 * i + 1] != 0)
            return false;
    return true;
}

} // namespace

TRichEdit::TRichEdit() : FDocument(std::make_unique<QTextDocument>())
{
    FDocument->setUndoRedoEnabled(false);
}

TRichEdit::~TRichEdit() = default;

// Dropping the document face makes ResetDefaultFormat return to the plain defaults.
void TRichEdit::Clear()
{
    FDocument->clear();
    FDocumentFace.clear();
    ResetDefaultFormat();
}

void TRichEdit::LoadFromStream(TStream& stream)
{
    const int64_t size = stream.Size();
    // The size is checked before anything is read, and the document is cleared first, so a stream
    // that is too large leaves an empty document.
    if (size > RichEditMaxBytes) {
        Clear();
        throw ERtfError(QStringLiteral("Rich text of %1 bytes is larger than the limit of %2 bytes")
                            .arg(size)
                            .arg(RichEditMaxBytes));
    }
    // The whole stream is read, whatever its position was before.
    stream.SetPosition(0);
    LoadFromBytes(ReadRest(stream));
}

void TRichEdit::LoadFromBytes(const QByteArray& bytes)
{
    // Clearing first means that a refused or failing load leaves an empty document.
    Clear();
    if (bytes.size() > RichEditMaxBytes)
        throw ERtfError(QStringLiteral("Rich text of %1 bytes is larger than the limit of %2 bytes")
                            .arg(bytes.size())
                            .arg(RichEditMaxBytes));
    QString text;
    bool eightBit = false;
    // A UTF-8, UTF-16LE or UTF-16BE byte-order mark selects DecodeText.
    if (bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        text = DecodeText(bytes);
    } else if (IsUtf16LE(bytes)) {
        text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    } else {
        // Latin-1 maps each byte to one character, so the RTF reader sees the raw byte values and
        // is told they are 8-bit.
        text = QString::fromLatin1(bytes);
        eightBit = true;
    }
    if (LooksLikeRtf(text)) {
        FDocumentFace = ReadRtf(text, eightBit, *FDocument).DefaultFace;
        ResetDefaultFormat();
        return;
    }
    // Plain 8-bit text is decoded again as Windows-1252 rather than kept as Latin-1.
    SetText(eightBit ? DecodeWindows1252(bytes.constData(), bytes.size()) : text);
}

void TRichEdit::SetText(const QString& value)
{
    FDocument->clear();
    FDocumentFace.clear();
    QString text = value;
    // Text after the first NUL is dropped.
    if (const qsizetype nul = text.indexOf(QChar(0)); nul >= 0)
        text.truncate(nul);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // After line ends become LF, one trailing newline is removed, so "a\r\n" gives the single
    // paragraph "a" and no empty paragraph after it.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    // Control characters other than LF and tab become spaces.
    for (QChar& c : text)
        if (c.unicode() < 0x20 && c != QLatin1Char('\n') && c != QLatin1Char('\t'))
            c = QLatin1Char(' ');
    FDocument->setPlainText(text);
    ResetDefaultFormat();
}

// The document's character count includes its final paragraph separator, hence minus 1; an empty
// document gives 0.
int32_t TRichEdit::TextLength() const { return int32_t(std::max(0, FDocument->characterCount() - 1)); }

QString TRichEdit::TextRange(int32_t start, int32_t end) const
{
    const int32_t length = TextLength();
    // Start is clamped into 0..length and End into Start..length, so a reversed range gives empty
    // text.
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    QTextCursor cursor(FDocument.get());
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    QString text = cursor.selectedText();
    // Selected text holds paragraph separators as U+2029 and line separators as U+2028; they
    // become CR and 0x0B.
    text.replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\r'));
    text.replace(QChar(QChar::LineSeparator), QChar(0x0B));
    return text;
}

void TRichEdit::SetDefaultFont(const TFont& font)
{
    TRichDefaultFormat f;
    f.Face = font.Name();
    const int ppi = std::max(1, font.PixelsPerInch());
    // A height of -16 at 96 pixels per inch gives 12 points; a height of 0 gives 10 points.
    f.Points = font.Height() != 0 ? std::abs(font.Height()) * 72.0 / ppi : 10.0;
    f.Bold = (font.Style() & fsBold) != 0;
    f.Italic = (font.Style() & fsItalic) != 0;
    f.Underline = (font.Style() & fsUnderline) != 0;
    f.StrikeOut = (font.Style() & fsStrikeOut) != 0;
    const COLORREF rgb = ColorToRGB(font.Color());
    // The COLORREF holds red in its low byte, then green, then blue.
    f.Color = QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
    FDefault = f;
}

void TRichEdit::ResetDefaultFormat()
{
    FDefault = TRichDefaultFormat();
    if (!FDocumentFace.isEmpty())
        FDefault.Face = FDocumentFace;
}

// Edges are inclusive. The width is converted separately from Left, so the size does not depend on
// how Left rounds. For example, 0..95 at 96 ppi gives 0..1439. A pixels-per-inch value of 0 or
// less gives 0.
TRect PixelsToTwips(const TRect& rect, int32_t pixelsPerInchX, int32_t pixelsPerInchY)
{
    auto scale = [](int64_t v, int32_t ppi) {
        return ppi > 0 ? int32_t(std::clamp<int64_t>(Round64(double(v) * 1440.0 / ppi), INT32_MIN, INT32_MAX)) : 0;
    };
    TRect r;
    r.Left = scale(rect.Left, pixelsPerInchX);
    r.Top = scale(rect.Top, pixelsPerInchY);
    const int32_t width = scale(int64_t(rect.Right) - rect.Left + 1, pixelsPerInchX);
    const int32_t height = scale(int64_t(rect.Bottom) - rect.Top + 1, pixelsPerInchY);
    r.Right = int32_t(std::clamp<int64_t>(int64_t(r.Left) + width - 1, INT32_MIN, INT32_MAX));
    r.Bottom = int32_t(std::clamp<int64_t>(int64_t(r.Top) + height - 1, INT32_MIN, INT32_MAX));
    return r;
}

TRichFit TRichEdit::FormatRange(const TRichRange& range, bool forceLine) const
{
    const int32_t length = TextLength();
    const int32_t start = std::clamp(range.Start, 0, length);
    // A negative End means the end of the text.
    const int32_t end = range.End < 0 ? length : std::clamp(range.End, start, length);
    TRichFit fit{start, 0};
    if (start >= end || range.PixelsPerInchX < 1 || range.PixelsPerInchY < 1)
        return fit;
    const TRect twips = PixelsToTwips(range.Rect, range.PixelsPerInchX, range.PixelsPerInchY);
    const double width = double(int64_t(twips.Right) - twips.Left + 1);
    const double height = double(int64_t(twips.Bottom) - twips.Top + 1);
    if (width < 1)
        return fit;
    double bottom = 0;
    bool any = false;
    // Chunks grow 4096, 16384, ... until a walk finishes or the chunk reaches INT32_MAX.
    for (int64_t chunk = MeasureChunk;; chunk *= 4) {
        fit.Next = start;
        bottom = 0;
        any = false;
        const bool done = WalkLines(
            *FDocument, FDefault, start, end, width,
            [&](const TLine& line) {
                // A line ending more than 0.01 twips below the height is refused. With forceLine
                // the first line is always taken, even when it is taller than the rectangle.
                if (line.Bottom > height + 0.01 && !(forceLine && !any))
                    return false;
                any = true;
                fit.Next = line.Next;
                bottom = line.Bottom;
                return true;
            },
            nullptr, int32_t(std::min<int64_t>(chunk, INT32_MAX)));
        if (done || chunk >= INT32_MAX)
            break;
    }
    // Bottom is rounded up with the same tolerance: 240.004 gives 240 rather than 241.
    fit.Bottom = int32_t(std::clamp(std::ceil(bottom - 0.01), 0.0, double(INT32_MAX)));
    return fit;
}

int32_t TRichEdit::DrawRange(HDC dc, const TRichRange& range) const
{
    const int32_t length = TextLength();
    const int32_t start = std::clamp(range.Start, 0, length);
    const int32_t end = range.End < 0 ? length : std::clamp(range.End, start, length);
    if (start >= end || range.PixelsPerInchX < 1 || range.PixelsPerInchY < 1)
        return start;
    // laid out in twips as measured, then scaled into the target
    const TRect twips = PixelsToTwips(range.Rect, range.PixelsPerInchX, range.PixelsPerInchY);
    // Width and height are at least 1, so the scale divisions below never divide by zero.
    const double width = double(std::max<int64_t>(1, int64_t(twips.Right) - twips.Left + 1));
    const double height = double(std::max<int64_t>(1, int64_t(twips.Bottom) - twips.Top + 1));
    std::vector<std::unique_ptr<QTextLayout>> layouts;
    // The whole range is laid out with no height limit and no chunk; the clip below hides lines
    // beyond the rectangle.
    WalkLines(*FDocument, FDefault, start, end, width, [](const TLine&) { return true; }, &layouts);
    // twips to device pixels: the target's corners through the context's
    // mapping
    const TRect t = range.Target.value_or(range.Rect);
    // The corner past Right and Bottom is used, so inclusive edges map to the full extent in
    // device pixels.
    TPoint p[2] = {{t.Left, t.Top}, {t.Right + 1, t.Bottom + 1}};
    LPtoDP(dc, p, 2);
    // The scale is in device pixels per twip; for example, 1440 twips mapped onto 96 device pixels
    // gives 96/1440.
    const double scaleX = (p[1].x - p[0].x) / width;
    const double scaleY = (p[1].y - p[0].y) / height;
    const QColor color = FDefault.Color;
    PaintOnDC(dc, "DrawRichText", {t.Left, t.Top, t.Right, t.Bottom, start, end}, TextRange(start, end),
              [&](QPainter& painter) {
                  painter.translate(p[0].x, p[0].y);
                  painter.scale(scaleX, scaleY);
                  // the range never paints outside its rectangle
                  painter.setClipRect(QRectF(0, 0, width, height),
                                      painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
                  painter.setRenderHint(QPainter::Antialiasing, false);
                  painter.setPen(color);
                  for (const auto& layout : layouts)
                      layout->draw(&painter, QPointF(0, 0));
              });
    // End is returned even when not all of the range fits; to get the part that fits, a caller has
    // to use FormatRange's Next.
    return end;
}

} // namespace kiv

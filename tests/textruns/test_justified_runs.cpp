// Justified memo lines on screen: `kiv render` draws each stretch of a line
// that the justification does not pull apart as one shaped run, so Hebrew
// reads right to left and Arabic letters join, as in one text call; a line
// spread over the width keeps the word order of one call.
#include "output/KivFile.h"
#include "output/KivOut.h"
#include "platform/vcl/Graphics.h"
#include "support/PrinterTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kiv;

namespace {

struct TLine {
    const char* Name;
    QString Text;             // words separated by single blanks
    std::vector<int> Visual;  // the words from left to right on a spread line
};

const std::vector<TLine>& Lines()
{
    static const std::vector<TLine> lines{
        {"Hebrew", QString::fromUtf8("שלום עולם יפה"), {2, 1, 0}},
        {"Arabic", QString::fromUtf8("مرحبا بالعالم سلام"), {2, 1, 0}},
        {"Latin", QStringLiteral("Quarterly statements follow"), {0, 1, 2}},
        {"Hebrew with a Latin name and numbers", QString::fromUtf8("שלום Big Co 42 יפה 7"), {0, 1, 2, 3, 5, 4}},
        {"Latin with Hebrew words", QString::fromUtf8("Dear שלום עולם friend"), {0, 2, 1, 3}},
    };
    return lines;
}

// Rows of the page file (96 pixels per inch): line I justified over the
// width at SpreadY(I), as the last line of a paragraph at LastY(I); the
// same texts drawn with one call each: whole lines at LastY(I) on page 2,
// words one per row at WordY(I, K) on page 3.
constexpr int Left = 40, Right = 700, Band = 32;
int SpreadY(size_t i) { return 40 + int(i) * 2 * Band; }
int LastY(size_t i) { return SpreadY(i) + Band; }
int WordY(size_t i, size_t k) { return 40 + int(i * 6 + k) * Band; }

TFont Font()
{
    TFont f;
    f.SetName(QStringLiteral("DejaVu Sans"));
    f.SetSize(16);
    f.SetColor(clBlack);
    return f;
}

void WritePageFile(const QString& file)
{
    TKivOutput job;
    job.SetDestination(kdKivFile);
    job.SetFileName(file);
    job.SetPixelsPerInchX(96);
    job.SetPixelsPerInchY(96);
    job.BeginDoc();
    TKivCanvas& c = job.KivCanvas();
    auto prepare = [&] {
        TBrush clear;
        clear.SetStyle(TBrushStyle::bsClear);
        c.SetBrush(clear);
        c.SetFont(Font());
        c.SetTextAlign(TA_LEFT | TA_TOP);
    };
    prepare();
    const TRect full{Left, 0, Right, 1000};
    for (size_t i = 0; i < Lines().size(); ++i) {
        const QString& text = Lines()[i].Text;
        c.TextJustify(TRect{Left, SpreadY(i), Right, SpreadY(i) + Band}, Left, SpreadY(i), text, false, full);
        c.TextJustify(TRect{Left, LastY(i), Right, LastY(i) + Band}, Left, LastY(i), text, true, full);
    }
    job.NewPage();
    prepare();
    for (size_t i = 0; i < Lines().size(); ++i)
        c.Textout(Left, LastY(i), Lines()[i].Text);
    job.NewPage();
    prepare();
    for (size_t i = 0; i < Lines().size(); ++i) {
        const QStringList words = Lines()[i].Text.split(u' ');
        for (qsizetype k = 0; k < words.size(); ++k)
            c.Textout(Left, WordY(i, size_t(k)), words[k]);
    }
    job.EndDoc();
}

bool Ink(QRgb p) { return qGray(p) < 160; }

// The rows [top, top + height) of an image, ink as black and the rest white.
QImage InkOf(const QImage& image, QRect area)
{
    area &= image.rect();
    QImage out(area.size(), QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x)
            out.setPixel(x, y, Ink(image.pixel(area.left() + x, area.top() + y)) ? 0xFF000000u : 0xFFFFFFFFu);
    return out;
}

QRect InkBox(const QImage& ink)
{
    QRect box;
    for (int y = 0; y < ink.height(); ++y)
        for (int x = 0; x < ink.width(); ++x)
            if (ink.pixel(x, y) == 0xFF000000u)
                box |= QRect(x, y, 1, 1);
    return box;
}

// The ink of an area cut into pieces where at least Gap columns stay blank.
std::vector<QImage> Pieces(const QImage& ink, int gap)
{
    std::vector<QImage> out;
    int start = -1, blank = 0;
    auto close = [&](int end) {
        const QImage part = ink.copy(QRect(start, 0, end - start, ink.height()));
        out.push_back(part.copy(InkBox(part)));
        start = -1;
    };
    for (int x = 0; x < ink.width(); ++x) {
        bool any = false;
        for (int y = 0; y < ink.height() && !any; ++y)
            any = ink.pixel(x, y) == 0xFF000000u;
        if (any) {
            if (start < 0)
                start = x;
            blank = 0;
        } else if (start >= 0 && ++blank >= gap) {
            close(x - blank + 1);
        }
    }
    if (start >= 0)
        close(ink.width() - blank);
    return out;
}

// Pixels that differ between two ink pictures; a size mismatch counts every pixel.
int Differing(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return std::max(a.width() * a.height(), b.width() * b.height());
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

int InkCount(const QImage& ink)
{
    int n = 0;
    for (int y = 0; y < ink.height(); ++y)
        for (int x = 0; x < ink.width(); ++x)
            n += ink.pixel(x, y) == 0xFF000000u;
    return n;
}

} // namespace

TEST(JustifiedRuns, KivRenderShapesJustifiedLinesAsOneCallDoes)
{
    QTemporaryDir dir(QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("runs-XXXXXX")));
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("lines.kiv"));
    WritePageFile(file);
    const QString kiv = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../apps/kiv"));

    struct TView {
        int Dpi, Zoom;
    };
    for (const TView view : {TView{96, 100}, TView{120, 150}}) {
        const int device = view.Dpi * view.Zoom / 100;
        SCOPED_TRACE(testing::Message() << view.Dpi << " dpi at " << view.Zoom << " %");
        const QString out = dir.filePath(QStringLiteral("out-%1-%2").arg(view.Dpi).arg(view.Zoom));
        const kivtest::TProgramResult r = kivtest::RunHeadless(
            kiv, {QStringLiteral("render"), file, QStringLiteral("--out"), out, QStringLiteral("--dpi"),
                  QString::number(view.Dpi), QStringLiteral("--zoom"), QString::number(view.Zoom)});
        ASSERT_EQ(r.exitCode, 0) << r.errLines.join(u'\n').toStdString();
        const QImage lines(QDir(out).filePath(QStringLiteral("lines-1.png")));
        const QImage calls(QDir(out).filePath(QStringLiteral("lines-2.png")));
        const QImage words(QDir(out).filePath(QStringLiteral("lines-3.png")));
        ASSERT_FALSE(lines.isNull());
        ASSERT_FALSE(calls.isNull());
        ASSERT_FALSE(words.isNull());
        auto px = [&](int v) { return v * device / 96; };
        auto band = [&](int x, int top, int right) { return QRect(px(x), px(top), px(right - x), px(Band)); };

        for (size_t i = 0; i < Lines().size(); ++i) {
            SCOPED_TRACE(Lines()[i].Name);
            // the last line of a paragraph: one run from its start, the pixels of one call
            const QImage last = InkOf(lines, band(0, LastY(i), Right + 20));
            const QImage whole = InkOf(calls, band(0, LastY(i), Right + 20));
            ASSERT_GT(InkCount(whole), 100);
            EXPECT_EQ(Differing(last, whole), 0);

            // a line spread over the width: each word a whole run of its own, in reading order
            const qsizetype count = Lines()[i].Text.count(u' ') + 1;
            const std::vector<QImage> pieces = Pieces(InkOf(lines, band(0, SpreadY(i), Right + 20)), px(24));
            ASSERT_EQ(pieces.size(), size_t(count));
            for (size_t v = 0; v < pieces.size(); ++v) {
                const int k = Lines()[i].Visual[v];
                const QImage word = InkOf(words, band(0, WordY(i, size_t(k)), Right + 20));
                const QImage alone = word.copy(InkBox(word));
                ASSERT_GT(InkCount(alone), 20);
                EXPECT_EQ(Differing(pieces[v], alone), 0) << "word " << k << " at place " << v;
            }
        }
    }
}

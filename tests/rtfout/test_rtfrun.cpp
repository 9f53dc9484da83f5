// A report run into an RTF document: rows of bands, tab stops of labels,
// page breaks and borders, the text kinds, and what a failed run leaves.
#include "RtfTestUtil.h"
#include "support/RunTestUtil.h"

#include "output/KivMemoU.h"
#include "report/ZeqCtrl.h"
#include "report/ZeqRtf.h"

#include <QDir>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <numeric>
#include <gtest/gtest.h>

using namespace kiv;
using namespace kivtest;

namespace {

QString DocName(const TReportFixture& f) { return f.Dir.filePath(QStringLiteral("doc.rtf")); }

// Runs the fixture's report into its document and gives back the document.
QByteArray RunRtf(TReportFixture& f)
{
    f.Page->SetOutputType(otRichText);
    f.Page->SetRtfFile(DocName(f));
    f.Report->Run();
    return ReadAll(DocName(f));
}

TTestLabel* Label(TReportFixture& f, TZeqBand* band, const QString& caption, int left,
                  TZeqHorizontalAlign align = laLeft)
{
    TTestLabel* label = f.AddLabel(band, caption, nullptr, left);
    label->SetHorizontalAlign(align);
    return label;
}

} // namespace

// A font given by its cell height (a positive height) writes the size of
// its letters, as the pages print them, in place of one point.
TEST(RtfRun, CellHeightFontsWriteTheSizeOfTheirLetters)
{
    TReportFixture f(Rows(1));
    TTestLabel* label = Label(f, f.Foot, QStringLiteral("cell"), 0);
    label->SetParentFont(false);
    label->Font().SetName(QStringLiteral("Arial"));
    label->Font().SetHeight(26);
    const QByteArray doc = RunRtf(f);
    QFont face(QStringLiteral("Liberation Sans"));
    face.setHintingPreference(QFont::PreferNoHinting);
    face.setPixelSize(1000);
    const QFontMetricsF m(face);
    const double letters = 26 * 1000 / (m.ascent() + m.descent());
    const int points = qRound(letters * 72 / label->Font().PixelsPerInch());
    const auto written = QRegularExpression(QStringLiteral(R"(\\fs(\d+) (\\tab )?cell)")).match(QString::fromLatin1(doc));
    ASSERT_TRUE(written.hasMatch()) << doc.toStdString();
    EXPECT_EQ(written.captured(1).toInt(), 2 * points);
}

// A band writes one paragraph per row until its labels have ended; a label
// waits for its row, one with RtfPrint off or refused by its print-when
// writes nothing, and a band of no height ends no paragraph.
TEST(RtfRun, RowsOfBands)
{
    TReportFixture f(Rows(2));
    f.PageHead->SetHeight(0);
    Label(f, f.Detail, QStringLiteral("C"), 200)->SetRow(2);
    Label(f, f.Detail, QStringLiteral("B"), 100)->SetRtfPrint(false);
    Label(f, f.Detail, QStringLiteral("S"), 150)->LabelPrintWhen = [](TZeqLabel*, bool&) {};
    const QByteArray doc = RunRtf(f);
    // Header and footer come first; the header's row, of no height, ends
    // only with the header (this flat reading runs it on into the footer).
    // A row runs on past the paper's edge (4 inches) rather than wrap.
    EXPECT_TRUE(doc.contains("{\\header \\pard\\ri-5760 \\plain\\f1\\fs16 \\tx1 \\tab PH}")) << doc.toStdString();
    EXPECT_EQ(RtfParagraphs(doc),
              QStringList({"\tPH\tPF", "\tN1", "", "\tC", "\tN2", "", "\tC", "\tRF"}))
        << doc.toStdString();
    EXPECT_EQ(doc.count('{'), doc.count('}'));
    EXPECT_TRUE(doc.endsWith("}"));
}

// Labels go left to right by their tab anchor, each on a tab stop of its
// alignment's kind; labels at one anchor keep their order.
TEST(RtfRun, TabStopsByAnchor)
{
    TReportFixture f(Rows(1));
    Label(f, f.Detail, QStringLiteral("R"), 200, laRight);
    Label(f, f.Detail, QStringLiteral("M"), 100, laCenter);
    Label(f, f.Detail, QStringLiteral("L"), 50);
    Label(f, f.Detail, QStringLiteral("L2"), 50);
    const QByteArray doc = RunRtf(f);
    EXPECT_TRUE(RtfParagraphs(doc).contains(QStringLiteral("\tN1\tL\tL2\tM\tR"))) << doc.toStdString();
    // At 100 pixels per inch: 0 (moved to 1 twip), 50, 50, 150 and 300 pixels.
    EXPECT_TRUE(doc.contains("\\tx1 \\tx720 \\tx720 \\tqc\\tx2160 \\tqr\\tx4320 ")) << doc.toStdString();
}

// A band that starts a new page breaks before its first row only; borders
// mark every row, and a box is closed by an empty paragraph.
TEST(RtfRun, PageBreaksAndBorders)
{
    struct Case { TZeqBorderType border; QByteArray words; int extraParagraphs; };
    for (const Case& c : {Case{btNone, "\\brdr", 0}, Case{btSingle, "\\box\\brdrs ", 3},
                          Case{btUnderLine, "\\brdrb\\brdrs ", 0}}) {
        SCOPED_TRACE(c.words.toStdString());
        TReportFixture f(Rows(3));
        f.Detail->SetNewPage(true);
        f.Detail->SetBorderType(c.border);
        Label(f, f.Detail, QStringLiteral("second"), 10)->SetRow(1);
        const QByteArray doc = RunRtf(f);
        EXPECT_EQ(doc.count("\\page"), 2) << doc.toStdString();
        EXPECT_EQ(doc.count(c.words), c.border == btNone ? 0 : 6);
        // PH, three records of two rows, RF, PF
        EXPECT_EQ(RtfParagraphs(doc).size(), 1 + 6 + c.extraParagraphs + 2);
    }
}

// Memo labels write a line per row with a tab stop per tab part; check
// labels write Y or N; total labels their figure. Before and after events
// pair up once per written row.
TEST(RtfRun, TextKinds)
{
    TReportFixture f(Rows(3));
    auto id = f.AddField(QStringLiteral("IdVar"), QStringLiteral("Id"));
    auto memo = new TZeqTextLabel(f.Form);
    memo->SetParent(f.Foot);
    memo->SetBounds(0, 0, 250, 17);
    memo->SetWrapText(true);
    memo->SetCaption(QStringLiteral("one\ttwo\r\n{three}"));
    int before = 0, after = 0;
    memo->OnBeforePrint = [&](TZeqLabel*) { ++before; };
    memo->OnAfterPrint = [&](TZeqLabel*) { ++after; };
    auto checked = new TZeqCheckLabel(f.Form);
    checked->SetParent(f.Foot);
    checked->SetLeft(260);
    auto unchecked = new TZeqCheckLabel(f.Form);
    unchecked->SetParent(f.Foot);
    unchecked->SetLeft(270);
    auto no = new TZeqExprVar(f.Form);
    no->SetName(QStringLiteral("No"));
    no->SetParent(f.Page);
    no->SetDataType(dtypeBoolean);
    no->SetUpdateLevel(f.Foot->UpdateLevel());
    no->OnGetData = [](TZeqVar* var) { var->SetAsBoolean(false); };
    unchecked->SetVariable(no);
    auto total = new TZeqTotalvar(f.Form);
    total->SetName(QStringLiteral("IdTotal"));
    total->SetParent(f.Page);
    total->SetVariable(id);
    total->SetUpdateLevel(f.Detail->UpdateLevel());
    auto sum = new TZeqTotalvarLabel(f.Form);
    sum->SetParent(f.Foot);
    sum->SetBounds(280, 0, 20, 17);
    sum->SetTotalVariable(total);
    f.Foot->Labels().front()->SetRtfPrint(false);
    const QByteArray doc = RunRtf(f);
    const QStringList paragraphs = RtfParagraphs(doc);
    EXPECT_TRUE(paragraphs.contains(QStringLiteral("\tone\ttwo\tY\tN\t6.00"))) << doc.toStdString();
    EXPECT_TRUE(paragraphs.contains(QStringLiteral("\t{three}"))) << doc.toStdString();
    EXPECT_EQ(before, 2);
    EXPECT_EQ(after, 2);
    // The memo's parts on stops of their own: the text spot (3 pixels in)
    // and the next half inch past it.
    EXPECT_TRUE(doc.contains("\\tx43 \\tx763 ")) << doc.toStdString();
}

// Each row is exactly as high as its share of the band on a page: a band's
// rows add up to the height it prints with (a stretching memo's band to its
// lines and border margins), the rows after the first to a line each.
TEST(RtfRun, RowsAreExactlyAsHighAsTheBandOnAPage)
{
    struct Case { bool stretch; int lines; };
    for (const Case& c : {Case{true, 1}, Case{true, 3}, Case{true, 7}, Case{false, 1}}) {
        SCOPED_TRACE(testing::Message() << "stretch " << c.stretch << ", lines " << c.lines);
        TReportFixture f(Rows(1));
        f.Foot->SetStretch(c.stretch);
        f.Foot->Labels().front()->SetRtfPrint(false);
        auto memo = new TZeqTextLabel(f.Form);
        memo->SetParent(f.Foot);
        memo->SetBounds(0, 2, 250, 17);
        memo->SetWrapText(true);
        memo->SetStretch(c.stretch);
        QStringList text;
        for (int i = 0; i < c.lines; ++i)
            text << QStringLiteral("line%1").arg(i);
        memo->SetCaption(text.join(QStringLiteral("\r\n")));
        const QByteArray doc = RunRtf(f);
        // The exact heights of the rows whose text starts with "line".
        std::vector<int> rows;
        for (const QString& par : QString::fromLatin1(doc).split(QStringLiteral("\\par "))) {
            const qsizetype at = par.indexOf(QStringLiteral("\\sl-"));
            if (at >= 0 && par.contains(QStringLiteral("line")))
                rows.push_back(par.mid(at + 4).section(QLatin1Char('\\'), 0, 0).toInt());
        }
        ASSERT_EQ(int(rows.size()), c.lines) << doc.toStdString();
        const int lh = memo->KivMemo().LineHeight(), bm = memo->BorderMargin();
        ASSERT_GT(lh, 0);
        const int pixels = c.stretch ? std::max(20, 2 + c.lines * lh + 2 * bm) : 20;
        // 100 pixels per inch: 14.4 twips a pixel.
        EXPECT_EQ(std::accumulate(rows.begin(), rows.end(), 0), qRound(pixels * 14.4)) << doc.toStdString();
        for (size_t r = 1; r < rows.size(); ++r)
            EXPECT_NEAR(rows[r], lh * 14.4, 1.0);  // a running sum rounds each row
    }
}

// Each line of a band (labels below every label of the line above) is a
// row of its own with its own tab stops, as high as it stands below the
// line above; what the band has below its last line follows that row. A
// shape across both lines writes nothing and joins none, and a label's Row
// still puts it on a later row.
TEST(RtfRun, LinesOfABandAreRowsOfTheirOwn)
{
    TReportFixture f(Rows(1));
    f.Detail->SetHeight(50);
    f.AddLabel(f.Detail, QStringLiteral("A"), nullptr, 100, 2);
    f.AddLabel(f.Detail, QStringLiteral("C"), nullptr, 0, 25);
    f.AddLabel(f.Detail, QStringLiteral("D"), nullptr, 100, 25)->SetRow(1);
    f.AddLabel(f.Detail, QStringLiteral("E"), nullptr, 150, 2)->SetRow(2);
    auto shape = new TZeqShape(f.Form);
    shape->SetParent(f.Detail);
    shape->SetBounds(300, 0, 20, 50);
    const QByteArray doc = RunRtf(f);
    const QStringList paragraphs = RtfParagraphs(doc);
    const qsizetype first = paragraphs.indexOf(QStringLiteral("\tN1\tA"));
    ASSERT_GE(first, 0) << doc.toStdString();
    EXPECT_EQ(paragraphs.mid(first, 3), QStringList({"\tN1\tA", "\tC\tD", "\tE"})) << doc.toStdString();
    // 100 pixels per inch, 14.4 twips a pixel: rows of 12, 23 and 12 pixels
    // (the third is E's own), then the 3 left of the band's 50.
    const qsizetype at = doc.indexOf("\\tab N1");
    ASSERT_GE(at, 0);
    const qsizetype from = doc.lastIndexOf("\\pard", at);
    const QByteArray record = doc.mid(from, doc.indexOf("\\par ", doc.indexOf("\\tab E", at)) - from);
    EXPECT_EQ(record.count("\\sl-"), 3) << record.toStdString();
    for (const char* words : {"\\sl-173\\slmult0 \\tx1 \\tx1440 ", "\\sl-331\\slmult0 \\tx1 \\tx1440 ",
                              "\\sl-173\\slmult0 \\sa43 \\tx2160 "})
        EXPECT_TRUE(record.contains(words)) << words << "\n" << record.toStdString();
}

// The document replaces an older one only when the run ends; a cancelled
// run leaves the older one as it was, and nothing else in its folder.
TEST(RtfRun, CancelledRunKeepsTheOlderDocument)
{
    TReportFixture f(Rows(3));
    {
        QFile older(DocName(f));
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("older");
    }
    f.Detail->OnBeforePrint = [&](TZeqBand*) { f.Report->SetCancelPrintJob(true); };
    EXPECT_EQ(RunRtf(f), QByteArray("older"));
    EXPECT_EQ(QDir(f.Dir.path()).entryList(QDir::Files), QStringList({"doc.rtf"}));

    f.Detail->OnBeforePrint = nullptr;
    EXPECT_TRUE(RtfParagraphs(RunRtf(f)).contains(QStringLiteral("\tN3")));
    EXPECT_EQ(QDir(f.Dir.path()).entryList(QDir::Files), QStringList({"doc.rtf"}));
}

// Without a file name the document is KivRtf.rtf in the current folder.
TEST(RtfRun, DefaultFileName)
{
    TReportFixture f(Rows(1));
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(f.Dir.path()));
    f.Page->SetOutputType(otRichText);
    f.Page->SetRtfFile(QStringLiteral("  "));
    f.Report->Run();
    QDir::setCurrent(saved);
    EXPECT_TRUE(RtfParagraphs(ReadAll(f.Dir.filePath(QStringLiteral("KivRtf.rtf")))).contains(QStringLiteral("\tN1")));
}

// The sales report example run as a program over a database it makes:
// its PDF, read back as text, holds every order once, each region's total
// and the grand total as sqlite3 sums them, and "Page n of m" with the right
// m on every page; a missing database, a bad form and a bad query each give
// one line and a non-zero exit.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "rtfout/PdfWords.h"
#include "rtfout/RtfTestUtil.h"
#include "support/ProgramRun.h"

namespace {

using Result = kivtest::TProgramResult;

Result RunProgram(const QString& program, const QStringList& args) { return kivtest::RunHeadless(program, args); }

QString SalesReport()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../examples/salesreport"));
}

QString FormFile()
{
    return QDir(QStringLiteral(KIV_FIXTURES)).filePath(QStringLiteral("../../examples/salesreport/sales.kfm"));
}

// Rows of a query through the sqlite3 program, fields split at '|'.
std::vector<QStringList> Sql(const QString& db, const QString& query)
{
    const Result r = RunProgram(QStringLiteral("sqlite3"), {db, query});
    EXPECT_EQ(r.exitCode, 0) << r.errLines.join(u'\n').toStdString();
    std::vector<QStringList> rows;
    for (const QString& line : r.out.split(u'\n', Qt::SkipEmptyParts))
        rows.push_back(line.split(u'|'));
    return rows;
}

// "1234.50" as the report shows it: "1,234.50".
QString Money(const QString& plain)
{
    QString s = plain;
    const bool negative = s.startsWith(u'-');
    if (negative)
        s.remove(0, 1);
    int dot = int(s.indexOf(u'.'));
    for (int i = dot - 3; i > 0; i -= 3)
        s.insert(i, u',');
    return negative ? u'-' + s : s;
}

class SalesExample : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        FDir = new QTemporaryDir(
            QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("example-XXXXXX")));
        const Result run = RunProgram(SalesReport(), {QStringLiteral("--make-database"), QStringLiteral("400"),
                                                      QStringLiteral("--database"), Db(), QStringLiteral("--out"),
                                                      Path(QStringLiteral("sales.kiv")), QStringLiteral("--pdf"),
                                                      Path(QStringLiteral("sales.pdf"))});
        ASSERT_EQ(run.exitCode, 0) << run.errLines.join(u'\n').toStdString();
        const Result text = RunProgram(QStringLiteral("pdftotext"),
                                       {QStringLiteral("-layout"), Path(QStringLiteral("sales.pdf")), QStringLiteral("-")});
        ASSERT_EQ(text.exitCode, 0);
        FPages = new QStringList(text.out.split(u'\f'));
        while (!FPages->isEmpty() && FPages->last().trimmed().isEmpty())
            FPages->removeLast();
    }
    static void TearDownTestSuite()
    {
        delete FDir;
        FDir = nullptr;
        delete FPages;
        FPages = nullptr;
    }
    static QString Path(const QString& name) { return QDir(FDir->path()).filePath(name); }
    static QString Db() { return Path(QStringLiteral("sales.db")); }
    static QString Text() { return FPages ? FPages->join(u'\n') : QString(); }
    // Docs converted to PDF by the word processor into OutDir, with a profile
    // of its own. A conversion has its own time limit: one that overruns is
    // killed (with the word processor it started) and fails the test.
    static Result ConvertToPdf(const QStringList& docs, const QString& outDir)
    {
        return kivtest::RunHeadless(
            QStringLiteral("soffice"),
            QStringList{QStringLiteral("-env:UserInstallation=file://") + Path(QStringLiteral("lo-profile")),
                        QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                        QStringLiteral("--outdir"), outDir} +
                docs,
            {}, kConversionLimit);
    }
    static constexpr std::chrono::seconds kConversionLimit{300};
    static QStringList* FPages;

private:
    static QTemporaryDir* FDir;
};

QTemporaryDir* SalesExample::FDir = nullptr;
QStringList* SalesExample::FPages = nullptr;

TEST_F(SalesExample, EveryOrderHasItsLineOnce)
{
    const QString text = Text();
    const auto orders = Sql(Db(), QStringLiteral("SELECT id, order_date, printf('%.2f', amount) FROM orders"));
    ASSERT_EQ(orders.size(), 400u);
    for (const QStringList& o : orders) {
        const QRegularExpression line(QStringLiteral("^\\s*%1\\s+%2\\s.*\\s%3(\\s|$)")
                                          .arg(o[0], o[1], QRegularExpression::escape(Money(o[2]))),
                                      QRegularExpression::MultilineOption);
        int count = 0;
        for (auto it = line.globalMatch(text); it.hasNext(); it.next())
            ++count;
        EXPECT_EQ(count, 1) << "order " << o[0].toStdString();
    }
}

// The notes memo stretches, across page breaks too: each order's notes begin
// and end once.
TEST_F(SalesExample, EveryNoteBeginsAndEndsOnce)
{
    const QString text = Text();
    const auto count = [&](const QString& condition) {
        const auto rows = Sql(Db(), QStringLiteral("SELECT COUNT(*) FROM orders o JOIN customers c ON c.id = o.customer_id "
                                                   "WHERE ") + condition);
        return rows.empty() ? -1 : rows[0][0].toInt();
    };
    const int longNotes = count(QStringLiteral("c.notes LIKE 'Long-standing account.%'"));
    ASSERT_GT(longNotes, 10);
    EXPECT_EQ(int(text.count(QStringLiteral("Long-standing account."))), longNotes);
    EXPECT_EQ(int(text.count(QStringLiteral("as well as by mail."))), longNotes);
    EXPECT_EQ(int(text.count(QStringLiteral("Prefers morning deliveries."))),
              count(QStringLiteral("c.notes = 'Prefers morning deliveries.'")));
}

TEST_F(SalesExample, RegionTotalsAndGrandTotalAreTheSums)
{
    const QString text = Text();
    QStringList regions, totals;
    static const QRegularExpression head(QStringLiteral("^\\s*Region\\s+(\\w+)\\s*$"),
                                         QRegularExpression::MultilineOption);
    for (auto it = head.globalMatch(text); it.hasNext();)
        regions << it.next().captured(1);
    regions.removeDuplicates();
    static const QRegularExpression total(QStringLiteral("Region total\\s+(\\S+)"));
    for (auto it = total.globalMatch(text); it.hasNext();)
        totals << it.next().captured(1);
    QStringList wantRegions, wantTotals;
    for (const QStringList& r :
         Sql(Db(), QStringLiteral("SELECT r.name, printf('%.2f', SUM(o.amount)) FROM orders o "
                                  "JOIN customers c ON c.id = o.customer_id JOIN regions r ON r.id = c.region_id "
                                  "GROUP BY r.name ORDER BY r.name"))) {
        wantRegions << r[0];
        wantTotals << Money(r[1]);
    }
    EXPECT_EQ(regions, wantRegions);
    EXPECT_EQ(totals, wantTotals);
    const auto grand = Sql(Db(), QStringLiteral("SELECT printf('%.2f', SUM(amount)) FROM orders"));
    ASSERT_EQ(grand.size(), 1u);
    static const QRegularExpression grandLine(QStringLiteral("Grand total\\s+(\\S+)"));
    QStringList grands;
    for (auto it = grandLine.globalMatch(text); it.hasNext();)
        grands << it.next().captured(1);
    EXPECT_EQ(grands, QStringList{Money(grand[0][0])});
}

TEST_F(SalesExample, EveryPageSaysPageNOfM)
{
    ASSERT_NE(FPages, nullptr);
    const int m = int(FPages->size());
    ASSERT_GT(m, 2);
    static const QRegularExpression pageOf(QStringLiteral("Page (\\d+) of (\\d+)"));
    for (int n = 1; n <= m; ++n) {
        QStringList found;
        for (auto it = pageOf.globalMatch(FPages->at(n - 1)); it.hasNext();)
            found << it.next().captured(0);
        EXPECT_EQ(found, QStringList{QStringLiteral("Page %1 of %2").arg(n).arg(m)}) << "page " << n;
    }
}

// The PDF is titled with the report's title.
TEST_F(SalesExample, PdfHasTheReportsTitle)
{
    const Result info = RunProgram(QStringLiteral("pdfinfo"), {Path(QStringLiteral("sales.pdf"))});
    ASSERT_EQ(info.exitCode, 0);
    static const QRegularExpression title(QStringLiteral("^Title:\\s*(.*)$"), QRegularExpression::MultilineOption);
    EXPECT_EQ(title.match(info.out).captured(1).trimmed().toStdString(), "Orders by region");
}

TEST_F(SalesExample, ErrorsGiveOneLineAndFail)
{
    QFile form(FormFile());
    ASSERT_TRUE(form.open(QIODevice::ReadOnly));
    const QString formText = QString::fromUtf8(form.readAll());
    ASSERT_TRUE(formText.contains(QStringLiteral("FROM orders o")));
    QString badQuery = formText;
    badQuery.replace(QStringLiteral("FROM orders o"), QStringLiteral("FROM no_such_table o"));
    const QString truncated = formText.left(formText.size() / 2);
    struct Case {
        const char* Name;
        QString Form;    // form text, empty for the shipped form
        bool MissingDb;
    } cases[] = {
        {"missing database", QString(), true},
        {"bad form", truncated, false},
        {"unknown class", QStringLiteral("object F: TNoSuchThing\nend\n"), false},
        {"bad query", badQuery, false},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QStringList args{QStringLiteral("--database"),
                         c.MissingDb ? Path(QStringLiteral("none.db")) : Db(), QStringLiteral("--out"),
                         Path(QStringLiteral("bad%1.kiv").arg(i))};
        if (!c.Form.isEmpty()) {
            const QString file = Path(QStringLiteral("bad%1.kfm").arg(i));
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.Form.toUtf8());
            f.close();
            args << QStringLiteral("--form") << file;
        }
        ++i;
        const Result r = RunProgram(SalesReport(), args);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_EQ(r.errLines.size(), 1) << r.errLines.join(u'\n').toStdString();
    }
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("none.db"))));
}

// Over a database whose order numbers and amounts in cents pass 2^32, every
// order number, amount and total is printed as sqlite3 has it.
TEST(SalesExampleLarge, OrderNumbersAndAmountsBeyond32BitsAreExact)
{
    QTemporaryDir dir(QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("large-XXXXXX")));
    const QString db = dir.filePath(QStringLiteral("large.db"));
    const QString pdf = dir.filePath(QStringLiteral("large.pdf"));
    Result r = RunProgram(SalesReport(), {QStringLiteral("--make-database"), QStringLiteral("60"), QStringLiteral("--database"),
                                          db, QStringLiteral("--out"), dir.filePath(QStringLiteral("small.kiv"))});
    ASSERT_EQ(r.exitCode, 0) << r.errLines.join(u'\n').toStdString();
    Sql(db, QStringLiteral("UPDATE orders SET id = id + 5000000000, amount = amount + 50000000"));
    const auto check = Sql(db, QStringLiteral("SELECT MIN(id) > 4294967296, MIN(amount * 100) > 4294967296 FROM orders"));
    ASSERT_EQ(check.size(), 1u);
    ASSERT_EQ(check[0], QStringList({"1", "1"}));
    r = RunProgram(SalesReport(), {QStringLiteral("--database"), db, QStringLiteral("--out"),
                                   dir.filePath(QStringLiteral("large.kiv")), QStringLiteral("--pdf"), pdf});
    ASSERT_EQ(r.exitCode, 0) << r.errLines.join(u'\n').toStdString();
    const Result text = RunProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_EQ(text.exitCode, 0);
    const QString all = text.out;
    for (const QStringList& o : Sql(db, QStringLiteral("SELECT id, printf('%.2f', amount) FROM orders"))) {
        const QRegularExpression line(QStringLiteral("^\\s*%1\\s.*\\s%2(\\s|$)").arg(o[0], QRegularExpression::escape(Money(o[1]))),
                                      QRegularExpression::MultilineOption);
        EXPECT_TRUE(line.match(all).hasMatch()) << "order " << o[0].toStdString();
    }
    QStringList totals, want;
    static const QRegularExpression total(QStringLiteral("Region total\\s+(\\S+)"));
    for (auto it = total.globalMatch(all); it.hasNext();)
        totals << it.next().captured(1);
    for (const QStringList& row : Sql(db, QStringLiteral("SELECT printf('%.2f', SUM(o.amount)) FROM orders o "
                                                        "JOIN customers c ON c.id = o.customer_id JOIN regions r ON r.id = c.region_id "
                                                        "GROUP BY r.name ORDER BY r.name")))
        want << Money(row[0]);
    EXPECT_EQ(totals, want);
    const auto grand = Sql(db, QStringLiteral("SELECT printf('%.2f', SUM(amount)) FROM orders"));
    ASSERT_EQ(grand.size(), 1u);
    EXPECT_TRUE(all.contains(QRegularExpression(QStringLiteral("Grand total\\s+%1").arg(QRegularExpression::escape(Money(grand[0][0]))))))
        << Money(grand[0][0]).toStdString();
}

// With --rtf the same report becomes an RTF document with the same totals.
TEST_F(SalesExample, RtfDocumentHasTheSameTotals)
{
    const QString doc = Path(QStringLiteral("sales.rtf"));
    const Result run = RunProgram(SalesReport(), {QStringLiteral("--database"), Db(), QStringLiteral("--rtf"), doc});
    ASSERT_EQ(run.exitCode, 0) << run.errLines.join(u'\n').toStdString();
    const QString rtfText = kivtest::RtfParagraphs(kivtest::ReadAll(doc)).join(u'\n');
    static const QRegularExpression total(QStringLiteral("Region total\\t(\\S+)"));
    QStringList rtfTotals, pdfTotals;
    for (auto it = total.globalMatch(rtfText); it.hasNext();)
        rtfTotals << it.next().captured(1);
    static const QRegularExpression pdfTotal(QStringLiteral("Region total\\s+(\\S+)"));
    for (auto it = pdfTotal.globalMatch(Text()); it.hasNext();)
        pdfTotals << it.next().captured(1);
    EXPECT_FALSE(rtfTotals.isEmpty());
    EXPECT_EQ(rtfTotals, pdfTotals);
    EXPECT_EQ(int(rtfText.count(QStringLiteral("Long-standing account."))),
              int(Text().count(QStringLiteral("Long-standing account."))));
}

// Page count and paper as pdfinfo gives them: {"12", "595 x 842"}.
QStringList PdfPagesAndPaper(const QString& pdf)
{
    const Result info = RunProgram(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_EQ(info.exitCode, 0) << info.errLines.join(u'\n').toStdString();
    static const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    static const QRegularExpression size(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)"));
    const auto s = size.match(info.out);
    return {pages.match(info.out).captured(1),
            QStringLiteral("%1 x %2").arg(qRound(s.captured(1).toDouble())).arg(qRound(s.captured(2).toDouble()))};
}

// The top in points of the first word Word on a page of a PDF (-1: the last
// page), or -1000 when it is not there.
double WordTop(const QString& pdf, int page, const QString& word)
{
    if (page < 0)
        page = PdfPagesAndPaper(pdf).value(0).toInt();
    const Result box = RunProgram(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page),
                                                                QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("-")});
    const QRegularExpression at(QStringLiteral("yMin=\"([\\d.]+)\"[^>]*>%1<").arg(QRegularExpression::escape(word)));
    const auto m = at.match(box.out);
    return m.hasMatch() ? m.captured(1).toDouble() : -1000;
}

// The form file with its paper replaced: Paper is the lines that follow
// "PageSetup.Height = 11.0" in place of it and the width.
QString FormOnPaper(const QString& name, const QString& paper)
{
    QString form = QString::fromUtf8(kivtest::ReadAll(FormFile()));
    const QString letter = QStringLiteral("      PageSetup.Height = 11.0\n      PageSetup.Width = 8.5\n");
    EXPECT_TRUE(form.contains(letter));
    form.replace(letter, paper);
    QFile f(name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(form.toUtf8());
    return name;
}

// One case of the word-processor test: the report's orders, its paper and
// the length of some customers' notes.
struct TPaperCase {
    const char* Name;
    int orders;
    QString paper;  // empty: the form's Letter
    int notes;      // characters of some customers' notes; 0: as made
    const char* filler = "Deliveries go to the rear entrance before noon, and invoices are paid within thirty days. ";
    bool madeBySuite = false;  // the suite's own database and pages
};

void PrintTo(const TPaperCase& c, std::ostream* os) { *os << c.Name; }

const QString kLandscape = QStringLiteral("      PageSetup.Height = 11.0\n      PageSetup.Width = 8.5\n"
                                          "      PageSetup.Orientation = poLandscape\n");
const QString kA4 = QStringLiteral("      PageSetup.Size = psA4\n      PageSetup.Height = 11.692913385826772\n"
                                   "      PageSetup.Width = 8.267716535433072\n");

// Each conversion its own case, so that each has its own time.
class SalesExampleInAWordProcessor : public SalesExample, public ::testing::WithParamInterface<TPaperCase> {};

// The RTF document opens in a word processor on the paper of the PDF, in
// the faces the PDF prints with and on as many pages, with "Page n of m" at
// the foot of every page where the PDF has it. Many orders split many memos
// between pages; notes of 13,000 characters run over several pages; on A4
// the notes label reaches past the right margin.
TEST_P(SalesExampleInAWordProcessor, RtfOpensOnThePaperOfThePdf)
{
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        GTEST_SKIP() << "soffice is not installed";
    const TPaperCase& c = GetParam();
    const QString name = QStringLiteral("paper%1").arg(c.Name);
    QString db = Db(), pdf = Path(QStringLiteral("sales.pdf"));
    const QString form = c.paper.isEmpty() ? FormFile() : FormOnPaper(Path(name + QStringLiteral(".kfm")), c.paper);
    if (!c.madeBySuite) {
        db = Path(name + QStringLiteral(".db"));
        pdf = Path(name + QStringLiteral(".pdf"));
        if (c.orders != 400 || c.notes == 0)
            ASSERT_EQ(RunProgram(SalesReport(), {QStringLiteral("--make-database"), QString::number(c.orders),
                                                 QStringLiteral("--database"), db, QStringLiteral("--out"),
                                                 Path(name + QStringLiteral(".kiv"))})
                          .exitCode,
                      0);
        else
            ASSERT_TRUE(QFile::copy(Db(), db));
        if (c.notes > 0)
            Sql(db, QStringLiteral("UPDATE customers SET notes = substr(replace(hex(zeroblob(%1)), '00', '%2'), 1, %1) "
                                   "WHERE id % 7 = 1")
                        .arg(c.notes)
                        .arg(QString::fromLatin1(c.filler)));
        const Result pages = RunProgram(SalesReport(), {QStringLiteral("--database"), db, QStringLiteral("--form"), form,
                                                        QStringLiteral("--out"), Path(name + QStringLiteral(".kiv")),
                                                        QStringLiteral("--pdf"), pdf});
        ASSERT_EQ(pages.exitCode, 0) << pages.errLines.join(u'\n').toStdString();
    }
    const QString doc = Path(name + QStringLiteral(".rtf"));
    const Result run = RunProgram(SalesReport(), {QStringLiteral("--database"), db, QStringLiteral("--form"), form,
                                                  QStringLiteral("--rtf"), doc});
    ASSERT_EQ(run.exitCode, 0) << run.errLines.join(u'\n').toStdString();
    const QString outDir = Path(QStringLiteral("lo"));
    const Result convert = ConvertToPdf({doc}, outDir);
    ASSERT_EQ(convert.exitCode, 0) << convert.errLines.join(u'\n').toStdString();
    const QString converted = QDir(outDir).filePath(name + QStringLiteral(".pdf"));
    ASSERT_TRUE(QFile::exists(converted));
    // Same paper, same number of pages: the rows are as high as the bands
    // on the pages, the page header heads every page and the footer's
    // room is kept at the foot.
    const QStringList paper = PdfPagesAndPaper(pdf);
    EXPECT_EQ(PdfPagesAndPaper(converted).join(u' ').toStdString(), paper.join(u' ').toStdString());
    // The form's face is not on the system: the document names the one
    // the pages print with, so the word processor measures the same text.
    const Result fonts = RunProgram(QStringLiteral("pdffonts"), {converted});
    EXPECT_TRUE(fonts.out.contains(QStringLiteral("LiberationSans"))) << fonts.out.toStdString();
    EXPECT_FALSE(fonts.out.contains(QStringLiteral("DejaVu"))) << fonts.out.toStdString();
    // Every page says which it is, of how many.
    const QStringList texts = RunProgram(QStringLiteral("pdftotext"), {converted, QStringLiteral("-")}).out.split(u'\f');
    const int count = PdfPagesAndPaper(converted).value(0).toInt();
    int numbered = 0;
    for (int page = 1; page <= count && page <= int(texts.size()); ++page)
        numbered += texts[page - 1].contains(QStringLiteral("Page %1 of %2").arg(page).arg(paper.value(0))) ? 1 : 0;
    EXPECT_EQ(numbered, paper.value(0).toInt());
    // The page footer stands where the pages print it, and the page
    // header heads every page.
    for (int page : {1, -1})
        EXPECT_NEAR(WordTop(converted, page, QStringLiteral("Page")), WordTop(pdf, page, QStringLiteral("Page")), 2.0)
            << "page " << page;
    for (const QString& word : {QStringLiteral("Orders"), QStringLiteral("Order")})
        EXPECT_NEAR(WordTop(converted, 2, word), WordTop(pdf, 2, word), 2.0) << word.toStdString();
}

// (The last one's lines fill pages to the pixel.)
INSTANTIATE_TEST_SUITE_P(Papers, SalesExampleInAWordProcessor,
                         ::testing::Values(TPaperCase{"Letter400Orders", 400, {}, 0, {}, true},
                                           TPaperCase{"Letter3000Orders", 3000, {}, 0},
                                           TPaperCase{"LandscapeLongNotes", 400, kLandscape, 13000},
                                           TPaperCase{"A4LongNotes", 400, kA4, 13000},
                                           TPaperCase{"LetterFilledToThePixel", 400, {}, 13000,
                                                      "lorem ipsum dolor sit amet consectetur "}),
                         [](const ::testing::TestParamInfo<TPaperCase>& info) { return std::string(info.param.Name); });

// A conversion that overruns its time ends at once, with what its launcher
// started (here a shell that starts a sleeper and waits), and says so.
TEST(WordProcessorConversion, AnOverrunIsKilledWithWhatItStartedAndSaysSo)
{
    QElapsedTimer took;
    took.start();
    const Result r = kivtest::RunHeadless(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("sleep 600 & echo $!; wait")},
                                          {}, std::chrono::seconds(2));
    EXPECT_LT(took.elapsed(), 30000);
    EXPECT_TRUE(r.overran);
    EXPECT_EQ(r.exitCode, -1);
    ASSERT_FALSE(r.errLines.isEmpty());
    EXPECT_EQ(r.errLines.last().toStdString(), "sh did not finish within 2 s: killed with every process it started");
    const pid_t sleeper = r.out.trimmed().toInt();
    ASSERT_GT(sleeper, 0) << r.out.toStdString();
    // Gone, or dead and waiting for the system to reap it.
    auto runs = [sleeper] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(sleeper));
        return stat.open(QIODevice::ReadOnly) && !stat.readAll().contains(") Z ");
    };
    QDeadlineTimer gone(10000);
    while (runs() && !gone.hasExpired())
        QThread::msleep(50);
    EXPECT_FALSE(runs()) << "the sleeper " << sleeper << " still runs";
}

// In a word processor the page header's two lines stay two lines: the
// title above, each column title on its own line over its column where the
// pages print it, and the values of the first order below their titles.
TEST_F(SalesExample, RtfHeaderLinesStandOverTheirColumns)
{
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        GTEST_SKIP() << "soffice is not installed";
    const QString doc = Path(QStringLiteral("columns.rtf"));
    const Result run = RunProgram(SalesReport(), {QStringLiteral("--database"), Db(), QStringLiteral("--rtf"), doc});
    ASSERT_EQ(run.exitCode, 0) << run.errLines.join(u'\n').toStdString();
    const QString outDir = Path(QStringLiteral("columns-lo"));
    const Result convert = ConvertToPdf({doc}, outDir);
    ASSERT_EQ(convert.exitCode, 0) << convert.errLines.join(u'\n').toStdString();
    auto firstLines = [](const QString& pdf) {
        const Result box = RunProgram(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                                                    QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
        auto lines = kivtest::Lines(kivtest::Words(box.out.toUtf8()));
        lines.resize(std::min<size_t>(lines.size(), 4));
        return lines;
    };
    // Title, column titles, the first region, the first order.
    const auto want = firstLines(Path(QStringLiteral("sales.pdf")));
    const auto got = firstLines(QDir(outDir).filePath(QStringLiteral("columns.pdf")));
    ASSERT_EQ(want.size(), 4u);
    ASSERT_EQ(kivtest::Join(want[1]).toStdString(), "Order Date Customer Product Amount Notes");
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(kivtest::Join(want[i]).toStdString());
        ASSERT_EQ(kivtest::Join(got[i]).toStdString(), kivtest::Join(want[i]).toStdString());
        // Each label's first word (more than a space after the word before)
        // where the pages print it. (The pages draw text a border margin,
        // 1.44 points, inside the label; the word processor on its edge.)
        for (size_t w = 0; w < want[i].size(); ++w) {
            if (w > 0 && want[i][w].X0 - want[i][w - 1].X1 < 4.0)
                continue;
            EXPECT_NEAR(got[i][w].X0, want[i][w].X0, 2.0) << want[i][w].Text.toStdString();
            // (The header's lines at the pages' heights; a band of one
            // line writes its text at the foot of its row.)
            if (i < 2)
                EXPECT_NEAR(got[i][w].Y1, want[i][w].Y1, 2.0) << want[i][w].Text.toStdString();
        }
    }
}

// The form with values that change from page to page: the page's number in
// the page header and the total of the page's amounts in its footer.
QString FormWithPageValues(const QString& name)
{
    QString form = QString::fromUtf8(kivtest::ReadAll(FormFile()));
    auto label = [](int left, int width, const QString& what) {
        return QStringLiteral("        object TZeqvarlabel\n          Left = %1\n          Top = 2\n          Width = %2\n"
                              "          Height = 18\n%3        end\n")
            .arg(left)
            .arg(width)
            .arg(what);
    };
    auto after = [&form](const QString& anchor, const QString& text) {
        EXPECT_TRUE(form.contains(anchor)) << anchor.toStdString();
        form.replace(anchor, anchor + text);
    };
    after(QStringLiteral("        BandName = 'Page Header'\n        Updatelevel = PageHeaderLevel\n"),
          label(560, 50, QStringLiteral("          Caption = 'Sheet'\n")) +
              label(610, 60, QStringLiteral("          Variable = PageNoVar\n")));
    after(QStringLiteral("        BandName = 'Page Footer'\n        Updatelevel = PageFooterLevel\n"),
          label(150, 90, QStringLiteral("          Caption = 'Page total'\n")) +
              QStringLiteral("        object TZeqTotalvarLabel\n          Left = 250\n          Top = 2\n          Width = 120\n"
                             "          Height = 18\n          AlignHorizontal = laRight\n          TotalVariable = AmountTotal\n"
                             "        end\n"));
    after(QStringLiteral("        ID = vidExprVar\n      end\n"),
          QStringLiteral("      object PageNoVar: TZeqPageVar\n        Left = 0\n        Top = 0\n        Width = 0\n"
                         "        Height = 0\n        Visible = False\n      end\n"));
    QFile f(name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(form.toUtf8());
    return name;
}

// What a page shows of itself, one line per page: its number in the
// header, its total, "Page n of m" and the first order that begins on it.
QStringList PageFacts(const QString& pdf)
{
    const Result text = RunProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_EQ(text.exitCode, 0) << pdf.toStdString();
    QStringList pages = text.out.split(u'\f');
    while (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    static const QRegularExpression sheet(QStringLiteral("Sheet\\s+(\\d+)"));
    static const QRegularExpression total(QStringLiteral("Page total\\s+(\\S+)"));
    static const QRegularExpression of(QStringLiteral("Page \\d+ of \\d+"));
    static const QRegularExpression order(QStringLiteral("^\\s*(\\d+)\\s+\\d{4}-\\d\\d-\\d\\d\\b"),
                                          QRegularExpression::MultilineOption);
    QStringList facts;
    for (const QString& page : pages)
        facts << QStringList{sheet.match(page).captured(1), total.match(page).captured(1), of.match(page).captured(0),
                             order.match(page).captured(1)}
                     .join(u'|');
    return facts;
}

// In a word processor every page of the RTF document shows what the page of
// the same number shows: its number, its own total, "Page n of m", and it
// begins with the same order.
TEST_F(SalesExample, RtfPagesShowTheValuesOfTheSamePages)
{
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        GTEST_SKIP() << "soffice is not installed";
    const QString form = FormWithPageValues(Path(QStringLiteral("pagevalues.kfm")));
    const QString many = Path(QStringLiteral("pagevalues3000.db"));
    ASSERT_EQ(RunProgram(SalesReport(), {QStringLiteral("--make-database"), QStringLiteral("3000"), QStringLiteral("--database"),
                                         many, QStringLiteral("--out"), Path(QStringLiteral("pagevalues-made.kiv"))})
                  .exitCode,
              0);
    const QString outDir = Path(QStringLiteral("pagevalues-lo"));
    QStringList docs, pdfs;
    for (const QString& db : {Db(), many}) {
        const QString name = QStringLiteral("pagevalues%1").arg(docs.size());
        pdfs << Path(name + QStringLiteral(".pdf"));
        docs << Path(name + QStringLiteral(".rtf"));
        const Result pages = RunProgram(SalesReport(), {QStringLiteral("--database"), db, QStringLiteral("--form"), form,
                                                        QStringLiteral("--out"), Path(name + QStringLiteral(".kiv")),
                                                        QStringLiteral("--pdf"), pdfs.last()});
        ASSERT_EQ(pages.exitCode, 0) << pages.errLines.join(u'\n').toStdString();
        const Result run = RunProgram(SalesReport(), {QStringLiteral("--database"), db, QStringLiteral("--form"), form,
                                                      QStringLiteral("--rtf"), docs.last()});
        ASSERT_EQ(run.exitCode, 0) << run.errLines.join(u'\n').toStdString();
    }
    // Both documents in one conversion.
    const Result convert = ConvertToPdf(docs, outDir);
    ASSERT_EQ(convert.exitCode, 0) << convert.errLines.join(u'\n').toStdString();
    for (qsizetype i = 0; i < docs.size(); ++i) {
        SCOPED_TRACE(docs[i].toStdString());
        const QStringList want = PageFacts(pdfs[i]);
        const QStringList got = PageFacts(QDir(outDir).filePath(QFileInfo(docs[i]).completeBaseName() + QStringLiteral(".pdf")));
        // (Pages by number, so a single difference shows where it is.)
        ASSERT_GT(want.size(), 10);
        EXPECT_FALSE(want.front().split(u'|').contains(QString())) << want.front().toStdString();
        EXPECT_EQ(got.size(), want.size());
        int wrong = 0;
        for (qsizetype p = 0; p < want.size(); ++p)
            if (got.value(p) != want[p] && ++wrong <= 5)
                ADD_FAILURE() << "page " << p + 1 << ": " << got.value(p).toStdString() << " where the PDF has "
                              << want[p].toStdString();
        EXPECT_EQ(wrong, 0) << "pages differing, of " << want.size();
    }
}

// The page-values form with the page and report flags of Flags: the last
// page without its footer, and with a title page the report header on a
// page of its own, which has neither page header nor page footer.
QString FormWithPageFlags(const QString& name, bool titlePage)
{
    QString form = QString::fromUtf8(kivtest::ReadAll(FormWithPageValues(name)));
    auto set = [&form](const QString& from, const QString& to) {
        EXPECT_TRUE(form.contains(from)) << from.toStdString();
        form.replace(from, to);
    };
    set(QStringLiteral("OmitLastPgFt = False"), QStringLiteral("OmitLastPgFt = True"));
    if (titlePage)
        set(QStringLiteral("        Height = 5\n        BandName = 'Report Header'\n        Updatelevel = ReportHeaderLevel\n"
                           "        Visible = False\n"),
            QStringLiteral("        Height = 60\n        BandName = 'Report Header'\n        Updatelevel = ReportHeaderLevel\n"
                           "        object TZeqvarlabel\n          Left = 0\n          Top = 10\n          Width = 300\n"
                           "          Height = 18\n          Caption = 'Title page'\n        end\n"));
    QFile f(name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(form.toUtf8());
    return name;
}

struct PageFlagsCase {
    int orders;
    bool titlePage;
};

class SalesPageFlags : public SalesExample, public ::testing::WithParamInterface<PageFlagsCase> {};

// In a word processor every page shows the header and footer the page of
// the same number shows, and none where the page has none: the last page
// without its footer (nor the footer of the page before), the title page
// without either.
TEST_P(SalesPageFlags, RtfPagesHaveTheHeadersAndFootersOfThePages)
{
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        GTEST_SKIP() << "soffice is not installed";
    const PageFlagsCase c = GetParam();
    const QString name = QStringLiteral("flags%1%2").arg(c.orders).arg(c.titlePage ? QStringLiteral("title") : QString());
    const QString form = FormWithPageFlags(Path(name + QStringLiteral(".kfm")), c.titlePage);
    QString db = Db();
    if (c.orders != 400) {
        db = Path(QStringLiteral("flags%1.db").arg(c.orders));
        if (!QFile::exists(db))
            ASSERT_EQ(RunProgram(SalesReport(), {QStringLiteral("--make-database"), QString::number(c.orders),
                                                 QStringLiteral("--database"), db, QStringLiteral("--out"),
                                                 Path(name + QStringLiteral("-made.kiv"))})
                          .exitCode,
                      0);
    }
    const QString pdf = Path(name + QStringLiteral(".pdf"));
    const QString doc = Path(name + QStringLiteral(".rtf"));
    const Result pages = RunProgram(SalesReport(), {QStringLiteral("--database"), db, QStringLiteral("--form"), form,
                                                    QStringLiteral("--out"), Path(name + QStringLiteral(".kiv")),
                                                    QStringLiteral("--pdf"), pdf});
    ASSERT_EQ(pages.exitCode, 0) << pages.errLines.join(u'\n').toStdString();
    const Result run = RunProgram(SalesReport(), {QStringLiteral("--database"), db, QStringLiteral("--form"), form,
                                                  QStringLiteral("--rtf"), doc});
    ASSERT_EQ(run.exitCode, 0) << run.errLines.join(u'\n').toStdString();
    const QString outDir = Path(name + QStringLiteral("-lo"));
    const Result convert = ConvertToPdf({doc}, outDir);
    ASSERT_FALSE(convert.overran) << convert.errLines.join(u'\n').toStdString();
    ASSERT_EQ(convert.exitCode, 0) << convert.errLines.join(u'\n').toStdString();
    const QStringList want = PageFacts(pdf);
    const QStringList got = PageFacts(QDir(outDir).filePath(name + QStringLiteral(".pdf")));
    ASSERT_GT(want.size(), 10);
    // (The flags show: the last page has no footer; a title page nothing.)
    EXPECT_TRUE(want.last().split(u'|').value(2).isEmpty()) << want.last().toStdString();
    if (c.titlePage)
        EXPECT_EQ(want.front(), QStringLiteral("|||")) << want.front().toStdString();
    EXPECT_EQ(got.size(), want.size());
    int wrong = 0;
    for (qsizetype p = 0; p < want.size(); ++p)
        if (got.value(p) != want[p] && ++wrong <= 5)
            ADD_FAILURE() << "page " << p + 1 << ": " << got.value(p).toStdString() << " where the PDF has "
                          << want[p].toStdString();
    EXPECT_EQ(wrong, 0) << "pages differing, of " << want.size();
}

INSTANTIATE_TEST_SUITE_P(OmittedLastFooter, SalesPageFlags,
                         ::testing::Values(PageFlagsCase{400, false}, PageFlagsCase{3000, false},
                                           PageFlagsCase{400, true}, PageFlagsCase{3000, true}),
                         [](const ::testing::TestParamInfo<PageFlagsCase>& info) {
                             return std::to_string(info.param.orders) + (info.param.titlePage ? "TitlePage" : "Orders");
                         });

} // namespace

// The guides' programs, as a reader of the guides meets them: each guide
// shows its program's code as the file holds it, and each program, run as a
// process over the sample database (made by kivsample), a CSV file, a Qt SQL
// connection or an item model, prints the totals of its data; a run that
// fails says each problem once and leaves the earlier files as they were.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString Program(const QString& name) { return QStringLiteral(KIV_GUIDE_PROGRAMS "/guide-") + name; }

struct TRun {
    int Code = -1;
    QString Out, Err;
};

// Runs a program (in Folder, when given) to its end.
TRun RunProgram(const QString& program, const QStringList& args, const QString& folder = {})
{
    QProcess p;
    if (!folder.isEmpty())
        p.setWorkingDirectory(folder);
    p.start(program, args);
    TRun r;
    if (!p.waitForStarted(-1) || !p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.Code = p.exitCode();
    r.Out = QString::fromUtf8(p.readAllStandardOutput());
    r.Err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QString RunOk(const QString& program, const QStringList& args, const QString& folder = {})
{
    const TRun r = RunProgram(program, args, folder);
    EXPECT_EQ(r.Code, 0) << qPrintable(program) << ": " << qPrintable(r.Err);
    return r.Out;
}

std::string Text(const QStringList& list) { return list.join(u' ').toStdString(); }

QByteArray Bytes(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const char* OrdersQuery = "SELECT r.name AS Region, o.id AS OrderNo, o.order_date AS OrderDate, c.name AS Customer, "
                          "o.amount AS Amount FROM orders o JOIN customers c ON c.id = o.customer_id "
                          "JOIN regions r ON r.id = c.region_id ORDER BY r.name, o.id";

// The region totals in the regions' order, then the grand total, as sqlite3
// computes them.
QStringList SqliteTotals(const QString& db)
{
    QStringList totals = RunOk(QStringLiteral("sqlite3"),
                               {db, QStringLiteral("SELECT printf('%.2f', sum(o.amount)) FROM orders o JOIN customers c "
                                                   "ON c.id = o.customer_id JOIN regions r ON r.id = c.region_id "
                                                   "GROUP BY r.name ORDER BY r.name;"
                                                   "SELECT printf('%.2f', sum(amount)) FROM orders;")})
                             .split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(totals.size(), 7);
    return totals;
}

// The same as the PDF prints them ("Region total", "Grand total"), without
// the thousands' commas.
QStringList PdfTotals(const QString& pdf, QStringList* pages = nullptr)
{
    static const QRegularExpression total(QStringLiteral("(Region|Grand) total\\s+([-0-9,]+\\.\\d\\d)\\s*$"));
    static const QRegularExpression pageOf(QStringLiteral("Page \\d+ of \\d+"));
    QStringList totals;
    for (const QString& line : RunOk(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")})
                                   .split(u'\n')) {
        if (const auto m = total.match(line); m.hasMatch())
            totals << m.captured(2).remove(u',');
        if (const auto m = pageOf.match(line); m.hasMatch() && pages)
            *pages << m.captured(0);
    }
    return totals;
}

class Guides : public ::testing::Test {
protected:
    QString File(const QString& name) const { return Dir.filePath(name); }
    // The sample database, as the guides make it.
    QString SampleDb(int orders = 300)
    {
        const QString db = File(QStringLiteral("orders%1.db").arg(orders));
        RunOk(QStringLiteral(KIV_SAMPLE), {QStringLiteral("--orders"), QString::number(orders), db});
        return db;
    }
    // The sample orders as a CSV file with a header row.
    QString SampleCsv(const QString& db)
    {
        const QString csv = File(QStringLiteral("orders.csv"));
        QFile f(csv);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(RunOk(QStringLiteral("sqlite3"), {QStringLiteral("-header"), QStringLiteral("-csv"), db,
                                                  QString::fromLatin1(OrdersQuery)})
                    .toUtf8());
        return csv;
    }

    QTemporaryDir Dir{QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("guides-XXXXXX"))};
};

// The text of a guide's program file, without the lines that mark its
// parts; or, for FILE#PART, the lines between the two "// [PART]" lines,
// less the marks' indentation.
QString ProgramText(const QString& ref)
{
    const QString file = ref.section(u'#', 0, 0), part = ref.section(u'#', 1);
    const QStringList lines = QString::fromUtf8(Bytes(QStringLiteral(KIV_DOCS_DIR "/") + file)).split(u'\n');
    static const QRegularExpression mark(QStringLiteral("^(\\s*)// \\[(\\w+)\\]$"));
    QStringList kept;
    qsizetype indent = -1;  // the part's mark's, once inside it
    for (const QString& line : lines) {
        const auto m = mark.match(line);
        if (m.hasMatch()) {
            if (m.captured(2) == part) {
                if (indent >= 0)
                    return kept.join(u'\n') + u'\n';
                indent = m.captured(1).size();
            }
            continue;
        }
        if (part.isEmpty())
            kept << line;
        else if (indent >= 0)
            kept << (line.left(indent).trimmed().isEmpty() ? line.mid(indent) : line);
    }
    return part.isEmpty() ? kept.join(u'\n') : QStringLiteral("(no part %1 in %2)").arg(part, file);
}

} // namespace

// Each code block of the guides stands under a line that names the program
// file (or the part of it) it shows, and shows it as the file holds it.
TEST_F(Guides, ShowTheirProgramsAsTheFilesHoldThem)
{
    static const QRegularExpression include(QStringLiteral("^<!-- program: (\\S+) -->$"));
    for (const char* guide : {"first-report.md", "errors.md", "csv.md", "qtsql.md", "item-models.md"}) {
        SCOPED_TRACE(guide);
        const QStringList lines = QString::fromUtf8(Bytes(QStringLiteral(KIV_DOCS_DIR "/") + QLatin1String(guide)))
                                      .split(u'\n');
        ASSERT_GT(lines.size(), 1);
        int shown = 0;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i] != QLatin1String("```cpp"))
                continue;
            qsizetype end = i + 1;
            while (end < lines.size() && lines[end] != QLatin1String("```"))
                ++end;
            const auto m = i > 0 ? include.match(lines[i - 1]) : QRegularExpressionMatch();
            EXPECT_TRUE(m.hasMatch()) << "line " << i + 1 << ": a code block without <!-- program: FILE -->";
            if (m.hasMatch()) {
                ++shown;
                EXPECT_EQ((lines.mid(i + 1, end - i - 1).join(u'\n') + u'\n').toStdString(),
                          ProgramText(m.captured(1)).toStdString())
                    << "line " << i + 1 << " shows " << qPrintable(m.captured(1));
            }
            i = end;
        }
        EXPECT_GT(shown, 0);
    }
}

TEST_F(Guides, FirstReportPrintsTheDatabasesTotals)
{
    const QString db = SampleDb();
    const QString pdf = File(QStringLiteral("orders.pdf"));
    RunOk(Program(QStringLiteral("first-report")), {db, File(QStringLiteral("orders.kiv")), pdf});
    QStringList pages;
    EXPECT_EQ(Text(PdfTotals(pdf, &pages)), Text(SqliteTotals(db)));
    ASSERT_GT(pages.size(), 1);
    for (int n = 1; n <= pages.size(); ++n)
        EXPECT_EQ(pages[n - 1], QStringLiteral("Page %1 of %2").arg(n).arg(pages.size()));
}

// The dates the guide says its program prints (step 7 and the comment of
// the date label) are dates the program prints over the sample.
TEST_F(Guides, FirstReportPrintsItsDatesAsTheGuideSays)
{
    const QString guide = QString::fromUtf8(Bytes(QStringLiteral(KIV_DOCS_DIR "/first-report.md")));
    const qsizetype step = guide.indexOf(QLatin1String("7. **Labels.**"));
    ASSERT_GE(step, 0);
    QString said = guide.mid(step, guide.indexOf(QLatin1String("8. **"), step) - step);
    for (const QString& line : guide.split(u'\n'))
        if (line.contains(QLatin1String("// no format")))
            said += u'\n' + line;
    static const QRegularExpression date(QStringLiteral("\\b\\d{1,4}[/-]\\d{1,2}[/-]\\d{1,4}\\b"));
    QStringList dates;
    for (auto it = date.globalMatch(said); it.hasNext();)
        dates << it.next().captured(0);
    ASSERT_FALSE(dates.isEmpty());
    const QString db = SampleDb();
    const QString pdf = File(QStringLiteral("orders.pdf"));
    RunOk(Program(QStringLiteral("first-report")), {db, File(QStringLiteral("orders.kiv")), pdf});
    const QString printed = RunOk(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    for (const QString& d : dates)
        EXPECT_TRUE(printed.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(d)))))
            << "the guide says the program prints " << d.toStdString();
}

TEST_F(Guides, FirstFormPrintsTheDatabasesTotals)
{
    const QString db = SampleDb();
    const QString pdf = File(QStringLiteral("orders.pdf"));
    RunOk(Program(QStringLiteral("first-form")), {QStringLiteral(KIV_EXAMPLES_DIR "/firstform/orders.kfm"), db,
                                                  File(QStringLiteral("orders.kiv")), pdf});
    EXPECT_EQ(Text(PdfTotals(pdf)), Text(SqliteTotals(db)));
}

// A data file named on the command line is found from the folder the
// program runs in, as every program finds it, not from the form's folder.
TEST_F(Guides, FirstFormFindsARelativeDatabaseInTheCurrentFolder)
{
    SampleDb();
    const QString pdf = File(QStringLiteral("relative.pdf"));
    RunOk(Program(QStringLiteral("first-form")),
          {QStringLiteral(KIV_EXAMPLES_DIR "/firstform/orders.kfm"), QStringLiteral("orders300.db"),
           QStringLiteral("relative.kiv"), QStringLiteral("relative.pdf")},
          Dir.path());
    EXPECT_EQ(Text(PdfTotals(pdf)), Text(SqliteTotals(File(QStringLiteral("orders300.db")))));
}

TEST_F(Guides, CsvPrintsTheFilesTotals)
{
    const QString db = SampleDb();
    const QString pdf = File(QStringLiteral("orders.pdf"));
    RunOk(Program(QStringLiteral("csv")), {SampleCsv(db), File(QStringLiteral("orders.kiv")), pdf});
    EXPECT_EQ(Text(PdfTotals(pdf)), Text(SqliteTotals(db)));
}

TEST_F(Guides, ItemModelPrintsTheModelsTotals)
{
    const QString pdf = File(QStringLiteral("orders.pdf"));
    RunOk(Program(QStringLiteral("item-model")), {File(QStringLiteral("orders.kiv")), pdf});
    // East, North, West and all: the model's rows in code
    EXPECT_EQ(Text(PdfTotals(pdf)), "1299.95 125.35 430.50 1855.80");
}

TEST_F(Guides, QtSqlPrintsTheDatabasesTotals)
{
    const QString db = SampleDb();
    const QString pdf = File(QStringLiteral("orders.pdf"));
    RunOk(Program(QStringLiteral("qtsql")), {QStringLiteral("sqlite://") + db, File(QStringLiteral("orders.kiv")), pdf});
    EXPECT_EQ(Text(PdfTotals(pdf)), Text(SqliteTotals(db)));
}

TEST_F(Guides, QtSqlPrintsThePostgreSQLServersTotals)
{
    const QString url = qEnvironmentVariable("KIV_PG_URL");
    if (url.isEmpty())
        GTEST_SKIP() << "no PostgreSQL server: eval \"$(scripts/pg-start.sh build)\" starts one";
    // the server holds the sample orders of this count
    const QString db = SampleDb(qEnvironmentVariable("KIV_PG_ORDERS", QStringLiteral("600")).toInt());
    const QString pdf = File(QStringLiteral("orders.pdf"));
    RunOk(Program(QStringLiteral("qtsql")), {url, File(QStringLiteral("orders.kiv")), pdf});
    EXPECT_EQ(Text(PdfTotals(pdf)), Text(SqliteTotals(db)));
}

// A run over bad data ends with status 1, says each problem once (not once
// as it happens and again after the run) and leaves the page file and the
// PDF of the earlier run as they were.
TEST_F(Guides, AFailedRunSaysEachProblemOnceAndKeepsTheEarlierFiles)
{
    const QString db = SampleDb();
    const QString empty = File(QStringLiteral("empty.db"));
    QFile(empty).open(QIODevice::WriteOnly);
    const QString noAmount = File(QStringLiteral("no-amount.csv"));
    {
        QFile f(noAmount);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Region,OrderNo,OrderDate,Customer\nEast,1,2026-01-05,Berg Ltd\n");
    }
    const struct {
        const char* Program;
        QString Good, Bad;
        const char* Says;
    } cases[] = {
        {"first-report", db, empty, "no such table"},
        {"csv", SampleCsv(db), noAmount, "Amount"},
        {"qtsql", QStringLiteral("sqlite://") + db, QStringLiteral("sqlite://") + empty, "no such table"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Program);
        const QString kiv = File(QStringLiteral("%1.kiv").arg(QLatin1String(c.Program)));
        const QString pdf = File(QStringLiteral("%1.pdf").arg(QLatin1String(c.Program)));
        RunOk(Program(QLatin1String(c.Program)), {c.Good, kiv, pdf});
        const QByteArray kivBefore = Bytes(kiv), pdfBefore = Bytes(pdf);
        ASSERT_FALSE(kivBefore.isEmpty());
        ASSERT_FALSE(pdfBefore.isEmpty());

        const TRun r = RunProgram(Program(QLatin1String(c.Program)), {c.Bad, kiv, pdf});
        EXPECT_EQ(r.Code, 1);
        EXPECT_TRUE(r.Err.contains(QLatin1String(c.Says))) << qPrintable(r.Err);
        const QStringList said = r.Err.split(u'\n', Qt::SkipEmptyParts);
        for (const QString& line : said)
            EXPECT_EQ(said.count(line), 1) << "said more than once: " << qPrintable(line);
        EXPECT_TRUE(Bytes(kiv) == kivBefore) << "the earlier page file was replaced";
        EXPECT_TRUE(Bytes(pdf) == pdfBefore) << "the earlier PDF was replaced";
    }
}

// A CSV file without the column a variable reads is one problem: the
// variable's, not also its total's over the text the variable prints.
TEST_F(Guides, AMissingColumnIsOneProblem)
{
    const QString noAmount = File(QStringLiteral("no-amount.csv"));
    {
        QFile f(noAmount);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Region,OrderNo,OrderDate,Customer\nEast,1,2026-01-05,Berg Ltd\n");
    }
    const TRun r = RunProgram(Program(QStringLiteral("csv")), {noAmount, File(QStringLiteral("csv.kiv")),
                                                               File(QStringLiteral("csv.pdf"))});
    EXPECT_EQ(r.Code, 1);
    EXPECT_EQ(r.Err.split(u'\n', Qt::SkipEmptyParts),
              QStringList(QStringLiteral("Variable AmountVar reads the field Amount, which data set Orders does not have")));
}

// kivsample makes a new database and never replaces a file.
TEST_F(Guides, KivsampleLeavesAnExistingFileAlone)
{
    const QString db = SampleDb(40);
    const QByteArray before = Bytes(db);
    const TRun again = RunProgram(QStringLiteral(KIV_SAMPLE), {QStringLiteral("--orders"), QStringLiteral("300"), db});
    EXPECT_EQ(again.Code, 1);
    EXPECT_TRUE(again.Err.contains(QLatin1String("exists"))) << qPrintable(again.Err);
    EXPECT_TRUE(Bytes(db) == before);
}

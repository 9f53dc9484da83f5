// The first-report examples of docs/first-report.md, run as a user runs
// them: the report in code and the same report from its form file print the
// region totals and the grand total that sqlite3 computes from the same
// database, on pages that say "Page n of m".
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString Example(const QString& name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../examples/") + name);
}

// Runs a program; its standard output, or a failure with its error text.
::testing::AssertionResult RunProgram(const QString& program, const QStringList& args, QString* out = nullptr)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForStarted(-1) || !p.waitForFinished(-1))
        return ::testing::AssertionFailure() << "cannot run " << program.toStdString();
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput());
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return ::testing::AssertionFailure() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
    return ::testing::AssertionSuccess();
}

struct Totals {
    QStringList regions;  // "North 1234.50", in the report's order
    QString grand;
};

// What sqlite3 says of the database.
Totals FromSqlite(const QString& db)
{
    Totals t;
    QString text;
    EXPECT_TRUE(RunProgram(QStringLiteral("sqlite3"),
                    {db, QStringLiteral("SELECT r.name || ' ' || printf('%.2f', sum(o.amount)) FROM orders o "
                                        "JOIN customers c ON c.id = o.customer_id JOIN regions r ON r.id = c.region_id "
                                        "GROUP BY r.name ORDER BY r.name;")},
                    &text));
    t.regions = text.split(u'\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(RunProgram(QStringLiteral("sqlite3"), {db, QStringLiteral("SELECT printf('%.2f', sum(amount)) FROM orders;")}, &text));
    t.grand = text.trimmed();
    return t;
}

// What the PDF says: each region header's name with the next region total.
Totals FromPdf(const QString& pdf, QStringList* pageLines)
{
    QString text;
    EXPECT_TRUE(RunProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}, &text));
    static const QRegularExpression total(QStringLiteral("^\\s*(Region|Grand) total\\s+([-0-9,]+\\.\\d\\d)\\s*$"));
    static const QRegularExpression pageOf(QStringLiteral("Page \\d+ of \\d+"));
    static const QRegularExpression header(QStringLiteral("^(North|South|East|West|Central|Islands)\\s*$"));
    Totals t;
    QString region;
    for (const QString& line : text.split(u'\n')) {
        if (const auto m = header.match(line.trimmed()); m.hasMatch())
            region = m.captured(1);
        if (const auto m = total.match(line); m.hasMatch()) {
            const QString value = m.captured(2).remove(u',');
            if (m.captured(1) == QLatin1String("Region"))
                t.regions << region + u' ' + value;
            else
                t.grand = value;
        }
        if (const auto m = pageOf.match(line); m.hasMatch())
            *pageLines << m.captured(0);
    }
    return t;
}

} // namespace

TEST(FirstReport, CodeAndFormFilePrintSqlitesTotals)
{
    QTemporaryDir dir(QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("first-XXXXXX")));
    const QString db = dir.filePath(QStringLiteral("orders.db"));
    ASSERT_TRUE(RunProgram(Example(QStringLiteral("firstreport")),
                    {QStringLiteral("--database"), db, QStringLiteral("--out"), dir.filePath(QStringLiteral("code.kiv")),
                     QStringLiteral("--pdf"), dir.filePath(QStringLiteral("code.pdf")), QStringLiteral("--save-form"),
                     dir.filePath(QStringLiteral("saved.kfm"))}));
    ASSERT_TRUE(RunProgram(Example(QStringLiteral("firstform")),
                    {QStringLiteral("--database"), db, QStringLiteral("--out"), dir.filePath(QStringLiteral("form.kiv")),
                     QStringLiteral("--pdf"), dir.filePath(QStringLiteral("form.pdf"))}));
    // the form the code writes holds the same query and names the handler
    QFile saved(dir.filePath(QStringLiteral("saved.kfm")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray form = saved.readAll();
    EXPECT_TRUE(form.contains("OnGetData = PageOfGetData"));
    EXPECT_TRUE(form.contains("ORDER BY r.name, o.id"));

    const Totals expected = FromSqlite(db);
    ASSERT_EQ(expected.regions.size(), 6);
    for (const char* pdf : {"code.pdf", "form.pdf"}) {
        SCOPED_TRACE(pdf);
        QStringList pages;
        const Totals got = FromPdf(dir.filePath(QString::fromLatin1(pdf)), &pages);
        EXPECT_EQ(got.regions, expected.regions);
        EXPECT_EQ(got.grand, expected.grand);
        ASSERT_FALSE(pages.isEmpty());
        for (int n = 1; n <= pages.size(); ++n)
            EXPECT_EQ(pages[n - 1], QStringLiteral("Page %1 of %2").arg(n).arg(pages.size()));
    }
}

// A form saved after a run holds the report's own settings, not the names
// the run wrote to: the report in code names no page file, so its form
// names none, whatever --out the run had.
TEST(FirstReport, AFormSavedAfterARunKeepsTheReportsOwnFileNames)
{
    QTemporaryDir dir(QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("first-XXXXXX")));
    const QString out = dir.filePath(QStringLiteral("ran.kiv"));
    ASSERT_TRUE(RunProgram(Example(QStringLiteral("firstreport")),
                    {QStringLiteral("--database"), dir.filePath(QStringLiteral("orders.db")), QStringLiteral("--out"), out,
                     QStringLiteral("--save-form"), dir.filePath(QStringLiteral("saved.kfm"))}));
    QFile saved(dir.filePath(QStringLiteral("saved.kfm")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString form = QString::fromUtf8(saved.readAll());
    EXPECT_FALSE(form.contains(QStringLiteral("ran.kiv"))) << form.toStdString();
    EXPECT_FALSE(form.contains(dir.path())) << form.toStdString();
}

// The forms the project ships name no file of the machine they were made
// on: no staging file of a run, nothing in a temporary folder.
TEST(ShippedForms, NameNoStagingOrTemporaryFiles)
{
    static const QRegularExpression bad(QStringLiteral("= '(/tmp/[^']*|[^']*/\\.[^'/]*\\.part|[^']*\\.part)'"));
    int forms = 0;
    for (const char* folder : {"examples", "docs"}) {
        QDirIterator it(QStringLiteral(KIV_FIXTURES "/../../") + QLatin1String(folder), {QStringLiteral("*.kfm")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            ++forms;
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
            const QString text = QString::fromUtf8(f.readAll());
            for (auto m = bad.globalMatch(text); m.hasNext();)
                ADD_FAILURE() << file.toStdString() << ": " << m.next().captured(0).toStdString();
        }
    }
    EXPECT_GE(forms, 2);
}

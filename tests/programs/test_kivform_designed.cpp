// kivform on a form as the designer writes it: a SQLite data set whose
// database is named relative to the form, its data source, automatic DB
// variables, a group with header and footer, a total and the page number.
// The printed totals are sqlite3's, whatever folder kivform runs from.
#include "support/PrinterTestSupport.h"
#include "support/RunTestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace kiv;
using namespace kivtest;

namespace {

QString Example(const QString& name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../examples/") + name);
}

QString Fixture() { return QStringLiteral(KIV_FIXTURES "/forms/region-totals.kfm"); }

// The sample database and the form (changed by Edit) in a folder of their own.
class DesignedForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        const TProgramResult made = RunHeadless(
            Example(QStringLiteral("salesreport")),
            {QStringLiteral("--database"), Db(), QStringLiteral("--make-database"), QStringLiteral("300"),
             QStringLiteral("--out"), FDir.filePath(QStringLiteral("sales.kiv"))});
        ASSERT_EQ(made.exitCode, 0) << made.errLines.join(u'\n').toStdString();
    }
    QString Db() const { return FDir.filePath(QStringLiteral("sales.db")); }
    QString Form(const std::function<QString(QString)>& edit = {})
    {
        const QString text = ReadText(Fixture());
        const QString file = FDir.filePath(QStringLiteral("form/region-totals.kfm"));
        QDir().mkpath(QFileInfo(file).path());
        WriteText(file, edit ? edit(text) : text);
        return file;
    }
    TProgramResult Run(const QString& form, const QStringList& extra = {})
    {
        return RunHeadless(Example(QStringLiteral("kivform")),
                           QStringList{form, QStringLiteral("--out"), FDir.filePath(QStringLiteral("r.kiv")),
                                       QStringLiteral("--pdf"), Pdf()} +
                               extra);
    }
    QString Pdf() const { return FDir.filePath(QStringLiteral("r.pdf")); }
    QTemporaryDir FDir{QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("designed-XXXXXX"))};
};

// "Region total" and "Grand total" amounts in print order.
QStringList PrintedTotals(const QString& pdf)
{
    int rc = -1;
    const QString text = RunProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}, &rc);
    QStringList totals;
    static const QRegularExpression line(QStringLiteral("(Region|Grand) total\\s+(\\S+)"));
    for (auto it = line.globalMatch(text); it.hasNext();)
        totals << it.next().captured(2);
    return totals;
}

QStringList SqliteTotals(const QString& db)
{
    int rc = -1;
    const QString out = RunProgram(
        QStringLiteral("sqlite3"),
        {db, QStringLiteral("SELECT printf('%.2f', SUM(o.amount)) FROM orders o JOIN customers c ON c.id = o.customer_id "
                            "JOIN regions r ON r.id = c.region_id GROUP BY r.name ORDER BY r.name; "
                            "SELECT printf('%.2f', SUM(amount)) FROM orders;")},
        &rc);
    EXPECT_EQ(rc, 0);
    return out.split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

TEST_F(DesignedForm, RunsWithoutDatabaseOptionAndPrintsSqlitesTotals)
{
    const QString relative = QStringLiteral("DatabaseName = '../sales.db'");
    struct Case {
        const char* Name;
        std::function<QString(QString)> Edit;
    };
    const Case cases[] = {
        {"relative, stored open", {}},
        {"absolute", [&](QString t) { return t.replace(relative, QStringLiteral("DatabaseName = '%1'").arg(Db())); }},
        {"relative, stored closed", [](QString t) { return t.remove(QStringLiteral("    Active = True\n")); }},
        // A report made in the designer asks for its destination by
        // default: kivform gives it one and asks nobody.
        {"prompting report", [](QString t) { return t.replace(QStringLiteral("Prompt = False"), QStringLiteral("Prompt = True")); }},
    };
    const QStringList expected = SqliteTotals(Db());
    ASSERT_EQ(expected.size(), 7);  // six regions and the grand total
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(Pdf());
        const TProgramResult r = Run(Form(c.Edit));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.errLines.isEmpty()) << r.errLines.join(u'\n').toStdString();
        EXPECT_EQ(PrintedTotals(Pdf()), expected);
        int rc = -1;
        const QString text = RunProgram(QStringLiteral("pdftotext"), {Pdf(), QStringLiteral("-")}, &rc);
        EXPECT_TRUE(text.contains(QLatin1String("Page 1")));
        EXPECT_TRUE(text.contains(QLatin1String("Page 2")));
    }
}

TEST_F(DesignedForm, WhatIsMissingIsNamed)
{
    struct Case {
        const char* Name;
        std::function<QString(QString)> Edit;
        QString Says;
    };
    const Case cases[] = {
        {"no database", [](QString t) { return t.remove(QStringLiteral("    DatabaseName = '../sales.db'\n")); },
         QStringLiteral("Data set Orders has no database")},
        {"database missing", [](QString t) { return t.replace(QStringLiteral("../sales.db"), QStringLiteral("gone.db")); },
         QStringLiteral("gone.db")},
        {"bad SQL", [](QString t) { return t.replace(QStringLiteral("FROM orders o"), QStringLiteral("FROM ordrs o")); },
         QStringLiteral("Data set Orders: SQL error")},
        {"field missing", [](QString t) { return t.replace(QStringLiteral("DataField = 'Amount'"), QStringLiteral("DataField = 'Amont'")); },
         QStringLiteral("ordersAmountVar reads the field Amont, which data set Orders does not have")},
        {"handler unknown",
         [](QString t) {
             return t.replace(QStringLiteral("      object svarDateTime"),
                              QStringLiteral("      object Expr1: TZeqExprVar\n        DataType = dtypeString\n"
                                             "        OnGetData = Expr1GetData\n        ID = vidExprVar\n      end\n"
                                             "      object svarDateTime"));
         },
         QStringLiteral("Expr1GetData")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(Pdf());
        const TProgramResult r = Run(Form(c.Edit));
        EXPECT_EQ(r.exitCode, 1);
        ASSERT_EQ(r.errLines.size(), 1) << r.errLines.join(u'\n').toStdString();
        EXPECT_TRUE(r.errLines[0].contains(c.Says)) << r.errLines[0].toStdString();
        EXPECT_FALSE(QFile::exists(Pdf()));
    }
}

// A report with AutoRun runs once, as kivform runs it: with the database and
// the outputs of its options, not while the form is read with the form's own
// database into the form's own file.
TEST_F(DesignedForm, AutoRunReportRunsOnceWithTheOptions)
{
    const QString other = FDir.filePath(QStringLiteral("other.db"));
    const TProgramResult made = RunHeadless(Example(QStringLiteral("salesreport")),
                                            {QStringLiteral("--database"), other, QStringLiteral("--make-database"),
                                             QStringLiteral("120"), QStringLiteral("--out"), FDir.filePath(QStringLiteral("o.kiv"))});
    ASSERT_EQ(made.exitCode, 0) << made.errLines.join(u'\n').toStdString();
    const QString own = FDir.filePath(QStringLiteral("auto.kiv"));
    const QString form = Form([&](QString t) {
        return t.replace(QStringLiteral("AutoRun = False"), QStringLiteral("AutoRun = True"))
            .replace(QStringLiteral("      PageFoot = PageFooterBand\n"),
                     QStringLiteral("      PageFoot = PageFooterBand\n      PageSetup.Destination = destFile\n"
                                    "      KivFileName = '%1'\n")
                         .arg(own));
    });
    const TProgramResult r = Run(form, {QStringLiteral("--database"), other});
    ASSERT_EQ(r.exitCode, 0) << r.errLines.join(u'\n').toStdString();
    EXPECT_TRUE(r.errLines.isEmpty()) << r.errLines.join(u'\n').toStdString();
    EXPECT_FALSE(QFile::exists(own));
    EXPECT_EQ(PrintedTotals(Pdf()), SqliteTotals(other));
}

// An error met while the form is read is told, and fails the program: here
// a data set stored open over a Qt SQL driver that is not there.
TEST_F(DesignedForm, AnErrorWhileTheFormIsReadIsTold)
{
    const QString form = Form([](QString t) {
        return t.replace(QStringLiteral("  object OrdersSource: TDataSource\n"),
                         QStringLiteral("  object Extra: TQtSqlDataSet\n    Active = True\n    DriverName = 'QNOSUCH'\n"
                                        "    SQL = 'SELECT 1'\n  end\n  object OrdersSource: TDataSource\n"));
    });
    const TProgramResult r = Run(form);
    EXPECT_EQ(r.exitCode, 1);
    ASSERT_EQ(r.errLines.size(), 1) << r.errLines.join(u'\n').toStdString();
    EXPECT_TRUE(r.errLines[0].startsWith(QStringLiteral("kivform: Data set Extra: The Qt SQL driver QNOSUCH is not installed")))
        << r.errLines[0].toStdString();
    EXPECT_FALSE(QFile::exists(Pdf()));
}

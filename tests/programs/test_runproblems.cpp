// A run that went wrong fails the program: each problem once on stderr, exit 1.
#include "support/PrinterTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace kivtest;

namespace {

QString Example(const QString& name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../examples/") + name);
}

QString SalesForm() { return QStringLiteral(KIV_FIXTURES "/../../examples/salesreport/sales.kfm"); }

} // namespace

TEST(RunProblemPrograms, SalesReportExitsOneAndNamesEachProblemOnce)
{
    QTemporaryDir dir(QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("problems-XXXXXX")));
    ASSERT_TRUE(dir.isValid());
    const QString db = dir.filePath(QStringLiteral("sales.db"));
    const TProgramResult made = RunHeadless(Example(QStringLiteral("salesreport")),
                                            {QStringLiteral("--database"), db, QStringLiteral("--make-database"),
                                             QStringLiteral("60"), QStringLiteral("--out"), dir.filePath("made.kiv")});
    ASSERT_EQ(made.exitCode, 0) << made.errLines.join(u'\n').toStdString();
    QFile source(SalesForm());
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(source.readAll());
    struct Case {
        const char* Name;
        std::function<QString(QString)> Edit;
        QString Says;
    };
    const Case cases[] = {
        {"misspelled field",
         [](QString t) { return t.replace(QStringLiteral("DataField = 'Customer'"), QStringLiteral("DataField = 'Custmer'")); },
         QStringLiteral("salesreport: Variable CustomerVar reads the field Custmer, which data set Orders does not have")},
        // the "Page n of m" handler writes its text into a date variable on every page
        {"handler that raises",
         [](QString t) {
             const qsizetype at = t.indexOf(QStringLiteral("object PageOf: TZeqExprVar"));
             return t.replace(t.indexOf(QStringLiteral("dtypeString"), at), 11, QStringLiteral("dtypeDateTime"));
         },
         QStringLiteral("salesreport: 'Page 1' is not a valid date and time")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString form = dir.filePath(QStringLiteral("sales.kfm"));
        QFile out(form);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.Edit(text).toUtf8());
        out.close();
        const QString kiv = dir.filePath(QStringLiteral("run.kiv"));
        const TProgramResult r = RunHeadless(Example(QStringLiteral("salesreport")),
                                             {QStringLiteral("--database"), db, QStringLiteral("--form"), form,
                                              QStringLiteral("--out"), kiv});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.errLines, QStringList{c.Says});
        EXPECT_FALSE(QFile::exists(kiv));
    }
}

// The same causes in the same words from every program that runs the form:
// all three misspelled fields, and the second data set that has no database
// named.
TEST(RunProblemPrograms, EveryProgramTellsTheSameProblemsInTheSameWords)
{
    QTemporaryDir dir(QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("words-XXXXXX")));
    ASSERT_TRUE(dir.isValid());
    const QString db = dir.filePath(QStringLiteral("sales.db"));
    const TProgramResult made = RunHeadless(Example(QStringLiteral("salesreport")),
                                            {QStringLiteral("--database"), db, QStringLiteral("--make-database"),
                                             QStringLiteral("60"), QStringLiteral("--out"), dir.filePath("made.kiv")});
    ASSERT_EQ(made.exitCode, 0) << made.errLines.join(u'\n').toStdString();
    QFile source(SalesForm());
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(source.readAll());
    for (const auto& [field, wrong] : {std::pair{"OrderNo", "OrderNum"}, {"Customer", "Custmer"}, {"Product", "Prodct"}})
        text.replace(QStringLiteral("DataField = '%1'").arg(QLatin1String(field)),
                     QStringLiteral("DataField = '%1'").arg(QLatin1String(wrong)));
    // the notes come from a data set of their own, which nobody gives a database
    text.replace(QStringLiteral("  object OrdersSource: TDataSource\n"),
                 QStringLiteral("  object Notes: TSQLiteDataSet\n    SQL = 'SELECT 1 AS Notes'\n  end\n"
                                "  object NotesSource: TDataSource\n    DataSet = Notes\n  end\n"
                                "  object OrdersSource: TDataSource\n"));
    const qsizetype notes = text.indexOf(QStringLiteral("object NotesVar: TZeqDBVar"));
    ASSERT_GT(notes, 0);
    const qsizetype at = text.indexOf(QStringLiteral("DataSource = OrdersSource"), notes);
    text.replace(at, 25, QStringLiteral("DataSource = NotesSource"));
    const QString form = dir.filePath(QStringLiteral("sales.kfm"));
    QFile out(form);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(text.toUtf8());
    out.close();
    const QStringList expected = {
        QStringLiteral("Data set Notes has no database"),
        QStringLiteral("Variable OrderNoVar reads the field OrderNum, which data set Orders does not have"),
        QStringLiteral("Variable CustomerVar reads the field Custmer, which data set Orders does not have"),
        QStringLiteral("Variable ProductVar reads the field Prodct, which data set Orders does not have"),
    };
    struct Case {
        const char* Program;
        QStringList Args;
    };
    const QString kiv = dir.filePath(QStringLiteral("run.kiv"));
    const Case cases[] = {
        {"salesreport", {QStringLiteral("--database"), db, QStringLiteral("--form"), form, QStringLiteral("--out"), kiv}},
        {"kivform", {form, QStringLiteral("--database"), QStringLiteral("Orders=") + db, QStringLiteral("--out"), kiv}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Program);
        const TProgramResult r = RunHeadless(Example(QString::fromLatin1(c.Program)), c.Args);
        EXPECT_EQ(r.exitCode, 1);
        QStringList said;
        for (const QString& line : r.errLines)
            said << QString(line).remove(QStringLiteral("%1: ").arg(QLatin1String(c.Program)));
        EXPECT_EQ(said, expected);
        EXPECT_FALSE(QFile::exists(kiv));
    }
}

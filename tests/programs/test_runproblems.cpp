// A run that went wrong fails the program: each problem once on stderr, exit 1.
#include "support/PrinterTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <tuple>
#include <gtest/gtest.h>

using namespace kivtest;

namespace {

// Builds the path of a built example program from the test binary's own directory, as
// applicationDirPath/../examples/name, so the tests run wherever the build tree sits.
QString Example(const QString& name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../examples/") + name);
}

// The sales report's form in the source tree, found through the compile-time KIV_FIXTURES path, so
// each case edits the checked-in form text.
QString SalesForm() { return QStringLiteral(KIV_FIXTURES "/../../examples/salesreport/sales.kfm"); }

} // namespace

TEST(RunProblemPrograms, SalesReportExitsOneAndNamesEachProblemOnce)
{
    // The directory goes under KIV_TEST_TMP when that is set, else the system temp path;
    // QTemporaryDir fills in the XXXXXX and deletes the whole tree when the test ends.
    QTemporaryDir dir(QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("problems-XXXXXX")));
    ASSERT_TRUE(dir.isValid());
    const QString db = dir.filePath(QStringLiteral("sales.db"));
    // Builds the database first with --make-database 60, which must succeed; both cases then read
    // this same database, so their failures come only from the edited form.
    const TProgramResult made = RunHeadless(Example(QStringLiteral("salesreport")),
                                            {QStringLiteral("--database"), db, QStringLiteral("--make-database"),
                                             QStringLiteral("60"), QStringLiteral("--out"), dir.filePath("made.kiv")});
    ASSERT_EQ(made.exitCode, 0) << made.errLines.join(u'\n').toStdString();
    QFile source(SalesForm());
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(source.readAll());
    // Edit turns the good form text into a broken one; Says is the one line stderr must hold.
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
             // The search for dtypeString starts at the PageOf object, so only that variable's
             // type is changed and not an earlier variable's; 11 is the length of "dtypeString".
             const qsizetype at = t.indexOf(QStringLiteral("object PageOf: TZeqExprVar"));
             return t.replace(t.indexOf(QStringLiteral("dtypeString"), at), 11, QStringLiteral("dtypeDateTime"));
         },
         QStringLiteral("salesreport: 'Page 1' is not a valid date and time")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString form = dir.filePath(QStringLiteral("sales.kfm"));
        QFile out(form);
        // Truncate matters because every case rewrites the same sales.kfm, and a shorter text
        // would otherwise keep the tail of the previous one.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.Edit(text).toUtf8());
        out.close();
        const QString kiv = dir.filePath(QStringLiteral("run.kiv"));
        const TProgramResult r = RunHeadless(Example(QStringLiteral("salesreport")),
                                             {QStringLiteral("--database"), db, QStringLiteral("--form"), form,
                                              QStringLiteral("--out"), kiv});
        EXPECT_EQ(r.exitCode, 1);
        // Comparing the whole list with a one-entry list checks that the problem is named exactly
        // once and nothing else is printed.
        EXPECT_EQ(r.errLines, QStringList{c.Says});
        // A failed run must leave no output file behind.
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
    // Third holds the correct and the misspelt name of a field that only this form has; Programs
    // lists every program that is run on the form.
    struct Form {
        QString File;
        const char* Third[2];   // a third field, misspelled
        const char* Moved;      // the variable that reads the second data set
        QStringList Programs;
    };
    const Form forms[] = {
        {SalesForm(), {"Product", "Prodct"}, "NotesVar", {QStringLiteral("salesreport"), QStringLiteral("kivform")}},
        {QStringLiteral(KIV_FIXTURES "/../../examples/firstform/orders.kfm"), {"Amount", "Amont"}, "DiscountVar",
         {QStringLiteral("firstform"), QStringLiteral("kivform")}},
    };
    for (const Form& f : forms) {
        QFile source(f.File);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(source.readAll());
        // The first two fields are misspelt the same way in both forms; replace changes every
        // DataField line naming the field.
        for (const auto& [field, wrong] : {std::pair{"OrderNo", "OrderNum"}, {"Customer", "Custmer"}, {f.Third[0], f.Third[1]}})
            text.replace(QStringLiteral("DataField = '%1'").arg(QLatin1String(field)),
                         QStringLiteral("DataField = '%1'").arg(QLatin1String(wrong)));
        // one variable reads a data set of its own, which nobody gives a database
        text.replace(QStringLiteral("  object OrdersSource: TDataSource\n"),
                     QStringLiteral("  object Notes: TSQLiteDataSet\n    SQL = 'SELECT 1 AS Notes'\n  end\n"
                                    "  object NotesSource: TDataSource\n    DataSet = Notes\n  end\n"
                                    "  object OrdersSource: TDataSource\n"));
        // ASSERT_GT stops the test if the moved variable is absent, before a search from -1 could
        // change an unrelated line.
        const qsizetype moved = text.indexOf(QStringLiteral("object %1: TZeqDBVar").arg(QLatin1String(f.Moved)));
        ASSERT_GT(moved, 0);
        // Only the first DataSource after the moved variable is changed; 25 is the length of
        // "DataSource = OrdersSource".
        text.replace(text.indexOf(QStringLiteral("DataSource = OrdersSource"), moved), 25,
                     QStringLiteral("DataSource = NotesSource"));
        const QString form = dir.filePath(QStringLiteral("form.kfm"));
        QFile out(form);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text.toUtf8());
        out.close();
        // The data set without a database is expected before all the field problems.
        QStringList expected{QStringLiteral("Data set Notes has no database")};
        // in the order the form holds the variables
        QList<std::pair<qsizetype, QString>> fields;
        for (const auto& [var, field, wrong] : {std::tuple{"OrderNoVar", "OrderNo", "OrderNum"},
                                                {"CustomerVar", "Customer", "Custmer"},
                                                {"", f.Third[0], f.Third[1]}}) {
            // An empty var name stands for the third field, whose variable name is that field plus
            // "Var", e.g. Product gives ProductVar.
            const QString name = *var ? QString::fromLatin1(var) : QString::fromLatin1(f.Third[0]) + QStringLiteral("Var");
            fields.append({text.indexOf(QStringLiteral("object %1: TZeqDBVar").arg(name)),
                           QStringLiteral("Variable %1 reads the field %2, which data set Orders does not have")
                               .arg(name, QLatin1String(wrong))});
        }
        // Pairs sort by their position in the edited text, which puts the messages in the order
        // the form holds the variables.
        std::sort(fields.begin(), fields.end());
        for (const auto& field : fields)
            expected << field.second;
        const QString kiv = dir.filePath(QStringLiteral("run.kiv"));
        for (const QString& program : f.Programs) {
            SCOPED_TRACE(program.toStdString());
            // kivform takes the form as a plain argument and binds the database to a named data
            // set as Orders=path; the other programs take --database and --form. In both, Notes is
            // left without a database.
            const QStringList args =
                program == QLatin1String("kivform")
                    ? QStringList{form, QStringLiteral("--database"), QStringLiteral("Orders=") + db, QStringLiteral("--out"), kiv}
                    : QStringList{QStringLiteral("--database"), db, QStringLiteral("--form"), form, QStringLiteral("--out"), kiv};
            const TProgramResult r = RunHeadless(Example(program), args);
            EXPECT_EQ(r.exitCode, 1);
            QStringList said;
            for (const QString& line : r.errLines)
                said << QString(line).remove(program + QStringLiteral(": "));
            EXPECT_EQ(said, expected);
            EXPECT_FALSE(QFile::exists(kiv));
        }
    }
}

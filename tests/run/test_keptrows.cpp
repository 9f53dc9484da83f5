// A report of two passes over a query reads the query once: the second pass
// reads the rows the first one kept, in the same order. Through SQLite's own
// data set and through Qt SQL's.
#include "support/RunTestUtil.h"

#include "platform/data/QtSqlDataSet.h"
#include "platform/data/SQLiteDataSet.h"

#include <gtest/gtest.h>
#include <algorithm>

using namespace kiv;
using namespace kivtest;

TEST(KeptRows, TheSecondPassReadsTheRowsOfTheFirst)
{
    // the data set opened by the run, or by the application before it (which it stays)
    for (const bool openBefore : {false, true})
    for (const bool qtSql : {false, true})
    for (const bool twoPass : {true, false}) {
        SCOPED_TRACE(testing::Message() << openBefore << " " << qtSql << " " << twoPass);
        TReportFixture f;
        TDataSet* query = nullptr;
        const QString database = QStringLiteral(KIV_FIXTURES "/data/orders.db");
        auto setSql = [&](const QString& sql) {
            if (qtSql) {
                auto* set = new TQtSqlDataSet(f.Form);
                set->SetConnectionURL(QStringLiteral("sqlite://") + database);
                set->SetSQL(sql);
                query = set;
            } else {
                auto* set = new TSQLiteDataSet(f.Form);
                set->SetDatabaseName(database);
                set->SetSQL(sql);
                query = set;
            }
            query->SetName(QStringLiteral("Query"));
        };
        // A new order every time the query runs.
        setSql(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
                                     "SELECT 'N' || i AS Name FROM n ORDER BY random()"));
        f.Source->SetDataSet(query);
        f.Page->SetTwoPass(twoPass);
        std::vector<QStringList> seen(3);
        TZeqReport* report = f.Report;
        auto log = f.AddExpr(QStringLiteral("Log"), f.Detail->UpdateLevel(), [&] {
            const QString name = query->FieldByName(QStringLiteral("Name"))->AsString();
            seen[size_t(std::clamp(report->Pass(), 0, 2))] << name;
            return name;
        });
        f.AddLabel(f.Detail, QStringLiteral("L"), log, 0, 10);
        if (openBefore)
            query->Open();
        const auto pages = f.Run();
        ASSERT_FALSE(pages.empty());
        const QStringList last = seen[twoPass ? 2 : 1];
        QStringList rows = last;
        rows.removeDuplicates();
        EXPECT_EQ(rows.size(), 40) << twoPass;
        if (twoPass) {
            EXPECT_EQ(seen[1], seen[2]);
        }
        // The rows are kept for the run only: the query runs again for a First after it.
        EXPECT_FALSE(query->KeepRecords());
        EXPECT_EQ(query->Active(), openBefore);
        if (query->Active()) {
            query->First();
            QStringList again;
            for (; !query->Eof(); query->Next())
                again << query->Fields()[0]->AsString();
            EXPECT_NE(again, rows);
        }
    }
}

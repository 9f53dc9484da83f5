/*
 * Runs a report whose master data set names a missing SQLite file and expects Run to throw,
 * printing to end and an error to be shown. After the fixture's data set is restored, the same
 * report runs.
 */
#include "platform/data/SQLiteDataSet.h"
#include "support/RunTestUtil.h"

#include <gtest/gtest.h>

using namespace kivtest;

TEST(RunFaults, MasterThatCannotOpenFailsTheRun)
{
    TReportFixture f;
    TShownErrorList shown;
    auto sql = new TSQLiteDataSet(f.Form);
    sql->SetName(QStringLiteral("Missing"));
    sql->SetDatabaseName(f.Dir.filePath(QStringLiteral("no-such.db")));
    sql->SetSQL(QStringLiteral("SELECT 1 AS Name"));
    f.Source->SetDataSet(sql);
    EXPECT_THROW(f.Report->Run(), Exception);
    EXPECT_FALSE(f.Report->Printing());
    EXPECT_FALSE(shown.Messages.isEmpty());
    // the next run with a good master works
    f.Source->SetDataSet(f.Data);
    EXPECT_NO_THROW(f.Report->Run());
}

// A form written by a program (the first report's --save-form) opened for
// design: the report, stored at 400 by 200, shows its paper, and the bands
// keep their names.
#include "designer/ZeqReg.h"
#include "platform/design/DesignHost.h"
#include "platform/design/DesignIntf.h"
#include "platform/vcl/FormFiles.h"
#include "platform/vcl/Forms.h"
#include "report/ZeqRep.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace kiv;

// Runs the firstreport example as a child process to write a form file, then loads that file into
// a fresh form under a design host. The test expects a page named OrdersPage whose bands all have
// names, and a report named OrdersReport that is wider than the stored 400. The work directory is
// temporary, under KIV_TEST_TMP when that is set and under the system's temp path otherwise.
TEST(CodeForm, TheReportOfAFormWrittenInCodeShowsItsPaper)
{
    QTemporaryDir dir(QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("codeform-XXXXXX")));
    ASSERT_TRUE(dir.isValid());
    const QString form = dir.filePath(QStringLiteral("orders.kfm"));
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../examples/firstreport")),
            {QStringLiteral("--database"), dir.filePath(QStringLiteral("orders.db")), QStringLiteral("--out"),
             dir.filePath(QStringLiteral("orders.kiv")), QStringLiteral("--save-form"), form});
    // Waits up to 120000 ms; a timeout fails here, before any file is read.
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

    // Register fills the palette and is called only while the palette is empty, so it does not run
    // twice in one process.
    if (PaletteEntries().empty())
        Register();
    auto* root = new TForm(nullptr);
    {
        TDesignHost host(root);
        LoadFormFile(form, root);
        Application().ProcessMessages();
        PrepareDesignedForm(root);
        auto* page = dynamic_cast<TZeqPage*>(root->FindComponent(QStringLiteral("OrdersPage")));
        ASSERT_NE(page, nullptr);
        for (TZeqBand* b : page->Bands())
            EXPECT_FALSE(b->Name().isEmpty());
        auto* report = dynamic_cast<TZeqReport*>(root->FindComponent(QStringLiteral("OrdersReport")));
        ASSERT_NE(report, nullptr);
        EXPECT_GT(report->Width(), 400) << "stored at 400 by 200";
    }
    root->Free();
    Application().ProcessMessages();
}

} // namespace

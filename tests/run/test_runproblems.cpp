// A run that went wrong says so after Run: the report's list of problems.
#include "support/RunTestUtil.h"

#include <functional>
#include <gtest/gtest.h>

using namespace kiv;
using namespace kivtest;

TEST(RunProblems, EachProblemOfTheRunIsListedOnce)
{
    struct Case {
        const char* Name;
        std::function<void(TReportFixture&)> Spoil;
        QStringList Problems;
        QStringList Printed;  // the detail texts, as before
    };
    // A misspelled field gives one problem even though each of the three records prints the
    // unknown-type text. A handler that raises on every record also counts once, and the details
    // still print.
    const Case cases[] = {
        {"none", [](TReportFixture&) {}, {}, {"N1", "N2", "N3"}},
        {"misspelled field",
         [](TReportFixture& f) { static_cast<TZeqDBVar*>(f.Form->FindComponent("NameVar"))->SetDataField("Nmae"); },
         {"Variable NameVar reads the field Nmae, which data set Data does not have"},
         QStringList(3, QStringLiteral("Unknown type, check to see if field exists."))},
        {"handler that raises on every record",
         [](TReportFixture& f) {
             f.Detail->OnBeforePrint = [](TZeqBand*) { throw Exception(QStringLiteral("handler failed")); };
         },
         {"handler failed"},
         {"N1", "N2", "N3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TReportFixture f(Rows(3));
        TShownErrorList shown;
        // Spoil runs after TShownErrorList is in place, so messages raised during the run are
        // collected.
        c.Spoil(f);
        QStringList printed;
        // Only detail texts are compared; PH, PF and RF are filtered out of every page.
        for (const TReadPage& p : f.Run())
            for (const QString& t : p.Texts())
                if (!QStringList({"PH", "PF", "RF"}).contains(t))
                    printed << t;
        EXPECT_EQ(printed, c.Printed);
        // RunProblems holds each distinct problem once, in the exact words listed in Problems.
        EXPECT_EQ(f.Report->RunProblems(), c.Problems);
        // Still shown by the application's handler as they happen.
        EXPECT_TRUE(shown.Messages.isEmpty() == c.Problems.isEmpty());
        // The next run starts with an empty list.
        if (!c.Problems.isEmpty()) {
            // For the clean rerun, the report's OnBeforePrint clears the detail handler at the
            // start of that run and the field name is restored. Together these undo whichever
            // spoil was applied.
            f.Report->OnBeforePrint = [](TZeqReport* r) { r->Page()->Detail()->OnBeforePrint = nullptr; };
            if (auto v = static_cast<TZeqDBVar*>(f.Form->FindComponent("NameVar")))
                v->SetDataField("Name");
            f.Run();
            EXPECT_TRUE(f.Report->RunProblems().isEmpty()) << f.Report->RunProblems().join(u'\n').toStdString();
        }
    }
}

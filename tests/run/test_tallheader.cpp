// A page header (with the page footer) that leaves no room on the page: the
// run tells so once and stops, rather than giving every band a page of its
// own below the sheet's edge.
#include "support/RunTestUtil.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace kiv;
using namespace kivtest;

TEST(TallPageHeader, LeavingNoRoomIsOneProblemNotAPagePerBand)
{
    // The fixture's printable height is 200 pixels; the footer is 20.
    const QString problem =
        QStringLiteral("The page header and page footer take the whole page (%1 of 200 pixels): no other band fits on it");
    struct Case {
        int Header;
        QStringList Errors;
    };
    const Case cases[] = {
        {250, {problem.arg(270)}},  // taller than the page
        {180, {problem.arg(200)}},  // with the footer, exactly the page
        {60, {}},                   // room for five records on a page
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Header);
        TReportFixture f(Rows(12));
        f.PageHead->SetHeight(c.Header);
        TShownErrorList shown;
        const auto pages = TextsOf(f.Run());
        EXPECT_EQ(shown.Messages, c.Errors);
        if (c.Errors.isEmpty()) {
            // every record once, five to a page
            int records = 0;
            for (const QStringList& page : pages)
                records += int(page.filter(QRegularExpression(QStringLiteral("^N\\d+$"))).size());
            EXPECT_EQ(records, 12);
            EXPECT_EQ(pages.size(), 3u);
        } else {
            // the header on the first page, and no page more
            EXPECT_LE(pages.size(), 1u);
        }
        for (const QStringList& page : pages)
            EXPECT_EQ(page.value(0), QStringLiteral("PH"));
    }
}

// Naming helpers and unit conversion.
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Classes.h"
#include "report/ZeqUtil.h"

#include <gtest/gtest.h>

using namespace kiv;

// A leading "TZeq", in any letter case, is dropped when text follows it. Otherwise a leading "T"
// is dropped only when more characters follow, so "T" alone, "" and "Band" are kept.
TEST(ZeqUtil, StripFirst)
{
    struct Case { const char* in; const char* want; } cases[] = {
        {"TZeqBand", "Band"}, {"tzeqx", "x"}, {"tZEQBand", "Band"}, {"TZeq", "Zeq"}, {"Total", "otal"},
        {"T", "T"}, {"", ""}, {"Band", "Band"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZeqStripFirst(QString::fromLatin1(c.in)), QString::fromLatin1(c.want)) << c.in;
}

TEST(ZeqUtil, MakeValidIdent)
{
    // Each character that cannot appear in an identifier becomes "_", including a leading digit
    // and each accented letter. With strip set, the prefix rule of ZeqStripFirst applies first, so
    // "9" stays "9" and then turns into "_".
    struct Case { QString in; bool strip; QString want; } cases[] = {
        {QStringLiteral("1st page"), false, QStringLiteral("_st_page")},
        {QStringLiteral("Café Crème"), false, QStringLiteral("Caf__Cr_me")},
        {QStringLiteral("TZeqBand"), true, QStringLiteral("Band")},
        {QStringLiteral("TZeqBand"), false, QStringLiteral("TZeqBand")},
        {QStringLiteral("a-b.c"), false, QStringLiteral("a_b_c")},
        {QStringLiteral("_9"), false, QStringLiteral("_9")},
        {QStringLiteral("9"), true, QStringLiteral("_")},
        {QString(), true, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZeqMakeValidIDent(c.in, c.strip), c.want) << c.in.toStdString();
}

TEST(ZeqUtil, BlanksAndTrim)
{
    // Only spaces count as blank: a tab makes the text non-empty.
    EXPECT_TRUE(ZeqEmpty(QString()));
    EXPECT_TRUE(ZeqEmpty(QStringLiteral("   ")));
    EXPECT_FALSE(ZeqEmpty(QStringLiteral(" a")));
    EXPECT_FALSE(ZeqEmpty(QStringLiteral("\t")));
    // 298 characters go past 255, so trimming must not depend on a short-string limit.
    const QString long298 = QString(298, QLatin1Char('x'));
    EXPECT_EQ(ZeqRightTrim(long298 + QStringLiteral("  ")), long298);
    EXPECT_EQ(ZeqRightTrim(QStringLiteral("a  b  ")), QStringLiteral("a  b"));
    EXPECT_EQ(ZeqRightTrim(QStringLiteral("  ")), QString());
    // Only trailing spaces are removed. A trailing tab stops the trim.
    EXPECT_EQ(ZeqRightTrim(QStringLiteral("a \t")), QStringLiteral("a \t"));
}

TEST(ZeqUtil, SetComponentName)
{
    // The components are created with the form as their owner and are never deleted here.
    TComponent form(nullptr);
    auto* a = new TComponent(&form);
    auto* b = new TComponent(&form);
    ASSERT_TRUE(ZeqSetComponentName(a, QStringLiteral("Band")));
    ASSERT_TRUE(ZeqSetComponentName(b, QStringLiteral("Other")));
    // Names clash regardless of letter case, so "band" is refused as well as "Band". A refused
    // rename leaves the old name in place.
    EXPECT_FALSE(ZeqSetComponentName(b, QStringLiteral("Band")));
    EXPECT_FALSE(ZeqSetComponentName(b, QStringLiteral("band")));
    EXPECT_EQ(b->Name(), QStringLiteral("Other"));
    // Empty, blank, digit-led and punctuated names are all refused without changing the name.
    for (const char* bad : {"", "  ", "1a", "a.b", "a b"})
        EXPECT_FALSE(ZeqSetComponentName(b, QString::fromLatin1(bad))) << bad;
    EXPECT_EQ(b->Name(), QStringLiteral("Other"));
    EXPECT_TRUE(ZeqSetComponentName(a, QStringLiteral("Band"))); // its own name
}

TEST(ZeqUtil, AutoSetComponentNameTakesTheFirstFreeName)
{
    TComponent form(nullptr);
    auto* band = new TComponent(&form);
    auto* band1 = new TComponent(&form);
    ZeqSetComponentName(band, QStringLiteral("Band"));
    ZeqSetComponentName(band1, QStringLiteral("Band1"));
    auto* c = new TComponent(&form);
    EXPECT_TRUE(ZeqAutoSetComponentName(c, QStringLiteral("TZeqBand"), true));
    EXPECT_EQ(c->Name(), QStringLiteral("Band2"));
    auto* d = new TComponent(&form);
    // Without strip, the base is used as it stands, and a free base name takes no number.
    EXPECT_TRUE(ZeqAutoSetComponentName(d, QStringLiteral("Detail"), false));
    EXPECT_EQ(d->Name(), QStringLiteral("Detail"));
    auto* e = new TComponent(&form);
    // An empty base gives no name and false, leaving the component unnamed.
    EXPECT_FALSE(ZeqAutoSetComponentName(e, QString(), true));
    EXPECT_EQ(e->Name(), QString());
    // The base is made a valid identifier first: the leading digit and the blank each become "_".
    EXPECT_TRUE(ZeqAutoSetComponentName(e, QStringLiteral("9 lives"), false));
    EXPECT_EQ(e->Name(), QStringLiteral("__lives"));
}

namespace {
// A component that refuses every new name; after many tries it gives in,
// so a search that keeps counting ends instead of hanging the test.
class TStubborn : public TComponent {
public:
    using TComponent::TComponent;
    // Counts every SetName call, refused or accepted.
    int tries = 0;
    void SetName(const QString& name) override
    {
        // The first 999 calls throw. The 1000th succeeds, bounding any search that keeps retrying.
        if (++tries < 1000)
            throw EComponentError(QStringLiteral("This component cannot be renamed"));
        TComponent::SetName(name);
    }
};
} // namespace

TEST(ZeqUtil, AutoSetComponentNameStopsWhenRefusedForAnotherReason)
{
    TComponent form(nullptr);
    auto* taken = new TComponent(&form);
    ZeqSetComponentName(taken, QStringLiteral("Label"));
    auto* s = new TStubborn(&form);
    try {
        // A refusal that is not a name clash is expected to end the search at once. The error
        // names the candidate, Label1, and carries the component's own message.
        ZeqAutoSetComponentName(s, QStringLiteral("Label"), false);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Label1"))) << e.what();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("cannot be renamed"))) << e.what();
    }
    // Label was taken, Label1 was free but refused: two tries, then the error.
    EXPECT_EQ(s->tries, 2);
    // Plain naming still only answers false.
    EXPECT_FALSE(ZeqSetComponentName(s, QStringLiteral("Free")));
}

TEST(ZeqUtil, Units)
{
    // 1 inch = 25.4 mm = 2.54 cm. The table below holds one inch in each unit, so every pair of
    // conversions must map one entry onto another.
    TZeqUnitMaster um;
    EXPECT_DOUBLE_EQ(um.UnitToUnit(1, unitInches, unitMiliMeters), 25.4);
    EXPECT_DOUBLE_EQ(um.UnitToUnit(10, unitMiliMeters, unitCentiMeters), 1);
    const TZeqUnits all[] = {unitInches, unitMiliMeters, unitCentiMeters};
    const double perInch[] = {1, 25.4, 2.54};
    for (int f = 0; f < 3; ++f)
        for (int t = 0; t < 3; ++t)
            EXPECT_NEAR(um.UnitToUnit(perInch[f], all[f], all[t]), perInch[t], 1e-12) << f << "->" << t;
    for (int u = 0; u < 3; ++u) {
        EXPECT_NEAR(um.ToIn(perInch[u], all[u]), 1, 1e-12);
        EXPECT_NEAR(um.ToMM(perInch[u], all[u]), 25.4, 1e-12);
        EXPECT_NEAR(um.ToCM(perInch[u], all[u]), 2.54, 1e-12);
    }
    // An out-of-range unit makes each conversion return 0 instead of throwing.
    const auto bad = TZeqUnits(7);
    EXPECT_EQ(um.UnitToUnit(5, bad, unitInches), 0);
    EXPECT_EQ(um.InTo(5, bad), 0);
    EXPECT_EQ(um.ToMM(5, bad), 0);
}

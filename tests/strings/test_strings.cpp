/*
 * Checks the string table that LoadStr, HasStr, SetStr, ResetStr, ResetStrings and
 * RegisterStringTable work on. The first tests compare each quoted id with its exact text, check
 * the named constants and unknown ids, and show that an application's replacements can be undone
 * for one id or for all. The last test reads the named constants from ZeqConst.h, scans the
 * sources for ids used by number or by name, and requires a text for each of them. Replacements
 * are global state, so the replacement test calls ResetStrings after its SetStr calls.
 */
#include "platform/rtl/StringTable.h"
#include "report/ZeqConst.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace kiv;

namespace {

// One expected entry: an id and the text LoadStr must return for it, character for character.
struct Quoted {
    int id;
    const char* text;
};

// Every text the system shows, as the system's documents quote it.
const Quoted QuotedTexts[] = {
        {56400, "The DataSource property on the TZeqGroupPage component is not filled in.  You need to set this property to let the report know what database to skip thru.  Right click the glasses button, this selects the TZeqGroupPage component."},
        {56401, "You are not allowed to delete a group outside of the page manager"},
        {56402, "You are not allowed to delete a band outside of the page manager."},
        {56403, "Are you sure you want to delete this report?"},
        {56404, "Delete?"},
        {56405, "The printer is busy, please wait."},
        {56406, "Could not run report, Error: 60655"},
        {56407, "Max"},
        {56408, "Min"},
        {56410, "You cannot delete this Group Page"},
        {56413, "Circular variable reference for variable: %s"},
        {56414, "Datatype is bad for variable: %s"},
        {56415, "Invalid access to totalvar: %s"},
        {56420, "Collate"},
        {56421, "Report Destination"},
        {56422, "Range"},
        {56423, "Destination"},
        {56424, "P&rinter"},
        {56425, "Scr&een"},
        {56426, "All"},
        {56427, "Pages"},
        {56428, "From"},
        {56429, "To"},
        {56430, "&Print"},
        {56431, "&Cancel"},
        {56432, "Printer &Setup"},
        {56433, "Copies"},
        {56440, "Current Page"},
        {56441, "Printing, Please Wait..."},
        {56442, "Generating, Please Wait ..."},
        {56443, "Page:"},
        {56444, "Abort"},
        {56445, "Print Status"},
        {56450, "Yes      - Discard Report"},
        {56451, "No       - Retain partial report"},
        {56452, "Cancel - Continue generating report"},
        {56453, "Abort Report?"},
        {56460, "Page Movement"},
        {56461, "GoTo Page:"},
        {56462, "&Go"},
        {56463, "&Cancel"},
        {56470, "Kiv Viewer"},
        {56471, "&File"},
        {56472, "&Options"},
        {56473, "&Navigate"},
        {56474, "&Open"},
        {56475, "&Close"},
        {56476, "&Save"},
        {56477, "Printer Setup"},
        {56478, "Print"},
        {56479, "&Exit"},
        {56480, "&Synchronize"},
        {56481, "&Toolbar"},
        {56482, "Two Pa&ge"},
        {56483, "Next Page"},
        {56484, "Previous Page"},
        {56485, "First Page"},
        {56486, "Last Page"},
        {56487, "Jump To Page"},
        {56488, "&Close"},
        {56489, "Close the Preview Window"},
        {56490, "Send To Printer, Right-Click to skip prompt"},
        {56491, "Abort Report"},
        {56492, "Double Click Toolbar for Zoom Toggle between Page/100%"},
        {56493, "Double Click for Jump to specific page"},
};

// The source tree root, two levels above the fixtures directory; the scan below reads
// report/ZeqConst.h and the source folders beneath it.
QString SourceRoot() { return QDir::cleanPath(QStringLiteral(KIV_FIXTURES "/../..")); }

} // namespace

TEST(StringTable, EveryQuotedIdHasItsExactText)
{
    // HasStr and LoadStr are checked separately, since an id could be known yet map to another
    // text; the streamed id tells which entry failed.
    for (const Quoted& q : QuotedTexts) {
        EXPECT_TRUE(HasStr(q.id)) << q.id;
        EXPECT_EQ(LoadStr(q.id).toStdString(), std::string(q.text)) << q.id;
    }
}

TEST(StringTable, NamedIdsAndUnknownIds)
{
    // The named constants must load the same texts as their numbers in the quoted list.
    EXPECT_EQ(LoadStr(SZeqPrinterBusy), QStringLiteral("The printer is busy, please wait."));
    EXPECT_EQ(LoadStr(SZeqAbortYes), QStringLiteral("Yes      - Discard Report"));
    // ids nobody quoted, and ids outside the system's range, have no text
    for (int id : {56409, 56411, 56399, 56494, 0, -1}) {
        EXPECT_FALSE(HasStr(id)) << id;
        EXPECT_TRUE(LoadStr(id).isEmpty()) << id;
    }
}

TEST(StringTable, AnApplicationReplacesAndRestoresTexts)
{
    // Two ids are replaced so that resetting one can be shown to leave the other replaced.
    SetStr(SZeqAbort, QStringLiteral("Abbrechen"));
    SetStr(SZeqPageLabel, QStringLiteral("Seite:"));
    EXPECT_EQ(LoadStr(SZeqAbort), QStringLiteral("Abbrechen"));
    EXPECT_EQ(LoadStr(SZeqPageLabel), QStringLiteral("Seite:"));
    // ResetStr restores the built-in text of this id only; SZeqPageLabel keeps its replacement
    // until ResetStrings below.
    ResetStr(SZeqAbort);
    EXPECT_EQ(LoadStr(SZeqAbort), QStringLiteral("Abort"));
    EXPECT_EQ(LoadStr(SZeqPageLabel), QStringLiteral("Seite:"));
    ResetStrings();
    EXPECT_EQ(LoadStr(SZeqPageLabel), QStringLiteral("Page:"));

    // an id of the application's own
    SetStr(70000, QStringLiteral("mine"));
    // An id outside the built-in table becomes known once set, and ResetStrings removes it rather
    // than keeping its text.
    EXPECT_TRUE(HasStr(70000));
    EXPECT_EQ(LoadStr(70000), QStringLiteral("mine"));
    ResetStrings();
    EXPECT_FALSE(HasStr(70000));

    // a later table replaces texts of the same id
    static const TStringTableEntry extra[] = {{70001, "first"}, {70001, "second"}};
    // Both entries share id 70001, and the entry registered last wins, even within a single table.
    RegisterStringTable(extra, 2);
    EXPECT_EQ(LoadStr(70001), QStringLiteral("second"));
}

// Every string-table id the sources use, by number or by its named constant,
// has a text.
TEST(StringTable, EveryIdUsedInTheSourcesHasItsText)
{
    const QString root = SourceRoot();
    QFile header(root + QStringLiteral("/report/ZeqConst.h"));
    ASSERT_TRUE(header.open(QIODevice::ReadOnly)) << header.fileName().toStdString();
    QHash<QString, int> named;
    // Maps each declared constant to its number; a declaration of the form constexpr int SZeqName
    // = 56405; adds SZeqName with 56405.
    const QRegularExpression decl(QStringLiteral(R"(constexpr\s+int\s+(SZeq\w+)\s*=\s*(\d+)\s*;)"));
    for (auto m = decl.globalMatch(QString::fromUtf8(header.readAll())); m.hasNext();) {
        const auto d = m.next();
        named.insert(d.captured(1), d.captured(2).toInt());
    }
    // Guards that the pattern found the declarations: with 50 or fewer matches the header was not
    // read as expected and names would be missed below.
    ASSERT_GT(named.size(), 50);

    // Five-digit numbers starting 564, not part of a longer word or number: in LoadStr(56405) it
    // matches 56405, while x56405 and 564051 do not match.
    const QRegularExpression number(QStringLiteral(R"((?<![0-9A-Za-z_])564\d\d(?![0-9]))"));
    // Any word starting with SZeq counts as a use, including ones in comments or string literals.
    const QRegularExpression name(QStringLiteral(R"(\bSZeq\w+\b)"));
    QSet<int> used;
    int files = 0;
    // Only these four folders are scanned, recursively, and only their .h and .cpp files.
    for (const char* dir : {"output", "report", "designer", "apps"}) {
        QDirIterator it(root + QLatin1Char('/') + QLatin1String(dir), {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
            ++files;
            const QString text = QString::fromUtf8(f.readAll());
            for (auto m = number.globalMatch(text); m.hasNext();)
                used.insert(m.next().captured(0).toInt());
            for (auto m = name.globalMatch(text); m.hasNext();) {
                const QString n = m.next().captured(0);
                // A name missing from the header fails here; QHash::value then gives 0, which has
                // no text, so the loop below fails for it too.
                EXPECT_TRUE(named.contains(n)) << n.toStdString() << " in " << f.fileName().toStdString();
                used.insert(named.value(n));
            }
        }
    }
    // An empty scan would pass trivially, so at least one file and one used id are required.
    ASSERT_GT(files, 0);
    ASSERT_FALSE(used.isEmpty());
    for (int id : used)
        EXPECT_FALSE(LoadStr(id).isEmpty()) << "string " << id << " is used but has no text";
}

// The shipped forms keep a region's heading with its first order: no page
// of their PDFs ends with a heading whose orders begin on the next page.
#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/ProgramRun.h"

namespace {

// The last line of each page's body (above its "Page n of m").
QStringList LastBodyLines(const QString& pdf)
{
    const kivtest::TProgramResult text =
        kivtest::RunHeadless(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_EQ(text.exitCode, 0);
    QStringList out;
    for (const QString& page : text.out.split(u'\f')) {
        QStringList lines = page.split(u'\n');
        lines.removeIf([](const QString& l) { return l.trimmed().isEmpty(); });
        if (lines.size() >= 2 && lines.last().contains(QStringLiteral("Page ")))
            out << lines[lines.size() - 2];
    }
    return out;
}

} // namespace

TEST(ShippedFormsAtTheFoot, NoPageEndsWithARegionHeading)
{
    QTemporaryDir dir(QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("foot-XXXXXX")));
    ASSERT_TRUE(dir.isValid());
    const QString examples = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../examples/"));
    struct Case {
        const char* Program;
        QStringList Args;
    };
    // at these sizes a heading stood alone at the foot of a page
    const Case cases[] = {
        {"salesreport", {QStringLiteral("--make-database"), QStringLiteral("450")}},
    };
    static const QRegularExpression heading(QStringLiteral("^\\s*Region\\s+\\w+\\s*$"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Program);
        const QString pdf = dir.filePath(QStringLiteral("%1.pdf").arg(c.Program));
        const kivtest::TProgramResult run = kivtest::RunHeadless(
            examples + QLatin1String(c.Program),
            c.Args + QStringList{QStringLiteral("--database"), dir.filePath(QStringLiteral("%1.db").arg(c.Program)),
                                 QStringLiteral("--out"), dir.filePath(QStringLiteral("%1.kiv").arg(c.Program)),
                                 QStringLiteral("--pdf"), pdf});
        ASSERT_EQ(run.exitCode, 0) << run.errLines.join(u'\n').toStdString();
        const QStringList last = LastBodyLines(pdf);
        ASSERT_GT(last.size(), 5);
        for (int i = 0; i < last.size(); ++i)
            EXPECT_FALSE(heading.match(last[i]).hasMatch()) << "page " << i + 1 << ": " << last[i].toStdString();
    }
}

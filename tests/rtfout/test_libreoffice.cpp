// A small report run into an RTF document, read by LibreOffice: the
// document is converted to PDF once and its words, their places and the
// page are checked with poppler's tools.
#include "PdfWords.h"
#include "RtfTestUtil.h"
#include "support/RunTestUtil.h"

#include "report/ZeqCtrl.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>

using namespace kiv;
using namespace kivtest;

namespace {

// Runs a program; its standard output, or an empty array when it fails.
QByteArray RunTool(const QString& program, const QStringList& args, QString* error)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, args);
    // A bound for a conversion that hangs; a normal one takes seconds.
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = program + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAllStandardError());
        p.kill();
        p.waitForFinished();
        return {};
    }
    return p.readAllStandardOutput();
}

constexpr double PtPerPixel = 72.0 / 100.0;  // the fixture's report: 100 pixels per inch
constexpr double PtPerMM = 72.0 / 25.4;

} // namespace

TEST(RtfLibreOffice, ReportReadsBackInOrderAndInPlace)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed (Debian package libreoffice-writer-nogui); "
                        "the RTF document is not read back";
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    if (pdftotext.isEmpty() || pdfinfo.isEmpty())
        GTEST_SKIP() << "poppler-utils is not installed; the converted document is not read";

    // Orders by region: page header, a group on the region with its total,
    // the details, a grand total. Names hold markup, braces and other scripts.
    TReportFixture f(QStringLiteral("Id:Integer,Region:String(10),Name:String(40),Amount:Float\n"
                                    "1,North,{x},10.5\n"
                                    "2,North,C:\\dir\\{file},2\n"
                                    "3,South,\\par}{\\b bold,3.25\n"
                                    "4,South,Zo\u00eb \u20ac5 \u03a9\u03bc\u03ad\u03b3\u03b1,100\n"));
    const QString pdfDir = f.Dir.filePath(QStringLiteral("pdf"));
    ASSERT_TRUE(QDir().mkpath(pdfDir));
    auto text = [&](TZeqBand* band, const QString& caption, int left, int width, TZeqHorizontalAlign align) {
        auto l = new TZeqTextLabel(f.Form);
        l->SetParent(band);
        l->SetBounds(left, 0, width, 17);
        l->SetCaption(caption);
        l->SetHorizontalAlign(align);
        return l;
    };
    auto amount = f.AddField(QStringLiteral("AmountVar"), QStringLiteral("Amount"));
    auto total = new TZeqTotalvar(f.Form);
    total->SetName(QStringLiteral("AmountTotal"));
    total->SetParent(f.Page);
    total->SetVariable(amount);
    total->SetUpdateLevel(f.Detail->UpdateLevel());
    auto sum = [&](TZeqBand* band) {
        auto l = new TZeqTotalvarLabel(f.Form);
        l->SetParent(band);
        l->SetBounds(500, 0, 100, 17);
        l->SetTotalVariable(total);
        return l;
    };
    f.PageHead->Labels().front()->SetRtfPrint(false);
    f.PageFoot->Labels().front()->SetRtfPrint(false);
    f.Foot->Labels().front()->SetRtfPrint(false);
    text(f.PageHead, QStringLiteral("Orders by region"), 0, 200, laLeft);
    text(f.PageHead, QStringLiteral("Amount"), 500, 100, laRight);
    auto group = f.AddGroup(QStringLiteral("ByRegion"), f.AddField(QStringLiteral("RegionVar"), QStringLiteral("Region")), 1);
    sum(group->Footer());
    auto id = new TZeqvarlabel(f.Form);
    id->SetParent(f.Detail);
    id->SetBounds(250, 0, 100, 17);
    id->SetHorizontalAlign(laCenter);
    id->SetVariable(f.AddField(QStringLiteral("IdVar"), QStringLiteral("Id")));
    auto value = new TZeqvarlabel(f.Form);
    value->SetParent(f.Detail);
    value->SetBounds(500, 0, 100, 17);
    value->SetHorizontalAlign(laRight);
    value->SetVariable(amount);
    text(f.Foot, QStringLiteral("Grand total"), 0, 200, laLeft);
    sum(f.Foot);

    TZeqPageSetup& setup = f.Page->PageSetup();
    setup.SetAdjustMargin(false);
    setup.SetUnits(unitMiliMeters);
    setup.SetOrientation(poLandscape);
    setup.SetWidth(297);
    setup.SetHeight(210);
    setup.SetLeftMargin(20);
    setup.SetRightMargin(15);
    setup.SetTopMargin(10);
    setup.SetBottomMargin(12);

    const QString doc = f.Dir.filePath(QStringLiteral("orders.rtf"));
    f.Page->SetOutputType(otRichText);
    f.Page->SetRtfFile(doc);
    f.Report->Run();
    const QByteArray rtf = ReadAll(doc);
    ASSERT_FALSE(rtf.isEmpty());
    // The bottom margin takes what the pages' whole pixels leave of the
    // paper: 683 twips, not 12 mm's 680 (740 pixels at 100 per inch between the margins).
    EXPECT_TRUE(rtf.contains("\\paperw16838\\paperh11906\\psz256\\margl1134\\margr850\\margt855\\margb971\\landscape\\headery567\\footery683 "))
        << rtf.left(300).toStdString();

    // One conversion, with a LibreOffice profile of the test build's own.
    const QString tmp = qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath());
    const QString profile = QDir(tmp).filePath(QStringLiteral("libreoffice-profile"));
    QString error;
    RunTool(soffice,
            {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
             QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
             QStringLiteral("pdf"), QStringLiteral("--outdir"), pdfDir, doc},
            &error);
    const QString pdf = QDir(pdfDir).filePath(QStringLiteral("orders.pdf"));
    ASSERT_TRUE(QFile::exists(pdf)) << error.toStdString();

    // The page: A4 in landscape.
    const QString info = QString::fromUtf8(RunTool(pdfinfo, {pdf}, &error));
    const auto size = QRegularExpression(QStringLiteral(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)")).match(info);
    ASSERT_TRUE(size.hasMatch()) << info.toStdString() << error.toStdString();
    EXPECT_NEAR(size.captured(1).toDouble(), 297 * PtPerMM, 1.0);
    EXPECT_NEAR(size.captured(2).toDouble(), 210 * PtPerMM, 1.0);
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral(R"(Pages:\s+1\n)")))) << info.toStdString();

    // Every line's text, in order; the data reads as the data.
    const auto lines = Lines(Words(RunTool(pdftotext, {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}, &error)));
    QStringList texts;
    for (const auto& line : lines)
        texts << Join(line);
    EXPECT_EQ(texts, QStringList({"Orders by region Amount", "GH:North", "{x} 1 10.5", "C:\\dir\\{file} 2 2",
                                  "GF:North 12.50", "GH:South", "\\par}{\\b bold 3 3.25",
                                  QString::fromUtf8("Zo\u00eb \u20ac5 \u03a9\u03bc\u03ad\u03b3\u03b1 4 100"),
                                  "GF:South 103.25", "Grand total 115.75"}))
        << texts.join(QLatin1Char('|')).toStdString();

    // In place: left labels at the left margin, right-aligned figures end on
    // their stop, centred ones sit around theirs; the first line below the top margin.
    ASSERT_EQ(lines.size(), 10u);
    const double left = 20 * PtPerMM;
    for (const auto& line : lines) {
        SCOPED_TRACE(Join(line).toStdString());
        EXPECT_NEAR(line.front().X0, left, 1.5);
        const TWord& last = line.back();
        if (last.Text.front().isDigit() || last.Text == QLatin1String("Amount")) {
            EXPECT_NEAR(last.X1, left + 600 * PtPerPixel, 1.5);
        }
    }
    for (size_t i : {2u, 3u, 6u, 7u}) {
        const TWord& idWord = lines[i][lines[i].size() - 2];
        EXPECT_NEAR((idWord.X0 + idWord.X1) / 2, left + 300 * PtPerPixel, 1.5) << idWord.Text.toStdString();
    }
    EXPECT_GT(lines.front().front().Y0, 10 * PtPerMM - 0.5);
    EXPECT_LT(lines.front().front().Y0, 10 * PtPerMM + 20);
}

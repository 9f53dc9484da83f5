// kivdesign on the example report, run as a program on the X server: the
// window shows the page's bands in print order under their caption strips,
// every label at its place with its caption or hint, and the rulers.
// Where things belong comes from the same form loaded here under design.
#include "designer/ZeqReg.h"
#include "designer/ZeqRepDs.h"
#include "platform/design/DesignHost.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/FormFiles.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "report/ZeqCtrl.h"
#include "report/ZeqRep.h"
#include "support/ScreenTestSupport.h"
#include "support/ServerInput.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

using namespace kiv;

namespace {

QString SalesForm() { return QStringLiteral(KIV_FIXTURES "/../../examples/salesreport/sales.kfm"); }

QString Designer()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../apps/kivdesign"));
}

bool IsDark(QRgb p) { return qRed(p) < 96 && qGreen(p) < 96 && qBlue(p) < 96; }

// The columns of Rect that hold a dark pixel: first and last, (-1, -1) for none.
std::pair<int, int> DarkColumns(const QImage& image, const QRect& rect)
{
    int first = -1, last = -1;
    const QRect r = rect.intersected(image.rect());
    for (int x = r.left(); x <= r.right(); ++x)
        for (int y = r.top(); y <= r.bottom(); ++y)
            if (IsDark(image.pixel(x, y))) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

// Width of Text in the label's font on a screen-resolution context.
int TextWidth(TZeqLabel& label, const QString& text)
{
    HDC dc = CreateInfoDC(96, 96);
    LOGFONTW lf = label.Font().GetLogFont();
    lf.lfHeight = label.Font().Height();
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    TSize size;
    GetTextExtentPoint32W(dc, text, &size);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    return size.cx;
}

class DesignSurface : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Register();
        FRoot = new TForm(nullptr);
        FHost = new TDesignHost(FRoot);
        LoadFormFile(SalesForm(), FRoot);
        Application().ProcessMessages();
        FReport = dynamic_cast<TZeqReport*>(FRoot->FindComponent(QStringLiteral("SalesReport")));

        FProcess = new QProcess;
        FProcess->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess->start(Designer(), {SalesForm()});
        ASSERT_TRUE(FProcess->waitForStarted(10000));
        // framed and placed by the window manager, and painted
        kivtest::TServerInput server;
        const unsigned long window = server.WaitWindow(QStringLiteral("sales.kfm - kivdesign"), 60000);
        ASSERT_TRUE(window) << "no kivdesign window\n" << server.Titles().toStdString();
        ASSERT_TRUE(server.WaitDrawn(window)) << "the kivdesign window is not painted";
        FWindow = server.Place(window);
        FShot = server.Shot(window);
        kivtest::SaveScreenshot(FShot, QStringLiteral("kivdesign-sales"));
    }

    static void TearDownTestSuite()
    {
        if (FProcess) {
            FProcess->kill();
            FProcess->waitForFinished(5000);
            delete FProcess;
            FProcess = nullptr;
        }
        delete FHost;
        FHost = nullptr;
        if (FRoot)
            FRoot->Free();
        FRoot = nullptr;
    }

    // The page's client area in the window.
    static QPoint PageOrigin()
    {
        TZeqPage* page = FReport->Page();
        return QPoint(FReport->Left() + FReport->BorderWidth() + page->Left() + page->BorderWidth(),
                      FReport->Top() + FReport->BorderWidth() + page->Top() + page->BorderWidth());
    }

    static QRect OnScreen(const TControl* c)
    {
        return QRect(PageOrigin() + QPoint(c->Left(), c->Top()), QSize(c->Width(), c->Height()));
    }

    static inline TForm* FRoot = nullptr;
    static inline TDesignHost* FHost = nullptr;
    static inline TZeqReport* FReport = nullptr;
    static inline QProcess* FProcess = nullptr;
    static inline QRect FWindow;
    static inline QImage FShot;
};

TEST_F(DesignSurface, BandsStandInPrintOrderUnderTheirCaptionStrips)
{
    ASSERT_TRUE(FReport && FReport->Page());
    TZeqPage* page = FReport->Page();
    const QStringList expected = {QStringLiteral("Report Header"), QStringLiteral("Page Header"),
                                  QStringLiteral("Region Header"), QStringLiteral("Detail"),
                                  QStringLiteral("Region Footer"), QStringLiteral("Page Footer"),
                                  QStringLiteral("Report Footer")};
    ASSERT_EQ(int(page->Bands().size()), int(expected.size()));
    int lastTop = -1;
    for (size_t i = 0; i < page->Bands().size(); ++i) {
        TZeqBand* band = page->Bands()[i];
        SCOPED_TRACE(band->BandName().toStdString());
        EXPECT_EQ(band->BandName(), expected[int(i)]);
        TZeqBandHead* head = page->BandHeadOf(band);
        ASSERT_NE(head, nullptr);
        // Each strip lies right under its band, each band under the strip before.
        EXPECT_EQ(head->Top(), band->Top() + band->Height());
        EXPECT_GT(band->Top(), lastTop);
        lastTop = head->Top();
        const QRect strip = OnScreen(head);
        // The strip has the button face, not the page's white, with the
        // black arrow at 25 and the name from 50.
        const QColor face = FShot.pixelColor(strip.left() + 5, strip.top() + 7);
        EXPECT_NE(face, QColor(Qt::white));
        EXPECT_GT(kivtest::CountColor(FShot, strip.adjusted(0, 1, 0, -1), face, 4), 700 * 8);
        EXPECT_GT(kivtest::CountDark(FShot, QRect(strip.left() + 25, strip.top(), 14, 14)), 30);
        EXPECT_GT(kivtest::CountDark(FShot, QRect(strip.left() + 50, strip.top(), 100, 14)), 15);
        // The check boxes' captions are drawn after 175.
        EXPECT_GT(kivtest::CountDark(FShot, QRect(strip.left() + 175, strip.top(), 60, 14)), 15);
    }
}

TEST_F(DesignSurface, EveryLabelShowsItsCaptionOrHintAtItsPlace)
{
    TZeqPage* page = FReport->Page();
    int checked = 0;
    for (TZeqLabel* label : page->Labels()) {
        TZeqBand* band = label->Band();
        ASSERT_NE(band, nullptr);
        const QRect r(OnScreen(band).topLeft() + QPoint(label->Left(), label->Top()),
                      QSize(label->Width(), label->Height()));
        if (r.bottom() >= FShot.height() || r.right() >= FShot.width())
            continue;
        const QString text = label->GetDataNow();
        SCOPED_TRACE((label->Name() + QStringLiteral(" ") + text).toStdString());
        // The dotted outline of the design view on the label's top edge.
        const int top = kivtest::CountPixels(FShot, QRect(r.left(), r.top(), r.width(), 1), IsDark);
        EXPECT_GE(top, r.width() / 3);
        EXPECT_LE(top, r.width() * 2 / 3 + 2);
        // The text inside: dark from its start to about its width.
        const auto [first, last] = DarkColumns(FShot, r.adjusted(2, 2, -2, -2));
        ASSERT_GE(first, 0) << "nothing drawn inside";
        const int width = std::min(TextWidth(*label, text), r.width() - 4);
        if (label->AlignHorizontal() == laLeft) {
            EXPECT_NEAR(first, r.left() + label->BorderMargin(), 2);
        }
        EXPECT_NEAR(last - first + 1, width, 4);
        ++checked;
    }
    EXPECT_EQ(checked, int(page->Labels().size()));
}

TEST_F(DesignSurface, RulersStandAboveAndBesideThePage)
{
    const QPoint origin = PageOrigin();
    // The top ruler: ticks in the 20 pixels above the page.
    const QRect top(origin.x(), origin.y() - 22, 400, 18);
    EXPECT_GT(kivtest::CountDark(FShot, top), 60);
    // Whole-inch lines cross the ruler every 96 pixels.
    int full = 0;
    for (int x = top.left(); x < top.right(); ++x)
        if (kivtest::CountPixels(FShot, QRect(x, top.top() + 2, 1, 14), IsDark) >= 12)
            ++full;
    EXPECT_GE(full, 3);
    // The band rulers left of the page.
    const QRect left(origin.x() - 22, origin.y(), 18, 200);
    EXPECT_GT(kivtest::CountDark(FShot, left), 40);
    // The tool buttons along the report's top edge.
    EXPECT_GT(kivtest::CountDark(FShot, QRect(FReport->Left() + 2, FReport->Top() + 2, 210, 35)), 40);
}

TEST_F(DesignSurface, ScrollingMovesBandsStripsAndTheTopRulerScale)
{
    TZeqPage* page = FReport->Page();
    auto* design = dynamic_cast<TZeqReportDesign*>(FReport->RepDesign());
    ASSERT_TRUE(design && design->TopRuler());
    const int max = page->HorzScrollBar().MaxPosition();
    ASSERT_GT(max, 0) << "the bands are wider than the page";
    page->HorzScrollBar().SetPosition(max);
    EXPECT_EQ(page->HorzScrollBar().Position(), max);
    for (TZeqBand* band : page->Bands()) {
        EXPECT_EQ(band->Left(), -max);
        EXPECT_EQ(page->BandHeadOf(band)->Left(), -max);
    }
    EXPECT_EQ(design->TopRuler()->StartPixels(), -max);
    page->HorzScrollBar().SetPosition(0);
    EXPECT_EQ(page->Bands().front()->Left(), 0);
    EXPECT_EQ(design->TopRuler()->StartPixels(), 0);
}

TEST_F(DesignSurface, StripCheckBoxesSetTheBandsProperties)
{
    TZeqPage* page = FReport->Page();
    TZeqBand* detail = page->Detail();
    TZeqBandHead* head = page->BandHeadOf(detail);
    ASSERT_NE(head, nullptr);
    EXPECT_TRUE(head->StretchCheck()->Checked());
    head->StretchCheck()->SetChecked(false);
    EXPECT_FALSE(detail->Stretch());
    head->NewPagecheck()->SetChecked(true);
    EXPECT_TRUE(detail->NewPage());
    head->StretchCheck()->SetChecked(true);
    head->NewPagecheck()->SetChecked(false);
    EXPECT_TRUE(detail->Stretch());
    EXPECT_FALSE(detail->NewPage());
    // Boxes that do not apply to the kind are hidden: a page footer has only Visible.
    TZeqBandHead* foot = page->BandHeadOf(page->PageFoot());
    EXPECT_TRUE(foot->VisibleCheck()->Visible());
    EXPECT_FALSE(foot->NewPagecheck()->Visible());
    EXPECT_FALSE(foot->NewPageRepeatcheck()->Visible());
    EXPECT_FALSE(foot->StretchCheck()->Visible());
}

} // namespace

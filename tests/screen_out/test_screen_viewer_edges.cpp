// The viewer's Home and End keys as a person meets them on the X server:
// pages wider than the window at the largest zooms and on screens of more
// pixels per inch, scrolled to their left and right edges by real keys.
#include "output/KivOut.h"
#include "output/KivView.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Printers.h"
#include "support/ScreenTestSupport.h"
#include "support/ServerInput.h"

#include <QByteArray>
#include <QWidget>
#include <gtest/gtest.h>

using namespace kiv;
using namespace kivtest;

namespace {

constexpr unsigned long XK_Home = 0xFF50, XK_End = 0xFF57;
const QColor kLeftMark(255, 0, 0), kRightMark(0, 0, 255);

// One page on the paper, with a red block at its left edge and a blue one
// at its right edge, near the top; as loaded from disk.
std::unique_ptr<TKivKivFile> EdgePage(int16_t paper, int16_t orientation)
{
    TKivOutput job;
    job.SetDestination(kdKivFile);
    job.SetPixelsPerInchX(96);
    job.SetPixelsPerInchY(96);
    job.KivPrinterSetup().SetPaperSize(paper);
    job.KivPrinterSetup().SetOrientation(orientation);
    job.BeginDoc();
    const int right = int(job.KivFile()->KivPrinterSetup().Width() * 96);
    TKivCanvas& c = job.KivCanvas();
    TBrush red, blue;
    red.SetColor(TColor(0x0000FF));
    blue.SetColor(TColor(0xFF0000));
    c.SetBrush(red);
    c.FillRect(TRect{10, 60, 70, 140});
    c.SetBrush(blue);
    c.FillRect(TRect{right - 70, 60, right - 10, 140});
    job.EndDoc();
    TMemoryStream bytes;
    job.KivFile()->SaveToStream(bytes);
    bytes.SetPosition(0);
    auto loaded = std::make_unique<TKivKivFile>();
    loaded->LoadFromStream(bytes);
    return loaded;
}

// The screen's pixels per inch as the viewer takes them, for one scope.
class TScreenPpi {
public:
    explicit TScreenPpi(int ppi) : FOld(qgetenv("KIV_SCREEN_PPI"))
    {
        qputenv("KIV_SCREEN_PPI", QByteArray::number(ppi));
    }
    ~TScreenPpi()
    {
        if (FOld.isEmpty())
            qunsetenv("KIV_SCREEN_PPI");
        else
            qputenv("KIV_SCREEN_PPI", FOld);
    }

private:
    QByteArray FOld;
};

// A viewer window showing the edge page at Zoom on the screen; freed with
// its holder.
class TShownViewer {
public:
    TShownViewer(int16_t paper, int16_t orientation, TKivZoom zoom) : FViewer(new TKivViewer(nullptr))
    {
        TMemoryStream bytes;
        EdgePage(paper, orientation)->SaveToStream(bytes);
        bytes.SetPosition(0);
        FViewer->LeftPreview->LoadFromStream(bytes);
        FViewer->SetZoom(zoom);
        FViewer->UpdatePage();
        FViewer->Show();
        FShown = ShowOnScreen(FViewer->Window());
    }
    ~TShownViewer()
    {
        FViewer->Free();
        Application().ProcessMessages();
    }
    TShownViewer(const TShownViewer&) = delete;
    TShownViewer& operator=(const TShownViewer&) = delete;
    TKivPreview* Pane() const { return FViewer->LeftPreview; }
    // Shown, settled and active on the server.
    bool Shown() const { return FShown; }

private:
    TKivViewer* FViewer;
    bool FShown = false;
};

TEST(ViewerEdges, HomeAndEndReachThePageEdgesAtEveryZoom)
{
    TServerInput input;
    ASSERT_TRUE(input.Ready()) << "no X server test extension";
    struct Case {
        const char* What;
        int16_t Paper, Orientation;
        TKivZoom Zoom;
        int Ppi;
    };
    const Case cases[] = {
        {"A3 landscape at 200 %", DMPAPER_A3, DMORIENT_LANDSCAPE, kz200, 96},
        {"Letter at 200 % on 192 pixels per inch", DMPAPER_LETTER, DMORIENT_PORTRAIT, kz200, 192},
        {"A3 landscape at 100 % on 144 pixels per inch", DMPAPER_A3, DMORIENT_LANDSCAPE, kz100, 144},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TScreenPpi ppi(c.Ppi);
        const TShownViewer shown(c.Paper, c.Orientation, c.Zoom);
        ASSERT_TRUE(shown.Shown()) << "the viewer's window is not shown";
        TKivPreview* pane = shown.Pane();
        ASSERT_GT(pane->PaintBox()->Width(), 2 * pane->ClientWidth()) << "the page fits the window";

        // The pixels of either mark in the pane, and the last column of the right one.
        struct TMarks {
            int Left = 0, Right = 0, RightEnd = -1, Width = 0;
        };
        auto marks = [&](const char* shotName) {
            EXPECT_TRUE(input.Handled());  // the scroll painted
            const QImage shot = GrabFromScreen(pane->Viewport());
            SaveScreenshot(shot, QStringLiteral("viewer-edge-%1-%2ppi-%3").arg(QLatin1String(shotName))
                                     .arg(c.Ppi)
                                     .arg(pane->Zoom()));
            TMarks m{CountColor(shot, shot.rect(), kLeftMark), CountColor(shot, shot.rect(), kRightMark), -1,
                     shot.width()};
            for (int x = 0; x < shot.width(); ++x)
                if (CountColor(shot, QRect(x, 0, 1, shot.height()), kRightMark) > 0)
                    m.RightEnd = x;
            return m;
        };
        input.MoveTo(input.At(pane->Widget(), QPoint(40, 40)));
        ASSERT_TRUE(input.KeyTo(pane->Widget(), XK_End)) << "the viewer's window is not active";
        EXPECT_TRUE(WaitFor([&] { return pane->HorzScrollPosition() == pane->HorzScrollRange(); }, 15000))
            << pane->HorzScrollPosition() << " of " << pane->HorzScrollRange();
        const TMarks atEnd = marks("end");
        EXPECT_EQ(atEnd.Left, 0);
        EXPECT_GT(atEnd.Right, 1000) << "the right edge is not shown";
        // the page's right edge (10 page pixels past the mark) at the visible right edge
        const double scale = c.Ppi / 96.0 * pane->Zoom() / 100.0;
        EXPECT_NEAR(atEnd.RightEnd + 1 + 10 * scale, atEnd.Width, 2);
        EXPECT_EQ(pane->ClientWidth(), atEnd.Width);

        ASSERT_TRUE(input.KeyTo(pane->Widget(), XK_Home)) << "the viewer's window is not active";
        EXPECT_TRUE(WaitFor([&] { return pane->HorzScrollPosition() == 0; }, 15000));
        const TMarks atHome = marks("home");
        EXPECT_GT(atHome.Left, 1000) << "the left edge is not shown";
        EXPECT_EQ(atHome.Right, 0);
    }
}

// A page narrower than the pane but taller: a vertical bar only, and the
// pane right of the page button-face grey up to its visible edge.
TEST(ViewerEdges, NarrowTallPageLeavesGreyToTheVisibleEdge)
{
    struct Case {
        const char* What;
        TKivZoom Zoom;
        int Ppi;
    };
    const Case cases[] = {
        {"Legal at 75 % on 110 pixels per inch", kz75, 110},
        {"Legal at 50 % on 168 pixels per inch", kz50, 168},
    };
    const COLORREF rgb = ColorToRGB(clBtnFace);
    const QColor face(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TScreenPpi ppi(c.Ppi);
        const TShownViewer shown(DMPAPER_LEGAL, DMORIENT_PORTRAIT, c.Zoom);
        ASSERT_TRUE(shown.Shown()) << "the viewer's window is not shown";
        TKivPreview* pane = shown.Pane();
        ASSERT_TRUE(Handled());
        const QImage shot = GrabFromScreen(pane->Viewport());
        SaveScreenshot(shot, QStringLiteral("viewer-narrow-%1ppi-%2").arg(c.Ppi).arg(pane->Zoom()));
        ASSERT_LT(pane->PaintBox()->Width() + 20, shot.width()) << "the page is not narrower than the pane";
        ASSERT_GT(pane->PaintBox()->Height(), shot.height()) << "the page is not taller than the pane";
        EXPECT_EQ(pane->ClientWidth(), shot.width());
        // the columns right of the page, the last ones included
        const QRect beside(pane->PaintBox()->Width() + 2, 0, shot.width() - pane->PaintBox()->Width() - 2, shot.height());
        EXPECT_EQ(CountColor(shot, beside, face), beside.width() * beside.height());
        EXPECT_EQ(CountColor(shot, QRect(shot.width() - 1, 0, 1, shot.height()), face), shot.height());
    }
}

} // namespace

// The canvas over a context whose saved state is restored behind its back:
// the next text still comes in the canvas's own font.
#include "gdi/GdiTestUtil.h"
#include "platform/vcl/CanvasText.h"

#include <gtest/gtest.h>

using namespace kiv;
using namespace kiv::test;

namespace {

// Height in pixels of the ink of "H" drawn by Draw on a fresh image.
template <typename F> int InkHeight(F&& draw)
{
    TImageDC img(200, 60);
    TCanvas canvas;
    canvas.SetHandle(img.DC);
    canvas.Font().SetName(QStringLiteral("Arial"));
    canvas.Font().SetHeight(-30);
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    draw(canvas, img.DC);
    canvas.SetHandle(nullptr);
    return InkBox(img.Done()).height();
}

TEST(CanvasState, RestoredContextStillDrawsInTheCanvasFont)
{
    const int plain = InkHeight([](TCanvas& c, HDC) { c.TextOut(4, 4, QStringLiteral("H")); });
    // The context's state is saved before the canvas selects its font, and
    // restored after: the stock font is back in the context.
    const int restored = InkHeight([](TCanvas& c, HDC dc) {
        const int saved = SaveDC(dc);
        c.TextOut(300, 4, QStringLiteral("H"));
        RestoreDC(dc, saved);
        c.TextOut(4, 4, QStringLiteral("H"));
    });
    EXPECT_GT(plain, 15);
    EXPECT_EQ(restored, plain);
}

TEST(CanvasState, TextRectClipsAndKeepsTheFontForTheNextText)
{
    TImageDC img(200, 60);
    TCanvas canvas;
    canvas.SetHandle(img.DC);
    canvas.Font().SetName(QStringLiteral("Arial"));
    canvas.Font().SetHeight(-30);
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    TextRect(canvas, TRect{0, 0, 20, 60}, 4, 4, QStringLiteral("HHHH"));
    canvas.TextOut(100, 4, QStringLiteral("H"));
    canvas.SetHandle(nullptr);
    const QImage& image = img.Done();
    int clipped = 0, after = 0, top = 60, bottom = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x)
            if (Ink(image, x, y)) {
                if (x >= 20 && x < 90)
                    ++clipped;
                if (x >= 100) {
                    ++after;
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
    EXPECT_EQ(clipped, 0);
    EXPECT_GT(after, 0);
    EXPECT_GT(bottom - top + 1, 15);  // the canvas's 30-pixel font, not the stock one
}

} // namespace

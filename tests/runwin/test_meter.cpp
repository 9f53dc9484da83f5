/*
 * Tests for the progress meter. They check Fraction and PercentText against min, max and progress,
 * the width of the red bar painted onto an image and by the meter's own widget, the background of
 * a borderless meter, and that the percentage is centred. PaintMeter paints through a DC made on
 * an image of the meter's size, and RedRun measures the bar along one row.
 */
#include "output/KivMeter.h"
#include "platform/gdi/Gdi.h"

#include <QImage>
#include <QWidget>
#include <climits>
#include <gtest/gtest.h>

using namespace kiv;

namespace {

// Lets unique_ptr release components with Free.
struct Freer {
    void operator()(TComponent* c) const { c->Free(); }
};

// The meter painted onto a white image of its size.
QImage PaintMeter(TKivMeter& meter)
{
    QImage image(meter.Width(), meter.Height(), QImage::Format_RGB32);
    image.fill(Qt::gray);
    HDC dc = CreateImageDC(image, 96, 96);
    meter.PaintOn(dc);
    DeleteDC(dc);
    return image;
}

bool IsRed(QRgb p) { return qRed(p) == 255 && qGreen(p) == 0 && qBlue(p) == 0; }

// The pixels of a row that are red, from the left.
int RedRun(const QImage& image, int y)
{
    // Starts at x = 1, past the frame column, and returns how many red pixels follow.
    int x = 1;
    while (x < image.width() && IsRed(image.pixel(x, y)))
        ++x;
    return x - 1;
}

} // namespace

TEST(Meter, FractionAndText)
{
    struct Case {
        int Min, Max, Progress;
        float Fraction;
        const char* Text;
    };
    // An empty or reversed range, or progress below min, gives 0; progress above max clamps to 1.
    // 9996 of 10000 shows "100.0%" because of the single decimal. INT_MIN..INT_MAX spans 2^32 − 1,
    // and 0 lies 2^31 above INT_MIN, so the fraction is about 0.5.
    const Case cases[] = {
        {0, 200, 50, 0.25f, "25.0%"},     {0, 200, 250, 1.0f, "100.0%"},   {7, 7, 7, 0.0f, "0.0%"},
        {10, 5, 8, 0.0f, "0.0%"},         {0, 100, -3, 0.0f, "0.0%"},      {0, 1000, 457, 0.457f, "45.7%"},
        {0, 3, 1, 1.0f / 3, "33.3%"},     {0, 10000, 9996, 0.9996f, "100.0%"},
        {INT_MIN, INT_MAX, 0, 0.5f, "50.0%"},  // differences beyond 32 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Min << ".." << c.Max << " at " << c.Progress);
        std::unique_ptr<TKivMeter, Freer> meter(new TKivMeter(nullptr));
        meter->SetMin(c.Min);
        meter->SetMax(c.Max);
        meter->SetProgress(c.Progress);
        EXPECT_NEAR(meter->Fraction(), c.Fraction, 1e-6);
        EXPECT_EQ(meter->PercentText(), QString::fromLatin1(c.Text));
    }
}

TEST(Meter, BarWidthFollowsTheFraction)
{
    struct Case {
        int Min, Max, Progress;
        int RedPixels;  // from x = 1
    };
    // Width 200: the bar fills (1, 1) to round(200 f) - 1.
    const Case cases[] = {{0, 200, 50, 48}, {0, 200, 250, 198}, {0, 200, 0, 0}, {5, 5, 9, 0}, {0, 400, 1, 0}};
    // At 50 of 0..200, round(200 × 0.25) − 1 = 49 is the bar's exclusive right edge, leaving 48
    // red pixels at x 1 to 48. A full bar gives 198, and 1 of 400 leaves none.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Min << ".." << c.Max << " at " << c.Progress);
        std::unique_ptr<TKivMeter, Freer> meter(new TKivMeter(nullptr));
        meter->SetBounds(0, 0, 200, 30);
        meter->SetShowText(false);
        meter->SetMin(c.Min);
        meter->SetMax(c.Max);
        meter->SetProgress(c.Progress);
        const QImage image = PaintMeter(*meter);
        EXPECT_EQ(RedRun(image, 15), c.RedPixels);
        // The frame in the pen's colour, the rest of the inside white.
        EXPECT_EQ(image.pixel(0, 15), qRgb(0, 0, 0));
        EXPECT_EQ(image.pixel(100, 0), qRgb(0, 0, 0));
        EXPECT_EQ(image.pixel(198, 15), c.RedPixels == 198 ? qRgb(255, 0, 0) : qRgb(255, 255, 255));
    }
}

TEST(Meter, WithoutBorderTheBackgroundFillsTheControl)
{
    std::unique_ptr<TKivMeter, Freer> meter(new TKivMeter(nullptr));
    meter->SetBounds(0, 0, 100, 20);
    meter->SetShowText(false);
    // With no border, the background colour reaches even the corner pixels.
    meter->SetBorderStyle(bsNone);
    meter->SetBackGroundColor(clBlue);
    const QImage image = PaintMeter(*meter);
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(99, 19), qRgb(0, 0, 255));
}

TEST(Meter, PercentageIsWrittenInTheMiddle)
{
    std::unique_ptr<TKivMeter, Freer> meter(new TKivMeter(nullptr));
    meter->SetBounds(0, 0, 200, 30);
    meter->Font().SetName(QStringLiteral("Arial"));
    meter->Font().SetHeight(-14);
    meter->SetProgress(40);
    const QImage image = PaintMeter(*meter);
    // Ink that is neither the bar nor the background, around the centre only.
    int left = image.width(), right = -1;
    for (int y = 1; y < image.height() - 1; ++y)
        for (int x = 1; x < image.width() - 1; ++x) {
            const QRgb p = image.pixel(x, y);
            if (!IsRed(p) && p != qRgb(255, 255, 255)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    ASSERT_GE(right, left);
    EXPECT_LT(std::abs((left + right) / 2 - 100), 6);
}

TEST(Meter, ItsWidgetPaintsTheBar)
{
    std::unique_ptr<TWindowForm, Freer> form(new TWindowForm(nullptr));
    form->SetBounds(0, 0, 300, 100);
    auto meter = new TKivMeter(form.get());
    meter->SetBounds(10, 10, 200, 30);
    meter->SetParent(form.get());
    meter->SetShowText(false);
    meter->SetProgress(50);
    form->Show();
    ASSERT_NE(meter->Widget(), nullptr);
    const QImage image = meter->Widget()->grab().toImage();
    ASSERT_EQ(image.width(), 200);
    // These match the formula for a 0 to 100 range: round(200 × 0.5) − 1 = 99 gives 98 red pixels,
    // and 75 gives 149 − 1 = 148.
    EXPECT_EQ(RedRun(image, 15), 98);
    // Changing the progress shows in the widget's next grab.
    meter->SetProgress(75);
    const QImage later = meter->Widget()->grab().toImage();
    EXPECT_EQ(RedRun(later, 15), 148);
}

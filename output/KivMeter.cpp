/*
 * A progress meter drawn in a paint box. Its class description registers the colours, border,
 * style, range, progress and text flag with their defaults, so they can be set and streamed by
 * name. Each setter goes through Change. Paint fills the background, outlined when the border is
 * bsSingle. It then draws a bar from the left whose width is the progress fraction of the box, and
 * writes that fraction as a percentage, centred. Fraction holds progress to Min..Max, so the bar
 * and the text stay between 0 and 100 percent.
 */
#include "output/KivMeter.h"

#include "platform/rtl/KivMath.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/TypInfo.h"

namespace kiv {

namespace {

const TEnumInfo& MeterStyleInfo()
{
    // The meter style enum names a single value, msHorizontal, which is the only style Paint draws
    // a bar for.
    static const TEnumInfo info{QStringLiteral("TKivMeterStyle"), {QStringLiteral("msHorizontal")}};
    return info;
}

const TEnumInfo& BorderStyleInfo()
{
    static const TEnumInfo info{QStringLiteral("TFormBorderStyle"),
                                {QStringLiteral("bsNone"), QStringLiteral("bsSingle"), QStringLiteral("bsSizeable"),
                                 QStringLiteral("bsDialog"), QStringLiteral("bsToolWindow"),
                                 QStringLiteral("bsSizeToolWin")}};
    return info;
}

} // namespace

const TClassInfo& TKivMeter::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TKivMeter>(QStringLiteral("TKivMeter"), &TPaintBox::StaticClassInfo())
            .Creatable()
            .Integer(QStringLiteral("MeterColor"), &TKivMeter::MeterColor, &TKivMeter::SetMeterColor, clRed,
                     &ColorIdents())
            .Integer(QStringLiteral("BackGroundColor"), &TKivMeter::BackGroundColor, &TKivMeter::SetBackGroundColor,
                     clWhite, &ColorIdents())
            .Enum(QStringLiteral("BorderStyle"), BorderStyleInfo(), &TKivMeter::BorderStyle, &TKivMeter::SetBorderStyle,
                  bsSingle)
            .Enum(QStringLiteral("Style"), MeterStyleInfo(), &TKivMeter::Style, &TKivMeter::SetStyle, msHorizontal)
            .Integer(QStringLiteral("Min"), &TKivMeter::Min, &TKivMeter::SetMin, 0)
            .Integer(QStringLiteral("Max"), &TKivMeter::Max, &TKivMeter::SetMax, 100)
            .Integer(QStringLiteral("Progress"), &TKivMeter::Progress, &TKivMeter::SetProgress, 0)
            .Bool(QStringLiteral("ShowText"), &TKivMeter::ShowText, &TKivMeter::SetShowText, true);
    return info;
}

static const TClassRegistration registerKivMeter(TKivMeter::StaticClassInfo());

TKivMeter::TKivMeter(TComponent* owner) : TPaintBox(owner) {}

void TKivMeter::SetMeterColor(TColor value) { Change(FMeterColor, value); }
void TKivMeter::SetBackGroundColor(TColor value) { Change(FBackGroundColor, value); }
void TKivMeter::SetBorderStyle(TFormBorderStyle value) { Change(FBorderStyle, value); }
void TKivMeter::SetStyle(TKivMeterStyle value) { Change(FStyle, value); }
void TKivMeter::SetMin(int32_t value) { Change(FMin, value); }
void TKivMeter::SetMax(int32_t value) { Change(FMax, value); }
void TKivMeter::SetProgress(int32_t value) { Change(FProgress, value); }
void TKivMeter::SetShowText(bool value) { Change(FShowText, value); }

// Example: Min 0, Max 200, Progress 50 gives 50 / 200 = 0.25.
float TKivMeter::Fraction() const
{
    // A range with Max not above Min counts as empty and gives 0, so the division below never has
    // a zero or negative divisor.
    if (FProgress <= FMin || FMax <= FMin)
        return 0.0f;
    if (FProgress >= FMax)
        return 1.0f;
    // In 64 bits: the differences of extreme values do not fit 32.
    return float(double(int64_t(FProgress) - FMin) / double(int64_t(FMax) - FMin));
}

QString TKivMeter::PercentText() const
{
    // The fraction is formatted with three significant digits and one decimal place, and a percent
    // sign is added.
    return FloatToStrF(double(Fraction() * 100.0f), ffNumber, 3, 1) + u'%';
}

void TKivMeter::Paint()
{
    TPaintBox::Paint();
    TCanvas& canvas = Canvas();
    const float f = Fraction();
    const int width = Width(), height = Height();
    canvas.Font().Assign(Font());
    canvas.Brush().SetColor(FBackGroundColor);
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    // Rectangle outlines the box in the pen as well as filling it, while FillRect only fills.
    if (FBorderStyle == bsSingle)
        canvas.Rectangle(0, 0, width, height);
    else
        canvas.FillRect(TRect{0, 0, width, height});
    if (FProgress > FMin && FStyle == msHorizontal) {
        canvas.Brush().SetColor(FMeterColor);
        // Example: width 200 and fraction 0.25 give Round(50) - 1 = 49, so the bar fills x 1..49
        // inside the border.
        const int right = Round(double(float(width) * f)) - 1;
        // A bar whose right edge is not past 1 would be empty or inverted, so it is skipped; width
        // 4 at 0.25 gives 0.
        if (right > 1)
            canvas.FillRect(TRect{1, 1, right, height - 1});
    }
    if (FShowText) {
        canvas.SetTextAlign(TA_CENTER | TA_TOP);
        canvas.Brush().SetStyle(TBrushStyle::bsClear);
        // The text is centred on x at half the width, with its top at half of the font's Height
        // plus the box height.
        canvas.TextOut(width / 2, (canvas.Font().Height() + height) / 2, PercentText());
    }
}

} // namespace kiv

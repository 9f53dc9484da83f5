#pragma once
// The progress meter: a paint box showing a bar that grows from left to
// right and the percentage in its middle.
#include "platform/vcl/StdCtrls.h"

namespace kiv {

// How a meter's bar grows: only across, from left to right.
enum TKivMeterStyle : uint8_t { msHorizontal };

// A progress meter drawn as a bar with its percentage.
class TKivMeter : public TPaintBox {
    KIV_PERSISTENT(TKivMeter)
public:
    // An empty meter: 0 of 0 to 100, a red bar on white in a frame, with its text.
    explicit TKivMeter(TComponent* owner);

    // The part of the bar that is filled: 0 to 1.
    float Fraction() const;
    // The text written in the middle ("45.7%").
    QString PercentText() const;

    // Colour of the filled part of the bar (red at first); a change repaints the meter.
    TColor MeterColor() const { return FMeterColor; }
    void SetMeterColor(TColor value);
    // Colour of the unfilled part (white at first); a change repaints the meter.
    TColor BackGroundColor() const { return FBackGroundColor; }
    void SetBackGroundColor(TColor value);
    // bsSingle: a framed rectangle; bsNone: the background fills the control.
    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle value);
    // How the bar grows; only msHorizontal, from left to right, exists.
    TKivMeterStyle Style() const { return FStyle; }
    void SetStyle(TKivMeterStyle value);
    // The value of an empty bar (0 at first); a Max not above Min leaves the bar empty.
    int32_t Min() const { return FMin; }
    void SetMin(int32_t value);
    // The value of a full bar (100 at first).
    int32_t Max() const { return FMax; }
    void SetMax(int32_t value);
    // The value shown, between Min and Max; values outside draw an empty or a full bar.
    int32_t Progress() const { return FProgress; }
    void SetProgress(int32_t value);
    // True to write the percentage in the middle of the bar (the default).
    bool ShowText() const { return FShowText; }
    void SetShowText(bool value);

protected:
    void Paint() override;

private:
    template <typename T> void Change(T& field, T value)
    {
        if (field == value)
            return;
        field = value;
        Invalidate();
    }

    TColor FMeterColor = clRed;
    TColor FBackGroundColor = clWhite;
    TFormBorderStyle FBorderStyle = bsSingle;
    TKivMeterStyle FStyle = msHorizontal;
    int32_t FMin = 0;
    int32_t FMax = 100;
    int32_t FProgress = 0;
    bool FShowText = true;
};

} // namespace kiv

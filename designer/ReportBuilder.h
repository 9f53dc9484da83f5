#pragma once
// Building a report in code: the designer's own reports (overview,
// diagnostics) make their bands and labels with these.
#include "report/ZeqCtrl.h"
#include "report/ZeqRep.h"
#include "report/ZeqVar.h"

namespace kiv {

// A band of kind T on Page, named Name (also its band name), 720 pixels wide.
template <typename T>
T* NewReportBand(TComponent* owner, TZeqPage* page, const QString& name, int height, TZeqLevel* level = nullptr)
{
    auto band = new T(owner);
    band->SetName(name);
    band->SetBandName(name);
    band->SetParent(page);
    band->SetBounds(0, 0, 720, height);
    if (level)
        band->SetUpdateLevel(level);
    return band;
}

// Arial at Size points in Style, not the parent's font.
void StyleReportFont(TControl* control, int size, TFontStyles style);

// A text label on Band at (X, Y), Width wide, as high as the font needs.
TZeqTextLabel* NewReportText(TComponent* owner, TZeqBand* band, const QString& caption, int x, int y, int w,
                             TFontStyles style = 0, int size = 8);

} // namespace kiv

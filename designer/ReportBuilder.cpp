/*
 * Creates report text labels in code. NewReportText parents a new label to its band, places it and
 * gives it a height of the point size plus 8 (16 at the default 8), then sets its font.
 */
#include "designer/ReportBuilder.h"

namespace kiv {

void StyleReportFont(TControl* control, int size, TFontStyles style)
{
    control->SetParentFont(false);
    control->Font().SetName(QStringLiteral("Arial"));
    control->Font().SetSize(size);
    control->Font().SetStyle(style);
}

TZeqTextLabel* NewReportText(TComponent* owner, TZeqBand* band, const QString& caption, int x, int y, int w,
                             TFontStyles style, int size)
{
    auto label = new TZeqTextLabel(owner);
    label->SetParent(band);
    label->SetBounds(x, y, w, size + 8);
    label->SetCaption(caption);
    label->SetVerticalAlign(laTop);
    StyleReportFont(label, size, style);
    return label;
}

} // namespace kiv

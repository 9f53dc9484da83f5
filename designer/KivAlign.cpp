/*
 * Moves the form designer's selected labels on one page sideways so they share a left edge, a
 * centre or a right edge, or so the group sits centred on the page width. SelectedLabels narrows
 * the selection to labels in the page's bands. KivAlignLabel fixes one anchor from them and sets
 * each label's left from it.
 */
#include "designer/KivAlign.h"

#include "platform/design/DesignIntf.h"
#include "report/ZeqCtrl.h"
#include "report/ZeqRep.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace kiv {

namespace {

// The selected labels standing in a band of Page, first selected first.
std::vector<TZeqLabel*> SelectedLabels(IDesigner& designer, TZeqPage* page)
{
    std::vector<TZeqLabel*> labels;
    for (TPersistent* p : designer.GetSelections()) {
        auto* label = dynamic_cast<TZeqLabel*>(p);
        // A label counts only when its parent's parent is Page, so labels selected on another page
        // are skipped.
        if (!label || !label->Parent() || label->Parent()->Parent() != page)
            continue;
        labels.push_back(label);
    }
    return labels;
}

} // namespace

void KivAlignLabel(TZeqPage* page, int mode)
{
    if (!page || mode < kaLeftEdges || mode > kaPageCenter)
        return;
    IDesigner* designer = FindDesigner(page);
    if (!designer)
        return;
    const std::vector<TZeqLabel*> labels = SelectedLabels(*designer, page);

    // The common edge (or, centring on the page, the shift); the first
    // label sets it.
    std::optional<int> anchor;
    if (mode == kaPageCenter) {
        int left = 0, right = 0;
        bool first = true;
        for (TZeqLabel* label : labels) {
            if (first) {
                left = label->Left();
                right = label->Left() + label->Width();
                first = false;
            }
            left = std::min(left, label->Left());
            right = std::max(right, label->Left() + label->Width());
        }
        const int half = page->getpagewidth() / 2;
        // Example: page width 600, labels spanning 40 to 240 give half 300 and anchor 300 - (100 +
        // 40) = 160. Since w is minus each left, every label moves right by 160, so the span
        // becomes 200 to 440 wide... that is, 200 to 400, centred on 300.
        anchor = half - ((right - left) / 2 + left);
    }
    for (TZeqLabel* label : labels) {
        int w = 0;
        switch (mode) {
        case kaCenters: w = label->Width() / 2; break;
        case kaRightEdges: w = label->Width(); break;
        case kaPageCenter: w = -label->Left(); break;
        default: break;
        }
        // The first label fixes the anchor at its own edge, so it stays put. Every later label
        // gets left = anchor - w, which puts its chosen edge on that line.
        if (!anchor)
            anchor = label->Left() + w;
        label->SetLeft(*anchor - w);
    }
    designer->Modified();
}

} // namespace kiv

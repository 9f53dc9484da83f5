#pragma once
// Aligns the labels selected in the form designer on one report page.
namespace kiv {

class TZeqPage;

// Modes of KivAlignLabel.
enum : int { kaLeftEdges = 0, kaCenters = 1, kaRightEdges = 2, kaPageCenter = 3 };

// Moves the selected labels of Page (those in its bands) sideways: mode 0
// to the first one's left edge, 1 to its horizontal centre, 2 to its right
// edge, 3 centres the group on the printable page width. Only lefts change.
// The designer is told the form was modified, also when nothing moved. No
// designer, or a mode outside 0-3: nothing happens.
void KivAlignLabel(TZeqPage* page, int mode);

} // namespace kiv

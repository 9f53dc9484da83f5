#pragma once
// The screen object: what the application's display reports.

namespace kiv {

// The screen: its resolution, fonts and cursor.
class TScreen {
public:
    // Logical pixels per inch of the screen: 96 under the offscreen platform
    // and when no display is known; KIV_SCREEN_PPI overrides it.
    int PixelsPerInch() const;
    // Size of the primary screen in pixels (1024 by 768 when none is known).
    int Width() const;
    int Height() const;
};

TScreen& Screen();

} // namespace kiv

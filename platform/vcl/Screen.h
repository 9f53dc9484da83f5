#pragma once
// The screen object: what the application's display reports.

namespace kiv {

// The screen: its resolution, fonts and cursor.
class TScreen {
public:
    // Logical pixels per inch of the screen: 96 under the offscreen platform
    // and when no display is known; KIV_SCREEN_PPI overrides it.
    int PixelsPerInch() const;
    // Width of the primary screen in pixels (1024 when none is known).
    int Width() const;
    // Height of the primary screen in pixels (768 when none is known).
    int Height() const;
};

// The one screen object of the application.
TScreen& Screen();

} // namespace kiv

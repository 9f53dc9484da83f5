#pragma once
// The screen object: what the application's display reports.

namespace kiv {

class TScreen {
public:
    // Logical pixels per inch of the screen: 96 under the offscreen platform
    // and when no display is known; KIV_SCREEN_PPI overrides it.
    int PixelsPerInch() const;
};

TScreen& Screen();

} // namespace kiv

#pragma once
// A person at the X server's keyboard and mouse, for driving another
// program's windows: finds a shown top-level window by its title (inside a
// window manager's frame too), puts the pointer over it and the focus on it,
// and presses keys through the XTest extension.
#include <string>
#include <vector>

namespace kivtest {

struct TXWindowBox {
    int X = 0, Y = 0, Width = 0, Height = 0;
    unsigned long Window = 0;
};

class TXPerson {
public:
    TXPerson();  // the display of $DISPLAY
    ~TXPerson();
    TXPerson(const TXPerson&) = delete;
    TXPerson& operator=(const TXPerson&) = delete;

    bool Connected() const { return FDisplay != nullptr; }
    // Waits up to Ms milliseconds for a viewable top-level window whose title
    // holds Title; true with its box when it came.
    bool WaitForWindow(const std::string& title, int ms, TXWindowBox* box = nullptr);
    // The titles of the shown top-level windows, topmost first, one a line.
    std::string Titles();
    // Waits up to Ms milliseconds until no such window is shown.
    bool WaitUntilGone(const std::string& title, int ms);
    // The pointer to the middle of the window's box, and the keyboard's focus
    // to the window (as a window manager gives it to the window clicked).
    void PointAt(const TXWindowBox& box);
    // Presses and releases a key by its keysym name ("Return", "Up", "s"),
    // with the modifiers held ("Alt_L", "Shift_L").
    void Key(const std::string& keysym, const std::vector<std::string>& modifiers = {});
    // Types printable ASCII text, shifting where the keyboard wants it.
    void Type(const std::string& text);

private:
    void Sync();
    void* FDisplay = nullptr;
};

} // namespace kivtest

#include "XPerson.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <chrono>
#include <thread>
#include <vector>

namespace kivtest {

namespace {

Display* Dpy(void* d) { return static_cast<Display*>(d); }

std::string WindowTitle(Display* d, Window w)
{
    char* name = nullptr;
    std::string title;
    if (XFetchName(d, w, &name) && name)
        title = name;
    if (name)
        XFree(name);
    return title;
}

// The named window inside W (W itself, or under a window manager's frame),
// or 0.
Window Named(Display* d, Window w, int depth)
{
    if (!WindowTitle(d, w).empty())
        return w;
    if (depth == 0)
        return 0;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &count))
        for (unsigned int i = count; i-- > 0 && !found;) {
            XWindowAttributes a;
            if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable)
                found = Named(d, children[i], depth - 1);
        }
    if (children)
        XFree(children);
    return found;
}

// The shown top-level windows of the programs, topmost first.
std::vector<Window> ShownWindows(Display* d)
{
    std::vector<Window> list;
    Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, root, &root, &parent, &children, &count))
        return list;
    for (unsigned int i = count; i-- > 0;) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable)
            continue;
        if (Window w = Named(d, children[i], 3))
            list.push_back(w);
    }
    if (children)
        XFree(children);
    return list;
}

bool FindWindow(Display* d, const std::string& title, TXWindowBox* box)
{
    for (Window w : ShownWindows(d)) {
        if (WindowTitle(d, w).find(title) == std::string::npos)
            continue;
        if (box) {
            XWindowAttributes a;
            XGetWindowAttributes(d, w, &a);
            int x = 0, y = 0;
            Window child = 0;
            XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
            *box = TXWindowBox{x, y, a.width, a.height, w};
        }
        return true;
    }
    return false;
}

} // namespace

TXPerson::TXPerson() : FDisplay(XOpenDisplay(nullptr)) {}

TXPerson::~TXPerson()
{
    if (FDisplay)
        XCloseDisplay(Dpy(FDisplay));
}

void TXPerson::Sync()
{
    XSync(Dpy(FDisplay), False);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
}

bool TXPerson::WaitForWindow(const std::string& title, int ms, TXWindowBox* box)
{
    for (int waited = 0; waited <= ms; waited += 50) {
        if (FindWindow(Dpy(FDisplay), title, box)) {
            // let the program paint and take the focus, as a person's eye would wait
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::string TXPerson::Titles()
{
    std::string titles;
    for (Window w : ShownWindows(Dpy(FDisplay)))
        titles += WindowTitle(Dpy(FDisplay), w) + "\n";
    return titles;
}

bool TXPerson::WaitUntilGone(const std::string& title, int ms)
{
    for (int waited = 0; waited <= ms; waited += 50) {
        if (!FindWindow(Dpy(FDisplay), title, nullptr))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void TXPerson::PointAt(const TXWindowBox& box)
{
    XTestFakeMotionEvent(Dpy(FDisplay), -1, box.X + box.Width / 2, box.Y + box.Height / 2, CurrentTime);
    // what a window manager does for the window a person turns to
    if (box.Window)
        XSetInputFocus(Dpy(FDisplay), Window(box.Window), RevertToParent, CurrentTime);
    Sync();
}

void TXPerson::Key(const std::string& keysym, const std::vector<std::string>& modifiers)
{
    Display* d = Dpy(FDisplay);
    std::vector<KeyCode> held;
    for (const std::string& m : modifiers)
        held.push_back(XKeysymToKeycode(d, XStringToKeysym(m.c_str())));
    const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(keysym.c_str()));
    for (KeyCode m : held)
        XTestFakeKeyEvent(d, m, True, CurrentTime);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    for (auto m = held.rbegin(); m != held.rend(); ++m)
        XTestFakeKeyEvent(d, *m, False, CurrentTime);
    Sync();
}

void TXPerson::Type(const std::string& text)
{
    Display* d = Dpy(FDisplay);
    for (char c : text) {
        const char name[2] = {c, 0};
        KeySym sym = XStringToKeysym(name);
        switch (c) {
        case '/': sym = XK_slash; break;
        case '-': sym = XK_minus; break;
        case '.': sym = XK_period; break;
        case '_': sym = XK_underscore; break;
        case ' ': sym = XK_space; break;
        default: break;
        }
        const KeyCode code = XKeysymToKeycode(d, sym);
        const bool shift = XkbKeycodeToKeysym(d, code, 0, 0) != sym;
        const KeyCode shiftCode = XKeysymToKeycode(d, XK_Shift_L);
        if (shift)
            XTestFakeKeyEvent(d, shiftCode, True, CurrentTime);
        XTestFakeKeyEvent(d, code, True, CurrentTime);
        XTestFakeKeyEvent(d, code, False, CurrentTime);
        if (shift)
            XTestFakeKeyEvent(d, shiftCode, False, CurrentTime);
        XSync(d, False);
    }
    Sync();
}

} // namespace kivtest

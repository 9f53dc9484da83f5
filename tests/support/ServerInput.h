#pragma once
// The X server's own input for the tests that drive real windows: the
// pointer moved and pressed, keys typed, as by a person at the screen (the
// server's test extension; its libraries are opened at run time, so no
// development files are needed).
#include <QPoint>

namespace kivtest {

class TServerInput {
public:
    TServerInput();
    ~TServerInput();
    TServerInput(const TServerInput&) = delete;
    TServerInput& operator=(const TServerInput&) = delete;

    // False when the server or its test extension is not there.
    bool Ready() const { return FDisplay != nullptr; }

    void MoveTo(QPoint p);
    // Button 1 is the left one, 3 the right one.
    void Button(bool press, unsigned button = 1);
    void Click(QPoint p, unsigned button = 1);
    // Presses at From, moves there in steps, releases at To.
    void Drag(QPoint from, QPoint to);
    // A key by its X key symbol, with Control held when asked.
    void Key(unsigned long keysym, bool control = false);
    // Resizes a top-level window as a window manager does for a person
    // dragging its frame (the program learns it from the server).
    void ResizeWindow(unsigned long window, int width, int height);

private:
    template <typename F>
    static void Bind(void* lib, const char* name, F& f);
    void Flush();

    void* FX11 = nullptr;
    void* FTst = nullptr;
    void* FDisplay = nullptr;
    void* (*FOpen)(const char*) = nullptr;
    int (*FClose)(void*) = nullptr;
    int (*FSync)(void*, int) = nullptr;
    unsigned char (*FKeycode)(void*, unsigned long) = nullptr;
    int (*FMotion)(void*, int, int, int, unsigned long) = nullptr;
    int (*FButton)(void*, unsigned, int, unsigned long) = nullptr;
    int (*FKey)(void*, unsigned, int, unsigned long) = nullptr;
    int (*FResize)(void*, unsigned long, unsigned, unsigned) = nullptr;
};

} // namespace kivtest

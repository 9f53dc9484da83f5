#pragma once
// The X server's own input for the tests that drive real windows: the
// pointer moved and pressed, keys typed, as by a person at the screen (the
// server's test extension; the libraries are opened at run time, so no
// development files are needed).
#include <QPoint>
#include <QThread>
#include <dlfcn.h>

namespace kivtest {

class TServerInput {
public:
    TServerInput()
    {
        FX11 = dlopen("libX11.so.6", RTLD_NOW);
        FTst = dlopen("libXtst.so.6", RTLD_NOW);
        if (!FX11 || !FTst)
            return;
        Bind(FX11, "XOpenDisplay", FOpen);
        Bind(FX11, "XCloseDisplay", FClose);
        Bind(FX11, "XSync", FSync);
        Bind(FX11, "XKeysymToKeycode", FKeycode);
        Bind(FTst, "XTestFakeMotionEvent", FMotion);
        Bind(FTst, "XTestFakeButtonEvent", FButton);
        Bind(FTst, "XTestFakeKeyEvent", FKey);
        if (FOpen && FClose && FSync && FKeycode && FMotion && FButton && FKey)
            FDisplay = FOpen(nullptr);
    }
    ~TServerInput()
    {
        if (FDisplay)
            FClose(FDisplay);
    }
    bool Ready() const { return FDisplay != nullptr; }

    void MoveTo(QPoint p)
    {
        FMotion(FDisplay, -1, p.x(), p.y(), 0);
        Flush();
    }
    // Button 1 is the left one, 3 the right one.
    void Button(bool press, unsigned button = 1)
    {
        FButton(FDisplay, button, press, 0);
        Flush();
    }
    void Click(QPoint p)
    {
        MoveTo(p);
        Button(true);
        Button(false);
    }
    // Presses at From, moves there in steps, releases at To.
    void Drag(QPoint from, QPoint to)
    {
        MoveTo(from);
        Button(true);
        for (int i = 1; i <= 8; ++i)
            MoveTo(from + (to - from) * i / 8);
        Button(false);
    }
    // A key by its X key symbol, with Control held when asked.
    void Key(unsigned long keysym, bool control = false)
    {
        const unsigned ctrl = FKeycode(FDisplay, 0xffe3);  // Control_L
        const unsigned code = FKeycode(FDisplay, keysym);
        if (control)
            FKey(FDisplay, ctrl, 1, 0);
        FKey(FDisplay, code, 1, 0);
        FKey(FDisplay, code, 0, 0);
        if (control)
            FKey(FDisplay, ctrl, 0, 0);
        Flush();
    }

private:
    template <typename F>
    static void Bind(void* lib, const char* name, F& f)
    {
        f = reinterpret_cast<F>(dlsym(lib, name));
    }
    void Flush()
    {
        FSync(FDisplay, 0);
        QThread::msleep(60);
    }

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
};

} // namespace kivtest

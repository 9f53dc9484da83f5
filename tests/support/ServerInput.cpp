#include "support/ServerInput.h"

#include <QThread>
#include <dlfcn.h>

namespace kivtest {

template <typename F>
void TServerInput::Bind(void* lib, const char* name, F& f)
{
    f = reinterpret_cast<F>(dlsym(lib, name));
}

TServerInput::TServerInput()
{
    FX11 = dlopen("libX11.so.6", RTLD_NOW);
    FTst = dlopen("libXtst.so.6", RTLD_NOW);
    if (!FX11 || !FTst)
        return;
    Bind(FX11, "XOpenDisplay", FOpen);
    Bind(FX11, "XCloseDisplay", FClose);
    Bind(FX11, "XSync", FSync);
    Bind(FX11, "XKeysymToKeycode", FKeycode);
    Bind(FX11, "XResizeWindow", FResize);
    Bind(FTst, "XTestFakeMotionEvent", FMotion);
    Bind(FTst, "XTestFakeButtonEvent", FButton);
    Bind(FTst, "XTestFakeKeyEvent", FKey);
    if (FOpen && FClose && FSync && FKeycode && FMotion && FButton && FKey)
        FDisplay = FOpen(nullptr);
}

TServerInput::~TServerInput()
{
    if (FDisplay)
        FClose(FDisplay);
}

void TServerInput::MoveTo(QPoint p)
{
    FMotion(FDisplay, -1, p.x(), p.y(), 0);
    Flush();
}

void TServerInput::Button(bool press, unsigned button)
{
    FButton(FDisplay, button, press, 0);
    Flush();
}

void TServerInput::Click(QPoint p, unsigned button)
{
    MoveTo(p);
    Button(true, button);
    Button(false, button);
}

void TServerInput::Drag(QPoint from, QPoint to)
{
    MoveTo(from);
    Button(true);
    for (int i = 1; i <= 8; ++i)
        MoveTo(from + (to - from) * i / 8);
    Button(false);
}

void TServerInput::Key(unsigned long keysym, bool control)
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

void TServerInput::Flush()
{
    FSync(FDisplay, 0);
    QThread::msleep(60);
}

void TServerInput::ResizeWindow(unsigned long window, int width, int height)
{
    if (FResize)
        FResize(FDisplay, window, unsigned(width), unsigned(height));
    Flush();
}

} // namespace kivtest

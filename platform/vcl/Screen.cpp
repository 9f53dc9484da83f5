/*
 * Reads screen facts from Qt's primary screen, with fixed fallbacks when there is no GUI
 * application or no screen. The single TScreen is a function-local static, made on the first call.
 */
#include "platform/vcl/Screen.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace kiv {

int TScreen::PixelsPerInch() const
{
    bool ok = false;
    // A positive KIV_SCREEN_PPI wins over every other source; zero, negative or non-numeric values
    // fall through to the display.
    const int forced = qEnvironmentVariableIntValue("KIV_SCREEN_PPI", &ok);
    if (ok && forced > 0)
        return forced;
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return 96;
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (QScreen* s = app->primaryScreen()) {
            // Rounds to the nearest integer, e.g. 95.6 gives 96.
            const int dpi = int(std::lround(s->logicalDotsPerInchY()));
            if (dpi > 0)
                return dpi;
        }
    }
    return 96;
}

namespace {

QSize ScreenSize()
{
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (QScreen* s = app->primaryScreen())
            if (!s->geometry().isEmpty())
                return s->geometry().size();
    return QSize(1024, 768);
}

} // namespace

int TScreen::Width() const { return ScreenSize().width(); }

int TScreen::Height() const { return ScreenSize().height(); }

TScreen& Screen()
{
    static TScreen screen;
    return screen;
}

} // namespace kiv

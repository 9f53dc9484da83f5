#pragma once
// What every fuzz target needs: an offscreen application whose exception
// handler shows nothing.
#include "platform/vcl/Forms.h"

#include <QApplication>

namespace kivfuzz {

inline void Start(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: a static application would end after Qt's own global
    // caches made during the run (a hatched brush's pattern cache), and its
    // clean-up routines would then reach them at exit.
    static QApplication* app = new QApplication(*argc, *argv);
    (void)app;
    kiv::Application().OnException = [](kiv::TPersistent*, const kiv::Exception&) {};
}

} // namespace kivfuzz

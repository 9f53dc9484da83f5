#pragma once
// What every fuzz target needs: an offscreen application whose exception
// handler shows nothing.
#include "platform/vcl/Forms.h"

#include <QApplication>

namespace kivfuzz {

inline void Start(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    kiv::Application().OnException = [](kiv::TPersistent*, const kiv::Exception&) {};
}

} // namespace kivfuzz

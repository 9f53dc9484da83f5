#pragma once
// The library's version, as its CMake package and pkg-config file give it.
#include <QString>

namespace kiv {

// "MAJOR.MINOR.PATCH" of the kivcore library the program runs with.
QString KivReporterVersion();

} // namespace kiv

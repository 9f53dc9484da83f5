/*
 * Reports the version string the build defines, else 0.0.0.
 */
#include "platform/rtl/Version.h"

#ifndef KIVREPORTER_VERSION
#define KIVREPORTER_VERSION "0.0.0"
#endif

namespace kiv {

QString KivReporterVersion() { return QStringLiteral(KIVREPORTER_VERSION); }

} // namespace kiv

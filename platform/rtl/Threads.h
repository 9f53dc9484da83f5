#pragma once
// The engine runs on one thread: the one that owns the application object.
// Its state (fonts, memo layout, printer list, message queue) is process-wide,
// so entry points that run, record or print refuse calls from other threads.
// Reports run in parallel as processes.
#include <QString>

namespace kiv {

// Raises EInvalidOperation naming EntryPoint when called from a thread other
// than the application object's (none: any thread passes).
void KivRequireMainThread(const char* entryPoint);

} // namespace kiv

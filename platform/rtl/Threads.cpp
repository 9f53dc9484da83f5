/*
 * Guards engine entry points: a call from any thread other than the one owning the application
 * object raises EInvalidOperation. Before an application object exists, every thread passes.
 */
#include "platform/rtl/Threads.h"
#include "platform/rtl/Exceptions.h"

#include <QCoreApplication>
#include <QThread>

namespace kiv {

void KivRequireMainThread(const char* entryPoint)
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread())
        throw EInvalidOperation(
            QStringLiteral("%1 was called from a thread other than the application's: the report engine runs on "
                           "one thread; run reports in parallel as separate processes")
                .arg(QLatin1String(entryPoint)));
}

} // namespace kiv

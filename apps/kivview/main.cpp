// kivview: shows a stored page file in the viewer window.
//
//   kivview FILE.kiv
//
// The window is modal and the program ends when it closes. Without a
// display (QT_QPA_PLATFORM=offscreen) the file is loaded and the program
// ends at once. Errors give one line on stderr and a non-zero exit: 2 for
// bad arguments, 1 for a file that cannot be shown.
#include "output/KivUtil.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Forms.h"

#include <QApplication>
#include <QStringList>
#include <cstdio>

using namespace kiv;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kivview"));
    const QStringList args = QApplication::arguments().mid(1);
    if (args.size() != 1 || args.first().startsWith(u'-')) {
        std::fputs("usage: kivview FILE.kiv\n", stderr);
        return 2;
    }
    try {
        KivFileView(args.first());
    } catch (const Exception& e) {
        std::fprintf(stderr, "kivview: %s: %s\n", qPrintable(args.first()), qPrintable(e.Message()));
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kivview: %s: %s\n", qPrintable(args.first()), e.what());
        return 1;
    }
    Application().ProcessMessages();
    return 0;
}

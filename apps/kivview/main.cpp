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
#include "platform/rtl/Version.h"
#include "platform/vcl/Forms.h"

#include <QApplication>
#include <QStringList>
#include <cstdio>

using namespace kiv;

namespace {

const char* const Usage = "usage: kivview FILE.kiv\n"
                          "       kivview --help | --version\n";

const char* const Help =
    "Shows a stored page file (.kiv) in the viewer window: pages, zoom, printing,\n"
    "saving and export. The program ends when the window closes; with\n"
    "QT_QPA_PLATFORM=offscreen it loads the file and ends at once.\n"
    "\n"
    "  FILE.kiv    the page file to show\n"
    "  --help      this text\n"
    "  --version   the program's version\n"
    "\n"
    "Exit status: 0 done, 1 a file that cannot be read or shown, 2 bad arguments.\n";

} // namespace

int main(int argc, char** argv)
{
    // the arguments are read before a display is asked for: --help,
    // --version and bad arguments answer without one
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        std::fputs(Usage, stdout);
        std::fputs("\n", stdout);
        std::fputs(Help, stdout);
        return 0;
    }
    if (args.contains(QLatin1String("--version"))) {
        std::printf("kivview %s\n", qPrintable(KivReporterVersion()));
        return 0;
    }
    if (args.size() != 1 || args.first().startsWith(u'-')) {
        const QString why = args.isEmpty()           ? QStringLiteral("no page file given")
                            : args.size() > 1        ? QStringLiteral("one page file at a time")
                                                     : QStringLiteral("unknown option %1").arg(args.first());
        std::fprintf(stderr, "kivview: %s (kivview --help tells more)\n", qPrintable(why));
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kivview"));
    try {
        KivFileView(args.first());
    } catch (const Exception& e) {
        std::fprintf(stderr, "kivview: %s: %s\n", qPrintable(args.first()), qPrintable(e.Message().simplified()));
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kivview: %s: %s\n", qPrintable(args.first()), e.what());
        return 1;
    }
    Application().ProcessMessages();
    return 0;
}

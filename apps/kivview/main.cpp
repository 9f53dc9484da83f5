// kivview: shows a stored page file in the viewer window.
//
//   kivview FILE.kiv
//
// The window is modal and the program ends when it closes. Without a
// display (QT_QPA_PLATFORM=offscreen) the file is loaded and the program
// ends at once. Errors give one line on stderr and a non-zero exit: 2 for
// bad arguments, 1 for a file that cannot be shown.
#include "output/KivFile.h"
#include "output/KivUtil.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Options.h"
#include "platform/rtl/RuntimeFolder.h"
#include "platform/rtl/Version.h"
#include "platform/vcl/Forms.h"

#include <QApplication>
#include <QGuiApplication>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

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
    "  Qt's standard options are taken as well: -platform NAME, -display NAME,\n"
    "  -geometry WxH+X+Y, -style NAME, -reverse ...\n"
    "\n"
    "Exit status: 0 done, 1 a file that cannot be read or shown, 2 bad arguments.\n";

// The options of Qt's application object that take a value, and those
// that take none.
const QStringList& QtOptionsWithValue()
{
    static const QStringList names{
        QStringLiteral("platform"),     QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
        QStringLiteral("plugin"),       QStringLiteral("qwindowgeometry"),    QStringLiteral("geometry"),
        QStringLiteral("qwindowicon"),  QStringLiteral("icon"),               QStringLiteral("qwindowtitle"),
        QStringLiteral("title"),        QStringLiteral("session"),            QStringLiteral("display"),
        QStringLiteral("name"),         QStringLiteral("style"),              QStringLiteral("stylesheet"),
        QStringLiteral("visual"),
    };
    return names;
}
const QStringList& QtFlagOptions()
{
    static const QStringList names{QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("testability"),
                                   QStringLiteral("nograb"), QStringLiteral("dograb"), QStringLiteral("sync")};
    return names;
}

// The file asked for, for the message of a display that fails.
QString& Shown()
{
    static QString file;
    return file;
}

QString& DisplayProblem()
{
    static QString text;
    return text;
}

// Qt's messages while the application starts: a display that cannot be
// reached ends the program with one line instead of an abort.
void WhileStarting(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtFatalMsg) {
        if (DisplayProblem().isEmpty())
            DisplayProblem() = message.simplified();
        return;
    }
    const QString why = DisplayProblem().isEmpty() ? message.section(u'\n', 0, 0).simplified() : DisplayProblem();
    std::fprintf(stderr, "kivview: %s: cannot open the display %s: %s\n", qPrintable(Shown()), qgetenv("DISPLAY").constData(),
                 qPrintable(why));
    std::fflush(stderr);
    std::_Exit(1);
}

QString Described(const Exception& e)
{
    if (const auto* corrupt = dynamic_cast<const EKivFileCorrupt*>(&e); corrupt && !corrupt->Detail().isEmpty())
        return QStringLiteral("%1: %2").arg(e.Message(), corrupt->Detail()).simplified();
    return e.Message().simplified();
}

// Plays every page of the file where nothing is drawn.
void PlayEveryPage(const QString& fileName)
{
    TKivKivFile file;
    file.LoadFromFile(fileName);
    HDC dc = CreateInfoDC(96, 96);
    struct TRelease {
        HDC Dc;
        ~TRelease() { DeleteDC(Dc); }
    } release{dc};
    for (int page = 1; page <= file.PageCount(); ++page)
        file.PlayPage(dc, page);
}

} // namespace

int main(int argc, char** argv)
{
    // no warning of Qt's about a missing session runtime folder
    KivEnsureRuntimeFolder();
    // the arguments are read before a display is asked for: --help,
    // --version and bad arguments answer without one
    QStringList args;
    QString platformOption;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        // Qt's own options (-platform NAME, -display NAME, -reverse ...) are
        // the application object's
        const QString name = (arg.startsWith(QLatin1String("--")) ? arg.mid(2) : arg.mid(1)).section(u'=', 0, 0);
        if (arg.startsWith(u'-') && QtOptionsWithValue().contains(name)) {
            const bool joined = arg.contains(u'=');
            const QString value = joined ? arg.section(u'=', 1) : i + 1 < argc ? QString::fromLocal8Bit(argv[i + 1]) : QString();
            if (name == QLatin1String("platform"))
                platformOption = value;
            if (!joined)
                ++i;
            continue;
        }
        if (arg.startsWith(u'-') && QtFlagOptions().contains(name))
            continue;
        args << arg;
    }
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
    // without a display: one line, not Qt's abort
    const QByteArray platform = platformOption.isEmpty() ? qgetenv("QT_QPA_PLATFORM") : platformOption.toLocal8Bit();
    if (platform.isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "kivview: %s: no display to show it on (DISPLAY is not set; QT_QPA_PLATFORM=offscreen "
                             "checks the file without a window)\n",
                     qPrintable(args.first()));
        return 1;
    }
    DisplayProblem().clear();
    Shown() = args.first();
    const QtMessageHandler previous = qInstallMessageHandler(WhileStarting);
    QApplication app(argc, argv);
    qInstallMessageHandler(previous);
    QApplication::setApplicationName(QStringLiteral("kivview"));
    const bool offscreen = QGuiApplication::platformName() == QLatin1String("offscreen") ||
                           QGuiApplication::platformName() == QLatin1String("minimal");
    // a page that cannot be played is told with the file and the page
    int pageErrors = 0;
    Application().OnException = [&](TPersistent*, const Exception& e) {
        std::fprintf(stderr, "kivview: %s\n", qPrintable(Described(e)));
        ++pageErrors;
    };
    try {
        KivCheckInputFile(QStringLiteral("page file"), args.first());
        KivFileView(args.first());
        // without a window nothing is drawn: every page is played here, so
        // that a damaged page fails the run as it would fail the window
        if (offscreen && pageErrors == 0)
            PlayEveryPage(args.first());
    } catch (const Exception& e) {
        const QString text = Described(e);
        if (text.contains(args.first()))
            std::fprintf(stderr, "kivview: %s\n", qPrintable(text));
        else
            std::fprintf(stderr, "kivview: %s: %s\n", qPrintable(args.first()), qPrintable(text));
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kivview: %s: %s\n", qPrintable(args.first()), e.what());
        return 1;
    }
    Application().ProcessMessages();
    return pageErrors > 0 ? 1 : 0;
}

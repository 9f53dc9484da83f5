// The form designer: opens a form file under design (reports show their
// design overlay) with the component palette and the object inspector, and
// saves the form back with Ctrl+S, keeping the text of all that was not
// changed. With --save-as OUT it writes the form read and quits, without a
// window.
#include "designer/ZeqReg.h"
#include "platform/design/DesignerWindow.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Forms.h"

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

using namespace kiv;

namespace {

void Err(const QString& line) { std::fprintf(stderr, "kivdesign: %s\n", line.toUtf8().constData()); }

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kivdesign"));
    QApplication::setApplicationVersion(QStringLiteral(KIV_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Opens a form file for design; with --save-as writes the form read and quits.\n"
        "Exit status: 0 done, 1 the form cannot be read or written, 2 bad arguments."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    QCommandLineOption saveAs(QStringLiteral("save-as"), QStringLiteral("Writes the form read to OUT and quits."),
                              QStringLiteral("OUT"));
    parser.addOption(saveAs);
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The form file (.kfm)."));
    if (!parser.parse(app.arguments())) {
        Err(parser.errorText());
        return 2;
    }
    if (parser.isSet(help)) {
        std::fputs(parser.helpText().toUtf8().constData(), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("kivdesign %s\n", KIV_VERSION);
        return 0;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() != 1) {
        Err(QStringLiteral("usage: kivdesign FILE.kfm [--save-as OUT.kfm]"));
        return 2;
    }
    const QString fileName = files.front();
    // The design-time library registers its classes and editors, as when a
    // development environment loads it.
    Register();

    // The form is under design before it is read: events keep their handler
    // names and every report gets its overlay.
    auto* root = new TForm(nullptr);
    int code = 0;
    {
        TDesignerWindow window(root);
        try {
            window.Load(fileName);
        } catch (const Exception& e) {
            Err(QStringLiteral("%1: %2").arg(fileName, e.Message()));
            code = 1;
        }
        if (code == 0 && parser.isSet(saveAs)) {
            try {
                window.Designer().Save(parser.value(saveAs));
            } catch (const Exception& e) {
                Err(QStringLiteral("%1: %2").arg(parser.value(saveAs), e.Message()));
                code = 1;
            }
        } else if (code == 0) {
            ZeqPrepareDesignedForm(root);
            window.Start();
            // Closing the form's window ends the program.
            QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
            app.exec();
        }
    }
    root->Free();
    Application().ProcessMessages();
    return code;
}

// The form designer: opens a form file under design (reports show their
// design overlay) with the component palette and the object inspector, and
// saves the form back with Ctrl+S, keeping the text of all that was not
// changed. Without FILE, or with a FILE that does not exist yet, it starts a
// new form (saved under that name). With --save-as OUT it writes the form
// read and quits, without a window.
#include "common/DataSets.h"
#include "designer/ZeqReg.h"
#include "platform/data/QtSqlDataSet.h"
#include "platform/data/SQLiteDataSet.h"
#include "platform/design/DesignerWindow.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Options.h"
#include "platform/rtl/RuntimeFolder.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <cstdio>
#include <vector>

using namespace kiv;

namespace {

void Err(const QString& line) { std::fprintf(stderr, "kivdesign: %s\n", line.toUtf8().constData()); }

} // namespace

int main(int argc, char** argv)
{
    // no warning of Qt's about a missing session runtime folder
    KivEnsureRuntimeFolder();
    // The arguments are read before a display is asked for: --help and bad
    // arguments answer without one.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Opens a form file for design; without FILE, or when FILE does not exist yet, starts a new form\n"
        "(a report on it) that is saved as FILE. With --save-as writes the form read and quits.\n"
        "Exit status: 0 done, 1 the form cannot be read or written, 2 bad arguments."));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays help on commandline options."));
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Displays version information."));
    parser.addOption(help);
    parser.addOption(version);
    QCommandLineOption saveAs(QStringLiteral("save-as"), QStringLiteral("Writes the form read to OUT and quits."),
                              QStringLiteral("OUT"));
    parser.addOption(saveAs);
    QCommandLineOption database(QStringLiteral("database"),
                                QStringLiteral("The SQLite database or Qt SQL connection URL "
                                               "(postgresql://user@host:port/db, the password from PGPASSWORD) of the "
                                               "form's SQL data sets that name none (for the data control centre and "
                                               "Run; not saved in the form)."),
                                QStringLiteral("FILE|URL"));
    parser.addOption(database);
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The form file (.kfm)."), QStringLiteral("[FILE]"));
    if (!parser.parse(arguments)) {
        Err(parser.errorText());
        return 2;
    }
    if (parser.isSet(help)) {
        // Without an application object the parser knows no program name.
        QString text = parser.helpText();
        text.replace(QStringLiteral("<executable_name>"), QStringLiteral("kivdesign"));
        std::fputs(text.toUtf8().constData(), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("kivdesign %s\n", KIV_VERSION);
        return 0;
    }
    try {
        KivCheckOptions(parser, {saveAs.names().front(), database.names().front()});
        KivCheckOutputs({{QStringLiteral("--save-as"), parser.value(saveAs)}},
                        {{QStringLiteral("--database"),
                          examples::IsDatabaseURL(parser.value(database)) ? QString() : parser.value(database)}});
    } catch (const EKivUsage& e) {
        Err(e.Message());
        return 2;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1 || (files.isEmpty() && parser.isSet(saveAs))) {
        Err(QStringLiteral("usage: kivdesign [FILE.kfm] [--database FILE|URL] [--save-as OUT.kfm]"));
        return 2;
    }
    const QString fileName = files.isEmpty() ? QString() : files.front();
    // A database file, or a connection URL as kivform takes it.
    QString databaseName;
    if (parser.isSet(database)) {
        databaseName = parser.value(database);
        // A URL the data sets cannot take is refused here, once, as is a
        // file that is not there.
        try {
            examples::CheckDatabaseArgument(databaseName);
        } catch (const EKivUsage& e) {
            Err(e.Message());
            return 2;
        }
        if (!examples::IsDatabaseURL(databaseName)) {
            try {
                examples::CheckDatabaseFile(databaseName);
            } catch (const Exception& e) {
                Err(e.Message());
                return 2;
            }
            databaseName = QFileInfo(databaseName).absoluteFilePath();
        }
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kivdesign"));
    QApplication::setApplicationVersion(QStringLiteral(KIV_VERSION));
    // The design-time library registers its classes and editors, as when a
    // development environment loads it.
    Register();
    // Data sets without a database of their own use the one given here,
    // whenever the form is laid out for design (before the state the file
    // stands for is taken: it is never saved).
    if (!databaseName.isEmpty())
        RegisterFormPreparer([databaseName](TComponent* root) {
            std::vector<TDataSet*> sets;
            for (TComponent* c : root->ComponentList()) {
                auto* lite = dynamic_cast<TSQLiteDataSet*>(c);
                auto* qt = dynamic_cast<TQtSqlDataSet*>(c);
                if ((lite && lite->DatabaseName().isEmpty()) ||
                    (qt && qt->DatabaseName().isEmpty() && qt->HostName().isEmpty()))
                    sets.push_back(static_cast<TDataSet*>(c));
            }
            for (TDataSet* set : sets)
                try {
                    examples::SetDataSetDatabase(set, databaseName);
                } catch (const Exception& e) {
                    Err(e.Message());
                }
        });

    // The form is under design before it is read: events keep their handler
    // names and every report gets its overlay.
    auto* root = new TForm(nullptr);
    int code = 0;
    {
        TDesignerWindow window(root);
        const bool isNew = fileName.isEmpty() || !QFileInfo::exists(fileName);
        try {
            if (isNew)
                window.NewForm(fileName);
            else
                window.Load(fileName);
        } catch (const Exception& e) {
            Err(QStringLiteral("%1: %2").arg(fileName, e.Message()));
            code = 1;
        }
        if (code == 0 && parser.isSet(saveAs)) {
            if (isNew) {
                try {
                    KivCheckInputFile(QStringLiteral("form file"), fileName);
                } catch (const Exception& e) {
                    Err(e.Message());
                }
                code = 1;
            } else {
                try {
                    window.Designer().Save(parser.value(saveAs));
                } catch (const Exception& e) {
                    Err(QStringLiteral("%1: %2").arg(parser.value(saveAs), e.Message()));
                    code = 1;
                }
            }
        } else if (code == 0) {
            // What goes wrong in the designer or in a run it starts is told
            // to the person, not only to the log.
            Application().OnException = [](TPersistent*, const Exception& e) {
                Err(e.Message());
                MessageBox(e.Message(), QStringLiteral("kivdesign"), MB_OK | MB_ICONERROR);
            };
            window.Start();
            // Closing the form's window ends the program.
            QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
            app.exec();
            Application().OnException = nullptr;
        }
    }
    root->Free();
    Application().ProcessMessages();
    return code;
}

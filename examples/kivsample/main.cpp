// Makes the sample database the guides use: customers in six regions and
// their orders, the same rows for the same count.
//
//   kivsample [--orders N] FILE
#include "common/SampleDb.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Options.h"
#include "platform/rtl/Version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

using namespace kiv;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(KivReporterVersion());
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Makes the SQLite sample database of the KivReporter guides: tables regions, customers and orders "
        "(six regions, one customer per 15 orders, at least 20), the same rows for the same count. "
        "An existing FILE is left alone.\n"
        "Exit status: 0 made, 1 the file exists or cannot be made, 2 bad arguments."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption ordersOpt(QStringLiteral("orders"), QStringLiteral("The number of orders (default 300)."),
                                       QStringLiteral("N"), QStringLiteral("300"));
    parser.addOption(ordersOpt);
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The database file to make."));
    // Usage errors throw EKivUsage and reach its handler before the Exception handler, so they
    // exit with 2, while any other Exception exits with 1.
    try {
        if (!parser.parse(app.arguments()))
            throw EKivUsage(parser.errorText());
        if (parser.isSet(QStringLiteral("help")))
            parser.showHelp(0);
        if (parser.isSet(QStringLiteral("version")))
            parser.showVersion();
        KivCheckOptions(parser, {});
        if (parser.positionalArguments().size() != 1)
            throw EKivUsage(QStringLiteral("name one database file"));
        bool ok = false;
        // toInt reports failure for text such as "12x", an empty value or one outside the int
        // range; "0" and "-5" convert but fail the check orders < 1.
        const int orders = parser.value(ordersOpt).toInt(&ok);
        if (!ok || orders < 1)
            throw EKivUsage(QStringLiteral("--orders takes a positive whole number"));
        const QString file = parser.positionalArguments().front();
        // The file is refused before anything is written, so an existing file is never opened or
        // changed.
        if (QFileInfo::exists(file))
            throw Exception(QStringLiteral("%1 exists; kivsample makes a new file and replaces none").arg(file));
        // The rows depend only on the order count, so the same N gives the same database.
        examples::CreateSampleDatabase(file, orders);
        std::printf("Made %s with %d orders\n", qPrintable(file), orders);
    } catch (const EKivUsage& e) {
        // simplified() folds the parser's error text onto one line.
        std::fprintf(stderr, "kivsample: %s (kivsample --help tells more)\n", qPrintable(e.Message().simplified()));
        return 2;
    } catch (const Exception& e) {
        std::fprintf(stderr, "kivsample: %s\n", qPrintable(e.Message().simplified()));
        return 1;
    }
    return 0;
}

/*
 * Checks the command line and turns misuse into EKivUsage or EFOpenError, and gives helpers for
 * output paths and for where status text goes. KivAsksForHelp scans the raw argv for help and
 * version words. KivCheckOptions looks at the parsed options. KivCheckOutputs compares file
 * arguments in pairs through KivSameFile.
 */
#include "platform/rtl/Options.h"
#include "platform/rtl/AtomicFile.h"

#include <QFileInfo>
#include <QMap>
#include <cstring>

namespace kiv {

bool KivAsksForHelp(int argc, char** argv)
{
    // Starts at 1 to skip the program name and matches whole arguments only, so '--help=x' does
    // not count.
    for (int i = 1; i < argc; ++i)
        for (const char* word : {"--help", "-h", "-?", "--help-all", "--version", "-v"})
            if (std::strcmp(argv[i], word) == 0)
                return true;
    return false;
}

void KivCheckOptions(const QCommandLineParser& parser, const QStringList& files, const QStringList& repeatable)
{
    QMap<QString, int> seen;
    // optionNames lists an option once per occurrence, so a count reaching 2 means it was given
    // twice; the == 2 test reports it once.
    for (const QString& name : parser.optionNames())
        if (++seen[name] == 2 && !repeatable.contains(name))
            throw EKivUsage(QStringLiteral("--%1 is given twice").arg(name));
    for (const QString& name : files)
        if (parser.isSet(name))
            for (const QString& value : parser.values(name))
                if (value.trimmed().isEmpty())
                    throw EKivUsage(QStringLiteral("--%1: no file name given").arg(name));
}

void KivCheckOutputs(const QList<TKivFileArgument>& outputs, const QList<TKivFileArgument>& inputs)
{
    // Each named output is checked against every input, then only against later outputs so each
    // pair is compared once. Empty file names are skipped on both sides.
    for (qsizetype i = 0; i < outputs.size(); ++i) {
        const TKivFileArgument& out = outputs[i];
        if (out.File.isEmpty())
            continue;
        for (const TKivFileArgument& in : inputs)
            if (KivSameFile(out.File, in.File))
                throw EKivUsage(QStringLiteral("%1 %2: it is the input of %3; it cannot be an output")
                                    .arg(out.Option, out.File, in.Option));
        for (qsizetype j = i + 1; j < outputs.size(); ++j)
            if (!outputs[j].File.isEmpty() && KivSameFile(out.File, outputs[j].File))
                throw EKivUsage(QStringLiteral("%1 and %2 name the same file %3").arg(out.Option, outputs[j].Option, out.File));
    }
}

QString KivOutputPath(const QString& given)
{
    // '-' stands for standard output.
    if (given == QLatin1String("-"))
        return QStringLiteral("/dev/stdout");
    return QFileInfo(given).absoluteFilePath();
}

void KivCheckInputFile(const QString& kind, const QString& file, const QString& shown)
{
    const QFileInfo info(file);
    // Only a folder or a missing path is refused here; an existing file is not opened to test it.
    const QString why = info.isDir()    ? QStringLiteral("it is a folder")
                        : !info.exists() ? QStringLiteral("no such file")
                                         : QString();
    if (!why.isEmpty())
        throw EFOpenError(
            QStringLiteral("Cannot open %1 \"%2\": %3").arg(kind, shown.isEmpty() ? file : shown, why));
}

std::FILE* KivStatusStream(const QStringList& outputs)
{
    // Status text goes to stderr when any output is standard output, so it does not mix with the
    // data.
    for (const QString& output : outputs)
        if (KivIsStandardOutput(output))
            return stderr;
    return stdout;
}

} // namespace kiv

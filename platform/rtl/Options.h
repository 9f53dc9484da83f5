#pragma once
// Checks of a program's command line, made before anything is written.
#include "platform/rtl/Exceptions.h"

#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdio>

namespace kiv {

// A bad argument: the programs exit with status 2.
class EKivUsage : public Exception {
    using Exception::Exception;
};

// Refuses an option given more than once (but those of Repeatable) and an
// empty value of any option of Files.
void KivCheckOptions(const QCommandLineParser& parser, const QStringList& files,
                     const QStringList& repeatable = {});

// A file named on the command line: the option ("--out") and the file.
struct TKivFileArgument {
    QString Option;
    QString File;
};

// Refuses two outputs that lead to one file and an output that is an input.
// Entries without a file are skipped.
void KivCheckOutputs(const QList<TKivFileArgument>& outputs, const QList<TKivFileArgument>& inputs = {});

// The file an output option names, absolute; "-" is standard output
// (/dev/stdout), as in other programs.
QString KivOutputPath(const QString& given);

// Refuses an input file that is not there or is a folder, in the same
// words in every program: Cannot open KIND "SHOWN": no such file (or: it
// is a folder). Shown is the name as messages may show it (default: File).
void KivCheckInputFile(const QString& kind, const QString& file, const QString& shown = QString());

// True when the command line asks for help or the version (--help, -h, -?,
// --help-all, --version, -v). A program then answers from a QCoreApplication:
// starting the window system looks for the session's runtime folder and
// warns when there is none (a root shell, a container).
bool KivAsksForHelp(int argc, char** argv);

// Where a program's status lines ("Wrote FILE") go: stdout, or stderr when
// one of Outputs is written to stdout.
std::FILE* KivStatusStream(const QStringList& outputs);

} // namespace kiv

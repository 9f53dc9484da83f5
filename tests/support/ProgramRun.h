#pragma once
// Programs run by the tests as a person runs them: headless, with a runtime
// folder of their own, and, where asked, within a time limit that ends the
// program and everything it started.
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <chrono>

namespace kivtest {

// A program's exit code (-1: it did not start, crashed or overran), output
// and error lines. A program that overran has a line that says so last.
struct TProgramResult {
    int exitCode = -1;
    QString out;
    QStringList errLines;
    bool overran = false;
};

// Runs a program offscreen with a private runtime folder. Without a limit
// it is waited for as long as it runs; with one, it runs in a process group
// of its own, and when the limit passes the whole group is killed.
TProgramResult RunHeadless(const QString& program, const QStringList& args,
                           const QProcessEnvironment& extra = QProcessEnvironment(),
                           std::chrono::milliseconds limit = std::chrono::milliseconds(-1));

} // namespace kivtest

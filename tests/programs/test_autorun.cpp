// The programs that read a form (firstform, salesreport, kivform) on forms
// whose report has AutoRun = True, with the other run flags in several
// combinations: each runs the report once, with its own options and
// handlers, says nothing but what it wrote and exits 0. The form's own
// outputs (its page file or document, its destination) are never written.
#include "support/PrinterTestSupport.h"
#include "support/ProgramRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kiv;
using namespace kivtest;

namespace {

QString Example(const QString& name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../examples/") + name);
}

QString ExampleSource(const QString& path) { return QStringLiteral(KIV_FIXTURES "/../../examples/") + path; }

QString ReadText(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A report's and its page's run flags, as a form stores them.
struct TRunFlags {
    const char* Name;
    bool Prompt;
    bool SuppressStatus;
    bool TwoPass;
    const char* Destination;
    bool RichText;
};

// The form Source with AutoRun on, the flags set, and its own outputs in Dir.
QString FormWithFlags(const QString& source, const TRunFlags& flags, const QDir& dir)
{
    QString text = ReadText(source);
    auto set = [&text](const QString& from, const QString& to) {
        EXPECT_TRUE(text.contains(from)) << from.toStdString();
        text.replace(from, to);
    };
    auto yes = [](bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); };
    set(QStringLiteral("AutoRun = False"), QStringLiteral("AutoRun = True"));
    set(QStringLiteral("Prompt = False"), QStringLiteral("Prompt = ") + yes(flags.Prompt));
    set(QStringLiteral("SuppressStatus = True"), QStringLiteral("SuppressStatus = ") + yes(flags.SuppressStatus));
    set(QStringLiteral("TwoPass = True"), QStringLiteral("TwoPass = ") + yes(flags.TwoPass));
    text.remove(QRegularExpression(QStringLiteral("\\n *KivFileName = '[^\\n]*")));
    set(QStringLiteral("      PageSetup.Destination = destFile\n"),
        QStringLiteral("      PageSetup.Destination = %1\n      KivFileName = '%2'\n      RtfFile = '%3'\n%4")
            .arg(QString::fromLatin1(flags.Destination), dir.filePath(QStringLiteral("own.kiv")),
                 dir.filePath(QStringLiteral("own.rtf")),
                 flags.RichText ? QStringLiteral("      OutputType = otRichText\n") : QString()));
    const QString file = dir.filePath(QStringLiteral("auto.kfm"));
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
    return file;
}

} // namespace

TEST(AutoRunForms, EveryProgramRunsTheReportOnceWithItsOptions)
{
    QTemporaryDir dir(QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("autorun-XXXXXX")));
    ASSERT_TRUE(dir.isValid());
    const QString db = dir.filePath(QStringLiteral("sales.db"));
    const TProgramResult made =
        RunHeadless(Example(QStringLiteral("salesreport")),
                    {QStringLiteral("--database"), db, QStringLiteral("--make-database"), QStringLiteral("60"),
                     QStringLiteral("--out"), dir.filePath(QStringLiteral("made.kiv"))});
    ASSERT_EQ(made.exitCode, 0) << made.errLines.join(u'\n').toStdString();

    struct TProgram {
        const char* Name;
        QString Form;
    };
    const TProgram programs[] = {{"firstform", ExampleSource(QStringLiteral("firstform/orders.kfm"))},
                                 {"salesreport", ExampleSource(QStringLiteral("salesreport/sales.kfm"))},
                                 {"kivform", ExampleSource(QStringLiteral("salesreport/sales.kfm"))}};
    const TRunFlags flagSets[] = {
        {"as stored", false, true, true, "destFile", false},
        {"prompt, status, one pass, screen", true, false, false, "destScreen", false},
        {"printer, rich text", false, true, true, "destPrinter", true},
        {"prompt, status, two passes, rich text to a file", true, false, true, "destFile", true},
    };
    for (const TProgram& program : programs) {
        for (const TRunFlags& flags : flagSets) {
            SCOPED_TRACE(testing::Message() << program.Name << ", " << flags.Name);
            const QDir run(dir.filePath(QStringLiteral("%1-%2").arg(QLatin1String(program.Name)).arg(&flags - flagSets)));
            ASSERT_TRUE(QDir().mkpath(run.path()));
            const QString form = FormWithFlags(program.Form, flags, run);
            QStringList args{QStringLiteral("--database"), db, QStringLiteral("--out"), run.filePath(QStringLiteral("r.kiv")),
                             QStringLiteral("--pdf"), run.filePath(QStringLiteral("r.pdf"))};
            if (QLatin1String(program.Name) == QLatin1String("kivform"))
                args.prepend(form);
            else
                args << QStringLiteral("--form") << form;
            const TProgramResult r = RunHeadless(Example(QString::fromLatin1(program.Name)), args, {}, std::chrono::minutes(2));
            EXPECT_FALSE(r.overran);
            EXPECT_EQ(r.exitCode, 0) << r.errLines.join(u'\n').toStdString();
            // Only what it wrote: no message about a run with the form's own settings.
            for (const QString& line : r.errLines)
                EXPECT_TRUE(line.startsWith(QStringLiteral("Wrote "))) << line.toStdString();
            EXPECT_TRUE(QFileInfo(run.filePath(QStringLiteral("r.pdf"))).size() > 0);
            EXPECT_FALSE(QFile::exists(run.filePath(QStringLiteral("own.kiv"))));
            EXPECT_FALSE(QFile::exists(run.filePath(QStringLiteral("own.rtf"))));
        }
    }
}

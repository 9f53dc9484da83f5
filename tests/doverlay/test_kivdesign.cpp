// The kivdesign program: a form read under design and saved again is the
// same form (components, parents and every property value); bad input gives
// one clear line and a failure code.
#include "platform/design/DesignHost.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/FormFiles.h"
#include "platform/vcl/Forms.h"
#include "support/ReportTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {

using namespace kiv;
using kivtest::Owned;

// Runs the kivdesign program as a child process and checks its command line: saving with
// --save-as, help and version output, the --database option, and failures with their exit codes.
// RunDesigner starts the program next to the test binary with an offscreen display or none and
// returns its exit code, stderr lines and stdout. For round trips, ReadDesigned loads a form file
// under a design host and flattens it into a map from component name to class, parent and
// published property values, so two files can be compared value by value as well as byte by byte.
struct TResult {
    int ExitCode = -1;
    QStringList ErrLines;
    QString Out;
};

// Without a display (no X server, no platform chosen) when asked: options
// are answered without one.
TResult RunDesigner(const QStringList& args, bool display = true)
{
    // One runtime directory serves every call in the process; it is set owner-only each time, as
    // Qt expects of XDG_RUNTIME_DIR.
    static QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program run without a display server; when no display is
    // asked for, the platform and both display variables are removed so the program sees none.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!display) {
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    }
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    p.setProcessEnvironment(env);
    p.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../apps/kivdesign")),
            args);
    TResult r;
    // If the program cannot start, the result keeps ExitCode -1 and empty output.
    if (!p.waitForStarted(-1))
        return r;
    p.waitForFinished(-1);
    // Empty parts are skipped, so a trailing newline adds no line and ErrLines counts only lines
    // with text.
    r.ErrLines = QString::fromUtf8(p.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    r.Out = QString::fromUtf8(p.readAllStandardOutput());
    // A crash reads as -1, the same as a failed start, so it never passes as an exit code.
    r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

// KIV_FIXTURES is a string literal that is joined at compile time with the relative path to the
// example form.
QString SalesForm() { return QStringLiteral(KIV_FIXTURES "/../../examples/salesreport/sales.kfm"); }

// Every value a component's published properties hold, by dotted name.
void Values(TPersistent* object, const QString& prefix, std::map<QString, QString>& out, int depth = 0)
{
    // Ordinal kinds become numbers, floats get 17 significant digits so a double prints back the
    // same, references become names, events become handler names, and sub-objects recurse under
    // name plus a dot; an absent getter gives 0, 0.0 or empty text, and recursion stops once depth
    // passes 3.
    const TClassInfo* info = object->ClassInfo();
    if (!info || depth > 3)
        return;
    for (const TPropInfo* p : info->Properties()) {
        const QString name = prefix + p->Name;
        switch (p->Kind) {
        case TTypeKind::tkInteger:
        case TTypeKind::tkBool:
        case TTypeKind::tkEnum:
        case TTypeKind::tkSet: out[name] = QString::number(p->GetOrd ? p->GetOrd(*object) : 0); break;
        case TTypeKind::tkFloat: out[name] = QString::number(p->GetFloat ? p->GetFloat(*object) : 0.0, 'g', 17); break;
        case TTypeKind::tkString: out[name] = p->GetString ? p->GetString(*object) : QString(); break;
        case TTypeKind::tkComponent: {
            TComponent* ref = p->GetRef ? p->GetRef(*object) : nullptr;
            // References are recorded by name, so two loads compare what is linked to, not
            // pointers.
            out[name] = ref ? ref->Name() : QStringLiteral("(none)");
            break;
        }
        case TTypeKind::tkMethod: {
            TEventBase* e = p->GetEvent ? p->GetEvent(*object) : nullptr;
            out[name] = e ? e->HandlerName() : QString();
            break;
        }
        case TTypeKind::tkClass:
            if (p->GetObject)
                if (TPersistent* sub = p->GetObject(*object))
                    Values(sub, name + QLatin1Char('.'), out, depth + 1);
            break;
        }
    }
}

struct TComponentRecord {
    QString ClassName, Parent;
    std::map<QString, QString> Values;
    bool operator==(const TComponentRecord&) const = default;
};

// The form read under design, as name -> class, parent and values.
std::map<QString, TComponentRecord> ReadDesigned(const QString& fileName)
{
    // The form outlives the host's block, which closes before the map is returned.
    Owned<TForm> form(new TForm(nullptr));
    std::map<QString, TComponentRecord> tree;
    {
        TDesignHost host(form.get());
        LoadFormFile(fileName, form.get());
        // The root's values go under (root) and each component's under its name, so the keys do
        // not depend on the form's own name.
        Values(form.get(), QString(), tree[QStringLiteral("(root)")].Values);
        for (int i = 0; i < form->ComponentCount(); ++i) {
            TComponent* c = form->Components(i);
            TComponentRecord& r = tree[c->Name()];
            r.ClassName = c->ClassName();
            if (TComponent* parent = c->GetParentComponent())
                r.Parent = parent == form.get() ? QStringLiteral("(root)") : parent->Name();
            Values(c, QString(), r.Values);
        }
    }
    return tree;
}

TEST(KivDesign, SaveAsRoundTripsTheSalesForm)
{
    QTemporaryDir dir(QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("kivdesign-XXXXXX")));
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("sales.kfm"));
    const TResult r = RunDesigner({SalesForm(), QStringLiteral("--save-as"), out});
    ASSERT_EQ(r.ExitCode, 0) << r.ErrLines.join(u'\n').toStdString();

    // Both files are read here by the same function, so any difference comes from what kivdesign
    // wrote.
    const auto before = ReadDesigned(SalesForm());
    const auto after = ReadDesigned(out);
    // More than 10 records shows the form really loaded, so the comparison below is not vacuous.
    ASSERT_GT(before.size(), 10u);
    ASSERT_EQ(before.size(), after.size());
    for (const auto& [name, record] : before) {
        SCOPED_TRACE(name.toStdString());
        auto it = after.find(name);
        ASSERT_NE(it, after.end());
        EXPECT_EQ(it->second.ClassName, record.ClassName);
        EXPECT_EQ(it->second.Parent, record.Parent);
        for (const auto& [prop, value] : record.Values)
            EXPECT_EQ(it->second.Values.at(prop), value) << prop.toStdString();
    }
    // Saved again, the form comes out the same.
    const QString again = dir.filePath(QStringLiteral("again.kfm"));
    // Saving the saved file again must give identical bytes, so a second pass changes nothing.
    ASSERT_EQ(RunDesigner({out, QStringLiteral("--save-as"), again}).ExitCode, 0);
    QFile first(out), second(again);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), second.readAll());

    // Handler names survive, and nothing of the overlay was written.
    QFile saved(out);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(saved.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("OnGetData = PageOfGetData")));
    EXPECT_FALSE(text.contains(QStringLiteral("TZeqNoScaleBtn")));
    EXPECT_FALSE(text.contains(QStringLiteral("TZeqRulerContainer")));
}

TEST(KivDesign, UntouchedFormIsWrittenByteForByte)
{
    QTemporaryDir dir(QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("kivdesign-XXXXXX")));
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("sales.kfm"));
    const TResult r = RunDesigner({SalesForm(), QStringLiteral("--save-as"), out});
    ASSERT_EQ(r.ExitCode, 0) << r.ErrLines.join(u'\n').toStdString();
    QFile original(SalesForm()), saved(out);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly) && saved.open(QIODevice::ReadOnly));
    // A form loaded and saved without changes must come out byte for byte as the original.
    EXPECT_EQ(saved.readAll(), original.readAll());
}

TEST(KivDesign, OptionsHelpAndVersion)
{
    // Run without a display: --help and --version must work without one.
    const TResult help = RunDesigner({QStringLiteral("--help")}, false);
    EXPECT_EQ(help.ExitCode, 0);
    for (const char* option : {"--help", "--version", "--save-as", "--database"})
        EXPECT_TRUE(help.Out.contains(QLatin1String(option))) << option;
    // The program's name in the usage line, without a display too.
    EXPECT_TRUE(help.Out.startsWith(QStringLiteral("Usage: kivdesign "))) << help.Out.toStdString();
    // The usage text must not contain executable_name.
    EXPECT_FALSE(help.Out.contains(QStringLiteral("executable_name"))) << help.Out.toStdString();
    const TResult version = RunDesigner({QStringLiteral("--version")}, false);
    EXPECT_EQ(version.ExitCode, 0);
    EXPECT_TRUE(version.Out.startsWith(QStringLiteral("kivdesign "))) << version.Out.toStdString();
    // An unknown option exits with 2 and a single stderr line that names it.
    const TResult unknown = RunDesigner({QStringLiteral("--frobnicate"), SalesForm()}, false);
    EXPECT_EQ(unknown.ExitCode, 2);
    ASSERT_EQ(unknown.ErrLines.size(), 1);
    EXPECT_TRUE(unknown.ErrLines.front().contains(QStringLiteral("frobnicate")));
}

TEST(KivDesign, DatabaseTakesAConnectionUrlAsKivformDoesAndSavesNothingOfIt)
{
    QTemporaryDir dir(QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("kivdesign-XXXXXX")));
    const QString out = dir.filePath(QStringLiteral("out.kfm"));
    // A postgresql URL is accepted with no stderr output, and the saved form equals the original,
    // so nothing of the option is written.
    const TResult r = RunDesigner({SalesForm(), QStringLiteral("--database"),
                                   QStringLiteral("postgresql://kiv@localhost:5432/sales"), QStringLiteral("--save-as"), out});
    EXPECT_EQ(r.ExitCode, 0) << r.ErrLines.join(u'\n').toStdString();
    EXPECT_TRUE(r.ErrLines.isEmpty()) << r.ErrLines.join(u'\n').toStdString();
    QFile original(SalesForm()), saved(out);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly) && saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), original.readAll());
    // Not a URL and not a file: refused as before.
    const TResult bad = RunDesigner({SalesForm(), QStringLiteral("--database"), QStringLiteral("nowhere://x"),
                                     QStringLiteral("--save-as"), out});
    EXPECT_EQ(bad.ExitCode, 2);
}

TEST(KivDesign, BadInputGivesOneLineAndFails)
{
    QTemporaryDir dir(QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("kivdesign-XXXXXX")));
    const QString broken = dir.filePath(QStringLiteral("broken.kfm"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file ends after Left = with no value, which the malformed case expects to be refused.
    f.write("object Form1: TForm\n  Left = \n");
    f.close();
    const QString out = dir.filePath(QStringLiteral("out.kfm"));
    // Exit code 2 is expected for bad arguments, including a database file that does not exist,
    // and 1 for a form file that is missing or malformed.
    const struct {
        const char* name;
        QStringList args;
        int code;
    } cases[] = {
        {"two files", {broken, out}, 2},
        {"save-as without a file", {QStringLiteral("--save-as"), out}, 2},
        {"missing database", {broken, QStringLiteral("--database"), dir.filePath(QStringLiteral("none.db"))}, 2},
        {"missing file", {dir.filePath(QStringLiteral("none.kfm")), QStringLiteral("--save-as"), out}, 1},
        {"malformed file", {broken, QStringLiteral("--save-as"), out}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TResult r = RunDesigner(c.args);
        EXPECT_EQ(r.ExitCode, c.code);
        EXPECT_EQ(r.ErrLines.size(), 1) << r.ErrLines.join(u'\n').toStdString();
        // Every case uses the same out path, and it must not exist after any of them, so a failing
        // run writes no output file.
        EXPECT_FALSE(QFile::exists(out));
    }
}

} // namespace

// Connection URLs on the programs' command lines: a URL with a password,
// well formed or mistyped, is refused as a bad argument (exit 2) with one
// line that shows no piece of the password; an option the driver does not
// take is refused by its name before anything connects.
#include "support/PrinterTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <vector>
#include <gtest/gtest.h>

namespace {

QString Program(const QString& name)
{
    const QDir bin(QCoreApplication::applicationDirPath());
    for (const QString& folder : {QStringLiteral("../apps/"), QStringLiteral("../examples/")})
        if (QFile::exists(bin.filePath(folder + name)))
            return bin.filePath(folder + name);
    return name;
}

QString SalesForm()
{
    return QDir(QStringLiteral(KIV_FIXTURES)).filePath(QStringLiteral("../../examples/salesreport/sales.kfm"));
}

const QString Secret = QStringLiteral("S3cr3tW0rd");

// True when Text holds four or more characters of the secret in a row.
bool HoldsAPieceOfTheSecret(const QString& text)
{
    for (qsizetype i = 0; i + 4 <= Secret.size(); ++i)
        if (text.contains(Secret.mid(i, 4)))
            return true;
    return false;
}

// Every way a URL with a password has been typed; PW stands for the secret.
const char* const Shapes[] = {
    // well formed
    "postgresql://kiv:PW@127.0.0.1:1/sales",
    "postgres://kiv:PW@127.0.0.1:1/sales",
    "POSTGRESQL://kiv:PW@127.0.0.1:1/sales",
    "mysql://kiv:PW@127.0.0.1:1/shop",
    "mariadb://kiv:PW@127.0.0.1/shop",
    "odbc://kiv:PW@SalesDSN",
    "sqlite://kiv:PW@/tmp/sales.db",
    "postgresql://:PW@127.0.0.1:1/sales",
    "postgresql://kiv:PW@[::1]:1/sales",
    "postgresql://kiv:PW@/sales",
    "postgresql://kiv:PW@127.0.0.1:1",
    "postgresql://kiv:PW@",
    "postgresql://kiv:PW@127.0.0.1:1/sales?sslmode=require",
    "postgresql://kiv:PW@127.0.0.1:1/sales?sslmod=require",
    "postgresql://kiv:PW@127.0.0.1:1/sales#part",
    "postgresql://kiv:PW@127.0.0.1:1/sales/more",
    // the password holds what a URL gives a meaning
    "postgresql://kiv:PW B@127.0.0.1:1/sales",
    "postgresql://kiv:PW@x@127.0.0.1:1/sales",
    "postgresql://kiv:PW@@127.0.0.1:1/sales",
    "postgresql://kiv:PW%40x@127.0.0.1:1/sales",
    "postgresql://kiv:PW/x@127.0.0.1:1/sales",
    "postgresql://kiv:PW?x@127.0.0.1:1/sales",
    "postgresql://kiv:PW#x@127.0.0.1:1/sales",
    "postgresql://kiv:PW:x@127.0.0.1:1/sales",
    "postgresql://kiv:PW@127.0.0.1:port/sales",
    "postgresql://kiv:PW@127.0.0.1:1/sa les",
    // a password among the options
    "postgresql://kiv@127.0.0.1:1/sales?password=PW",
    "postgresql://kiv@127.0.0.1:1/sales?PassWord=PW",
    "postgresql://kiv@127.0.0.1:1/sales?sslmode=require&password=PW",
    "pgsql://kiv@127.0.0.1:1/sales?password=PW",
    // an unknown scheme, a blank after, four slashes
    "pgsql://kiv:PW@127.0.0.1:1/sales",
    "postgresql://kiv:PW@127.0.0.1:1/sales ",
    "postgresql:////kiv:PW@127.0.0.1:1/sales",
    // one slash, none, three, a blank before, no host
    "postgresql:/kiv:PW@127.0.0.1:1/sales",
    "postgresql:kiv:PW@127.0.0.1:1/sales",
    "postgresql:///kiv:PW@127.0.0.1:1/sales",
    " postgresql://kiv:PW@127.0.0.1:1/sales",
    "postgresql://kiv:PW",
};

} // namespace

TEST(ConnectionURLs, NoProgramShowsAPieceOfThePasswordOfAnyShapeOfURL)
{
    QTemporaryDir dir(QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("urls-XXXXXX")));
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("x.kiv"));
    const QString form = dir.filePath(QStringLiteral("x.kfm"));
    QTemporaryDir runtime;  // Qt's runtime folder, owner-only
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    for (const char* shape : Shapes) {
        const QString url = QString::fromLatin1(shape).replace(QLatin1String("PW"), Secret);
        const QList<std::pair<QString, QStringList>> runs = {
            {QStringLiteral("salesreport"), {QStringLiteral("--database"), url, QStringLiteral("--out"), out}},
            {QStringLiteral("kivform"), {SalesForm(), QStringLiteral("--database"), url, QStringLiteral("--out"), out}},
            {QStringLiteral("kivform"),
             {SalesForm(), QStringLiteral("--database"), QStringLiteral("Orders=") + url, QStringLiteral("--out"), out}},
            {QStringLiteral("kivdesign"), {SalesForm(), QStringLiteral("--database"), url, QStringLiteral("--save-as"), form}},
            // these take a SQLite file only
            {QStringLiteral("firstform"), {QStringLiteral("--database"), url, QStringLiteral("--out"), out}},
            {QStringLiteral("firstreport"), {QStringLiteral("--database"), url, QStringLiteral("--out"), out}},
        };
        // the programs of one shape run side by side
        std::vector<std::unique_ptr<QProcess>> processes;
        for (const auto& [program, args] : runs) {
            auto p = std::make_unique<QProcess>();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
            p->setProcessEnvironment(env);
            p->start(Program(program), args);
            processes.push_back(std::move(p));
        }
        for (size_t i = 0; i < processes.size(); ++i) {
            const auto& [program, args] = runs[qsizetype(i)];
            SCOPED_TRACE((program + u' ' + args.join(u' ')).toStdString());
            QProcess& p = *processes[i];
            ASSERT_TRUE(p.waitForFinished(-1));
            kivtest::TProgramResult r;
            r.out = QString::fromUtf8(p.readAllStandardOutput());
            r.errLines = QString::fromUtf8(p.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
            r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
            EXPECT_EQ(r.exitCode, 2);
            EXPECT_EQ(r.errLines.size(), 1) << r.errLines.join(u'\n').toStdString();
            EXPECT_FALSE(HoldsAPieceOfTheSecret(r.errLines.join(u'\n') + r.out))
                << r.errLines.join(u'\n').toStdString() << r.out.toStdString();
            EXPECT_FALSE(QFile::exists(out));
            EXPECT_FALSE(QFile::exists(form));
            // nothing named after the URL either
            EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
        }
    }
}

TEST(ConnectionURLs, UnknownOptionsAndThreeSlashesAreRefusedByName)
{
    QTemporaryDir dir(QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("urls-XXXXXX")));
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("x.kiv"));
    struct Case {
        const char* Url;
        const char* Says;  // a part of the one line
    } cases[] = {
        {"postgresql://kiv@127.0.0.1:1/sales?sslmod=require", "\"sslmod\""},
        {"postgresql:///kiv@127.0.0.1:1/sales", "has a user or password after \"///\""},
        {"postgresql:/kiv@127.0.0.1:1/sales", "Not a connection URL: postgresql:/***@127.0.0.1:1/sales"},
        {" postgresql://kiv@127.0.0.1:1/sales", "starts or ends with a blank"},
    };
    for (const Case& c : cases) {
        const QString url = QString::fromLatin1(c.Url);
        for (const QString& program : {QStringLiteral("salesreport"), QStringLiteral("kivform")}) {
            const QStringList args = program == QLatin1String("kivform")
                                         ? QStringList{SalesForm(), QStringLiteral("--database"), url, QStringLiteral("--out"), out}
                                         : QStringList{QStringLiteral("--database"), url, QStringLiteral("--out"), out};
            SCOPED_TRACE((program + u' ' + args.join(u' ')).toStdString());
            const kivtest::TProgramResult r = kivtest::RunHeadless(Program(program), args);
            EXPECT_EQ(r.exitCode, 2);
            ASSERT_EQ(r.errLines.size(), 1) << r.errLines.join(u'\n').toStdString();
            EXPECT_TRUE(r.errLines.front().contains(QLatin1String(c.Says))) << r.errLines.front().toStdString();
            EXPECT_FALSE(QFile::exists(out));
        }
    }
}

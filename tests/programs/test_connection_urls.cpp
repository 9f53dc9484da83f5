// Connection URLs on the programs' command lines: a URL with a password,
// well formed or not, fails with one line that never shows the password; an
// option the driver does not take is refused by its name before anything
// connects.
#include "support/PrinterTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString Example(const QString& name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../examples/") + name);
}

QString SalesForm()
{
    return QDir(QStringLiteral(KIV_FIXTURES)).filePath(QStringLiteral("../../examples/salesreport/sales.kfm"));
}

} // namespace

TEST(ConnectionURLs, APasswordIsNeverShownAndUnknownOptionsAreNamed)
{
    QTemporaryDir dir(QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("urls-XXXXXX")));
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("x.kiv"));
    struct Case {
        const char* Url;
        const char* Says;  // a part of the one line
    } cases[] = {
        {"postgresql://kiv:S3cr3t B@127.0.0.1:1/sales", "postgresql://***@127.0.0.1:1/sales"},
        {"postgresql://kiv:S3cr3t@127.0.0.1:1/sales", "postgresql://***@127.0.0.1:1/sales holds a password"},
        {"postgresql://kiv:S3c@r3t@127.0.0.1:1/sales", "postgresql://***@127.0.0.1:1/sales"},
        {"pgsql://kiv:S3cr3t@127.0.0.1:1/sales", "Not a connection URL: pgsql://***@127.0.0.1:1/sales"},
        {"postgresql://kiv@127.0.0.1:1/sales?sslmod=require", "\"sslmod\""},
    };
    for (const Case& c : cases) {
        const QString url = QString::fromLatin1(c.Url);
        const QList<std::pair<QString, QStringList>> runs = {
            {QStringLiteral("salesreport"), {QStringLiteral("--database"), url, QStringLiteral("--out"), out}},
            {QStringLiteral("kivform"), {SalesForm(), QStringLiteral("--database"), url, QStringLiteral("--out"), out}},
            {QStringLiteral("kivform"),
             {SalesForm(), QStringLiteral("--database"), QStringLiteral("Orders=") + url, QStringLiteral("--out"), out}},
        };
        for (const auto& [program, args] : runs) {
            SCOPED_TRACE((program + u' ' + args.join(u' ')).toStdString());
            const kivtest::TProgramResult r = kivtest::RunHeadless(Example(program), args);
            EXPECT_EQ(r.exitCode, 1);
            ASSERT_EQ(r.errLines.size(), 1) << r.errLines.join(u'\n').toStdString();
            EXPECT_FALSE(r.errLines.front().contains(QLatin1String("S3c"))) << r.errLines.front().toStdString();
            EXPECT_TRUE(r.errLines.front().contains(QLatin1String(c.Says))) << r.errLines.front().toStdString();
            EXPECT_FALSE(QFile::exists(out));
        }
    }
}

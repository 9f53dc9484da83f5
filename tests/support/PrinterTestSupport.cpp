#include "support/PrinterTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <memory>

using namespace kiv;

namespace kivtest {

QString RunProgram(const QString& program, const QStringList& args, int* exitCode)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(5000)) {
        if (exitCode)
            *exitCode = -1;
        return QString();
    }
    p.waitForFinished(30000);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

bool CupsSchedulerAnswers()
{
    static const bool answers = [] {
        int rc = 0;
        const QString out = RunProgram(QStringLiteral("lpstat"), {QStringLiteral("-r")}, &rc);
        return rc == 0 && out.contains(QLatin1String("is running"));
    }();
    return answers;
}

QString Attribute(const QList<QPair<QString, QString>>& attrs, const QString& name)
{
    for (const auto& [key, value] : attrs)
        if (key == name)
            return value;
    return QString();
}

TLpOptions ReadLpOptions(const QString& queue)
{
    TLpOptions result;
    const QString out = RunProgram(QStringLiteral("lpoptions"), {QStringLiteral("-p"), queue, QStringLiteral("-l")});
    for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype colon = line.indexOf(QLatin1String(": "));
        if (colon < 0)
            continue;
        const QString key = line.left(colon).section(u'/', 0, 0);
        QStringList choices;
        for (QString c : line.mid(colon + 2).split(u' ', Qt::SkipEmptyParts)) {
            if (c.startsWith(u'*')) {
                c.remove(0, 1);
                result.Defaults.insert(key, c);
            }
            choices << c;
        }
        result.Choices.insert(key, choices);
    }
    return result;
}

std::vector<QSizeF> PdfPageSizes(const QString& file)
{
    std::vector<QSizeF> sizes;
    const QString info = RunProgram(QStringLiteral("pdfinfo"), {file});
    const QRegularExpression pagesRe(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption);
    const auto pages = pagesRe.match(info);
    if (!pages.hasMatch())
        return sizes;
    const QString n = pages.captured(1);
    const QString out = RunProgram(QStringLiteral("pdfinfo"),
                                   {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), n, file});
    const QRegularExpression re(QStringLiteral("^Page\\s+\\d+ size:\\s+([0-9.]+) x ([0-9.]+) pts"),
                                QRegularExpression::MultilineOption);
    for (auto it = re.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        sizes.emplace_back(m.captured(1).toDouble(), m.captured(2).toDouble());
    }
    return sizes;
}

QString PrinterTestDir()
{
    static std::unique_ptr<QTemporaryDir> dir;
    if (!dir) {
        const QString base = qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath());
        QDir().mkpath(base);
        dir = std::make_unique<QTemporaryDir>(QDir(base).filePath(QStringLiteral("printer-XXXXXX")));
    }
    return dir->path();
}

void PrinterFixture::SetUp()
{
    TPrinter& p = Printer();
    FIndex = p.PrinterIndex();
    FPdfFile = p.OutputFileName(TPrinter::PdfPrinterName());
    KivClearPrinterInfoCache();
}

void PrinterFixture::TearDown()
{
    TPrinter& p = Printer();
    if (p.Printing())
        p.Abort();
    for (const QString& name : FAddedPrinters)
        p.RemoveFilePrinter(name);
    for (const QString& name : p.Printers())
        p.SetPrinter(name, QString(), QString(), nullptr);
    p.SetPrinterIndex(FIndex);
    p.SetOutputFileName(TPrinter::PdfPrinterName(), FPdfFile);
    p.SetJobOptions({});
    p.SetTitle(QString());
    p.SetAuthor(QString());
    p.SetSubject(QString());
    p.OnDeviceReset = nullptr;
    p.OnNotice = nullptr;
    KivClearPrinterInfoCache();
}

void PrinterFixture::Select(const QString& name)
{
    const int index = int(Printer().Printers().indexOf(name));
    ASSERT_GE(index, 0) << name.toStdString();
    Printer().SetPrinterIndex(index);
}

TDeviceMode& PrinterFixture::Mode()
{
    QString device, driver, port;
    TDeviceMode* mode = nullptr;
    Printer().GetPrinter(device, driver, port, mode);
    return *mode;
}

} // namespace kivtest

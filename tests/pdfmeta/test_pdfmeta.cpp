// The PDF's title, author and subject as the user meets them: a page file
// printed by kiv to the PDF-file printer and a job run in the library,
// checked with pdfinfo, pdftotext and (when installed) qpdf; a file that
// does not end as the writer ends it is refused and kept as it was.
#include "output/KivOut.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/PdfInfo.h"
#include "platform/vcl/Printers.h"
#include "support/PrinterTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kiv;

namespace {

using Result = kivtest::TProgramResult;

// Delegates to the shared support runner, so kiv, kivdemo, pdfinfo, pdftotext and qpdf all come
// back as one result type with an exit code, output text and error lines.
Result RunProgram(const QString& program, const QStringList& args) { return kivtest::RunHeadless(program, args); }

QString App(const char* name)
{
    // Resolves an app relative to the test binary's folder. A test binary in build/tests resolves
    // "kiv" to build/apps/kiv.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../apps/") + QString::fromLatin1(name));
}

// pdfinfo's value for Key ("Title"), or a null text when it lists none.
QString Info(const QString& pdfinfo, const QString& key)
{
    // Takes the first line that starts with the key followed by a colon. The value is everything
    // after the colon, trimmed, so "Title:   KivReporter sample" gives "KivReporter sample".
    for (const QString& line : pdfinfo.split(u'\n'))
        if (line.startsWith(key + u':'))
            return line.mid(key.size() + 1).trimmed();
    // A missing key gives a null text. QString equality treats null and empty alike, so it matches
    // an empty expected author or subject.
    return {};
}

QByteArray Bytes(const QString& file)
{
    QFile f(file);
    // An unreadable file gives empty bytes, so the later checks fail with a startxref count of 0
    // instead of the test stopping.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QString kAuthor = QStringLiteral("Ada Lovelace");
// The subject holds a dash and an umlaut beyond ASCII, so it must survive as a Unicode text string
// in the PDF info.
const QString kSubject = QStringLiteral("Quarterly sales \u2013 Z\u00fcrich");

// What the user checks of a finished PDF: its info, its text, its structure.
void ExpectPdf(const QString& pdf, const QString& title, const QString& author, const QString& subject,
               const QString& text)
{
    const Result info = RunProgram(QStringLiteral("pdfinfo"), {pdf});
    // An ASSERT inside a helper returns only from this helper. The calling test goes on with its
    // next case or check.
    ASSERT_EQ(info.exitCode, 0) << info.errLines.join(u'\n').toStdString();
    EXPECT_TRUE(info.errLines.isEmpty()) << info.errLines.join(u'\n').toStdString();
    EXPECT_EQ(Info(info.out, QStringLiteral("Title")), title);
    EXPECT_EQ(Info(info.out, QStringLiteral("Author")), author);
    EXPECT_EQ(Info(info.out, QStringLiteral("Subject")), subject);
    // Creator and Producer come from the writer, not from the options, so every PDF must still
    // carry them after author and subject are added.
    EXPECT_EQ(Info(info.out, QStringLiteral("Creator")), QStringLiteral("KivReporter"));
    EXPECT_TRUE(Info(info.out, QStringLiteral("Producer")).startsWith(QStringLiteral("Qt ")));
    EXPECT_FALSE(Info(info.out, QStringLiteral("CreationDate")).isEmpty());
    const Result extracted = RunProgram(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_EQ(extracted.exitCode, 0);
    EXPECT_TRUE(extracted.out.contains(text)) << extracted.out.toStdString();
    EXPECT_TRUE(extracted.errLines.isEmpty()) << extracted.errLines.join(u'\n').toStdString();
    // The structural check runs only when qpdf is on the PATH. Without qpdf, the PDF is judged by
    // pdfinfo and pdftotext alone.
    if (!QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty()) {
        const Result check = RunProgram(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
        EXPECT_EQ(check.exitCode, 0) << check.out.toStdString() << check.errLines.join(u'\n').toStdString();
    }
}

class PdfInfoTest : public ::testing::Test {
protected:
    // Each test gets its own folder under KIV_TEST_TMP, or under the system temp folder when that
    // is unset. QTemporaryDir fills in the XXXXXX and removes the folder when the fixture is
    // destroyed.
    QTemporaryDir dir{QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("pdfmeta-XXXXXX"))};
    QString Path(const QString& name) const { return QDir(dir.path()).filePath(name); }
};

} // namespace

TEST_F(PdfInfoTest, KivPrintGivesThePdfItsAuthorAndSubject)
{
    // kivdemo writes sample.kiv into the fixture's folder, and every case below prints from it.
    const Result demo = RunProgram(App("kivdemo"), {QStringLiteral("--out"), dir.path()});
    ASSERT_EQ(demo.exitCode, 0) << demo.errLines.join(u'\n').toStdString();
    const QString sample = Path(QStringLiteral("sample.kiv"));
    struct Case {
        const char* name;
        QString author;
        QString subject;
    };
    // The cases are no option, each option alone, and both. The lone subject has unbalanced
    // parentheses and a backslash, which a PDF literal string must escape.
    const Case cases[] = {
        {"none", {}, {}},
        {"author", kAuthor, {}},
        {"subject", {}, QStringLiteral("Odd (text) with \\ and ((")},
        {"both", kAuthor, kSubject},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString pdf = Path(QString::fromLatin1(c.name) + QStringLiteral(".pdf"));
        // Only page 1 is printed, which is why the expected text is "Sample page 1 of 3" and no
        // later page.
        QStringList args{QStringLiteral("print"), sample, QStringLiteral("--printer"), TPrinter::PdfPrinterName(),
                         QStringLiteral("--output"), pdf, QStringLiteral("--pages"), QStringLiteral("1")};
        // Empty options are left off the command line, so the "none" case checks output with no
        // author or subject given at all.
        if (!c.author.isEmpty())
            args << QStringLiteral("--author") << c.author;
        if (!c.subject.isEmpty())
            args << QStringLiteral("--subject") << c.subject;
        const Result r = RunProgram(App("kiv"), args);
        ASSERT_EQ(r.exitCode, 0) << r.errLines.join(u'\n').toStdString();
        EXPECT_TRUE(r.errLines.isEmpty()) << r.errLines.join(u'\n').toStdString();
        ExpectPdf(pdf, QStringLiteral("KivReporter sample"), c.author, c.subject, QStringLiteral("Sample page 1 of 3"));
        // an update is appended only when there is something to add
        const QByteArray bytes = Bytes(pdf);
        // With nothing to add, the file keeps the writer's single cross-reference section. An
        // author or subject adds an update with its own startxref, so the count is 1 or 2.
        EXPECT_EQ(bytes.count("startxref"), c.author.isEmpty() && c.subject.isEmpty() ? 1 : 2);
        // Every case must still end with the writer's end-of-file marker and newline.
        EXPECT_TRUE(bytes.endsWith("%%EOF\n"));
    }

    // a queue has no PDF author: the option is refused before anything is printed
    const Result queue = RunProgram(App("kiv"), {QStringLiteral("print"), sample, QStringLiteral("--printer"),
                                          QStringLiteral("No Such Printer"), QStringLiteral("--author"), kAuthor});
    // Exit code 2 is expected when --author is given with a printer that is not the PDF-file
    // printer.
    EXPECT_EQ(queue.exitCode, 2);
}

TEST_F(PdfInfoTest, AJobInTheLibraryCarriesItsDescriptionAuthorAndSubject)
{
    // The printer object is shared by the process, so its index and the PDF printer's output file
    // name are saved here and restored below.
    TPrinter& p = Printer();
    const int index = p.PrinterIndex();
    const QString previous = p.OutputFileName(TPrinter::PdfPrinterName());
    p.SetPrinterIndex(int(p.Printers().indexOf(TPrinter::PdfPrinterName())));
    const QString pdf = Path(QStringLiteral("job.pdf"));
    p.SetOutputFileName(TPrinter::PdfPrinterName(), pdf);
    {
        TKivOutput job;
        job.SetDestination(kdPrinter);
        job.SetDescription(QStringLiteral("Sales by region"));
        job.SetPdfAuthor(kAuthor);
        job.SetPdfSubject(kSubject);
        job.BeginDoc();
        job.KivCanvas().Textout(300, 300, QStringLiteral("Region totals"));
        job.EndDoc();
    }
    p.SetOutputFileName(TPrinter::PdfPrinterName(), previous);
    p.SetPrinterIndex(index);
    // Author and subject are cleared on the shared printer after the job, so a later print in the
    // same process does not pick them up.
    p.SetAuthor(QString());
    p.SetSubject(QString());
    // The job's description is expected as the PDF title.
    ExpectPdf(pdf, QStringLiteral("Sales by region"), kAuthor, kSubject, QStringLiteral("Region totals"));
}

// Files that do not end as the writer ends them are refused with a reason.
TEST(PdfInfoUpdate, RefusesFilesItCannotRead)
{
    // head is object 1, an info dictionary with a title. goodEnd is a trailer pointing /Info at
    // it, with the old cross-reference table at offset 40.
    const QByteArray head = "%PDF-1.4\n1 0 obj\n<<\n/Title (T)\n>>\nendobj\n";
    const QByteArray goodEnd = "trailer\n<<\n/Size 3\n/Info 1 0 R\n/Root 2 0 R\n>>\nstartxref\n40\n%%EOF\n";
    struct Case {
        const char* name;
        QByteArray head;
        QByteArray tail;
    };
    const Case cases[] = {
        {"no startxref", head, "trailer\n<<\n/Size 3\n/Root 2 0 R\n>>\n%%EOF\n"},
        {"no trailer (stream)", head, "startxref\n40\n%%EOF\n"},
        {"offset past the end", head, "trailer\n<<\n/Size 3\n/Root 2 0 R\n>>\nstartxref\n99999\n%%EOF\n"},
        {"no root", head, "trailer\n<<\n/Size 3\n>>\nstartxref\n40\n%%EOF\n"},
        {"encrypted", head, "trailer\n<<\n/Size 3\n/Root 2 0 R\n/Encrypt 5 0 R\n>>\nstartxref\n40\n%%EOF\n"},
        {"unterminated trailer", head, "trailer\n<<\n/Size 3\n/Root 2 0 R\nstartxref\n40\n%%EOF\n"},
        {"info not in head", "%PDF-1.4\n", goodEnd},
        {"info not a dictionary", "%PDF-1.4\n1 0 obj\n(x)\nendobj\n", goodEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file size is 100 bytes more than the tail, so offset 40 lies inside the file and
        // only 99999 lies past its end.
        const qint64 size = 100 + c.tail.size();
        // Each malformed case must throw instead of returning bytes, so nothing is appended to a
        // file the update cannot read.
        EXPECT_THROW(KivPdfInfoUpdate(c.head, c.tail, size, kAuthor, {}), Exception);
    }
    // the good end: the old entries kept, the new ones added, /Prev the old table
    const QByteArray update = KivPdfInfoUpdate(head, goodEnd, 100 + goodEnd.size(), kAuthor, kSubject);
    EXPECT_TRUE(update.contains("/Title (T)\n/Author (Ada Lovelace)\n/Subject <FEFF"));
    EXPECT_TRUE(update.contains("/Size 4\n/Root 2 0 R\n/Info 3 0 R\n/Prev 40\n"));
}

TEST(PdfInfoUpdate, TextStrings)
{
    // Plain ASCII is written as a literal string with parentheses and backslashes escaped. Any
    // character beyond ASCII, or a newline, turns the whole text into a hex string that opens with
    // the FEFF byte order mark.
    const std::pair<QString, QByteArray> cases[] = {
        {QStringLiteral("Ada Lovelace"), "(Ada Lovelace)"},
        {QStringLiteral("a (b) \\c"), "(a \\(b\\) \\\\c)"},
        {QStringLiteral("Z\u00fcrich"), "<FEFF005A00FC0072006900630068>"},
        {QStringLiteral("\u2013"), "<FEFF2013>"},
        {QStringLiteral("line\nbreak"), "<FEFF006C0069006E0065000A0062007200650061006B>"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(KivPdfTextString(text), expected) << text.toStdString();
}

// The dialog service: default answers without a display, and the answerer.
#include "platform/vcl/Dialogs.h"
#include "support/PrinterTestSupport.h"

#include <gtest/gtest.h>

using namespace kiv;

// The ASSERT makes sure no real dialogs could open, so the built-in default answers are what is
// measured.
TEST(Dialogs, WithoutDisplayOrAnswererGiveTheDefaultButton)
{
    ASSERT_FALSE(DialogsHaveDisplay());
    // With no MB_DEFBUTTON flag the first button is the answer; MB_DEFBUTTON3 on Yes/No/Cancel
    // picks the third, Cancel. A default button beyond the buttons there are falls back to the
    // first.
    struct Case { unsigned flags; int want; } cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNOCANCEL, IDYES},
        {MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3, IDCANCEL},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_RETRYCANCEL, IDRETRY},
        {MB_OKCANCEL | MB_DEFBUTTON3, IDOK},  // no third button: the first
    };
    for (const auto& c : cases)
        EXPECT_EQ(MessageBox(QStringLiteral("text"), QStringLiteral("caption"), c.flags), c.want) << c.flags;
}

TEST(Dialogs, WithoutDisplayFileAndPrintDialogsAcceptWhatIsProposed)
{
    QString name;
    // An open dialog has no file to propose, so without a display it is refused; a save dialog
    // with a proposed name accepts it unchanged.
    EXPECT_FALSE(OpenFileDialog(name, QStringLiteral("Page files (*.kiv)")));
    name = QStringLiteral("report.kiv");
    EXPECT_TRUE(SaveFileDialog(name, QStringLiteral("Page files (*.kiv)"), QStringLiteral("kiv")));
    EXPECT_EQ(name, QStringLiteral("report.kiv"));

    TDialogRequest print;
    print.MinPage = 1;
    print.MaxPage = 9;
    print.FromPage = 2;
    print.ToPage = 4;
    print.Copies = 3;
    // The print request is accepted, and its range and copies come back as given.
    EXPECT_TRUE(PrintDialog(print));
    EXPECT_EQ(print.FromPage, 2);
    EXPECT_EQ(print.ToPage, 4);
    EXPECT_EQ(print.Copies, 3);
    EXPECT_TRUE(PrinterSetupDialog());
}

TEST(Dialogs, AnswererSeesEveryQuestionAndItsAnswerIsReturned)
{
    std::vector<TDialogRequest> asked;
    {
        // The answerer gets each request by reference. What it writes, such as FileName or Copies,
        // comes back to the caller, and the ID it returns is the dialog's answer.
        TScopedDialogAnswerer answerer([&](TDialogRequest& r) {
            // A copy is stored before the answerer changes anything, so asked holds each question
            // exactly as it was put.
            asked.push_back(r);
            switch (r.Kind) {
            case TDialogKind::dkMessage: return IDNO;
            case TDialogKind::dkSaveFile: r.FileName = QStringLiteral("/tmp/chosen.kiv"); return IDOK;
            case TDialogKind::dkPrint: r.Copies = 5; return IDOK;
            // IDCANCEL refuses the printer setup and the open dialog.
            default: return IDCANCEL;
            }
        });
        EXPECT_EQ(MessageBox(QStringLiteral("Discard?"), QStringLiteral("Abort Report?"), MB_YESNOCANCEL), IDNO);
        QString name;
        EXPECT_TRUE(SaveFileDialog(name, QStringLiteral("*.kiv"), QStringLiteral("kiv"), QStringLiteral("Save")));
        EXPECT_EQ(name, QStringLiteral("/tmp/chosen.kiv"));
        TDialogRequest print;
        EXPECT_TRUE(PrintDialog(print));
        EXPECT_EQ(print.Copies, 5);
        EXPECT_FALSE(PrinterSetupDialog());
        QString open = QStringLiteral("keep.kiv");
        EXPECT_FALSE(OpenFileDialog(open, QString()));
        EXPECT_EQ(open, QStringLiteral("keep.kiv"));  // a refused dialog changes nothing
    }
    ASSERT_EQ(asked.size(), 5u);
    EXPECT_EQ(asked[0].Kind, TDialogKind::dkMessage);
    EXPECT_EQ(asked[0].Caption, QStringLiteral("Abort Report?"));
    EXPECT_EQ(asked[0].Text, QStringLiteral("Discard?"));
    EXPECT_EQ(asked[0].Flags, MB_YESNOCANCEL);
    // Buttons() lists the buttons the flags give, in order.
    EXPECT_EQ(asked[0].Buttons(), (std::vector<int>{IDYES, IDNO, IDCANCEL}));
    EXPECT_EQ(asked[1].Kind, TDialogKind::dkSaveFile);
    EXPECT_EQ(asked[1].DefaultExt, QStringLiteral("kiv"));
    EXPECT_EQ(asked[2].Kind, TDialogKind::dkPrint);
    EXPECT_EQ(asked[3].Kind, TDialogKind::dkPrinterSetup);
    EXPECT_EQ(asked[4].Kind, TDialogKind::dkOpenFile);

    // Out of scope the built-in answers are back.
    EXPECT_EQ(MessageBox(QString(), QString(), MB_YESNO), IDYES);
}

namespace {
class SetupDialog : public kivtest::PrinterFixture {};
} // namespace

// The setup question offers every printer and the chosen printer's papers;
// the answer selects the printer and sets its paper and orientation.
TEST_F(SetupDialog, ChoosesPrinterPaperAndOrientation)
{
    TPrinter& p = Printer();
    const QString pdf = TPrinter::PdfPrinterName();
    // The PDF printer must offer Letter, because its name is handed back as the chosen paper.
    const TPrinterCapabilities caps = p.DeviceCapabilities(pdf);
    const TPrinterPaper* letter = caps.PaperByCode(DMPAPER_LETTER);
    ASSERT_NE(letter, nullptr);
    TDialogRequest seen;
    {
        TScopedDialogAnswerer answerer([&](TDialogRequest& r) {
            seen = r;
            r.PrinterName = pdf;
            // The paper list is replaced with the chosen printer's own papers before a paper is
            // picked from it.
            r.Papers = r.PapersOf(pdf);
            r.PaperName = letter->Name;
            // Orientation 2 comes back as DMORIENT_LANDSCAPE in the printer mode.
            r.Orientation = 2;
            return IDOK;
        });
        EXPECT_TRUE(PrinterSetupDialog());
    }
    EXPECT_EQ(seen.Kind, TDialogKind::dkPrinterSetup);
    EXPECT_EQ(seen.Printers, p.Printers());
    EXPECT_TRUE(seen.Printers.contains(pdf));
    EXPECT_TRUE(seen.Printers.contains(seen.PrinterName));
    EXPECT_FALSE(seen.Papers.isEmpty());
    EXPECT_EQ(p.Printers().value(p.PrinterIndex()), pdf);
    EXPECT_EQ(Mode().dmPaperSize, DMPAPER_LETTER);
    EXPECT_EQ(Mode().dmOrientation, DMORIENT_LANDSCAPE);

    // a refused setup changes nothing
    {
        TScopedDialogAnswerer answerer([&](TDialogRequest& r) {
            // The change to portrait is made, but the answer is IDCANCEL, so landscape stays.
            r.Orientation = 1;
            return IDCANCEL;
        });
        EXPECT_FALSE(PrinterSetupDialog());
    }
    EXPECT_EQ(Mode().dmOrientation, DMORIENT_LANDSCAPE);
}

// The setup question offers the scheduler's queues too.
TEST_F(SetupDialog, OffersTheCupsQueue)
{
    KIV_REQUIRE_CUPS();
    TDialogRequest seen;
    {
        TScopedDialogAnswerer answerer([&](TDialogRequest& r) {
            seen = r;
            return IDCANCEL;
        });
        EXPECT_FALSE(PrinterSetupDialog());
    }
    // The offered printers are printed on failure, joined by spaces.
    EXPECT_TRUE(seen.Printers.contains(kivtest::kQueue)) << seen.Printers.join(u' ').toStdString();
}

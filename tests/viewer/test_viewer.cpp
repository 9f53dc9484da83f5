// The viewer window: placement, keys and navigation, its dialogs answered
// through the dialog service, printing, saving and exporting, generation
// and stopping, and the preview destination of the output job.
#include "output/KivDest.h"
#include "output/KivGoto.h"
#include "output/KivOut.h"
#include "output/KivUtil.h"
#include "output/KivView.h"
#include "output/KivXport.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Printers.h"
#include "support/PreviewTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QToolButton>
#include <QUuid>
#include <gtest/gtest.h>

using namespace kiv;
using namespace kivtest;

namespace {

// Keeps the messages the application's exception handler receives.
struct AppErrors {
    // Swaps in a handler that only records each message and keeps the previous one in FOld, so
    // tests can count errors that would otherwise reach the application's own handler.
    AppErrors()
    {
        FOld = Application().OnException;
        Application().OnException = [this](TPersistent*, const Exception& e) { messages << e.Message(); };
    }
    // Puts the saved handler back, so each AppErrors must be destroyed before any other code
    // replaces OnException.
    ~AppErrors() { Application().OnException = FOld; }
    QStringList messages;
    std::function<void(TPersistent*, const Exception&)> FOld;
};

// Gives every test a fresh viewer and records its window handle, so a test can tell whether the
// viewer has since freed itself.
class Viewer : public PdfPrinterFixture {
protected:
    void SetUp() override
    {
        PdfPrinterFixture::SetUp();
        viewer = new TKivViewer(nullptr);
        handle = viewer->Handle();
    }
    void TearDown() override
    {
        // The viewer frees itself once closed, so it is freed here only when it still exists,
        // which avoids a second free.
        if (Alive())
            viewer->Free();
        PdfPrinterFixture::TearDown();
    }
    // Once the viewer has freed itself, its handle no longer leads back to the same pointer, so
    // the comparison fails.
    bool Alive() const { return Application().FindControl(handle) == viewer; }
    // Builds a file of count marker pages, copies it through a memory stream into the left pane,
    // then refreshes the page label and controls.
    void Load(int count)
    {
        auto file = MarkerPages(count);
        TMemoryStream bytes;
        file->SaveToStream(bytes);
        // The save leaves the stream at its end, so it is rewound before the pane reads from it.
        bytes.SetPosition(0);
        viewer->LeftPreview->LoadFromStream(bytes);
        viewer->UpdatePage();
    }
    TKivViewer* viewer = nullptr;
    HWND handle = 0;
};

// Records what an export receives instead of writing a file; Pages stays -1 until GenerateToFile
// is called, which lets a test show that a filter was never used.
class TestFilter : public TKivExportFilter {
public:
    using TKivExportFilter::TKivExportFilter;
    void GenerateToFile(TStream& stream, const QString& fileName, int currentPage) override
    {
        // Rewinds the stream and reads it as a page file only to count its pages.
        stream.SetPosition(0);
        TKivKivFile file;
        file.LoadFromStream(stream);
        Pages = file.PageCount();
        Name = fileName;
        Page = currentPage;
    }
    int Pages = -1;
    QString Name;
    int Page = 0;
};

} // namespace

TEST(ViewerPlacement, OpensOnTheScreenAsDesigned)
{
    // For a 1920 by 1080 screen the expected rectangle has 5% margins (96 and 54), a height of 90%
    // of the screen (972) and a width of three quarters of that height (729).
    const TRect r = TKivViewer::InitialBounds(1920, 1080);
    EXPECT_EQ(r.Left, 96);
    EXPECT_EQ(r.Top, 54);
    EXPECT_EQ(r.Bottom - r.Top, 972);
    EXPECT_EQ(r.Right - r.Left, 729);
}

// Showing the viewer shows its window and no other.
TEST_F(Viewer, ShowsOneWindow)
{
    // Collects the visible top-level widgets, so the difference before and after showing the
    // viewer holds only the new windows.
    auto shown = [] {
        QSet<QWidget*> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                windows.insert(w);
        return windows;
    };
    const QSet<QWidget*> before = shown();
    Load(2);
    viewer->Show();
    QApplication::processEvents();
    EXPECT_EQ(shown() - before, QSet<QWidget*>{viewer->Window()});
}

TEST_F(Viewer, KeysNavigateAndScroll)
{
    Load(5);
    viewer->Show();
    TKivPreview* pane = viewer->LeftPreview;
    // At 200% zoom the page is wider than the pane, which gives the horizontal scroll range that
    // the end of this test needs.
    pane->SetKivZoom(kz200);
    struct Case {
        int Key;
        Qt::KeyboardModifiers Mods;
        bool Handled;
        int Page;
    };
    // Starting from page 1: PageDown goes to 2, Ctrl+PageDown to 5, PageUp to 4 and Ctrl+PageUp to
    // 1. Ctrl+End and Shift+Home are not handled and leave page 1, and Shift+Ctrl+PageDown acts
    // like Ctrl+PageDown and goes to 5.
    const Case cases[] = {
        {Qt::Key_PageDown, Qt::NoModifier, true, 2},     {Qt::Key_PageDown, Qt::ControlModifier, true, 5},
        {Qt::Key_PageUp, Qt::NoModifier, true, 4},       {Qt::Key_PageUp, Qt::ControlModifier, true, 1},
        {Qt::Key_End, Qt::ControlModifier, false, 1},    {Qt::Key_Home, Qt::ShiftModifier, false, 1},
        {Qt::Key_PageDown, Qt::ShiftModifier | Qt::ControlModifier, true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Key);
        EXPECT_EQ(viewer->FormKeyDown(c.Key, c.Mods), c.Handled);
        EXPECT_EQ(pane->Page(), c.Page);
    }
    EXPECT_EQ(viewer->PageNum->text(), QStringLiteral("Page: 5/5"));
    // Scrolls are posted to the pane.
    ASSERT_GT(pane->HorzScrollRange(), 0);
    // End is handled at once, but the horizontal position changes only after the message queue is
    // processed.
    EXPECT_TRUE(viewer->FormKeyDown(Qt::Key_End, Qt::NoModifier));
    EXPECT_EQ(pane->HorzScrollPosition(), 0);
    Application().ProcessMessages();
    EXPECT_EQ(pane->HorzScrollPosition(), pane->HorzScrollRange());
    // After Down and Home are processed, the vertical position keeps the one step from Down (24),
    // and Home returns only the horizontal position to 0.
    EXPECT_TRUE(viewer->FormKeyDown(Qt::Key_Down, Qt::NoModifier));
    EXPECT_TRUE(viewer->FormKeyDown(Qt::Key_Home, Qt::NoModifier));
    Application().ProcessMessages();
    EXPECT_EQ(pane->VertScrollPosition(), 24);
    EXPECT_EQ(pane->HorzScrollPosition(), 0);
}

TEST_F(Viewer, GotoDialogIsAnsweredThroughTheDialogService)
{
    Load(12);
    struct Case {
        QString Entry;
        int Page;
    };
    // an empty entry, or text that is no number, leaves page 3 shown
    const Case cases[] = {{"999", 12}, {"5", 5}, {"0", 1}, {"", 3}, {"abc", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Entry.toStdString());
        viewer->LeftPreview->SetPage(3);
        int asked = 0;
        // Any form other than the goto dialog is cancelled. The dialog itself is filled in and
        // closed with Button1, and asked checks that it was shown exactly once.
        TScopedDialogAnswerer answer([&](TDialogRequest& r) {
            auto* dialog = dynamic_cast<TKivGotoPage*>(r.Form);
            EXPECT_EQ(r.Kind, TDialogKind::dkForm);
            if (!dialog)
                return IDCANCEL;
            ++asked;
            EXPECT_EQ(dialog->Caption(), QStringLiteral("Page Movement"));
            EXPECT_EQ(dialog->Label1->text(), QStringLiteral("GoTo Page:"));
            dialog->PageNum->setText(c.Entry);
            dialog->Button1->click();
            return IDCANCEL;  // the button's result stands
        });
        AppErrors errors;
        viewer->GotoPage1->trigger();
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(viewer->LeftPreview->Page(), c.Page);
        // Bad or empty entries must not raise an error that reaches the application handler.
        EXPECT_EQ(errors.messages.size(), 0);
    }
}

TEST_F(Viewer, PrintDialogChoosesTheRangeAndCopies)
{
    struct Case {
        QString Range;  // "all", "current", "pages"
        QString From, To, Copies;
        QStringList Pages;
        bool Ignore;
    };
    // Page 2 is current in every case. With a pages range whose bounds are left blank, the whole
    // document prints, and two collated copies of 3 pages give 1,2,3,1,2,3.
    const Case cases[] = {
        {"current", "", "", "", {"2"}, false},
        {"pages", "", "", "", {"1", "2", "3"}, false},
        {"pages", "2", "3", "", {"2", "3"}, false},
        // copies and collation leave the pages' own settings in force
        {"all", "", "", "2", {"1", "2", "3", "1", "2", "3"}, false},
    };
    Load(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Range.toStdString() + c.From.toStdString() + c.To.toStdString());
        viewer->LeftPreview->SetPage(2);
        QFile::remove(Pdf);
        bool statusSeen = false;
        QStringList told;
        TScopedDialogAnswerer answer([&](TDialogRequest& r) {
            // The file request carries the document's description as the default name; the answer
            // redirects the output to the test's PDF.
            if (r.Kind == TDialogKind::dkSaveFile) {
                // the PDF-file printer asks where the file goes
                EXPECT_EQ(r.FileName, QStringLiteral("markers.pdf"));  // the description
                r.FileName = Pdf;
                return IDOK;
            }
            // Messages are kept, so the test can check that the single notice names the output
            // file.
            if (r.Kind == TDialogKind::dkMessage) {
                told << r.Text;
                return IDOK;
            }
            auto* d = dynamic_cast<TKivPrintDestination*>(r.Form);
            if (!d)
                return r.DefaultAnswer();
            EXPECT_EQ(d->Caption(), QStringLiteral("Report Destination"));
            // The start field stays disabled until the pages range is chosen, and choosing it
            // fills the end field with the last page, 3.
            EXPECT_FALSE(d->StartRange->isEnabled());
            EXPECT_EQ(d->Copies->text(), QStringLiteral("1"));
            if (c.Range == "current")
                d->rangeCurrent->click();
            if (c.Range == "pages") {
                d->rangePages->click();
                EXPECT_EQ(d->EndRange->text(), QStringLiteral("3"));
                d->StartRange->setText(c.From);
                d->EndRange->setText(c.To);
            }
            if (!c.Copies.isEmpty()) {
                d->Copies->setText(c.Copies);
                d->CollatedCopies->setChecked(true);
            }
            d->btnPrint->click();
            return IDCANCEL;
        });
        viewer->LeftPreview->PrintStatus = nullptr;
        viewer->Print1->trigger();
        (void)statusSeen;
        EXPECT_EQ(PdfPageNumbers(Pdf), c.Pages);
        EXPECT_EQ(told, QStringList{QStringLiteral("The report was printed to %1").arg(Pdf)});
        // A print with these choices leaves IgnorePrinterSettings false and sets the viewer mode
        // back to 0.
        EXPECT_EQ(viewer->LeftPreview->IgnorePrinterSettings(), c.Ignore);
        EXPECT_EQ(viewer->ViewerMode(), 0u);
    }
}

// Two copies of a file whose second page is landscape: each page keeps its
// own orientation; copies do not hand the pages to the printer's settings.
TEST_F(Viewer, CopiesKeepEachPagesOwnOrientation)
{
    {
        // Records two pages into a page file. The orientation is set before NewPage, so only the
        // second page is landscape. The job lives only inside this block, because the pane has
        // already read its own copy of the bytes.
        TKivOutput job;
        job.SetDestination(kdKivFile);
        job.BeginDoc();
        for (int page = 1; page <= 2; ++page) {
            if (page > 1) {
                job.KivPrinterSetup().SetOrientation(2);
                job.NewPage();
            }
            job.KivCanvas().Textout(96, 96, QStringLiteral("Page %1").arg(page));
        }
        job.EndDoc();
        TMemoryStream bytes;
        job.KivFile()->SaveToStream(bytes);
        bytes.SetPosition(0);
        viewer->LeftPreview->LoadFromStream(bytes);
        viewer->UpdatePage();
    }
    QFile::remove(Pdf);
    TScopedDialogAnswerer answer([&](TDialogRequest& r) {
        if (r.Kind == TDialogKind::dkSaveFile) {
            r.FileName = Pdf;
            return IDOK;
        }
        auto* d = dynamic_cast<TKivPrintDestination*>(r.Form);
        if (!d)
            return r.DefaultAnswer();
        d->Copies->setText(QStringLiteral("2"));
        d->CollatedCopies->setChecked(true);
        d->btnPrint->click();
        return IDCANCEL;
    });
    viewer->Print1->trigger();
    EXPECT_FALSE(viewer->LeftPreview->IgnorePrinterSettings());
    std::vector<bool> landscape;
    for (const QSizeF& size : PdfPageSizes(Pdf))
        landscape.push_back(size.width() > size.height());
    // Two collated copies of a portrait page and a landscape page give portrait, landscape,
    // portrait, landscape.
    EXPECT_EQ(landscape, (std::vector<bool>{false, true, false, true}));
}

TEST_F(Viewer, BadCopiesKeepThePrintDialogOpen)
{
    Load(2);
    AppErrors errors;
    int clicks = 0;
    // A copies value that is not a number must not close the dialog. It reports one error through
    // the application handler, after which the dialog is cancelled, so no PDF is written.
    TScopedDialogAnswerer answer([&](TDialogRequest& r) {
        auto* d = dynamic_cast<TKivPrintDestination*>(r.Form);
        if (!d)
            return r.DefaultAnswer();
        d->Copies->setText(QStringLiteral("many"));
        d->btnPrint->click();
        ++clicks;
        EXPECT_EQ(d->ModalResult(), 0);  // still open
        d->btnCancel->click();
        return IDCANCEL;
    });
    viewer->Print1->trigger();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(errors.messages.size(), 1);
    EXPECT_FALSE(QFile::exists(Pdf));
}

TEST_F(Viewer, SavesThePageFileAndExportsThroughAFilter)
{
    TestFilter a(nullptr), b(nullptr);
    a.SetDisplayName(QStringLiteral("A"));
    a.SetFileExtension(QStringLiteral("*.a"));
    b.SetDisplayName(QStringLiteral("B"));
    b.SetFileExtension(QStringLiteral("*.b;*.bb"));
    // The save filter lists the page file type first, then each filter in the order it was
    // created, as pipe-separated name and pattern pairs.
    EXPECT_EQ(TKivViewer::SaveFilter(), QStringLiteral("Kiv File (*.kiv)|*.kiv|A|*.a|B|*.b;*.bb"));
    // Filter indexes start at 1 (1 is the page file, 2 is A, 3 is B). The name loses its directory
    // and takes the first pattern's extension, unless it already has one of that filter's
    // extensions, as x.bb shows.
    EXPECT_EQ(TKivViewer::SaveTypeChangeName(3, QStringLiteral("/tmp/x.txt")), QStringLiteral("x.b"));
    EXPECT_EQ(TKivViewer::SaveTypeChangeName(3, QStringLiteral("x.bb")), QStringLiteral("x.bb"));
    EXPECT_EQ(TKivViewer::SaveTypeChangeName(2, QStringLiteral("x.b")), QStringLiteral("x.a"));
    EXPECT_EQ(TKivViewer::SaveTypeChangeName(1, QStringLiteral("x.b")), QStringLiteral("x.kiv"));

    Load(3);
    viewer->LeftPreview->SetPage(2);
    const QString dir = PrinterTestDir();
    struct Case {
        int Index;
        QString Name;
    };
    // Index 3 exports through filter b with current page 2. Index 1 saves a page file, and the
    // name saved.txt is stored as saved.kiv.
    for (const Case& c : {Case{3, QStringLiteral("out.b")}, Case{1, QStringLiteral("saved.txt")}}) {
        SCOPED_TRACE(c.Index);
        TScopedDialogAnswerer answer([&](TDialogRequest& r) {
            EXPECT_EQ(r.Kind, TDialogKind::dkSaveFile);
            // The dialog service receives the filter in Qt form, with ";;" between entries and
            // spaces between patterns.
            EXPECT_EQ(r.Filter, QStringLiteral("Kiv File (*.kiv);;A (*.a);;B (*.b *.bb)"));
            r.FilterIndex = c.Index;
            r.FileName = QDir(dir).filePath(c.Name);
            return IDOK;
        });
        viewer->Save1->trigger();
    }
    EXPECT_EQ(b.Pages, 3);
    EXPECT_EQ(b.Page, 2);
    EXPECT_EQ(b.Name, QDir(dir).filePath(QStringLiteral("out.b")));
    // Filter a was never chosen, so it keeps its initial -1.
    EXPECT_EQ(a.Pages, -1);
    TKivKivFile saved;
    saved.LoadFromFile(QDir(dir).filePath(QStringLiteral("saved.kiv")));
    EXPECT_EQ(saved.PageCount(), 3);
}

// A file being generated: the first page is repainted once it is complete,
// Stop and closing call OnAbort once, and the closed viewer frees itself.
TEST_F(Viewer, GenerationEndsByStopOrClose)
{
    for (bool stopFirst : {false, true}) {
        SCOPED_TRACE(stopFirst);
        // The previous pass closed the viewer, which then freed itself, so a new one is made.
        if (!Alive()) {
            viewer = new TKivViewer(nullptr);
            handle = viewer->Handle();
        }
        TKivOutput job;
        job.SetDestination(kdKivFile);
        job.BeginDoc();
        viewer->SetKivFile(job.KivFile());
        int aborts = 0;
        // Ends the run and detaches the file from the job, so the viewer keeps the pages, and
        // routes further output nowhere.
        viewer->OnAbort = [&](TPersistent* sender) {
            EXPECT_EQ(sender, viewer);
            ++aborts;
            job.EndDoc();
            job.SetKivFile(nullptr);  // the viewer keeps the pages
            job.SetDestination(kdNoWhere);
        };
        viewer->Show();
        EXPECT_TRUE(viewer->Generating());
        EXPECT_TRUE(viewer->Stop->isEnabled());
        EXPECT_FALSE(viewer->Save1->isEnabled());
        EXPECT_FALSE(viewer->btnOpen->isEnabled());
        viewer->UpdatePage();
        // ShowFirst stays true until the first page is complete. After NewPage it is false, and
        // the first page is repainted.
        EXPECT_TRUE(viewer->ShowFirst());
        job.NewPage();
        viewer->UpdatePage();
        EXPECT_FALSE(viewer->ShowFirst());
        if (stopFirst) {
            viewer->Stop->click();
            EXPECT_FALSE(viewer->Generating());
            EXPECT_TRUE(viewer->Save1->isEnabled());
        }
        viewer->btnClose->click();
        // Whether or not Stop was pressed first, Stop and Close together call OnAbort once.
        EXPECT_EQ(aborts, 1);
        // The viewer frees itself only after queued messages run, so it still exists directly
        // after the click.
        EXPECT_TRUE(Alive());
        Application().ProcessMessages();
        EXPECT_FALSE(Alive());
    }
}

// The meter rounds 99.6 to 100 while the run still records: generation,
// and with it the disabled Open, Close and Save, lasts until the run ends.
TEST_F(Viewer, GenerationLastsUntilTheRunEndsWhateverTheMeterReads)
{
    TKivOutput job;
    job.SetDestination(kdKivFile);
    job.BeginDoc();
    viewer->SetKivFile(job.KivFile());
    viewer->OnAbort = [&](TPersistent*) {
        job.EndDoc();
        job.SetKivFile(nullptr);
        job.SetDestination(kdNoWhere);
    };
    viewer->Show();
    // A load percentage of 99.6 makes the meter read 100, but generation must still continue.
    job.SetLoadPercent(99.6f);
    job.NewPage();
    viewer->UpdatePage();
    EXPECT_EQ(viewer->LoadMeterProgress(), 100);
    EXPECT_TRUE(viewer->Generating());
    EXPECT_FALSE(viewer->btnOpen->isEnabled());
    EXPECT_FALSE(viewer->Close1->isEnabled());
    EXPECT_FALSE(viewer->Save1->isEnabled());
    // Close is refused while generating: the file stays the run's
    viewer->Close1->trigger();
    // The refused Close leaves both recorded pages, the one from BeginDoc and the one from
    // NewPage, and the job can still draw afterwards.
    EXPECT_EQ(viewer->LeftPreview->PageCount(), 2);
    job.KivCanvas().Textout(10, 10, QStringLiteral("still recording"));
    // the run ends
    job.EndDoc();
    job.SetKivFile(nullptr);
    // The test ends the run itself, so the abort handler that would end it is cleared before
    // generation is switched off.
    viewer->OnAbort.Clear();
    viewer->SetGenerating(false);
    EXPECT_TRUE(viewer->btnOpen->isEnabled());
    EXPECT_TRUE(viewer->Save1->isEnabled());
}

TEST_F(Viewer, AbortHandlerFailureStillEndsGeneration)
{
    TKivOutput job;
    job.SetDestination(kdKivFile);
    job.BeginDoc();
    viewer->SetKivFile(job.KivFile());
    // The job gives up the file, so the viewer alone holds it.
    job.SetKivFile(nullptr);  // the viewer holds it
    viewer->OnAbort = [](TPersistent*) { throw Exception(QStringLiteral("handler failed")); };
    AppErrors errors;
    viewer->Stop->click();
    // The exception from the handler reaches the application handler once, and generation ends in
    // spite of it.
    EXPECT_EQ(errors.messages, QStringList({"handler failed"}));
    EXPECT_FALSE(viewer->Generating());
}

TEST_F(Viewer, TwoPanesShareOneFileFreedOnce)
{
    Load(2);
    // Two-page mode shows the right pane on the same page file object as the left pane.
    viewer->TwoPages->trigger();
    EXPECT_TRUE(viewer->RightPreview->Visible());
    EXPECT_EQ(viewer->RightPreview->Filer().KivFile(), viewer->LeftPreview->Filer().KivFile());
    viewer->SelectPreview(viewer->RightPreview);
    viewer->RightPreview->NextPage();
    viewer->UpdatePage();
    // The page label follows the selected pane, which is the right one, now on page 2.
    EXPECT_EQ(viewer->PageNum->text(), QStringLiteral("Page: 2/2"));
    // Zoom and scrolling follow each other when synchronised.
    viewer->Synchronized->trigger();
    // With the panes synchronised, a zoom change and a vertical scroll in one pane appear in the
    // other.
    viewer->SetZoom(kz200);
    EXPECT_EQ(viewer->LeftPreview->Zoom(), 200);
    viewer->RightPreview->SetVertScrollPosition(100);
    EXPECT_EQ(viewer->LeftPreview->VertScrollPosition(), 100);
    // A new file for the current pane leaves the shared one to the other.
    auto file = MarkerPages(1);
    // The viewer takes the released file for the current right pane only. The left pane keeps the
    // shared two-page file.
    viewer->SetKivFile(file.release());
    EXPECT_NE(viewer->RightPreview->Filer().KivFile(), viewer->LeftPreview->Filer().KivFile());
    EXPECT_EQ(viewer->LeftPreview->PageCount(), 2);
    // Turning two-page mode off hides the right pane and makes the left pane current again.
    viewer->TwoPages->trigger();
    EXPECT_EQ(viewer->CurrentPreview(), viewer->LeftPreview);
    EXPECT_FALSE(viewer->RightPreview->Visible());
}

// The output job's preview destination records into a viewer that owns the
// pages afterwards; a viewer closed during the job stops the recording.
TEST_F(Viewer, PreviewJobShowsItsPagesInAViewer)
{
    for (bool closeEarly : {false, true}) {
        SCOPED_TRACE(closeEarly);
        TKivOutput job;
        job.SetDestination(kdPreview);
        job.BeginDoc();
        // For the preview destination, BeginDoc creates a viewer that is already generating.
        TKivViewer* shown = job.KivViewer();
        ASSERT_TRUE(shown);
        const HWND h = shown->Handle();
        EXPECT_TRUE(shown->Generating());
        job.KivCanvas().Textout(10, 10, QStringLiteral("one"));
        if (closeEarly) {
            // Closing during the run frees the viewer after message processing, clears the job's
            // viewer and switches the destination to nowhere. The rest of the job then records
            // into nothing without error.
            shown->Close();
            Application().ProcessMessages();
            EXPECT_EQ(Application().FindControl(h), nullptr);
            EXPECT_EQ(job.KivViewer(), nullptr);
            EXPECT_EQ(job.Destination(), kdNoWhere);
        }
        job.NewPage();
        job.KivCanvas().Textout(10, 10, QStringLiteral("two"));
        job.EndDoc();
        // In both cases the job no longer holds a file after EndDoc. The pages belong to the
        // viewer, which this test frees when it was not closed early.
        EXPECT_EQ(job.KivFile(), nullptr);
        if (!closeEarly) {
            EXPECT_FALSE(shown->Generating());
            EXPECT_EQ(shown->LeftPreview->PageCount(), 2);
            EXPECT_EQ(shown->LoadMeterProgress(), 100);
            shown->Free();
        }
    }
}

// A stored page file in a modal viewer, closed by the person; a file that
// is no page file reaches the caller.
TEST_F(Viewer, FileViewShowsAStoredFileModally)
{
    auto file = MarkerPages(3);
    const QString name = QDir(PrinterTestDir()).filePath(QStringLiteral("view.kiv"));
    file->SaveToFile(name);
    HWND shown = 0;
    // The modal viewer arrives as the dialog's form: maximised, on page 1 of 3, and captioned with
    // the file's description. Clicking Close ends it.
    TScopedDialogAnswerer answer([&](TDialogRequest& r) {
        auto* v = dynamic_cast<TKivViewer*>(r.Form);
        if (!v)
            return r.DefaultAnswer();
        shown = v->Handle();
        EXPECT_EQ(v->WindowState(), wsMaximized);
        EXPECT_EQ(v->PageNum->text(), QStringLiteral("Page: 1/3"));
        EXPECT_EQ(v->Caption(), QStringLiteral("markers"));
        v->btnClose->click();
        return IDCANCEL;
    });
    KivFileView(name);
    EXPECT_NE(shown, 0u);
    // The viewer is already freed by the time KivFileView returns.
    EXPECT_EQ(Application().FindControl(shown), nullptr);
    Application().ProcessMessages();
    QFile bad(QDir(PrinterTestDir()).filePath(QStringLiteral("bad.kiv")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("garbage");
    bad.close();
    // A file that is not a page file throws an Exception to the caller and does not show a viewer.
    EXPECT_THROW(KivFileView(bad.fileName()), Exception);
}

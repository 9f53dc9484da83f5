// The preview control: page size and zoom fitting, the painted part of the
// page, navigation, printing page ranges and showing a file being recorded.
#include "output/KivOut.h"
#include "output/KivPSet.h"
#include "output/KivPrev.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/FormFiles.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/WidgetControls.h"
#include "support/PreviewTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QWidget>
#include <gtest/gtest.h>

using namespace kiv;
using namespace kivtest;

namespace {

// Each test gets its own TKivPreview on top of the PDF printer fixture. TearDown frees the control
// before the base fixture is torn down, the reverse of the order in SetUp.
class Preview : public PdfPrinterFixture {
protected:
    void SetUp() override
    {
        PdfPrinterFixture::SetUp();
        // The control has no owner, so nothing frees it except the explicit Free in TearDown.
        preview = new TKivPreview(nullptr);
    }
    void TearDown() override
    {
        preview->Free();
        PdfPrinterFixture::TearDown();
    }
    // Loads Count marker pages and shows the control at the size.
    void Load(int count, int width = 400, int height = 300)
    {
        auto file = MarkerPages(count);
        TMemoryStream bytes;
        file->SaveToStream(bytes);
        // The stream was just written and sits at its end, so it is rewound for LoadFromStream to
        // read from the first byte.
        bytes.SetPosition(0);
        preview->LoadFromStream(bytes);
        // Bounds are set after loading, and the widget is shown and events processed, so layout
        // and zoom are settled before a test reads sizes or grabs pixels.
        preview->SetBounds(0, 0, width, height);
        preview->Widget()->show();
        QApplication::processEvents();
    }
    QImage Shot()
    {
        // Pending events are processed first so that queued repaints, after a scroll, a zoom or
        // Invalidate, are in the grab.
        QApplication::processEvents();
        // Converted to RGB32 so the shot compares pixel for pixel with pages built as RGB32
        // images, as in the playback test.
        return preview->Viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    TKivPreview* preview = nullptr;
};

} // namespace

TEST_F(Preview, PageIsSizedByItsPaperAndTheZoom)
{
    Load(1);
    // Legal paper at 96 per inch and zoom 100 is 8.5 * 96 = 816 by 14 * 96 = 1344, the paint box
    // sizes checked next.
    EXPECT_DOUBLE_EQ(preview->KivPrinterSetup().Width(), 8.5);
    EXPECT_DOUBLE_EQ(preview->KivPrinterSetup().Length(), 14.0);
    EXPECT_EQ(preview->PaintBox()->Width(), 816);
    EXPECT_EQ(preview->PaintBox()->Height(), 1344);
    preview->SetKivZoom(kz75);
    EXPECT_EQ(preview->Zoom(), 75);
    // At 75 percent: 816 * 0.75 = 612 and 1344 * 0.75 = 1008.
    EXPECT_EQ(preview->PaintBox()->Width(), 612);
    EXPECT_EQ(preview->PaintBox()->Height(), 1008);
    // The scroll range is what the page exceeds the client area by.
    EXPECT_EQ(preview->VertScrollRange(), 1008 - preview->ClientHeight());
}

TEST_F(Preview, FittedZoomFollowsTheControlSize)
{
    struct Case {
        int Width, Height;
        TKivZoom Fit;
        int Zoom;
    };
    // For 600 x 1200 the control's width/height is 0.5, below the paper's 816/1344 of about 0.61,
    // so width limits: 60000/816 is 73.5, which rounds to 74, giving 72. For 600 x 900 it is 0.67,
    // so height limits: 90000/1344 is 66.96, which rounds to 67, giving 65.
    const Case cases[] = {
        {800, 600, kzWidth, 96},   // round(80000 / 816) - 2
        {600, 1200, kzPage, 72},   // taller than the paper: width fitted, round(60000 / 816) - 2
        {600, 900, kzPage, 65},    // wider: height fitted, round(90000 / 1344) - 2
        {500, 1344, kzHeight, 98}, // round(134400 / 1344) - 2
        {20, 20, kzWidth, 1},      // never below 1 percent
    };
    Load(1);
    for (const Case& c : cases) {
        // Packs both sizes into one traced number; 800 x 600 shows as 8000600.
        SCOPED_TRACE(c.Width * 10000 + c.Height);
        // Back to a fixed zoom first, so SetBounds does not refit under the previous case's fit
        // mode and the fit is applied fresh to the new size.
        preview->SetKivZoom(kz100);
        preview->SetBounds(0, 0, c.Width, c.Height);
        preview->SetKivZoom(c.Fit);
        EXPECT_EQ(preview->Zoom(), c.Zoom);
        // Painting must also work at the extreme zooms, down to the 1 percent floor.
        EXPECT_NO_THROW(Shot());
    }
}

TEST_F(Preview, ResizingRefitsOnlyAFittedZoom)
{
    Load(1, 800, 600);
    preview->SetKivZoom(kzWidth);
    EXPECT_EQ(preview->Zoom(), 96);
    preview->SetBounds(0, 0, 408, 600);
    // A fitted zoom is refitted on resize: 40800/816 = 50, minus 2 gives 48.
    EXPECT_EQ(preview->Zoom(), 48);  // round(40800 / 816) - 2
    preview->SetKivZoom(kz75);
    preview->SetBounds(0, 0, 800, 600);
    // A fixed zoom of 75 survives the resize unchanged.
    EXPECT_EQ(preview->Zoom(), 75);
}

// The client area shows exactly the part of the page that playback at the
// same zoom draws there.
TEST_F(Preview, PaintedClientAreaIsThePlayedPageAtTheScrollPosition)
{
    Load(3, 400, 300);
    preview->SetPage(2);
    for (int zoom : {100, 150}) {
        SCOPED_TRACE(zoom);
        preview->SetZoom(zoom);
        // The scroll positions are asserted before use, because if they were clamped, the crop of
        // the expected image would silently move with them.
        preview->SetHorzScrollPosition(80);
        preview->SetVertScrollPosition(150);
        const int sx = preview->HorzScrollPosition();
        const int sy = preview->VertScrollPosition();
        ASSERT_EQ(sx, 80);
        ASSERT_EQ(sy, 150);
        const QImage shown = Shot();

        TKivKivFile* file = dynamic_cast<TKivKivFile*>(preview->Filer().KivFile());
        ASSERT_TRUE(file);
        QImage page(preview->PaintBox()->Width(), preview->PaintBox()->Height(), QImage::Format_RGB32);
        page.fill(Qt::white);
        // 96 per inch matches the preview's page sizes, so playback lands on the same pixels.
        HDC dc = CreateImageDC(page, 96, 96);
        // The file is scaled to the same zoom as the preview before page 2 is played into a white
        // page image.
        file->SetHorzScale(zoom);
        file->SetVertScale(zoom);
        file->PlayPage(dc, 2);
        DeleteDC(dc);
        // The part of the played page at the scroll position, the size of the shot, is what the
        // client area must show.
        const QImage expected = page.copy(sx, sy, shown.width(), shown.height());
        EXPECT_EQ(shown, expected);
        // The red marker of page 2 is in view.
        const int x = (MarkerLeft(2) + 5) * zoom / 100 - sx;
        const int y = 230 * zoom / 100 - sy;
        EXPECT_TRUE(PixelIs(shown, x, y, kRed));
    }
}

TEST_F(Preview, NavigationStaysInsideThePages)
{
    Load(3);
    struct Step {
        std::function<void()> Do;
        int Page;
    };
    // Each step is an action and the page expected after it. SetPage(0) and SetPage(4) are outside
    // 1..3 and leave page 1. NextPage on the last page and PriorPage on the first page stay put.
    const Step steps[] = {
        {[&] { preview->SetPage(0); }, 1},     {[&] { preview->SetPage(4); }, 1},
        {[&] { preview->NextPage(); }, 2},     {[&] { preview->LastPage(); }, 3},
        {[&] { preview->NextPage(); }, 3},     {[&] { preview->PriorPage(); }, 2},
        {[&] { preview->FirstPage(); }, 1},    {[&] { preview->PriorPage(); }, 1},
        {[&] { preview->SetPage(3); }, 3},
    };
    for (const Step& s : steps) {
        s.Do();
        EXPECT_EQ(preview->Page(), s.Page);
    }
    // The page shown is the page painted: page 3's marker, not page 1's.
    preview->SetHorzScrollPosition(0);
    preview->SetVertScrollPosition(0);
    const QImage shown = Shot();
    EXPECT_TRUE(PixelIs(shown, MarkerLeft(3) + 5, 230, kRed));
    EXPECT_FALSE(PixelIs(shown, MarkerLeft(1) + 5, 230, kRed));
}

TEST_F(Preview, PrintsPageRangesToThePdfPrinter)
{
    struct Case {
        int Start, End;
        QStringList Pages;
    };
    // Start and End: 0,0 prints every page, 3,0 prints from page 3 to the last, and 0,1 prints
    // from the first page to page 1.
    const Case cases[] = {
        {0, 0, {"1", "2", "3", "4"}},
        {2, 3, {"2", "3"}},
        {3, 0, {"3", "4"}},
        {0, 1, {"1"}},
    };
    Load(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Start * 10 + c.End);
        // The PDF is removed so the pages read back come only from this print.
        QFile::remove(Pdf);
        preview->SendPagesToPrinter(c.Start, c.End);
        EXPECT_EQ(PdfPageNumbers(Pdf), c.Pages);
        EXPECT_FALSE(preview->Printing());
        // After each print the printing flag is cleared and the printer is released.
        EXPECT_EQ(preview->KivPrinter(), nullptr);
    }
    preview->SetPage(2);
    QFile::remove(Pdf);
    // SendPageToPrinter prints only the page shown, here page 2.
    preview->SendPageToPrinter();
    EXPECT_EQ(PdfPageNumbers(Pdf), QStringList({"2"}));
}

TEST_F(Preview, SecondPrintIsRefusedWhileOneRuns)
{
    Load(2);
    int statuses = 0;
    QString refused;
    // The status handler runs while the print is under way. It tries a second print and keeps that
    // print's exception message, catching it so the first print goes on.
    preview->PrintStatus = [&](TPersistent*) {
        ++statuses;
        EXPECT_TRUE(preview->Printing());
        EXPECT_NE(preview->KivPrinter(), nullptr);
        try {
            preview->SendPagesToPrinter(1, 1);
        } catch (const Exception& e) {
            refused = e.Message();
        }
    };
    preview->SendPagesToPrinter(0, 0);
    EXPECT_GT(statuses, 0);
    EXPECT_EQ(refused, QStringLiteral("Printing in progress."));
    // The refused second print did not disturb the first, which still wrote both pages.
    EXPECT_EQ(PdfPageNumbers(Pdf), QStringList({"1", "2"}));
    // The status handler was for that one print.
    EXPECT_FALSE(preview->PrintStatus);
}

TEST_F(Preview, PrintThatCannotBeWrittenIsNoSuccess)
{
    Load(1);
    // A directory that does not exist makes the PDF unwritable, so the print must throw.
    Printer().SetOutputFileName(TPrinter::PdfPrinterName(),
                                QDir(PrinterTestDir()).filePath(QStringLiteral("missing/dir/out.pdf")));
    EXPECT_THROW(preview->SendPagesToPrinter(0, 0), Exception);
    EXPECT_FALSE(preview->Printing());
    // With the path restored, a new print succeeds, so the failure left no printing state behind.
    Printer().SetOutputFileName(TPrinter::PdfPrinterName(), Pdf);
    preview->SendPagesToPrinter(0, 0);
    EXPECT_EQ(PdfPageNumbers(Pdf), QStringList({"1"}));
}

// A page file still being recorded: a page shows once it is complete.
TEST_F(Preview, ShowsAFileWhileItIsRecorded)
{
    // No file is loaded yet; the control is shown first and gets its file from the job below.
    preview->SetBounds(0, 0, 400, 300);
    preview->Widget()->show();
    TKivOutput job;
    job.SetDestination(kdKivFile);
    job.SetPixelsPerInchX(96);
    job.SetPixelsPerInchY(96);
    LegalPaper(job.KivPrinterSetup());
    job.BeginDoc();
    auto mark = [&](int page) {
        TBrush red;
        // 0x0000FF is the colour that PixelIs recognises as kRed.
        red.SetColor(TColor(0x0000FF));
        job.KivCanvas().SetBrush(red);
        // Rows 200 to 260 and columns MarkerLeft to MarkerLeft + 15, so the probe point at +5, 230
        // lies inside the mark.
        job.KivCanvas().FillRect(TRect{MarkerLeft(page), 200, MarkerLeft(page) + 15, 260});
    };
    mark(1);
    job.KivFile()->SetPercentDone(10);
    // The preview is given the file while it is still being recorded, with page 1 still open.
    preview->LoadFromKivFile(job.KivFile());
    EXPECT_EQ(preview->PageCount(), 1);
    EXPECT_EQ(preview->Page(), 1);
    EXPECT_FLOAT_EQ(preview->LoadPercent(), 10);
    EXPECT_FALSE(PixelIs(Shot(), MarkerLeft(1) + 5, 230, kRed));  // page 1 is not complete yet

    // NewPage completes page 1, and PageCount grows without a reload. Invalidate is still needed
    // before page 1's mark appears.
    job.NewPage();
    mark(2);
    EXPECT_EQ(preview->PageCount(), 2);
    preview->Invalidate();
    EXPECT_TRUE(PixelIs(Shot(), MarkerLeft(1) + 5, 230, kRed));

    job.EndDoc();
    job.SetKivFile(nullptr);  // the preview holds it
    preview->SetPage(2);
    EXPECT_EQ(preview->Page(), 2);
    const QImage last = Shot();
    EXPECT_TRUE(PixelIs(last, MarkerLeft(2) + 5, 230, kRed));
    EXPECT_FALSE(PixelIs(last, MarkerLeft(1) + 5, 230, kRed));
}

TEST_F(Preview, LoadErrorsReachTheCaller)
{
    TMemoryStream junk;
    // 15 is the length of the text without its terminator.
    junk.Write("not a page file", 15);
    junk.SetPosition(0);
    EXPECT_THROW(preview->LoadFromStream(junk), Exception);
    EXPECT_EQ(preview->PageCount(), 0);
    // With no pages loaded, painting must still not throw.
    EXPECT_NO_THROW(Shot());
}

// A stream that fails to load, in its header or in its first page, leaves
// the file and the page shown as they were.
TEST_F(Preview, AFailedStreamLoadKeepsThePagesShown)
{
    Load(3);
    preview->SetPage(2);
    // The file object is kept to check that a failed load does not replace it.
    const TKivFile* shown = preview->Filer().KivFile();
    const QImage before = Shot();
    TMemoryStream whole;
    MarkerPages(1)->SaveToStream(whole);
    struct Case {
        const char* What;
        int32_t Size;
    };
    // The first cut keeps the whole header plus 4 bytes of page data; the second stops 10 bytes
    // short of the end, inside the only page.
    const Case cases[] = {{"cut after its header", int32_t(TKivFileHeader::RecordSize) + 4},
                          {"cut in its first page", int32_t(whole.Size()) - 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TMemoryStream cut;
        cut.Write(whole.Memory(), c.Size);
        cut.SetPosition(0);
        EXPECT_THROW(preview->LoadFromStream(cut), Exception);
        EXPECT_EQ(preview->Filer().KivFile(), shown);
        EXPECT_EQ(preview->PageCount(), 3);
        EXPECT_EQ(preview->Page(), 2);
        // The shown pixels are identical to before the failed load.
        EXPECT_EQ(Shot(), before);
    }
}

// Scroll messages move the scroll bars and fire the scroll events.
TEST_F(Preview, ScrollMessagesScrollAndNotify)
{
    Load(1, 400, 300);
    int vertical = 0, horizontal = 0;
    preview->OnVertScroll = [&](TPersistent* s) {
        EXPECT_EQ(s, preview);
        ++vertical;
    };
    preview->OnHorzScroll = [&](TPersistent*) { ++horizontal; };
    preview->SetScrollIncrement(24);
    // A line step moves by the scroll increment, from 0 to 24.
    preview->Perform(WM_VSCROLL, SB_LINEDOWN);
    EXPECT_EQ(preview->VertScrollPosition(), 24);
    // A page step moves by the client height.
    preview->Perform(WM_VSCROLL, SB_PAGEDOWN);
    EXPECT_EQ(preview->VertScrollPosition(), 24 + preview->ClientHeight());
    // The thumb position travels in the high word. 2000 is past the range, so the position ends at
    // HorzScrollRange.
    preview->Perform(WM_HSCROLL, SB_THUMBPOSITION | (2000u << 16));
    EXPECT_EQ(preview->HorzScrollPosition(), preview->HorzScrollRange());
    // Each message fires one event: two vertical and one horizontal.
    EXPECT_EQ(vertical, 2);
    EXPECT_EQ(horizontal, 1);
    EXPECT_EQ(preview->Perform(WM_GETDLGCODE), DLGC_WANTARROWS);
}

// A file recorded where the printer's paper was Letter, shown where it is
// A4: the page is the file's Letter, 816 x 1056 at 96 per inch.
TEST_F(Preview, AStoredLetterPageIsShownOnLetterWhateverThePrintersPaper)
{
    // Changes the printer's paper and clears the cached printer info, so the next job and load see
    // the new paper.
    auto setPaper = [&](int16_t code, const QString& name) {
        Mode().dmPaperSize = code;
        Mode().SetFormName(name);
        Mode().dmOrientation = DMORIENT_PORTRAIT;
        KivClearPrinterInfoCache();
    };
    setPaper(DMPAPER_LETTER, QStringLiteral("Letter"));
    TMemoryStream bytes;
    {
        // The job lives in its own scope, so only the saved bytes outlive it.
        TKivOutput job;
        job.SetDestination(kdKivFile);
        job.SetPixelsPerInchX(96);
        job.SetPixelsPerInchY(96);
        job.BeginDoc();
        job.KivCanvas().Textout(96, 96, QStringLiteral("Letter"));
        job.EndDoc();
        ASSERT_EQ(job.KivFile()->KivPrinterSetup().PaperSize(), DMPAPER_LETTER);
        job.KivFile()->SaveToStream(bytes);
    }
    setPaper(DMPAPER_A4, QStringLiteral("A4"));
    bytes.SetPosition(0);
    preview->LoadFromStream(bytes);
    EXPECT_EQ(preview->PaintBox()->Width(), 816);
    EXPECT_EQ(preview->PaintBox()->Height(), 1056);
}

TEST(PreviewClass, AFormFileHoldingOneLoads)
{
    // The deleter calls Free instead of delete, as the fixture does for its control.
    struct Freer {
        void operator()(TComponent* c) const { c->Free(); }
    };
    std::unique_ptr<TWindowForm, Freer> form(new TWindowForm(nullptr));
    form->SetName(QStringLiteral("Host"));
    // Owned by the form, so the pane is freed along with it.
    auto* pane = new TKivPreview(form.get());
    pane->SetName(QStringLiteral("Pane"));
    pane->SetParent(form.get());
    pane->SetBounds(8, 16, 200, 120);
    const QString text = WriteFormText(form.get());
    ASSERT_TRUE(text.contains(QStringLiteral("object Pane: TKivPreview"))) << text.toStdString();

    std::unique_ptr<TWindowForm, Freer> other(new TWindowForm(nullptr));
    // Reading the text into a fresh form recreates the pane by its class name; it has its bounds
    // but no pages.
    ReadFormText(text, other.get());
    auto* read = dynamic_cast<TKivPreview*>(other->FindComponent(QStringLiteral("Pane")));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Left(), 8);
    EXPECT_EQ(read->Width(), 200);
    EXPECT_EQ(read->PageCount(), 0);
}

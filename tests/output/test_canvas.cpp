/*
 * Tests TKivCanvas on a recording device context, on a real image, and inside TKivOutput jobs.
 * DirectCanvas binds a canvas to a recording DC and looks up the recorded device calls by name.
 * The direct tests check that each drawing command makes its device call with the expected leading
 * arguments, that font, pen and brush changes select on the device, and that a fill reaches the
 * expected pixels. Output jobs follow BeginDoc, drawing on KivCanvas, optional NewPage, then
 * EndDoc; the tests then inspect the recorded file's stream size, object count and page count. The
 * last test checks that fonts too large for any page are refused.
 */
#include "output/KivFile.h"
#include "output/KivMemoU.h"
#include "output/KivOut.h"
#include "output/KivSetup.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/KivMath.h"
#include "platform/vcl/Printers.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Pictures.h"

#include <QImage>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace kiv;

namespace {

// A canvas bound straight to a recording device context, as a control paints itself.
struct DirectCanvas {
    // dc is declared before canvas, so it already exists when the constructor binds the canvas to
    // it.
    HDC dc = CreateRecordingDC(TDeviceInfo{});
    TKivCanvas canvas;
    DirectCanvas() { canvas.SetHandle(dc); }
    ~DirectCanvas()
    {
        // The handle is detached before the device context is deleted.
        canvas.SetHandle(nullptr);
        DeleteDC(dc);
    }
    // Searches from the newest record, so a call that occurs several times yields its last
    // instance; returns null if the call was never made.
    const TGdiRecord* Last(const QString& call) const
    {
        const auto& r = *GetDCRecords(dc);
        for (auto it = r.rbegin(); it != r.rend(); ++it)
            if (it->Call == call)
                return &*it;
        return nullptr;
    }
    int Count(const QString& call) const
    {
        int n = 0;
        for (const auto& r : *GetDCRecords(dc))
            n += r.Call == call;
        return n;
    }
};

QString Text(const char* s) { return QString::fromUtf8(s); }

} // namespace

TEST(CanvasDirect, EachCommandMakesItsDeviceCall)
{
    struct Case {
        const char* name;
        std::function<void(TKivCanvas&)> command;
        const char* call;
        // Only this many leading arguments are compared. Chord and Pie check just their bounding
        // box, and Polygon and Polyline check none.
        std::vector<int32_t> args;  // leading arguments expected
    };
    const std::vector<TPoint> tri{{0, 0}, {10, 0}, {5, 8}};
    const Case cases[] = {
        {"SetTextAlign", [](TKivCanvas& c) { c.SetTextAlign(TA_RIGHT | TA_BASELINE); }, "SetTextAlign", {int32_t(TA_RIGHT | TA_BASELINE)}},
        {"Textout", [](TKivCanvas& c) { c.Textout(3, 4, Text("abc")); }, "TextOutW", {3, 4}},
        {"MoveTo", [](TKivCanvas& c) { c.MoveTo(5, 6); }, "MoveToEx", {5, 6}},
        {"LineTo", [](TKivCanvas& c) { c.LineTo(7, 8); }, "LineTo", {7, 8}},
        {"FillRect", [](TKivCanvas& c) { c.FillRect(Rect(1, 2, 3, 4)); }, "FillRect", {1, 2, 3, 4}},
        {"Rectangle", [](TKivCanvas& c) { c.Rectangle(1, 2, 30, 40); }, "Rectangle", {1, 2, 30, 40}},
        {"RoundRect", [](TKivCanvas& c) { c.RoundRect(1, 2, 30, 40, 5, 6); }, "RoundRect", {1, 2, 30, 40, 5, 6}},
        {"Ellipse", [](TKivCanvas& c) { c.Ellipse(1, 2, 30, 40); }, "Ellipse", {1, 2, 30, 40}},
        {"Arc", [](TKivCanvas& c) { c.Arc(0, 0, 20, 20, 20, 10, 0, 10); }, "Arc", {0, 0, 20, 20, 20, 10, 0, 10}},
        {"Chord", [](TKivCanvas& c) { c.Chord(0, 0, 20, 20, 20, 10, 0, 10); }, "Chord", {0, 0, 20, 20}},
        {"Pie", [](TKivCanvas& c) { c.Pie(0, 0, 20, 20, 20, 10, 0, 10); }, "Pie", {0, 0, 20, 20}},
        {"Polygon", [tri](TKivCanvas& c) { c.Polygon(tri); }, "Polygon", {}},
        {"Polyline", [tri](TKivCanvas& c) { c.Polyline(tri); }, "Polyline", {}},
        {"SetBkColor unconverted", [](TKivCanvas& c) { c.SetBkColor(clBtnFace); }, "SetBkColor", {clBtnFace}},
    };
    for (const auto& tc : cases) {
        DirectCanvas d;
        // Drops the records made while binding the canvas, so Last finds only the command's own
        // call.
        ClearDCRecords(d.dc);
        tc.command(d.canvas);
        const TGdiRecord* r = d.Last(tc.call);
        ASSERT_NE(r, nullptr) << tc.name;
        ASSERT_GE(r->Args.size(), tc.args.size()) << tc.name;
        for (size_t i = 0; i < tc.args.size(); ++i)
            EXPECT_EQ(r->Args[i], tc.args[i]) << tc.name << " argument " << i;
    }
}

TEST(CanvasDirect, HelperCommandsDrawOnTheDevice)
{
    // A 4 by 3 bitmap, also saved as a stream for the commands that take a stream.
    TBitmap picture;
    picture.SetWidth(4);
    picture.SetHeight(3);
    TMemoryStream bmp;
    picture.SaveToStream(bmp);
    const std::vector<std::pair<const char*, std::function<void(TKivCanvas&)>>> cases = {
        {"ShadeRect", [](TKivCanvas& c) { c.ShadeRect(Rect(0, 0, 16, 16), spMedium); }},
        {"TextJustify", [](TKivCanvas& c) { c.TextJustify(Rect(0, 0, 200, 20), 0, 0, QStringLiteral("a b c"), false, Rect(0, 0, 200, 20)); }},
        {"DrawCheckBox", [](TKivCanvas& c) { c.DrawCheckBox(Rect(0, 0, 12, 12), kcsCheck, clBlack, 1); }},
        {"StretchDraw", [&](TKivCanvas& c) { c.StretchDraw(Rect(0, 0, 8, 6), &picture); }},
        {"DrawBitmap", [&](TKivCanvas& c) { c.DrawBitmap(0, 0, &bmp); }},
        {"StretchDrawBitmap", [&](TKivCanvas& c) { c.StretchDrawBitmap(Rect(0, 0, 8, 6), &bmp); }},
        {"Print3of9Barcode", [](TKivCanvas& c) { c.Print3of9Barcode(0, 0, 0, 20, 1, 3, false, false, QStringLiteral("KIV")); }},
        {"Print2of5Barcode", [](TKivCanvas& c) { c.Print2of5Barcode(0, 0, 0, 20, 1, 3, false, false, QStringLiteral("1234")); }},
    };
    for (const auto& [name, command] : cases) {
        DirectCanvas d;
        TBrush b;
        b.SetColor(clBlack);
        // A solid black brush, so commands that fill have something to draw with.
        d.canvas.SetBrush(b);
        ClearDCRecords(d.dc);
        command(d.canvas);
        int drawn = 0;
        // Counts every call that is not state handling: SelectObject and names starting with Set,
        // Get, Save, Restore, Create or Delete are left out. At least one call must remain.
        for (const auto& r : *GetDCRecords(d.dc))
            drawn += r.Call != "SelectObject" && !r.Call.startsWith("Set") && !r.Call.startsWith("Get") &&
                     !r.Call.startsWith("Save") && !r.Call.startsWith("Restore") && !r.Call.startsWith("Create") &&
                     !r.Call.startsWith("Delete");
        EXPECT_GT(drawn, 0) << name << " made only " << GetDCRecords(d.dc)->size() << " state calls";
    }
}

TEST(CanvasDirect, EmptyTextDrawsNothingAndTextRectFillsOnlyWithASolidBrush)
{
    DirectCanvas d;
    d.canvas.Textout(1, 1, QString());
    EXPECT_EQ(d.Count("TextOutW"), 0);

    TBrush clear;
    clear.SetStyle(TBrushStyle::bsClear);
    d.canvas.SetBrush(clear);
    d.canvas.TextRect(Rect(0, 0, 50, 20), 2, 3, Text("x"));
    ASSERT_NE(d.Last("ExtTextOutW"), nullptr);
    // With a clear brush, only ETO_CLIPPED is passed as the third argument. With the solid brush
    // below, ETO_OPAQUE is added as well.
    EXPECT_EQ(uint32_t(d.Last("ExtTextOutW")->Args[2]), ETO_CLIPPED);

    TBrush solid;
    solid.SetColor(clYellow);
    d.canvas.SetBrush(solid);
    d.canvas.TextRect(Rect(0, 0, 50, 20), 2, 3, Text("x"));
    EXPECT_EQ(uint32_t(d.Last("ExtTextOutW")->Args[2]), ETO_CLIPPED | ETO_OPAQUE);
}

TEST(CanvasDirect, FontPenAndBrushChangesSelectOnTheDevice)
{
    DirectCanvas d;
    TFont f;
    f.SetName(Text("Arial"));
    f.SetSize(12);
    f.SetColor(clRed);
    d.canvas.SetFont(f);
    const TGdiRecord* sel = d.Last("SelectObject");
    ASSERT_NE(sel, nullptr);
    // the height comes from the size at the canvas's resolution
    EXPECT_EQ(d.canvas.LogFont().lfHeight, -MulDiv(12, d.canvas.PixelsPerInchY(), 72));
    EXPECT_EQ(FaceNameOf(d.canvas.LogFont()), Text("Arial"));
    ASSERT_NE(d.Last("SetTextColor"), nullptr);
    EXPECT_EQ(COLORREF(d.Last("SetTextColor")->Args[0]), ColorToRGB(clRed));

    TBrush b;
    b.SetColor(clBlue);
    d.canvas.SetBrush(b);
    EXPECT_EQ(COLORREF(d.Last("SetBkColor")->Args[0]), ColorToRGB(clBlue));
    EXPECT_EQ(d.Last("SetBkMode")->Args[0], OPAQUE);
    b.SetStyle(TBrushStyle::bsClear);
    d.canvas.SetBrush(b);
    EXPECT_EQ(d.Last("SetBkMode")->Args[0], TRANSPARENT);

    d.canvas.SetFontAngle(90);
    // The angle is in degrees and the escapement in tenths of a degree: 90 gives 900.
    EXPECT_EQ(d.canvas.LogFont().lfEscapement, 900);
}

TEST(CanvasDirect, DrawsOnARealImage)
{
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(Qt::white);
    HDC dc = CreateImageDC(img, 96, 96);
    {
        TKivCanvas c;
        c.SetHandle(dc);
        TBrush b;
        b.SetColor(clRed);
        c.SetBrush(b);
        // Filling Rect(10, 10, 20, 15) colours columns 10 to 19 and rows 10 to 14.
        c.FillRect(Rect(10, 10, 20, 15));
        c.SetHandle(nullptr);
    }
    DeleteDC(dc);
    EXPECT_EQ(img.pixel(10, 10), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(19, 14), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(20, 14), qRgb(255, 255, 255));  // right edge left out
    EXPECT_EQ(img.pixel(19, 15), qRgb(255, 255, 255));  // bottom edge left out
}

namespace {

std::unique_ptr<TKivOutput> RecordingJob(TKivDestination dest = kdKivFile)
{
    // Jobs record into a file by default (kdKivFile), with a description that the file reports
    // back.
    auto job = std::make_unique<TKivOutput>();
    job->SetDestination(dest);
    job->SetDescription(Text("test"));
    return job;
}

} // namespace

TEST(Output, RecordsPagesAndHandsTheFileOver)
{
    auto job = RecordingJob();
    job->BeginDoc();
    TKivCanvas& c = job->KivCanvas();
    c.Textout(10, 20, Text("first"));
    job->NewPage();
    c.Textout(10, 20, Text("second"));
    c.Textout(10, 40, QString());  // an empty text is still recorded
    job->EndDoc();
    std::unique_ptr<TKivKivFile> file(job->KivFile());
    // Clears the job's pointer, so the unique_ptr above is the file's only holder.
    job->SetKivFile(nullptr);
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->Running());
    // BeginDoc opens the first page and NewPage the second.
    EXPECT_EQ(file->PageCount(), 2);
    EXPECT_EQ(file->Description(), Text("test"));
}

TEST(Output, NoWhereDropsEverythingAndMakesNoFile)
{
    auto job = RecordingJob(kdNoWhere);
    job->BeginDoc();
    job->KivCanvas().Textout(1, 1, Text("nothing"));
    TFont f;
    f.SetSize(20);
    job->KivCanvas().SetFont(f);
    job->NewPage();
    job->EndDoc();
    EXPECT_EQ(job->KivFile(), nullptr);
}

TEST(Output, SwitchingToNoWhereKeepsTheRecordedSelection)
{
    auto job = RecordingJob();
    job->BeginDoc();
    TKivCanvas& c = job->KivCanvas();
    TFont f;
    f.SetSize(10);
    c.SetFont(f);
    // The object count is taken while recording, so the font change and the text made under
    // kdNoWhere must add nothing to it.
    const int before = job->KivFile()->ObjectCount();
    job->SetDestination(kdNoWhere);
    f.SetSize(30);
    c.SetFont(f);  // neither selected nor recorded
    c.Textout(0, 0, Text("dropped"));
    job->SetDestination(kdKivFile);
    EXPECT_EQ(job->KivFile()->ObjectCount(), before);
    job->EndDoc();
}

TEST(Output, SetBrushRecordsEvenWhenUnchanged)
{
    auto job = RecordingJob();
    job->BeginDoc();
    TBrush b;
    b.SetColor(clGreen);
    job->KivCanvas().SetBrush(b);
    const int64_t size = job->KivFile()->Stream()->Size();
    // Selecting the same brush again still writes a selection record.
    job->KivCanvas().SetBrush(b);
    // one more selection record: type word and index
    EXPECT_EQ(job->KivFile()->Stream()->Size(), size + 4);
    job->EndDoc();
}

TEST(Output, MissingGraphicsAndStreamsRecordNothing)
{
    auto job = RecordingJob();
    job->BeginDoc();
    TKivCanvas& c = job->KivCanvas();
    const int64_t size = job->KivFile()->Stream()->Size();
    TBitmap empty;
    TMemoryStream none;
    c.Draw(0, 0, nullptr);
    c.Draw(0, 0, &empty);
    c.StretchDraw(Rect(0, 0, 5, 5), &empty);
    c.DrawBitmap(0, 0, nullptr);
    c.DrawBitmap(0, 0, &none);
    c.StretchDrawBitmap(Rect(0, 0, 5, 5), &none);
    c.RtfDraw(Rect(0, 0, 5, 5), &none, 0, 10, true);
    // A null graphic, an empty bitmap and an empty stream must each leave the stream size
    // unchanged.
    EXPECT_EQ(job->KivFile()->Stream()->Size(), size);
    job->EndDoc();
}

TEST(Output, FileIsWrittenOnlyWithAName)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(Text("out.kiv"));
    {
        auto job = RecordingJob();
        job->BeginDoc();
        job->EndDoc();  // no name: nothing written whatever CreateFile says
        EXPECT_FALSE(QFile::exists(name));
    }
    auto job = RecordingJob();
    // With a file name set, EndDoc writes the file, which loads back with one page.
    job->SetFileName(name);
    job->BeginDoc();
    job->KivCanvas().Textout(5, 5, Text("saved"));
    job->EndDoc();
    ASSERT_TRUE(QFile::exists(name));
    TKivKivFile loaded;
    loaded.LoadFromFile(name);
    EXPECT_EQ(loaded.PageCount(), 1);
}

TEST(Output, PrinterJobUsesTheDocumentNameAndOffsets)
{
    // The global offset and hook are saved and reset at the end, since other tests see them too.
    const int32_t savedX = PrintOffsetX;
    PrintOffsetX = 300;
    int hookCalls = 0;
    OnPrintOffset = [&] { ++hookCalls; };
    QTemporaryDir dir;
    // Selects the PDF printer and sends its output to a file in the temporary directory.
    Printer().SetPrinterIndex(Printer().Printers().indexOf(TPrinter::PdfPrinterName()));
    Printer().SetOutputFileName(TPrinter::PdfPrinterName(), dir.filePath(Text("job.pdf")));
    TKivOutput job;
    job.SetDestination(kdPrinter);
    job.BeginDoc();
    // No document name was set on this job, so the printer title falls back to "Untitled Report".
    EXPECT_EQ(Printer().Title(), Text("Untitled Report"));
    EXPECT_GE(hookCalls, 1);
    TPoint org;
    GetViewportOrgEx(job.Handle(), &org);
    const int res = GetDeviceCaps(job.Handle(), LOGPIXELSX);
    // The 300 offset is scaled by res/300, giving res itself, and the left print area times
    // PixelsPerInchX is subtracted. At 600 dots per inch, the first term is 600.
    EXPECT_EQ(org.x, MulDiv(300, res, 300) - Round(job.KivPrinterSetup().LeftPrintArea() * job.PixelsPerInchX()));
    job.KivCanvas().Textout(100, 100, Text("printed"));
    job.EndDoc();
    EXPECT_TRUE(job.ExceptionText().isEmpty());
    EXPECT_TRUE(QFile::exists(dir.filePath(Text("job.pdf"))));
    PrintOffsetX = savedX;
    OnPrintOffset = nullptr;
    Printer().SetPrinterIndex(-1);
}

// A font made in code far larger than any page or device takes is refused
// with a message that says so, wherever it is used: on a recording canvas,
// on a device canvas and in a memo's layout.
TEST(Output, FontsTooLargeForAnyPageAreRefusedClearly)
{
    struct Case {
        const char* name;
        std::function<void(TFont&)> make;
    } fonts[] = {
        {"30,000,000 points", [](TFont& f) { f.SetSize(30000000); }},
        {"character height -2,000,000,000", [](TFont& f) { f.SetHeight(-2000000000); }},
        {"cell height 2,000,000,000", [](TFont& f) { f.SetHeight(2000000000); }},
    };
    // Returns the exception's message, or "not refused" if the call went through.
    const auto refused = [](const std::function<void()>& use) {
        try {
            use();
        } catch (const kiv::Exception& e) {
            return e.Message();
        }
        return QStringLiteral("not refused");
    };
    for (const Case& c : fonts) {
        SCOPED_TRACE(c.name);
        TFont font;
        c.make(font);
        auto job = RecordingJob();
        job->BeginDoc();
        const QString recorded = refused([&] { job->KivCanvas().SetFont(font); });
        job->EndDoc();
        DirectCanvas direct;
        const QString drawn = refused([&] { direct.canvas.SetFont(font); });
        TKivMemo memo;
        memo.SetFont(font);
        memo.SetText(Text("text"));
        const QString laidOut = refused([&] { memo.UpdateMemo(); });
        // Each of the three uses — recording, drawing on a device and laying out a memo — must
        // name Font and the 65535-point limit.
        for (const QString& message : {recorded, drawn, laidOut}) {
            EXPECT_TRUE(message.contains(QLatin1String("Font")) && message.contains(QLatin1String("65535 points")))
                << message.toStdString();
        }
    }
}

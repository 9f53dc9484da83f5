// The printer setup's driver side: values pushed into the printer's device
// mode and read back, unprintable margins, and a real CUPS queue.
#include "output/KivPSet.h"
#include "output/KivSetup.h"
#include "platform/vcl/Printers.h"

#include <QProcess>
#include "support/PrinterTestSupport.h"
#include <gtest/gtest.h>
#include <functional>

using namespace kiv;

namespace {




// Leaves the printer object as it found it: the current printer and every
// printer's device mode, the job options and the capability cache.
class SetupDriver : public ::testing::Test {
protected:
    // Records which printer was current so TearDown can select it again, and clears the capability
    // cache so nothing cached by an earlier test is read here.
    void SetUp() override
    {
        FIndex = Printer().PrinterIndex();
        KivClearPrinterInfoCache();
    }
    // Works in a set order: an open job is aborted first, then the file printers this test added
    // are removed, then every printer that remains gets its device mode reset; only after that are
    // the selection, the job options and the cache put back.
    void TearDown() override
    {
        TPrinter& p = Printer();
        if (p.Printing())
            p.Abort();
        // Removal comes before the reset loop, so that loop walks Printers() without the names
        // just taken away.
        for (const QString& name : FAdded)
            p.RemoveFilePrinter(name);
        for (const QString& name : p.Printers())
            p.SetPrinter(name, QString(), QString(), nullptr);
        p.SetPrinterIndex(FIndex);
        p.SetJobOptions({});
        KivClearPrinterInfoCache();
    }
    // Finds the printer by its exact name in Printers(); a missing name fails the assertion with
    // the name in its message and leaves the selection as it was.
    void Select(const QString& name)
    {
        const int index = int(Printer().Printers().indexOf(name));
        ASSERT_GE(index, 0) << name.toStdString();
        Printer().SetPrinterIndex(index);
        // Cleared after the change so capabilities cached for the previous printer are not served
        // for the new one.
        KivClearPrinterInfoCache();
    }
    // Returns the current printer's live device mode through a reference: tests write into it to
    // stand for changes made on the printer's side, outside any setup.
    TDeviceMode& Mode()
    {
        QString device, driver, port;
        TDeviceMode* mode = nullptr;
        Printer().GetPrinter(device, driver, port, mode);
        return *mode;
    }
    // Names of the file printers a test added; TearDown removes each one.
    QStringList FAdded;

private:
    // Index of the printer that was current at SetUp, selected again by TearDown.
    int FIndex = -1;
};

} // namespace

TEST_F(SetupDriver, EachValueReachesTheDeviceModeAndComesBack)
{
    Select(TPrinter::PdfPrinterName());
    // Taken before any case runs, since several cases expect the printer's own value when the
    // requested one cannot be taken, and the orientation case derives its sizes from it.
    const TDeviceMode defaults = Printer().DefaultDeviceMode(TPrinter::PdfPrinterName());
    // value set on the setup; the device-mode field it lands in (with the
    // value expected there) or, when the printer cannot take it, the
    // printer's own value; and what GetData reads back
    struct TCase {
        const char* name;
        std::function<void(TKivPrinterSetup&)> set;
        // The DM_ flag that must be set in dmFields once SetData has run.
        uint32_t bit;
        // Pointer to the int16_t device-mode member that is compared with stored, read through
        // m.*field.
        int16_t TDeviceMode::*field;
        int16_t stored;
        // Judged on the setup that wrote the value and again on a fresh setup that read it from
        // the printer.
        std::function<bool(const TKivPrinterSetup&)> readBack;
    };
    // Device-mode sizes are in tenths of a millimetre and the setup works in inches, so 2100
    // tenths reads back as 2100 / 254, about 8.27 in. The form name is matched without regard to
    // case: "a3" selects DMPAPER_A3 and reads back as "A3".
    const TCase cases[] = {
        {"orientation", [](auto& s) { s.SetOrientation(2); }, DM_ORIENTATION, &TDeviceMode::dmOrientation, 2,
         [&](auto& s) {
             // landscape: the length runs along the sheet's portrait width
             return s.Orientation() == 2 && s.Length() == defaults.dmPaperWidth / 254.0 &&
                    s.Width() == defaults.dmPaperLength / 254.0;
         }},
        {"paper", [](auto& s) { s.SetPaperSize(DMPAPER_A5); }, DM_PAPERSIZE, &TDeviceMode::dmPaperSize, DMPAPER_A5,
         [](auto& s) { return s.PaperSize() == DMPAPER_A5 && s.Length() == 2100 / 254.0 && s.Width() == 1480 / 254.0; }},
        {"form name", [](auto& s) { s.SetFormName(QStringLiteral("a3")); }, DM_PAPERSIZE, &TDeviceMode::dmPaperSize,
         DMPAPER_A3, [](auto& s) { return s.PaperSize() == DMPAPER_A3 && s.FormName() == QStringLiteral("A3"); }},
        {"scale", [](auto& s) { s.SetScale(75); }, DM_SCALE, &TDeviceMode::dmScale, 75,
         [](auto& s) { return s.Scale() == 75; }},
        {"copies", [](auto& s) { s.SetCopies(4); }, DM_COPIES, &TDeviceMode::dmCopies, 4,
         [](auto& s) { return s.Copies() == 4; }},
        {"source without bins", [](auto& s) { s.SetSource(DMBIN_MANUAL); }, DM_DEFAULTSOURCE,
         &TDeviceMode::dmDefaultSource, defaults.dmDefaultSource,
         [&](auto& s) { return s.Source() == defaults.dmDefaultSource; }},
        {"quality code", [](auto& s) { s.SetPrintQuality(DMRES_DRAFT); }, DM_PRINTQUALITY,
         &TDeviceMode::dmPrintQuality, DMRES_DRAFT, [](auto& s) { return s.PrintQuality() == DMRES_DRAFT; }},
        {"quality in dpi", [](auto& s) { s.SetPrintQuality(300); }, DM_PRINTQUALITY, &TDeviceMode::dmPrintQuality,
         defaults.dmPrintQuality, [&](auto& s) { return s.PrintQuality() == defaults.dmPrintQuality; }},
        {"colour", [](auto& s) { s.SetColor(DMCOLOR_MONOCHROME); }, DM_COLOR, &TDeviceMode::dmColor,
         DMCOLOR_MONOCHROME, [](auto& s) { return s.Color() == DMCOLOR_MONOCHROME; }},
        {"colour 0", [](auto& s) { s.SetColor(0); }, DM_COLOR, &TDeviceMode::dmColor, defaults.dmColor,
         [&](auto& s) { return s.Color() == defaults.dmColor; }},
        {"duplex", [](auto& s) { s.SetDuplex(DMDUP_HORIZONTAL); }, DM_DUPLEX, &TDeviceMode::dmDuplex,
         DMDUP_HORIZONTAL, [](auto& s) { return s.Duplex() == DMDUP_HORIZONTAL; }},
        {"vertical resolution", [](auto& s) { s.SetYResolution(300); }, DM_YRESOLUTION,
         &TDeviceMode::dmYResolution, defaults.dmYResolution,
         [&](auto& s) { return s.YResolution() == defaults.dmYResolution; }},
        {"TrueType option", [](auto& s) { s.SetTTOption(DMTT_BITMAP); }, DM_TTOPTION, &TDeviceMode::dmTTOption,
         defaults.dmTTOption, [&](auto& s) { return s.TTOption() == defaults.dmTTOption; }},
        {"collation", [](auto& s) { s.SetCollatedCopies(false); }, DM_COLLATE, &TDeviceMode::dmCollate,
         defaults.dmCollate, [](auto& s) { return !s.CollatedCopies(); }},
        {"custom size",
         [](auto& s) {
             // The user paper code comes first so the length and width that follow are kept as a
             // custom size: 10 in × 254 gives 2540 tenths of a millimetre in dmPaperLength.
             s.SetPaperSize(DMPAPER_USER);
             s.SetLength(10);
             s.SetWidth(5);
         },
         DM_PAPERLENGTH, &TDeviceMode::dmPaperLength, 2540,
         [](auto& s) { return s.PaperSize() == DMPAPER_USER && s.Length() == 10.0 && s.Width() == 5.0; }},
    };
    for (const TCase& c : cases) {
        // Each case starts from the printer's defaults so one case's value never shows up under
        // the next.
        Printer().SetPrinter(TPrinter::PdfPrinterName(), QString(), QString(), nullptr);
        KivClearPrinterInfoCache();
        TKivPrinterSetup s;
        c.set(s);
        s.SetData();
        const TDeviceMode& m = Mode();
        EXPECT_TRUE(m.dmFields & c.bit) << c.name;
        // Where the printer cannot take the value, stored is the default captured above, so this
        // also proves the request was dropped rather than kept.
        EXPECT_EQ(m.*c.field, c.stored) << c.name;
        EXPECT_TRUE(c.readBack(s)) << c.name;
        // a second setup reads the same from the printer
        TKivPrinterSetup other;
        other.GetData();
        // Collation is excused here: its stored value is the printer's own dmCollate, so a setup
        // reading the printer need not see the false the first setup set.
        EXPECT_TRUE(c.readBack(other) || std::string(c.name) == "collation") << c.name;
    }
}

// The setup asks for 3 copies but never pushes them; a scale written straight into the device mode
// then shows that GetData takes each value from the printer while the flags record only what the
// setup itself was told to set.
TEST_F(SetupDriver, FlagsSurviveAndUnflaggedValuesFollowThePrinter)
{
    Select(TPrinter::PdfPrinterName());
    TKivPrinterSetup s;
    s.SetCopies(3);
    Mode().dmScale = 60;
    s.GetData();
    EXPECT_EQ(s.Scale(), 60);
    EXPECT_EQ(s.Copies(), 1);  // the printer's value replaces the held one
    // kpsCopies stays set from SetCopies although the value was replaced; scale was never set on
    // the setup, so its flag is clear.
    EXPECT_TRUE(s.PrintSet(kpsCopies));
    EXPECT_FALSE(s.PrintSet(kpsScale));
    EXPECT_GT(s.PrinterCount(), 0);
    // PrinterCount matches the size of the printer list.
    EXPECT_EQ(s.PrinterCount(), int(Printer().Printers().size()));
}

// Values the setup does not set return to those of the printer when the process first saw it; the
// paper does so only through SetDataReset.
TEST_F(SetupDriver, ResetReturnsThePaperToThePrintersDefault)
{
    Select(TPrinter::PdfPrinterName());
    const TDeviceMode defaults = Printer().DefaultDeviceMode(TPrinter::PdfPrinterName());
    // With A5 as the default the test could not tell a reset from no reset.
    ASSERT_NE(defaults.dmPaperSize, DMPAPER_A5);
    {
        TKivPrinterSetup first;  // the process first sees the printer at its defaults
        first.GetData();
    }
    for (bool reset : {false, true}) {
        // Both values are changed on the printer side before each push, so each pass starts with
        // A5 and scale 60 in the device mode.
        Mode().dmPaperSize = DMPAPER_A5;
        Mode().dmScale = 60;
        TKivPrinterSetup s;
        s.SetOrientation(2);
        // The first pass uses SetData and the second SetDataReset; only the paper outcome differs
        // between them.
        reset ? s.SetDataReset() : s.SetData();
        EXPECT_EQ(Mode().dmOrientation, 2);
        // values the setup does not set go back to those first seen; the
        // paper only with a reset
        EXPECT_EQ(Mode().dmScale, 100);
        EXPECT_EQ(Mode().dmPaperSize, reset ? defaults.dmPaperSize : DMPAPER_A5) << reset;
        // The setup's own paper size follows whatever the push left in the device mode.
        EXPECT_EQ(s.PaperSize(), Mode().dmPaperSize);
        EXPECT_EQ(s.Orientation(), 2);
    }
}

TEST_F(SetupDriver, MarginsAndResolutionComeFromThePrintersContext)
{
    // A file printer whose papers have unprintable margins: left 1/2 in,
    // top 1 in, right 3/2 in, bottom 2 in.
    TPrinterCapabilities caps = Printer().DeviceCapabilities(TPrinter::PdfPrinterName());
    // Margins are in tenths of a millimetre: 127 / 254 = 0.5 in, 254 gives 1 in, 381 gives 1.5 in
    // and 508 gives 2 in; every paper gets the same margins, whichever is chosen.
    for (TPrinterPaper& p : caps.Papers) {
        p.MarginLeft = 127;
        p.MarginTop = 254;
        p.MarginRight = 381;
        p.MarginBottom = 508;
    }
    // A single 300 × 300 resolution leaves the driver no other choice, so both pixels-per-inch
    // values must be 300.
    caps.Resolutions = {{300, 300}};
    caps.DefaultResolution = {300, 300};
    const QString name = QStringLiteral("Kiv margins test");
    Printer().AddFilePrinter(name, caps);
    // Recorded so TearDown removes the file printer again.
    FAdded << name;
    Select(name);

    TKivPrinterSetup s;
    s.SetPaperSize(DMPAPER_A4);
    s.SetData();
    EXPECT_EQ(s.PixelsPerInchX(), 300);
    EXPECT_EQ(s.PixelsPerInchY(), 300);
    EXPECT_DOUBLE_EQ(s.LeftPrintArea(), 0.5);
    EXPECT_DOUBLE_EQ(s.TopPrintArea(), 1.0);
    EXPECT_DOUBLE_EQ(s.RightPrintArea(), 1.5);
    EXPECT_DOUBLE_EQ(s.BottomPrintArea(), 2.0);
    EXPECT_DOUBLE_EQ(s.Length(), 2970 / 254.0);
    // landscape: the sheet's top edge is at the left
    s.SetOrientation(2);
    s.SetData();
    // A quarter turn moves each margin one side on: portrait top 1 in becomes left, right 1.5
    // becomes top, bottom 2 becomes right and left 0.5 becomes bottom; the length becomes A4's
    // width, 2100 / 254 in.
    EXPECT_DOUBLE_EQ(s.LeftPrintArea(), 1.0);
    EXPECT_DOUBLE_EQ(s.TopPrintArea(), 1.5);
    EXPECT_DOUBLE_EQ(s.RightPrintArea(), 2.0);
    EXPECT_DOUBLE_EQ(s.BottomPrintArea(), 0.5);
    EXPECT_DOUBLE_EQ(s.Length(), 2100 / 254.0);
}

TEST_F(SetupDriver, CopyToAndFromTheDriverSettings)
{
    TKivPrinterSetup s;
    s.SetLength(8.27);
    s.SetCopies(2);
    s.SetCollatedCopies(false);
    s.SetFormName(QStringLiteral("A4"));
    // CopyToPrinterSettings carries only the values the setup was told to set, each with its set
    // flag.
    s.CopyToPrinterSettings();
    const TKivPrinterSettings& ps = s.PrinterSettings();
    // 8.27 in × 254 = 2100.58 tenths of a millimetre, rounded to 2101.
    EXPECT_EQ(ps.PaperLength(), 2101);
    EXPECT_TRUE(ps.IsSet(kpsPaperLength));
    EXPECT_EQ(ps.Copies(), 2);
    // Width was never set on the setup, so its flag stays clear.
    EXPECT_FALSE(ps.IsSet(kpsPaperWidth));
    EXPECT_FALSE(ps.IsSet(kpsCollate));  // collation stays with the print loop
    EXPECT_EQ(ps.FormName(), QStringLiteral("A4"));

    // With the length cleared to 0, CopyFromPrinterSettings does not take a zero size: the setup
    // ends at 11 × 8.5 in.
    s.PrinterSettings().SetPaperLength(0);
    s.CopyFromPrinterSettings();
    EXPECT_EQ(s.Length(), 11.0);
    EXPECT_EQ(s.Width(), 8.5);
    // Collation was not carried into the settings, so the setup keeps its own false.
    EXPECT_FALSE(s.CollatedCopies());

    TKivPrinterSetup copy;
    // Assign copies the driver settings too, set flags included.
    copy.Assign(s);
    EXPECT_EQ(copy.PrinterSettings().Copies(), 2);
    EXPECT_TRUE(copy.PrinterSettings().IsSet(kpsCopies));
}

TEST_F(SetupDriver, PushedToAQueueAndReadBack)
{
    // The rest needs the CUPS queue named by kivtest::kQueue.
    KIV_REQUIRE_CUPS();
    Select(kivtest::kQueue);
    TKivPrinterSetup s;
    s.SetOrientation(2);
    s.SetPaperSize(DMPAPER_A5);
    s.SetCopies(2);
    s.SetColor(DMCOLOR_MONOCHROME);
    s.SetDuplex(DMDUP_SIMPLEX);
    s.SetData();
    // Duplex is pushed too, but only these four fields are checked in the device mode.
    EXPECT_EQ(Mode().dmOrientation, 2);
    EXPECT_EQ(Mode().dmPaperSize, DMPAPER_A5);
    EXPECT_EQ(Mode().dmCopies, 2);
    EXPECT_EQ(Mode().dmColor, DMCOLOR_MONOCHROME);

    TKivPrinterSetup back;
    // A fresh setup reads everything back from the queue's device mode.
    back.GetData();
    EXPECT_EQ(back.Orientation(), 2);
    EXPECT_EQ(back.PaperSize(), DMPAPER_A5);
    EXPECT_DOUBLE_EQ(back.Length(), 1480 / 254.0);  // landscape: the sheet's width runs down
    EXPECT_DOUBLE_EQ(back.Width(), 2100 / 254.0);
    EXPECT_EQ(back.Copies(), 2);
    EXPECT_EQ(back.Color(), DMCOLOR_MONOCHROME);
    EXPECT_TRUE(back.IsRunningEqual(s));
    const TPrinterMetrics metrics = Printer().Metrics();
    // The margins come from the printer's metrics: device-pixel offsets divided by dots per inch
    // give inches, and the right margin is what remains of the physical width after the left
    // offset and the printable width.
    EXPECT_DOUBLE_EQ(back.LeftPrintArea(), double(metrics.OffsetX) / metrics.DpiX);
    EXPECT_DOUBLE_EQ(back.TopPrintArea(), double(metrics.OffsetY) / metrics.DpiY);
    EXPECT_DOUBLE_EQ(back.RightPrintArea(),
                     double(metrics.PhysicalWidth - metrics.OffsetX - metrics.PrintableWidth) / metrics.DpiX);
    EXPECT_EQ(back.PixelsPerInchX(), metrics.DpiX);

    // a held job carries the settings to the queue
    Printer().SetJobOptions({{QStringLiteral("job-hold-until"), QStringLiteral("indefinite")}});
    Printer().BeginDoc();
    Printer().EndDoc();
    const int job = Printer().LastJobId();
    // A job id of 0 or less means no job reached the queue, and nothing below could be checked.
    ASSERT_GT(job, 0);
    const auto attrs = TPrinter::QueueJobAttributes(job);
    // Cancelled as soon as its attributes are in hand, so the held job does not stay on the queue.
    TPrinter::CancelQueueJob(kivtest::kQueue, job);
    // the queue's A5 when it is A5's size within a point, else A5's own figures
    const TPrinterPaper* a5 = Printer().DeviceCapabilities(kivtest::kQueue).PaperByCode(DMPAPER_A5);
    EXPECT_EQ(kivtest::Attribute(attrs, QStringLiteral("media")), a5 ? a5->Key : QStringLiteral("Custom.148x210mm"));
    // Copies and colour mode arrive as the IPP attributes "copies" and "print-color-mode".
    EXPECT_EQ(kivtest::Attribute(attrs, QStringLiteral("copies")), QStringLiteral("2"));
    EXPECT_EQ(kivtest::Attribute(attrs, QStringLiteral("print-color-mode")), QStringLiteral("monochrome"));
}

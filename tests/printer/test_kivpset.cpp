// Printer capabilities and driver settings over the printer object: name
// tables, matching, the capability cache, slots to device mode and back.
#include "support/PrinterTestSupport.h"

#include <QDir>
#include <QPainter>
#include <QPageSize>
#include <cmath>

using namespace kiv;
using namespace kivtest;

namespace {

// Name under which the fixture adds and selects the file printer, and the key the capability cache
// is looked up by.
const QString kTest = QStringLiteral("Test Printer");
// 63 characters, more than the device mode's form name field holds, so it shows a name cut to
// CCHFORMNAME - 1 characters still finding its paper.
const QString kLongName = QStringLiteral("Extra Long Continuous Form Paper For Tractor Feed Printers 63ch");

// A file printer with a driver's kind of paper and bin names.
TPrinterCapabilities TestCaps()
{
    // Paper sizes are in tenths of a millimetre, as A4's 2100 x 2970 shows. Code 8 is left out on
    // purpose so that lookups must fall back to the name. Codes 300 and 301 are absent from the
    // module's own name table.
    TPrinterCapabilities caps;
    caps.MaxCopies = 99;
    caps.Papers = {
        {QStringLiteral("Letter"), QStringLiteral("Letter"), 1, 2159, 2794},
        {QStringLiteral("A4"), QStringLiteral("A4"), 9, 2100, 2970},
        {QStringLiteral("A3x"), QStringLiteral("A3 297 x 420 mm"), 300, 2970, 4200},
        {QStringLiteral("Long"), kLongName, 301, 2410, 3050},
        {QStringLiteral("Custom"), QStringLiteral("Custom"), 256, 0, 0},
    };
    // Custom paper may range from 100 to 10000 in each direction.
    caps.MinCustomWidth = caps.MinCustomLength = 100;
    caps.MaxCustomWidth = caps.MaxCustomLength = 10000;
    // Bin 260 is reached only through the words of its name. For example, bin 15 is named "Form
    // Source", and both words occur in "Automatically Select Form Source".
    caps.Bins = {
        {QStringLiteral("tray-1"), QStringLiteral("Upper tray"), 1},
        {QStringLiteral("auto"), QStringLiteral("Automatically Select Form Source"), 260},
    };
    // The list is not in ascending order. A request for 1200 dpi gets 600, so GetResolution falls
    // back to a listed entry instead of failing while the list is non-empty.
    caps.Resolutions = {{600, 600}, {300, 300}, {150, 150}};
    // The cache test reads this back as the print quality of 300.
    caps.DefaultResolution = {300, 300};
    // The printer's defaults: the cache test expects form name "A4" and default source 1 (tray-1)
    // from these two keys.
    caps.DefaultPaperKey = QStringLiteral("A4");
    caps.DefaultBinKey = QStringLiteral("tray-1");
    return caps;
}

class KivPSet : public PrinterFixture {
protected:
    void SetUp() override
    {
        // The base set-up runs first, since adding and selecting a printer needs the printer
        // object it prepares.
        PrinterFixture::SetUp();
        Printer().AddFilePrinter(kTest, TestCaps());
        FAddedPrinters << kTest;
        // Jobs on the file printer write into the test folder, so the job test can open the PDF
        // afterwards.
        Printer().SetOutputFileName(kTest, QDir(PrinterTestDir()).filePath(QStringLiteral("test-printer.pdf")));
        // Selecting the printer makes Mode() its device mode, which TKivPrinterInfo and
        // TKivPrinterSettings then read and write.
        Select(kTest);
    }
};

} // namespace

TEST(KivPSetNames, PaperAndBinNames)
{
    // Codes the table lacks fall back: the paper name becomes "Letter" and the bin name becomes
    // "Override Bin #" followed by the number, as with 48, 118, 260 and -1.
    struct Case { int code; const char* paper; const char* bin; } cases[] = {
        {1, "Letter", "Upper"},
        {8, "A3", "Middle"},  // bin 3 below
        {9, "A4", "Upper"},
        {15, "QUARTO", "Form Source"},
        {48, "Letter", "Override Bin #48"},
        {118, "PENV_10_ROTATED", "Override Bin #118"},
        {256, "Custom", "Override Bin #256"},
        {260, "Letter", "Override Bin #260"},
        {-1, "Letter", "Override Bin #-1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TKivPrinterInfo::GetPaperName(c.code), QLatin1String(c.paper)) << c.code;
        // The bin column for codes 8 and 9 is not checked; bins 3, 14 and 12 are checked on their
        // own below.
        if (c.code != 8 && c.code != 9) {
            EXPECT_EQ(TKivPrinterInfo::GetBinName(c.code), QLatin1String(c.bin)) << c.code;
        }
    }
    EXPECT_EQ(TKivPrinterInfo::GetBinName(3), QStringLiteral("Middle"));
    EXPECT_EQ(TKivPrinterInfo::GetBinName(14), QStringLiteral("Cassette"));
    // 12 lies between the named bins 3 and 14 yet still gets the override text, so the bin table
    // has gaps.
    EXPECT_EQ(TKivPrinterInfo::GetBinName(12), QStringLiteral("Override Bin #12"));
}

TEST(KivPSetNames, CompareStringsNeedsEveryWord)
{
    // Every blank-separated word of the wanted text must occur somewhere in the candidate,
    // case-insensitively and in any order. An empty wanted text, or any empty word, fails the
    // match.
    struct Case { const char* wanted; const char* candidate; bool want; } cases[] = {
        {"A4", "A4", true},
        {" A4", "A4", false},           // a leading blank is an empty word
        {"a4 ", "A4 Small", true},      // a trailing blank is harmless
        {"", "A4", false},
        {"A  B", "A B", false},         // two blanks make an empty word
        {"Form Source", "Automatically Select Form Source", true},
        {"Source Form", "Automatically Select Form Source", true},
        {"A3", "A4", false},
        {"ENV 10", "Envelope #10", true},     // words are found inside words
        {"a3", "A3 297 x 420 mm", true},
    };
    // The streamed text names both strings when a case fails.
    for (const auto& c : cases)
        EXPECT_EQ(CompareStrings(QLatin1String(c.wanted), QLatin1String(c.candidate)), c.want)
            << '"' << c.wanted << "\" in \"" << c.candidate << '"';
}

TEST_F(KivPSet, InformationMirrorsThePrinterAndFindsPapersBinsAndResolutions)
{
    // Built while kTest is selected, so every value comes from that printer and its capabilities.
    TKivPrinterInfo info;
    EXPECT_EQ(info.PrinterName(), kTest);
    EXPECT_FALSE(info.PrinterChanged());
    // 99 is MaxCopies from TestCaps, not a copy count taken from the device mode.
    EXPECT_EQ(info.Copies(), 99);
    EXPECT_FALSE(info.Duplex());
    EXPECT_EQ(info.TrueType(), 0);
    ASSERT_EQ(info.PaperList().size(), 5u);
    EXPECT_EQ(info.PaperList()[2].PaperName, QStringLiteral("A3 297 x 420 mm"));
    EXPECT_EQ(info.PaperList()[2].PaperSize, (TPoint{2970, 4200}));
    ASSERT_EQ(info.BinList().size(), 2u);

    // Lookup by number is exact: code 8 is not listed, so it gives null here even though a lookup
    // by name would find A3.
    EXPECT_EQ(info.GetPaperByNum(9), &info.PaperList()[1]);
    EXPECT_EQ(info.GetPaperByNum(8), nullptr);
    // GetPaperByName compares whole names without regard to case, so a trailing blank fails.
    // FindPaperByName matches word by word, so " A4" fails because of its empty first word, while
    // "a3" finds "A3 297 x 420 mm".
    EXPECT_EQ(info.GetPaperByName(QStringLiteral("a4")), &info.PaperList()[1]);
    EXPECT_EQ(info.GetPaperByName(QStringLiteral("A4 ")), nullptr);
    EXPECT_EQ(info.FindPaperByName(QStringLiteral(" A4")), nullptr);
    EXPECT_EQ(info.FindPaperByName(QStringLiteral("a3")), &info.PaperList()[2]);
    // The device mode keeps 31 characters of a long name: they still find the paper.
    EXPECT_EQ(info.GetPaperByName(kLongName.left(31)), &info.PaperList()[3]);
    // Only a cut at exactly 31 characters counts; a shorter prefix does not match.
    EXPECT_EQ(info.GetPaperByName(kLongName.left(30)), nullptr);

    // An exact bin number wins. Otherwise the number's table name is matched word by word: 15
    // finds 260, and 4 finds nothing.
    EXPECT_EQ(info.FindBinByNum(1)->binName, QStringLiteral("Upper tray"));
    EXPECT_EQ(info.FindBinByNum(15)->binNumber, 260);  // "Form Source" by its words
    EXPECT_EQ(info.FindBinByNum(4), nullptr);

    struct Case { int h, v, wantH; } cases[] = {{300, 300, 300}, {600, 600, 600}, {150, 150, 150}, {1200, 1200, 600}};
    for (const auto& c : cases)
        EXPECT_EQ(info.GetResolution(c.h, c.v)->HorzRes, c.wantH) << c.h;
    // Resolutions() gives a writable list. With only 150 left, a request for 300 still gets 150.
    info.Resolutions() = {{150, 150}};
    EXPECT_EQ(info.GetResolution(300, 300)->HorzRes, 150);
    info.Resolutions().clear();
    EXPECT_EQ(info.GetResolution(300, 300), nullptr);

    // PrinterChanged compares against the printer that was selected when info was built.
    Select(TPrinter::PdfPrinterName());
    EXPECT_TRUE(info.PrinterChanged());
}

TEST_F(KivPSet, CacheKeepsTheSettingsAsFirstSeen)
{
    // Nothing is cached until the first TKivPrinterInfo for the printer is built.
    EXPECT_EQ(KivCachedPrinterInfo(kTest), nullptr);
    // Changed before construction, so the snapshot records landscape instead of the default
    // orientation.
    Mode().dmOrientation = DMORIENT_LANDSCAPE;
    TKivPrinterInfo info;
    const TKivPrinterInfo* entry = KivCachedPrinterInfo(kTest);
    ASSERT_NE(entry, nullptr);
    const TKivPrinterSettings& first = entry->PrinterSettings();
    const TDeviceMode defaults = Printer().DefaultDeviceMode(kTest);
    // Eleven slots are marked set on the first snapshot. Length, width and form name stay unset,
    // yet the form name value still reads "A4" below.
    for (int k : {kpsOrientation, kpsPaperSize, kpsScale, kpsCopies, kpsDefaultSource, kpsPrintQuality, kpsColor,
                  kpsDuplex, kpsYResolution, kpsTTOption, kpsCollate})
        EXPECT_TRUE(first.IsSet(k)) << k;
    EXPECT_FALSE(first.IsSet(kpsPaperLength));
    EXPECT_FALSE(first.IsSet(kpsPaperWidth));
    EXPECT_FALSE(first.IsSet(kpsFormName));
    EXPECT_FALSE(first.CustomPaperSize());
    EXPECT_EQ(first.Orientation(), DMORIENT_LANDSCAPE);
    EXPECT_EQ(first.PaperSize(), defaults.dmPaperSize);
    EXPECT_EQ(first.FormName(), QStringLiteral("A4"));
    EXPECT_EQ(first.DefaultSource(), 1);
    EXPECT_EQ(first.PrintQuality(), 300);
    EXPECT_EQ(info.PrinterSettings().Orientation(), DMORIENT_LANDSCAPE);

    // Never refreshed: a later change of the printer does not reach the entry.
    Mode().dmOrientation = DMORIENT_PORTRAIT;
    // A second object reuses the cached entry instead of reading the printer again, so it still
    // sees landscape.
    TKivPrinterInfo again;
    EXPECT_EQ(again.PrinterSettings().Orientation(), DMORIENT_LANDSCAPE);
    EXPECT_EQ(KivCachedPrinterInfo(kTest), entry);
}

TEST_F(KivPSet, SetValuesWritesOnlyWhatTheDriverTakes)
{
    TKivPrinterSettings s;
    s.SetPaperSize(9);
    // The mode starts out naming a form. Writing a paper size clears DM_FORMNAME, so afterwards
    // the mode names the paper only by its code.
    Mode().dmFields |= DM_FORMNAME;
    s.SetValues(false);
    EXPECT_EQ(Mode().dmPaperSize, 9);
    EXPECT_TRUE(Mode().dmFields & DM_PAPERSIZE);
    EXPECT_FALSE(Mode().dmFields & DM_FORMNAME);

    // Paper 8 is not listed; the module's name for it finds "A3 297 x 420 mm".
    TKivPrinterSettings a3;
    // Code 8 gets the name "A3" from the table, and word matching finds "A3 297 x 420 mm", code
    // 300.
    a3.SetPaperSize(8);
    a3.SetValues(false);
    EXPECT_EQ(Mode().dmPaperSize, 300);

    // Quality: only the negative codes; colour: only 1 and 2; TrueType never
    // (the printer reports no TrueType value); the vertical resolution never.
    struct Case { int slot; int32_t value; bool written; int16_t TDeviceMode::*field; } cases[] = {
        {kpsPrintQuality, 600, false, &TDeviceMode::dmPrintQuality},  // dots per inch
        {kpsPrintQuality, -4, true, &TDeviceMode::dmPrintQuality},
        {kpsPrintQuality, -5, false, &TDeviceMode::dmPrintQuality},
        {kpsColor, 0, false, &TDeviceMode::dmColor},
        {kpsColor, 1, true, &TDeviceMode::dmColor},
        {kpsTTOption, 4, false, &TDeviceMode::dmTTOption},
        {kpsYResolution, 150, false, &TDeviceMode::dmYResolution},
        {kpsScale, 75, true, &TDeviceMode::dmScale},
        {kpsCopies, 4, true, &TDeviceMode::dmCopies},
        {kpsDuplex, 3, true, &TDeviceMode::dmDuplex},
        {kpsCollate, 1, true, &TDeviceMode::dmCollate},
        {kpsDefaultSource, 15, true, &TDeviceMode::dmDefaultSource},
        {kpsDefaultSource, 4, false, &TDeviceMode::dmDefaultSource},
        {kpsOrientation, 3, false, &TDeviceMode::dmOrientation},
        {kpsOrientation, 2, true, &TDeviceMode::dmOrientation},
    };
    // Each case starts from a fresh mode, and before is read after the reset, so an unwritten
    // field must keep that value.
    for (const auto& c : cases) {
        // Selecting kTest again with no device mode undoes the previous case's write.
        Printer().SetPrinter(kTest, QString(), QString(), nullptr);
        const int16_t before = Mode().*c.field;
        TKivPrinterSettings one;
        one.SetPSProperty(c.slot, c.value);
        one.SetValues(false);
        // Default source 15 reaches the driver as bin 260, found through the words of its name.
        // Source 4 finds no bin and is left as it was.
        const int16_t expected = c.slot == kpsDefaultSource && c.written ? 260 : int16_t(c.value);
        EXPECT_EQ(Mode().*c.field, c.written ? expected : before) << "slot " << c.slot << " value " << c.value;
    }
}

TEST_F(KivPSet, SetValuesOutsideAJobDoesNotResetTheDevice)
{
    int resets = 0;
    // Counts device resets; outside a job a settings change must not cause one.
    Printer().OnDeviceReset = [&] { ++resets; };
    TKivPrinterSettings s;
    s.SetOrientation(2);
    s.SetValues(false);
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(Mode().dmOrientation, 2);
}

TEST_F(KivPSet, SetValuesInsideAJobChangesTheNextPage)
{
    const QString file = QDir(PrinterTestDir()).filePath(QStringLiteral("kivpset-job.pdf"));
    Printer().SetOutputFileName(kTest, file);
    int resets = 0;
    Printer().OnDeviceReset = [&] { ++resets; };
    // The settings change comes after EndPage and before StartPage, so it can only affect the
    // second page.
    Printer().BeginDoc();
    Printer().Painter()->fillRect(10, 10, 100, 100, Qt::black);
    Printer().EndPage();
    TKivPrinterSettings s;
    s.SetPaperSize(1);
    s.SetOrientation(2);
    s.SetValues(false);
    // Inside a job, SetValues resets the device exactly once so that the next page takes the new
    // paper.
    EXPECT_EQ(resets, 1);
    Printer().StartPage();
    Printer().Painter()->fillRect(10, 10, 100, 100, Qt::black);
    Printer().EndDoc();
    const auto sizes = PdfPageSizes(file);
    ASSERT_EQ(sizes.size(), 2u);
    // Page one keeps A4 (595 x 842 points). Page two is Letter in landscape: 612 x 792 points
    // swapped to 792 x 612.
    EXPECT_NEAR(sizes[0].width(), 595, 1);
    EXPECT_NEAR(sizes[0].height(), 842, 1);
    EXPECT_NEAR(sizes[1].width(), 792, 1);
    EXPECT_NEAR(sizes[1].height(), 612, 1);
}

TEST_F(KivPSet, LongPaperNameIsCutIntoTheFormNameAndFoundAgain)
{
    ASSERT_EQ(kLongName.size(), 63);
    TKivPrinterSettings s;
    // Only the form name is given. SetValues finds the paper by that name and writes code 301 next
    // to the cut name.
    s.SetFormName(kLongName);
    s.SetValues(false);
    const TDeviceMode& m = Mode();
    EXPECT_TRUE(m.dmFields & DM_FORMNAME);
    EXPECT_EQ(m.FormName(), kLongName.left(CCHFORMNAME - 1));
    // The last character of the field is always the terminator, so at most CCHFORMNAME - 1
    // characters are kept.
    EXPECT_EQ(m.dmFormName[CCHFORMNAME - 1], 0);
    EXPECT_EQ(m.dmPaperSize, 301);

    TKivPrinterSettings back;
    // GetValues reads back the cut name. The 31-character match in GetPaperByName finds the paper
    // and fills in its length and width.
    back.GetValues();
    EXPECT_EQ(back.FormName(), kLongName.left(CCHFORMNAME - 1));
    EXPECT_EQ(back.PaperSize(), 301);
    EXPECT_EQ(back.PaperLength(), 3050);  // the paper was found by its cut name
    EXPECT_EQ(back.PaperWidth(), 2410);
}

TEST_F(KivPSet, CustomPaperRoundTrips)
{
    TKivPrinterSettings s;
    // With DMPAPER_USER, the mode carries length and width in tenths of a millimetre: here 150 x
    // 100 mm.
    s.SetPaperSize(DMPAPER_USER);
    s.SetPaperLength(1500);
    s.SetPaperWidth(1000);
    s.SetValues(false);
    EXPECT_EQ(Mode().dmPaperSize, DMPAPER_USER);
    EXPECT_EQ(Mode().dmFields & (DM_PAPERLENGTH | DM_PAPERWIDTH), DM_PAPERLENGTH | DM_PAPERWIDTH);

    TKivPrinterSettings back;
    back.GetValues();
    EXPECT_TRUE(back.CustomPaperSize());
    EXPECT_EQ(back.PaperSize(), DMPAPER_USER);
    EXPECT_EQ(back.PaperLength(), 1500);
    EXPECT_EQ(back.PaperWidth(), 1000);
    const TPrinterMetrics m = Printer().Metrics();
    // 100 mm wide at DpiX: at 300 dpi, 100 / 25.4 * 300 is about 1181. The slack of 3 covers the
    // PDF device rounding to whole points.
    EXPECT_NEAR(m.PhysicalWidth, 100 / 25.4 * m.DpiX, 3);
    EXPECT_NEAR(m.PhysicalHeight, 150 / 25.4 * m.DpiY, 3);
}

TEST_F(KivPSet, ManyBinsAreAllListed)
{
    TPrinterCapabilities caps = TestCaps();
    caps.Bins.clear();
    // Three hundred bins, numbered DMBIN_USER + 1 to DMBIN_USER + 300, each with a long name, to
    // show the list is not cut short.
    for (int i = 0; i < 300; ++i)
        caps.Bins.push_back({QStringLiteral("tray-%1").arg(i), QStringLiteral("Tray %1 with a long descriptive name").arg(i),
                             uint16_t(DMBIN_USER + 1 + i)});
    Printer().AddFilePrinter(QStringLiteral("Many Bins"), caps);
    FAddedPrinters << QStringLiteral("Many Bins");
    Select(QStringLiteral("Many Bins"));
    TKivPrinterInfo info;
    ASSERT_EQ(info.BinList().size(), 300u);
    EXPECT_EQ(info.BinList()[299].binName, QStringLiteral("Tray 299 with a long descriptive name"));
    EXPECT_EQ(info.BinList()[299].binNumber, DMBIN_USER + 300);
    TKivPrinterSettings s;
    // The last bin's number is listed exactly, so it is written unchanged.
    s.SetDefaultSource(DMBIN_USER + 300);
    s.SetValues(false);
    EXPECT_EQ(Mode().dmDefaultSource, DMBIN_USER + 300);
}

TEST_F(KivPSet, ResetReturnsToTheDefaultsButNotDuringAJob)
{
    TKivPrinterInfo firstSeen;  // the printer as first seen: its defaults
    Mode().dmOrientation = DMORIENT_LANDSCAPE;
    Mode().dmCopies = 7;
    // Outside a job, the mode returns to the printer's defaults and kTest stays selected.
    KivResetPrinter();
    EXPECT_EQ(Mode(), Printer().DefaultDeviceMode(kTest));
    EXPECT_EQ(Printer().Printers().value(Printer().PrinterIndex()), kTest);

    Mode().dmCopies = 7;
    Printer().BeginDoc();
    // During a job the reset is skipped, so the 7 copies survive; Abort then ends the job.
    KivResetPrinter();
    EXPECT_EQ(Mode().dmCopies, 7);
    Printer().Abort();

    // SetValues with Reset starts from the defaults.
    TKivPrinterSettings s;
    s.SetScale(50);
    // With true, SetValues first returns to the defaults (1 copy) and then applies the one set
    // slot, scale 50.
    s.SetValues(true);
    EXPECT_EQ(Mode().dmCopies, 1);
    EXPECT_EQ(Mode().dmScale, 50);
}

TEST_F(KivPSet, VersionAndCount)
{
    EXPECT_EQ(KivWinVersion(), kwvWinNT);
    EXPECT_EQ(KivGetPrinterCount(), int(Printer().Printers().size()));
    EXPECT_GT(KivGetPrinterCount(), 0);
}

TEST_F(KivPSet, SettingsAssignAndSlots)
{
    TKivPrinterSettings a;
    // PropCount reports 14 slots, and every slot below KivPrintSettingsCount starts out unset.
    EXPECT_EQ(a.PropCount(), 14);
    for (int k = 0; k < KivPrintSettingsCount; ++k)
        EXPECT_FALSE(a.IsSet(k));
    a.SetPSProperty(kpsCopies, 1);
    // Setting a slot twice to the same value still leaves it marked.
    a.SetPSProperty(kpsCopies, 1);  // same value: still marked
    EXPECT_TRUE(a.IsSet(kpsCopies));
    a.SetFormName(QStringLiteral("A4"));
    a.SetCustomPaperSize(true);
    TKivPrinterSettings b;
    // Assign copies both the values and the set marks, as well as the custom-paper flag.
    b.Assign(&a);
    EXPECT_TRUE(b.IsSet(kpsCopies));
    EXPECT_TRUE(b.IsSet(kpsFormName));
    EXPECT_EQ(b.FormName(), QStringLiteral("A4"));
    EXPECT_TRUE(b.CustomPaperSize());
    // Assigning from null leaves b as it was.
    b.Assign(nullptr);
    EXPECT_TRUE(b.IsSet(kpsCopies));
}

// Every setting through the slots to the real queue's device mode and back,
// then to the queue with a job.
TEST_F(KivPSet, QueueSettingsRoundTrip)
{
    // The rest of the test talks to the CUPS queue kQueue.
    KIV_REQUIRE_CUPS();
    Select(kQueue);
    TKivPrinterSettings s;
    s.SetOrientation(DMORIENT_LANDSCAPE);
    // the queue's A3 is A3's size within a point (its A5 is not: 421 pt wide)
    s.SetPaperSize(DMPAPER_A3);
    s.SetFormName(QStringLiteral("A3"));
    s.SetScale(80);
    s.SetCopies(2);
    s.SetDefaultSource(DMBIN_UPPER);  // the queue has no trays: not written
    s.SetPrintQuality(DMRES_MEDIUM);
    s.SetColor(DMCOLOR_MONOCHROME);
    s.SetDuplex(DMDUP_SIMPLEX);
    s.SetYResolution(150);            // never written
    s.SetTTOption(DMTT_BITMAP);       // no TrueType value: not written
    s.SetCollate(DMCOLLATE_TRUE);
    s.SetValues(false);

    // Fields that are not written keep the queue's defaults, so those are what GetValues is
    // expected to return.
    const TDeviceMode defaults = Printer().DefaultDeviceMode(kQueue);
    TKivPrinterSettings back;
    back.GetValues();
    EXPECT_EQ(back.Orientation(), DMORIENT_LANDSCAPE);
    EXPECT_EQ(back.PaperSize(), DMPAPER_A3);
    EXPECT_EQ(back.FormName(), QStringLiteral("A3"));
    EXPECT_EQ(back.PaperLength(), 2970);  // landscape: length and width swap
    EXPECT_EQ(back.PaperWidth(), 4200);
    EXPECT_EQ(back.Scale(), 80);
    EXPECT_EQ(back.Copies(), 2);
    EXPECT_EQ(back.DefaultSource(), defaults.dmDefaultSource);
    EXPECT_EQ(back.PrintQuality(), DMRES_MEDIUM);
    EXPECT_EQ(back.Color(), DMCOLOR_MONOCHROME);
    EXPECT_EQ(back.Duplex(), DMDUP_SIMPLEX);
    EXPECT_EQ(back.YResolution(), defaults.dmYResolution);
    EXPECT_EQ(back.TTOption(), defaults.dmTTOption);
    EXPECT_EQ(back.Collate(), DMCOLLATE_TRUE);

    // The job is held so that its attributes can be read and it can be cancelled before it prints.
    Printer().SetJobOptions({{QStringLiteral("job-hold-until"), QStringLiteral("indefinite")}});
    Printer().BeginDoc();
    const TPrinterMetrics m = Printer().Metrics();
    // The landscape A3 page is wider than it is high.
    EXPECT_GT(m.PhysicalWidth, m.PhysicalHeight);
    Printer().EndDoc();
    const int job = Printer().LastJobId();
    ASSERT_GT(job, 0);
    const auto attrs = TPrinter::QueueJobAttributes(job);
    TPrinter::CancelQueueJob(kQueue, job);
    // Attribute pairs go into a map by name; for a repeated name, the last value is kept.
    QMap<QString, QString> a;
    for (const auto& [k, v] : attrs)
        a.insert(k, v);
    EXPECT_EQ(a.value(QStringLiteral("media")), QStringLiteral("A3"));
    EXPECT_EQ(a.value(QStringLiteral("copies")), QStringLiteral("2"));
    EXPECT_EQ(a.value(QStringLiteral("print-color-mode")), QStringLiteral("monochrome"));
    EXPECT_EQ(a.value(QStringLiteral("sides")), QStringLiteral("one-sided"));
    EXPECT_EQ(a.value(QStringLiteral("multiple-document-handling")), QStringLiteral("separate-documents-collated-copies"));
    // DMRES_MEDIUM becomes IPP print-quality "normal" (4) only if the queue lists 4; otherwise no
    // attribute is sent.
    const auto& q = Printer().DeviceCapabilities(kQueue).PrintQualities;
    EXPECT_EQ(a.value(QStringLiteral("print-quality")),
              std::find(q.begin(), q.end(), 4) != q.end() ? QStringLiteral("normal") : QString());
}

// The page setup: the paper table and the printer codes, units, margins,
// orientation, copying, the preview settings and the translation to and
// from the printer setup.
#include "support/ReportTestSupport.h"
#include "support/PrinterTestSupport.h"

#include "output/KivPSet.h"
#include "platform/vcl/Printers.h"

#include <QProcess>
#include <cmath>

using namespace kiv;
using namespace kivtest;

namespace {

// Tolerance for lengths that go through a unit conversion.
constexpr double kEps = 1e-9;

} // namespace

TEST(PaperTable, SizesInInchesAndMillimetres)
{
    const struct {
        TZeqPaperSize Size;
        double W, H;  // inches
    } rows[] = {
        {psLetter, 8.5, 11},         {psLetterSmall, 8.5, 11},      {psNote, 8.5, 11},
        {psExecutive, 7.25, 10.5},   {psLegal, 8.5, 14},            {psA4, 210 / 25.4, 297 / 25.4},
        {psA4Small, 210 / 25.4, 297 / 25.4}, {psTabloid, 11, 17},   {ps11x17, 11, 17},
        {psLedger, 17, 11},          {psStatement, 5.5, 8.5},       {psA3, 297 / 25.4, 420 / 25.4},
        {psA5, 148 / 25.4, 210 / 25.4}, {psB4, 250 / 25.4, 354 / 25.4}, {psB5, 182 / 25.4, 257 / 25.4},
        {psFolio, 8.5, 13},          {psQuarto, 215 / 25.4, 275 / 25.4}, {ps10x14, 10, 14},
        {psEnv_9, 3.875, 8.875},     {psEnv_10, 4.125, 9.5},        {psEnv_11, 4.5, 10.375},
        {psEnv_12, 4.75, 11},        {psEnv_14, 5, 11.5},           {psCSheet, 17, 22},
        {psDSheet, 22, 34},          {psESheet, 34, 44},
    };
    int inTable = 0;
    // Counts every size for which ZeqPaperDimensions reports dimensions; that count must equal the
    // rows below, so no size outside this table has any.
    for (int s = 0; s < ZeqPaperSizeCount; ++s) {
        double w = 0, h = 0;
        inTable += ZeqPaperDimensions(TZeqPaperSize(s), unitInches, w, h);
    }
    EXPECT_EQ(inTable, int(std::size(rows)));
    for (const auto& r : rows) {
        SCOPED_TRACE(ZeqPaperSizeInfo().NameOf(r.Size).toStdString());
        double w = 0, h = 0;
        ASSERT_TRUE(ZeqPaperDimensions(r.Size, unitInches, w, h));
        EXPECT_NEAR(w, r.W, kEps);
        EXPECT_NEAR(h, r.H, kEps);
        ASSERT_TRUE(ZeqPaperDimensions(r.Size, unitMiliMeters, w, h));
        // Millimetres are inches × 25.4, e.g. Letter's 8.5 in gives 215.9 mm.
        EXPECT_NEAR(w, r.W * 25.4, 1e-9);
        EXPECT_NEAR(h, r.H * 25.4, 1e-9);
        ASSERT_TRUE(ZeqPaperDimensions(r.Size, unitCentiMeters, w, h));
        EXPECT_NEAR(w, r.W * 2.54, 1e-9);

        // SetSize takes them, swapped on a landscape page.
        TZeqPageSetup ps;
        ps.SetSize(r.Size);
        EXPECT_NEAR(ps.Width(), r.W, kEps);
        EXPECT_NEAR(ps.Height(), r.H, kEps);
        TZeqPageSetup land;
        land.SetOrientation(poLandscape);
        land.SetSize(r.Size);
        EXPECT_NEAR(land.Width(), r.H, kEps);
        EXPECT_NEAR(land.Height(), r.W, kEps);
    }
    // Millimetre sizes are exact in millimetres.
    double w = 0, h = 0;
    ZeqPaperDimensions(psA4, unitMiliMeters, w, h);
    // A4 is exact here because the table rows give it as 210 / 25.4 inches, which converts back to
    // whole millimetres.
    EXPECT_EQ(w, 210);
    EXPECT_EQ(h, 297);
}

TEST(PaperTable, SizesOutsideTheTableKeepTheirDimensions)
{
    for (TZeqPaperSize s : {psCustom, psUseCurrent, psENV_DL, psA6, psPENV_10_ROTATED}) {
        SCOPED_TRACE(int(s));
        TZeqPageSetup ps;
        ps.SetSize(psLegal);
        // A size without table dimensions changes Size but leaves the 8.5 × 14 of Legal in place.
        ps.SetSize(s);
        EXPECT_EQ(ps.Size(), s);
        EXPECT_EQ(ps.Width(), 8.5);
        EXPECT_EQ(ps.Height(), 14);
    }
    // On a landscape page a new custom size keeps the values but swaps them.
    TZeqPageSetup ps;
    ps.SetOrientation(poLandscape);
    ps.SetSize(psLetter);
    EXPECT_EQ(ps.Width(), 11);
    // Landscape Letter is 11 × 8.5; switching to custom turns it back into 8.5 wide and 11 high.
    ps.SetSize(psCustom);
    EXPECT_EQ(ps.Width(), 8.5);
    EXPECT_EQ(ps.Height(), 11);
    // A4 landscape in inches.
    TZeqPageSetup a4;
    a4.SetOrientation(poLandscape);
    a4.SetSize(psA4);
    // 297 / 25.4 ≈ 11.69 in and 210 / 25.4 ≈ 8.27 in.
    EXPECT_NEAR(a4.Width(), 11.69, 0.005);
    EXPECT_NEAR(a4.Height(), 8.27, 0.005);
}

TEST(PaperCodes, SizesAndSourcesToPrinterCodesAndBack)
{
    const struct {
        TZeqPaperSize Size;
        int Code;
    } sizes[] = {
        {psLetter, 1},        {psLetterSmall, 2},     {psTabloid, 3},          {psLedger, 4},
        {psLegal, 5},         {psStatement, 6},       {psExecutive, 7},        {psA3, 8},
        {psA4, 9},            {psA4Small, 10},        {psESheet, 26},          {psENV_DL, 27},
        {psENV_INVITE, 47},   {psLETTER_EXTRA, 50},   {psA6, 70},              {psLETTER_ROTATED, 75},
        {psA6_ROTATED, 83},   {psB6_JIS, 88},         {ps12X11, 90},           {psP16K, 93},
        {psPENV_10, 105},     {psPENV_1_ROTATED, 109}, {psPENV_10_ROTATED, 118}, {psCustom, 256},
    };
    for (const auto& s : sizes) {
        EXPECT_EQ(ZeqPaperSizeCode(s.Size), s.Code) << int(s.Size);
        EXPECT_EQ(ZeqPaperSizeOfCode(s.Code), s.Size) << s.Code;
    }
    // Use-current sends code 1, the same code as Letter.
    EXPECT_EQ(ZeqPaperSizeCode(psUseCurrent), 1);
    // Codes with no size, negative ones included, map back to use-current.
    for (int code : {0, 48, 49, 71, 84, 91, 106, 119, 255, 257, -1})
        EXPECT_EQ(ZeqPaperSizeOfCode(code), psUseCurrent) << code;
    // Every size but use-current has its own code.
    for (int s = 0; s < ZeqPaperSizeCount; ++s) {
        if (s != psUseCurrent) {
            EXPECT_EQ(ZeqPaperSizeOfCode(ZeqPaperSizeCode(TZeqPaperSize(s))), s);
        }
    }

    const struct {
        TZeqPaperSource Source;
        int Code;
    } sources[] = {{psUpper, 1},     {psLower, 2},      {psMiddle, 3},    {psManual, 4},
                   {psEnvelope, 5},  {psEnvelopeManual, 6}, {psAuto, 7},  {psTractor, 8},
                   {psSmallFmt, 9},  {psLargeFmt, 10},  {psLargeCapacity, 11}, {psCassette, 14}};
    for (const auto& s : sources) {
        // Seeded with -5 to show that a known bin code does not touch the source number.
        int32_t num = -5;
        EXPECT_EQ(ZeqPaperSourceCode(s.Source, 0), s.Code);
        EXPECT_EQ(ZeqPaperSourceOfCode(s.Code, num), s.Source);
        EXPECT_EQ(num, -5);
    }
    // Use-current, and override with source number 0, both send 7, the automatic bin; override
    // with 260 sends 260 itself.
    EXPECT_EQ(ZeqPaperSourceCode(ppsUseCurrent, 0), 7);
    EXPECT_EQ(ZeqPaperSourceCode(psOverride, 0), 7);
    EXPECT_EQ(ZeqPaperSourceCode(psOverride, 260), 260);
    int32_t num = 0;
    // Codes 0 and below map to use-current. An unknown positive code becomes override and is
    // stored in num.
    EXPECT_EQ(ZeqPaperSourceOfCode(0, num), ppsUseCurrent);
    EXPECT_EQ(ZeqPaperSourceOfCode(-3, num), ppsUseCurrent);
    EXPECT_EQ(ZeqPaperSourceOfCode(260, num), psOverride);
    EXPECT_EQ(num, 260);
}

TEST(Units, ConvertEveryLengthAndKeepTheResolution)
{
    TZeqPageSetup ps;
    ps.SetSize(psLetter);
    ps.SetLeftPrint(0.25);
    // 300 is the resolution used here with no printer resolution taken.
    EXPECT_EQ(ps.PixelsPerInch(), 300);
    ps.SetUnits(unitMiliMeters);
    EXPECT_NEAR(ps.Width(), 215.9, kEps);
    EXPECT_NEAR(ps.Height(), 279.4, kEps);
    for (double m : {ps.LeftMargin(), ps.RightMargin(), ps.TopMargin(), ps.BottomMargin()})
        EXPECT_NEAR(m, 12.7, kEps);
    EXPECT_NEAR(ps.LeftPrint(), 6.35, kEps);
    EXPECT_NEAR(ps.PixelsPerUnit(), 300 / 25.4, kEps);
    EXPECT_EQ(ps.PixelsPerInch(), 300);
    // The print width is the width minus both margins: 215.9 - 12.7 - 12.7.
    EXPECT_NEAR(ps.PrintWidth(), 215.9 - 25.4, kEps);
    EXPECT_NEAR(ps.PrintHeight(), 279.4 - 25.4, kEps);

    ps.SetUnits(unitCentiMeters);
    EXPECT_NEAR(ps.Width(), 21.59, kEps);
    EXPECT_NEAR(ps.LeftMargin(), 1.27, kEps);
    EXPECT_NEAR(ps.PixelsPerUnit(), 300 / 2.54, kEps);
    EXPECT_EQ(ps.PixelsPerInch(), 300);

    ps.SetUnits(unitInches);
    EXPECT_NEAR(ps.Width(), 8.5, kEps);
    EXPECT_NEAR(ps.LeftMargin(), 0.5, kEps);
    EXPECT_NEAR(ps.PixelsPerUnit(), 300, kEps);
    EXPECT_EQ(ps.PixelsPerInch(), 300);

    // A new size in millimetres.
    ps.SetUnits(unitMiliMeters);
    ps.SetSize(psA5);
    // A size set while in millimetres comes out in millimetres: A5 is 148 wide.
    EXPECT_NEAR(ps.Width(), 148, kEps);
}

TEST(Orientation, ATableSizeKeepsItsOwnDimensions)
{
    TZeqPageSetup ps;
    // The printer holds legal paper in portrait.
    ps.KivPrinterSetup().SetLength(14);
    ps.KivPrinterSetup().SetWidth(8.5);
    ps.KivPrinterSetup().SetOrientation(1);
    // The printer holds Legal, but A4 is in the table, so its own 210 × 297 mm is used in both
    // orientations.
    ps.SetSize(psA4);
    ps.SetOrientation(poLandscape);
    EXPECT_NEAR(ps.Width(), 297 / 25.4, kEps);
    EXPECT_NEAR(ps.Height(), 210 / 25.4, kEps);
    ps.SetOrientation(poPortrait);
    EXPECT_NEAR(ps.Width(), 210 / 25.4, kEps);
    EXPECT_NEAR(ps.Height(), 297 / 25.4, kEps);

    // A size outside the table takes the printer's paper, swapped when the
    // orientation differs from the printer's.
    TZeqPageSetup cur;
    cur.KivPrinterSetup().SetLength(14);
    cur.KivPrinterSetup().SetWidth(8.5);
    cur.KivPrinterSetup().SetOrientation(1);
    cur.SetOrientation(poLandscape);
    // Landscape differs from the printer's portrait (1), so its 8.5 × 14 becomes 14 × 8.5.
    EXPECT_EQ(cur.Width(), 14);
    EXPECT_EQ(cur.Height(), 8.5);
    cur.SetOrientation(poUseCurrent);
    EXPECT_EQ(cur.Width(), 8.5);
    EXPECT_EQ(cur.Height(), 14);

    // A custom size is left alone.
    TZeqPageSetup custom;
    custom.SetSize(psCustom);
    custom.SetWidth(3);
    custom.SetHeight(5);
    custom.SetOrientation(poLandscape);
    // Custom dimensions are not swapped, though the orientation is still recorded.
    EXPECT_EQ(custom.Width(), 3);
    EXPECT_EQ(custom.Height(), 5);
    EXPECT_EQ(custom.Orientation(), poLandscape);
}

TEST(Assign, CopiesThePageValuesAndTheSourceNumber)
{
    TZeqPageSetup a;
    a.SetUnits(unitMiliMeters);
    a.SetSize(psA4);
    a.SetOrientation(poLandscape);
    a.SetSource(psOverride);
    a.SetSourceNum(261);
    a.SetCopies(4);
    a.SetDuplex(pdDuplexShortEdge);
    a.SetPrintQuality(pqDraft);
    a.SetColor(false);
    a.SetLeftMargin(10);
    a.SetRangeStart(2);
    a.SetRangeEnd(5);
    a.SetDestination(destFile);
    a.SetCollatedCopies(false);
    a.SetDirectPrinter(true);
    a.SetFormName(QStringLiteral("Form X"));
    a.SetTrueTypeOption(ttBitmap);
    a.SetAdjustMargin(false);
    a.SetTextDriverCompatibility(true);
    a.PreviewSettings().SetZoom(kzPage);
    a.PreviewSettings().SetFormStyle(pfsStayOnTop);
    a.PreviewSettings().SetWindowState(wsNormal);
    a.KivPrinterSetup().SetDuplex(3);

    TZeqPageSetup b;
    b.Assign(a);
    EXPECT_EQ(b.Units(), unitMiliMeters);
    EXPECT_EQ(b.Size(), psA4);
    EXPECT_EQ(b.Orientation(), poLandscape);
    EXPECT_EQ(b.Source(), psOverride);
    EXPECT_EQ(b.SourceNum(), 261);
    EXPECT_EQ(b.Copies(), 4);
    EXPECT_EQ(b.Duplex(), pdDuplexShortEdge);
    EXPECT_EQ(b.PrintQuality(), pqDraft);
    EXPECT_FALSE(b.Color());
    EXPECT_EQ(b.LeftMargin(), 10);
    EXPECT_EQ(b.Width(), a.Width());
    EXPECT_EQ(b.PixelsPerUnit(), a.PixelsPerUnit());
    EXPECT_EQ(b.RangeStart(), 2);
    EXPECT_EQ(b.RangeEnd(), 5);
    EXPECT_EQ(b.Destination(), destFile);
    EXPECT_FALSE(b.CollatedCopies());
    EXPECT_TRUE(b.DirectPrinter());
    EXPECT_EQ(b.FormName(), "Form X");
    // The held printer setup is copied too, here its duplex code 3.
    EXPECT_EQ(b.KivPrinterSetup().Duplex(), 3);
    // Not copied.
    EXPECT_EQ(b.TrueTypeOption(), ttUseCurrent);
    EXPECT_TRUE(b.AdjustMargin());
    EXPECT_FALSE(b.TextDriverCompatibility());
    EXPECT_EQ(b.PreviewSettings().Zoom(), kz100);
    EXPECT_EQ(b.PreviewSettings().FormStyle(), pfsStayOnTop);
    EXPECT_EQ(b.PreviewSettings().WindowState(), wsNormal);

    TFont font;
    // Assigning from an unrelated type throws instead of being ignored.
    EXPECT_THROW(b.Assign(font), EConvertError);
    EXPECT_THROW(b.PreviewSettings().Assign(font), EConvertError);
}

TEST(Copies, OutsideTheLimitIsRefusedNotCut)
{
    TZeqPageSetup ps;
    // 9999 is the largest count accepted; 10000 is refused below.
    ps.SetCopies(9999);
    EXPECT_EQ(ps.Copies(), 9999);
    // 70000 and 65539 would reach a 16-bit field as 4464 and 3
    for (int64_t value : {int64_t(10000), int64_t(70000), int64_t(65539), int64_t(-1), int64_t(1) << 32}) {
        EXPECT_THROW(ps.SetCopies(value), EConvertError) << value;
        EXPECT_EQ(ps.Copies(), 9999) << value;
    }
    // Zero is within the limit.
    ps.SetCopies(0);
    EXPECT_EQ(ps.Copies(), 0);
}

TEST(PrinterSetup, WriteToKPSSendsTheCodesOfSetValues)
{
    TZeqPageSetup ps;
    ps.SetOrientation(poLandscape);
    ps.SetSize(psCustom);
    ps.SetUnits(unitMiliMeters);
    ps.SetWidth(100);
    ps.SetHeight(254);
    ps.SetCopies(2);
    // Override with source number 0 is sent as 7, the automatic bin.
    ps.SetSource(psOverride);  // SourceNum 0: the automatic bin
    ps.SetTrueTypeOption(ttSubDev);
    ps.SetCollatedCopies(false);
    ps.SetFormName(QStringLiteral("Custom form"));
    ps.SetPrintQuality(pqMedium);
    ps.SetColor(false);
    ps.SetDuplex(pdDuplexLongEdge);
    TKivPrinterSetup& k = ps.KivPrinterSetup();
    // Held values unlike the ones sent, so that every sent value is flagged.
    k.SetOrientation(1);
    k.SetPaperSize(1);
    k.SetLength(11);
    k.SetWidth(8.5);
    k.SetCopies(1);
    k.SetSource(1);
    k.SetTTOption(1);
    k.SetCollatedCopies(true);
    k.SetFormName(QString());
    k.SetPrintQuality(-4);
    k.SetColor(2);
    k.SetDuplex(1);
    // Flags cleared after the held values are set, so every flag checked below comes from
    // WriteToKPS.
    k.ClearSettings();
    ps.WriteToKPS();
    EXPECT_EQ(k.Orientation(), 2);
    EXPECT_EQ(k.PaperSize(), 256);
    // Length is the height in inches, 254 mm = 10 in, and Width is 100 / 25.4.
    EXPECT_NEAR(k.Length(), 10, kEps);
    EXPECT_NEAR(k.Width(), 100 / 25.4, kEps);
    EXPECT_EQ(k.Copies(), 2);
    // Paper code 256 is custom, ttSubDev gives 3, pqMedium -3, colour off 1 and long-edge duplex
    // 2.
    EXPECT_EQ(k.Source(), 7);
    EXPECT_EQ(k.TTOption(), 3);
    EXPECT_FALSE(k.CollatedCopies());
    EXPECT_EQ(k.FormName(), "Custom form");
    EXPECT_EQ(k.PrintQuality(), -3);
    EXPECT_EQ(k.Color(), 1);
    EXPECT_EQ(k.Duplex(), 2);
    for (TKivPrintSettings s : {kpsOrientation, kpsPaperSize, kpsPaperLength, kpsPaperWidth, kpsCopies,
                                kpsDefaultSource, kpsTTOption, kpsCollate, kpsFormName, kpsPrintQuality, kpsColor,
                                kpsDuplex})
        EXPECT_TRUE(k.PrintSet(s)) << int(s);

    // Use-current values are not sent.
    TZeqPageSetup cur;
    // Letter is set so that no size is use-current; the other values stay use-current.
    cur.SetSize(psLetter);  // (use-current paper needs a printer to mean anything)
    TKivPrinterSetup& c = cur.KivPrinterSetup();
    c.ClearSettings();
    cur.WriteToKPS();
    for (TKivPrintSettings s : {kpsOrientation, kpsDefaultSource, kpsTTOption, kpsFormName, kpsPrintQuality,
                                kpsDuplex})
        EXPECT_FALSE(c.PrintSet(s)) << int(s);
    const struct {
        TZeqPrintQuality Q;
        int Code;
    } qualities[] = {{pqHigh, -4}, {pqMedium, -3}, {pqLow, -2}, {pqDraft, -1}, {pqCustom, 0}};
    for (const auto& q : qualities) {
        cur.SetPrintQuality(q.Q);
        cur.WriteToKPS();
        EXPECT_EQ(c.PrintQuality(), q.Code);
    }
}

TEST(PrinterSetup, ReadFromKPSTakesThePrinterValues)
{
    TZeqPageSetup ps;
    ps.SetOrientation(poPortrait);
    ps.SetSize(psLetter);
    ps.SetSource(psUpper);
    ps.SetDuplex(pdSimplex);
    ps.SetPrintQuality(pqHigh);
    ps.SetTrueTypeOption(ttDownLoad);
    ps.SetUnits(unitMiliMeters);
    TKivPrinterSetup& k = ps.KivPrinterSetup();
    k.SetOrientation(2);
    k.SetPaperSize(9);
    k.SetLength(297 / 25.4);
    k.SetWidth(210 / 25.4);
    k.SetSource(260);
    k.SetDuplex(3);
    k.SetPrintQuality(-1);
    k.SetTTOption(4);
    k.SetCopies(5);
    k.SetColor(1);
    k.SetCollatedCopies(false);
    k.SetFormName(QStringLiteral("A4"));
    // The first two values are the unprintable left and top areas in inches, 0.25 and 0.75, read
    // back below as 6.35 and 19.05 mm.
    k.SetPrintArea(0.25, 0.75, 0.1, 0.2);
    ps.ReadFromKPS();
    EXPECT_EQ(ps.Orientation(), poLandscape);
    // Code 9 is A4, and the printer's inch dimensions come back in millimetres.
    EXPECT_EQ(ps.Size(), psA4);
    EXPECT_NEAR(ps.Height(), 297, 1e-9);
    EXPECT_NEAR(ps.Width(), 210, 1e-9);
    // Source 260 has no bin, so it becomes override with number 260.
    EXPECT_EQ(ps.Source(), psOverride);
    EXPECT_EQ(ps.SourceNum(), 260);
    // Duplex 3 is short edge, quality -1 draft, TrueType 4 download-outline, and colour code 1
    // means monochrome.
    EXPECT_EQ(ps.Duplex(), pdDuplexShortEdge);
    EXPECT_EQ(ps.PrintQuality(), pqDraft);
    EXPECT_EQ(ps.TrueTypeOption(), ttDownLoadOutline);
    EXPECT_EQ(ps.Copies(), 5);
    EXPECT_FALSE(ps.Color());
    EXPECT_FALSE(ps.CollatedCopies());
    EXPECT_EQ(ps.FormName(), "A4");
    EXPECT_NEAR(ps.LeftPrint(), 6.35, 1e-9);
    EXPECT_NEAR(ps.TopPrint(), 19.05, 1e-9);
    // Margins below the unprintable ones are raised (left 12.7 stays, top rises).
    EXPECT_NEAR(ps.LeftMargin(), 12.7, 1e-9);
    EXPECT_NEAR(ps.TopMargin(), 19.05, 1e-9);
    if (!ps.AnyPrinters()) {
        EXPECT_EQ(ps.PixelsPerInch(), 300);  // no printer to take a resolution from
    }

    // A paper code without a page-setup value leaves the size.
    k.SetPaperSize(48);
    ps.ReadFromKPS();
    EXPECT_EQ(ps.Size(), psA4);
    // Use-current values stay use-current.
    TZeqPageSetup cur;
    cur.SetSize(psLetter);
    cur.KivPrinterSetup().SetOrientation(2);
    cur.KivPrinterSetup().SetSource(4);
    cur.ReadFromKPS();
    // Orientation and source were use-current before the read and stay so, though the printer
    // holds 2 and 4.
    EXPECT_EQ(cur.Orientation(), poUseCurrent);
    EXPECT_EQ(cur.Source(), ppsUseCurrent);
}

TEST(PrinterSetup, MarginsAreRaisedOnlyWhenAskedAndNotForCustomPaper)
{
    const struct {
        bool Adjust;
        TZeqPaperSize Size;
        double Left;
    } cases[] = {{true, psLetter, 0.75}, {false, psLetter, 0.5}, {true, psCustom, 0.5}};
    for (const auto& c : cases) {
        TZeqPageSetup ps;
        ps.SetSize(c.Size);
        ps.SetAdjustMargin(c.Adjust);
        // The paper code matches the size, so the read keeps the size under test.
        ps.KivPrinterSetup().SetPaperSize(ZeqPaperSizeCode(c.Size));
        ps.KivPrinterSetup().SetPrintArea(0.75, 0, 0, 0);
        ps.ReadFromKPS();
        EXPECT_EQ(ps.LeftMargin(), c.Left);
    }
}

TEST(PrinterSetup, KivPrinterSetupInAndOut)
{
    TKivPrinterSetup in;
    in.SetOrientation(2);
    in.SetPaperSize(8);
    in.SetLength(420 / 25.4);
    in.SetWidth(297 / 25.4);
    TZeqPageSetup ps;
    ps.SetOrientation(poPortrait);
    ps.SetSize(psLetter);
    // Code 2 and paper 8 set landscape A3 over the Letter portrait set before.
    ps.SetKivPrinterSetup(in);
    EXPECT_EQ(ps.Orientation(), poLandscape);
    EXPECT_EQ(ps.Size(), psA3);
    TKivPrinterSetup out;
    ps.GetKivPrinterSetup(out);
    EXPECT_TRUE(out.IsEqual(in));
}

TEST(PageRefresh, TellsADesignedPageThatIsNotLoading)
{
    TPageFixture f;
    TZeqPageSetup& ps = f.Page->PageSetup();
    ps.SetLeftMargin(1);
    // No change is counted while the form is not being designed.
    EXPECT_EQ(f.Page->SetupChanges, 0);  // not designing
    f.Form->SetDesigning(true);
    ps.SetLeftMargin(2);
    ps.SetLeftMargin(2);  // unchanged
    ps.SetSize(psA4);
    ps.SetUnits(unitCentiMeters);
    ps.SetColor(false);   // no refresh
    ps.SetTrueTypeOption(ttBitmap);
    // The left margin, size and units count; the repeated margin, colour and TrueType option do
    // not, giving 3.
    EXPECT_EQ(f.Page->SetupChanges, 3);
}

// ---- A real CUPS queue

namespace {




// Leaves the printer object as it found it.
class PageSetupQueue : public ::testing::Test {
protected:
    void SetUp() override
    {
        KIV_REQUIRE_CUPS();
        // Saves the selected printer so TearDown can restore it.
        FIndex = Printer().PrinterIndex();
        KivClearPrinterInfoCache();
        Printer().SetPrinterIndex(int(Printer().Printers().indexOf(kivtest::kQueue)));
        // Cached printer information is dropped both before and after the switch to the test
        // queue.
        KivClearPrinterInfoCache();
    }
    void TearDown() override
    {
        // FIndex still -1 means nothing was saved to restore.
        if (FIndex < 0)
            return;
        TPrinter& p = Printer();
        if (p.Printing())
            p.Abort();
        for (const QString& name : p.Printers())
            p.SetPrinter(name, QString(), QString(), nullptr);
        p.SetPrinterIndex(FIndex);
        // Drops job options such as the hold set by a test.
        p.SetJobOptions({});
        KivClearPrinterInfoCache();
    }
    TDeviceMode& Mode()
    {
        QString device, driver, port;
        TDeviceMode* mode = nullptr;
        // The current printer's device mode, which LoadSettings writes into.
        Printer().GetPrinter(device, driver, port, mode);
        return *mode;
    }

private:
    int FIndex = -1;
};

} // namespace

TEST_F(PageSetupQueue, SettingsGoToTheQueueAndComeBack)
{
    TZeqPageSetup ps;
    ps.SetUnits(unitMiliMeters);
    ps.SetOrientation(poLandscape);
    ps.SetSize(psA5);
    ps.SetCopies(2);
    ps.SetColor(false);
    ps.SetDuplex(pdSimplex);
    // Pushes the page setup into the printer's device mode.
    ps.LoadSettings();
    EXPECT_EQ(Mode().dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(Mode().dmPaperSize, DMPAPER_A5);
    EXPECT_EQ(Mode().dmCopies, 2);
    EXPECT_EQ(Mode().dmColor, DMCOLOR_MONOCHROME);

    // A second page setup reads the printer: every value that is not
    // use-current follows it.
    TZeqPageSetup back;
    back.SetUnits(unitMiliMeters);
    back.SetOrientation(poPortrait);
    back.SetSize(psLetter);
    back.SetCopies(1);
    back.SetDuplex(pdDuplexLongEdge);
    // Reads the printer back into a page setup that starts with different values.
    back.CopySettings();
    EXPECT_EQ(back.Orientation(), poLandscape);
    EXPECT_EQ(back.Size(), psA5);
    // A5 in landscape is 210 wide and 148 high.
    EXPECT_NEAR(back.Width(), 210, 0.1);
    EXPECT_NEAR(back.Height(), 148, 0.1);
    EXPECT_EQ(back.Copies(), 2);
    EXPECT_FALSE(back.Color());
    EXPECT_EQ(back.Duplex(), pdSimplex);
    ASSERT_TRUE(back.AnyPrinters());
    // Pixels per millimetre; the resolution per inch is the printer's.
    const int dpi = back.KivPrinterSetup().PixelsPerInchX();
    ASSERT_GT(dpi, 0);
    EXPECT_NEAR(back.PixelsPerUnit(), dpi / 25.4, 1e-9);
    EXPECT_EQ(back.PixelsPerInch(), dpi);
    // The unprintable margins in millimetres; the margins at least as wide.
    EXPECT_NEAR(back.LeftPrint(), back.KivPrinterSetup().LeftPrintArea() * 25.4, 1e-9);
    EXPECT_GE(back.LeftMargin(), back.LeftPrint());
    EXPECT_GE(back.TopMargin(), back.TopPrint());

    // A held job carries the page setup's paper and copies to the queue.
    Printer().SetJobOptions({{QStringLiteral("job-hold-until"), QStringLiteral("indefinite")}});
    Printer().BeginDoc();
    Printer().EndDoc();
    const int job = Printer().LastJobId();
    ASSERT_GT(job, 0);
    const auto attrs = TPrinter::QueueJobAttributes(job);
    TPrinter::CancelQueueJob(kivtest::kQueue, job);
    // the queue's A5 when it is A5's size within a point, else A5's own figures
    const TPrinterPaper* a5 = Printer().DeviceCapabilities(kivtest::kQueue).PaperByCode(DMPAPER_A5);
    // A queue without an A5 entry gets a custom media name built from A5's size.
    EXPECT_EQ(kivtest::Attribute(attrs, QStringLiteral("media")), a5 ? a5->Key : QStringLiteral("Custom.148x210mm"));
    EXPECT_EQ(kivtest::Attribute(attrs, QStringLiteral("copies")), QStringLiteral("2"));
}

TEST(PageSetupRange, SheetSidesThePrinterCannotHoldAreRefusedWhereSet)
{
    TZeqPageSetup p;
    p.SetUnits(unitInches);
    const double height = p.Height();
    // 200 in is refused and the height kept; 100 in is accepted below.
    EXPECT_THROW(p.SetHeight(200), EConvertError);
    EXPECT_EQ(p.Height(), height);
    EXPECT_THROW(p.SetWidth(-3), EConvertError);
    p.SetHeight(100);
    EXPECT_EQ(p.Height(), 100);
    p.SetUnits(unitMiliMeters);
    // In millimetres 5000 is refused and 3000 accepted.
    EXPECT_THROW(p.SetWidth(5000), EConvertError);
    p.SetWidth(3000);
    EXPECT_EQ(p.Width(), 3000);
}

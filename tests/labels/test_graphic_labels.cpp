// Line, shape, image, divider, bar-code and custom labels through a real
// run: what each records on the page, pictures from a variable and from a
// stored picture, bar codes read back by a scanner, print-when, stretching
// bands, bad picture data and form files.
#include "support/RunTestUtil.h"

#include "output/KivOut.h"
#include "output/KivXport.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/FormFiles.h"
#include "platform/vcl/Picture.h"
#include "platform/vcl/Pictures.h"
#include "platform/vcl/TypInfo.h"
#include "report/ZeqCtrl.h"
#include "report/ZeqVar.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace kiv;
using namespace kivtest;

namespace {

// Formats a rectangle as "Left Top Right Bottom", the form that every logged rectangle takes in
// the expected lines.
QString R(const TRect& r) { return QStringLiteral("%1 %2 %3 %4").arg(r.Left).arg(r.Top).arg(r.Right).arg(r.Bottom); }

// Logs the drawing operations of played pages, one line each; selections
// of fonts, pens and brushes are left out.
class DrawLog : public TKivExportFilter {
public:
    DrawLog() : TKivExportFilter(nullptr) {}
    // Holds one list of lines per played page. RunLog adds an empty list before each page, and
    // Log() appends to the last list, so nothing may log before the first page starts.
    std::vector<QStringList> Pages;
    QStringList& Log() { return Pages.back(); }

    void SetLogFont(TFont&, const TKivLogFont&) override {}
    void SetPen(TPen&) override {}
    void SetBrush(TBrush& brush) override
    {
        // The brush is only remembered here, not logged. Each FillRect line then carries the style
        // and colour of the brush set most recently, which is why the expected lines read "brush 0
        // <colour>".
        LastBrush = QStringLiteral("%1 %2").arg(int(brush.Style())).arg(brush.Color());
    }
    void SetTextAlign(uint16_t) override {}
    void SetBkColor(int32_t) override {}
    void Textout(int32_t x, int32_t y, const QString& text) override
    {
        Log() << QStringLiteral("Text %1 %2 %3").arg(x).arg(y).arg(text);
    }
    void TextRect(const TRect& rect, int32_t x, int32_t y, const QString& text) override
    {
        Log() << QStringLiteral("TextRect %1 %2 %3 %4").arg(R(rect)).arg(x).arg(y).arg(text);
    }
    void MoveTo(int32_t x, int32_t y) override { Log() << QStringLiteral("MoveTo %1 %2").arg(x).arg(y); }
    void LineTo(int32_t x, int32_t y) override { Log() << QStringLiteral("LineTo %1 %2").arg(x).arg(y); }
    void FillRect(const TRect& rect) override
    {
        Log() << QStringLiteral("FillRect %1 brush %2").arg(R(rect), LastBrush);
    }
    void Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override
    {
        Log() << QStringLiteral("Rectangle %1").arg(R(TRect{x1, y1, x2, y2}));
    }
    void RoundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3) override
    {
        Log() << QStringLiteral("RoundRect %1 %2 %3").arg(R(TRect{x1, y1, x2, y2})).arg(x3).arg(y3);
    }
    void Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override
    {
        Log() << QStringLiteral("Ellipse %1").arg(R(TRect{x1, y1, x2, y2}));
    }
    void StretchDraw(const TRect& rect, TGraphic& graphic) override
    {
        Log() << QStringLiteral("StretchDraw %1 of %2x%3").arg(R(rect)).arg(graphic.Width()).arg(graphic.Height());
    }
    void DrawBitmap(int32_t x, int32_t y, TStream&) override
    {
        Log() << QStringLiteral("DrawBitmap %1 %2").arg(x).arg(y);
    }
    void StretchDrawBitmap(const TRect& rect, TStream&) override
    {
        Log() << QStringLiteral("StretchDrawBitmap %1").arg(R(rect));
    }
    void ShadeRect(const TRect& rect, TKivShadePercent shade) override
    {
        Log() << QStringLiteral("ShadeRect %1 %2").arg(R(rect)).arg(int(shade));
    }
    // The bar-code calls log every argument, with the two flags as 0 or 1. "Code39 62 74 0 12 1 3
    // 0 0 AB-1" therefore reads as left, top, width, height, narrow, wide, inches, vertical and
    // data.
    void Print3of9Barcode(int32_t left, int32_t top, int32_t width, int32_t height, int32_t narrowWidth,
                          int32_t wideWidth, bool inches, bool vertical, const QString& barData) override
    {
        Log() << QStringLiteral("Code39 %1 %2 %3 %4 %5 %6 %7 %8 %9")
                     .arg(left).arg(top).arg(width).arg(height).arg(narrowWidth).arg(wideWidth)
                     .arg(int(inches)).arg(int(vertical)).arg(barData);
    }
    void Print2of5Barcode(int32_t left, int32_t top, int32_t width, int32_t height, int32_t narrowWidth,
                          int32_t wideWidth, bool inches, bool vertical, const QString& barData) override
    {
        Log() << QStringLiteral("Code25 %1 %2 %3 %4 %5 %6 %7 %8 %9")
                     .arg(left).arg(top).arg(width).arg(height).arg(narrowWidth).arg(wideWidth)
                     .arg(int(inches)).arg(int(vertical)).arg(barData);
    }

private:
    QString LastBrush;
};

// Runs the report and logs every page at the file's own resolution (one
// device pixel is one report pixel). The fixture's own labels ("PH", "PF",
// "RF", the detail names "N1", ...) are left out.
std::vector<QStringList> RunLog(TReportFixture& f)
{
    // Removing the old file first means a run that writes no file returns no pages, rather than
    // the pages of an earlier run.
    QFile::remove(f.FileName());
    f.Report->Run();
    if (!QFile::exists(f.FileName()))
        return {};
    TKivKivFile file;
    file.LoadFromFile(f.FileName());
    DrawLog log;
    // With exporting on and the log as the filter, each played page sends its drawing calls to
    // log.
    file.SetExporting(true);
    file.SetExportFilter(&log);
    TDeviceInfo info;
    info.DpiX = file.PixelsPerInchX();
    info.DpiY = file.PixelsPerInchY();
    HDC dc = CreateRecordingDC(info);
    // Pages are numbered from 1. A fresh list is added before each page plays, so each page's
    // lines stay separate.
    for (int p = 1; p <= file.PageCount(); ++p) {
        log.Pages.emplace_back();
        file.PlayPage(dc, p);
    }
    DeleteDC(dc);
    // The pattern matches only whole Text lines carrying a fixture name, so a label's own text,
    // such as "Text 62 86 Code", stays in the log.
    static const QRegularExpression fixture(QStringLiteral("^Text -?\\d+ -?\\d+ (PH|PF|RF|N\\d+)$"));
    for (QStringList& page : log.Pages)
        page.removeIf([](const QString& line) { return fixture.match(line).hasMatch(); });
    return log.Pages;
}

// All pages' lines in a row.
QStringList Flat(const std::vector<QStringList>& pages)
{
    QStringList out;
    for (const QStringList& p : pages)
        out << p;
    return out;
}

// Makes an all-black w x h PNG. The size reappears in the log as "of wxh" on StretchDraw lines.
QByteArray Png(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::black);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Saves a w x h TBitmap to a stream, then reads the stream back from its start into a byte array
// of the stream's size.
QByteArray Bmp(int w, int h)
{
    TBitmap bitmap(w, h);
    TMemoryStream s;
    bitmap.SaveToStream(s);
    QByteArray bytes(qsizetype(s.Size()), '\0');
    s.SetPosition(0);
    s.ReadBuffer(bytes.data(), bytes.size());
    return bytes;
}

// The 8-byte header a database graphic field puts before the picture.
QByteArray WithFieldHeader(const QByteArray& picture)
{
    QByteArray head(8, '\0');
    head[0] = 1;
    head[3] = 1;
    // Bytes 4 to 7 hold the picture's length, low byte first. For example, a 300-byte picture
    // gives 2C 01 00 00.
    const uint32_t n = uint32_t(picture.size());
    for (int i = 0; i < 4; ++i)
        head[4 + i] = char((n >> (8 * i)) & 0xFF);
    return head + picture;
}

// A graphic variable of the detail's level whose value is Bytes.
TZeqExprVar* GraphicVar(TReportFixture& f, const QString& name, std::function<QByteArray()> bytes)
{
    // The variable sits on the page with the detail band's update level, so it takes a new value
    // for each detail record. Each time, OnGetData calls bytes(), writes the result to a stream
    // and sets the value from that stream.
    auto v = new TZeqExprVar(f.Form);
    v->SetName(name);
    v->SetParent(f.Page);
    v->SetDataType(dtypeGraphic);
    v->SetUpdateLevel(f.Detail->UpdateLevel());
    v->OnGetData = [bytes](TZeqVar* var) {
        const QByteArray b = bytes();
        TMemoryStream s;
        s.WriteBuffer(b.constData(), b.size());
        var->SetAsStream(&s);
    };
    return v;
}

// Creates a T owned by the form and places it in the band. The bounds are relative to the band, so
// (10, 2) in the first detail band lands at (60, 72).
template <typename T> T* Place(TReportFixture& f, TZeqBand* band, int left, int top, int width, int height)
{
    auto label = new T(f.Form);
    label->SetParent(band);
    label->SetBounds(left, top, width, height);
    return label;
}

// ---- Each kind's records

// The first detail row's band starts at (50, 70) and is 20 pixels high; a
// label at (10, 2) of 80 x 16 has the rectangle (60, 72)-(140, 88).
struct KindCase {
    // Used both as the test's name suffix and to identify the case.
    const char* Name;
    // Builds the label in the given fixture and returns it, so the test can act on it after the
    // run.
    std::function<TZeqLabel*(TReportFixture&)> Make;
    // The expected lines of every page, in order, with the fixture's own labels left out.
    QStringList Expected;
};

// Every line is an 80 x 16 label at (10, 2) of the detail band with a red pen, so its rectangle is
// (60, 72)-(140, 88).
TZeqLine* MakeLine(TReportFixture& f, TZeqLineType type, int penWidth, TZeqVerticalAlign v = laBottom,
                   TZeqHorizontalAlign h = laLeft)
{
    auto line = Place<TZeqLine>(f, f.Detail, 10, 2, 80, 16);
    line->SetLineType(type);
    line->Pen().SetWidth(penWidth);
    line->Pen().SetColor(clRed);
    line->SetVerticalAlign(v);
    line->SetHorizontalAlign(h);
    return line;
}

// Shapes sit at (10, 2) of the detail band like lines do, but their size and pen width can vary.
TZeqShape* MakeShape(TReportFixture& f, TZeqShapeType type, int width = 80, int height = 16, int penWidth = 1)
{
    auto shape = Place<TZeqShape>(f, f.Detail, 10, 2, width, height);
    shape->SetShapeType(type);
    shape->Pen().SetWidth(penWidth);
    return shape;
}

// The red colour as a number, matching how SetBrush logs the colour in FillRect lines.
const QString Red = QString::number(clRed);

class GraphicKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(GraphicKinds, RecordOnThePage)
{
    // Each case runs with a single data row, so all of its drawing lies in the first detail band.
    const KindCase& c = GetParam();
    TReportFixture f(Rows(1));
    TZeqLabel* label = c.Make(f);
    EXPECT_EQ(Flat(RunLog(f)), c.Expected);
    // Nothing of these goes into rich text: the label ends at once.
    label->SetEndPrint(false);
    // PrintRtf is called with null arguments after EndPrint is cleared. The label must set
    // EndPrint at once without drawing anything.
    label->PrintRtf(nullptr, nullptr, 0);
    EXPECT_TRUE(label->EndPrint());
}

TEST_P(GraphicKinds, PrintWhenLeftFalseDrawsNothing)
{
    TReportFixture f(Rows(1));
    TZeqLabel* label = GetParam().Make(f);
    int asked = 0;
    // The handler counts its calls and never touches the flag. With no drawing expected, the flag
    // must arrive false, so the label prints only when a handler sets it to true.
    label->LabelPrintWhen = [&asked](TZeqLabel*, bool&) { ++asked; };
    EXPECT_EQ(Flat(RunLog(f)), QStringList());
    EXPECT_GT(asked, 0);
}

// Worked numbers for the 80 x 16 label at (60, 72)-(140, 88). Horizontal strips end at 141, one
// past the right edge. With pen 2 at the bottom, the strip runs from 86 to 88; in the middle it
// sits at (72 + 88) / 2 = 80. A vertical line with pen 3 on the right runs from 137 to 140;
// centred, it sits at (60 + 140) / 2 = 100. The circle is 16 wide, centred at 100 (92 to 108). A
// wide pen of 3 draws the ellipse one pixel in on each side.
INSTANTIATE_TEST_SUITE_P(
    Table, GraphicKinds,
    ::testing::Values(
        // A horizontal line at the bottom lies pen-width pixels above the
        // bottom edge; straight lines are strips in the pen's colour.
        KindCase{"HorizontalBottom", [](TReportFixture& f) { return MakeLine(f, ltHorizontal, 2); },
                 {"FillRect 60 86 141 88 brush 0 " + Red}},
        KindCase{"HorizontalTop", [](TReportFixture& f) { return MakeLine(f, ltHorizontal, 1, laTop); },
                 {"FillRect 60 72 141 73 brush 0 " + Red}},
        KindCase{"HorizontalMiddle", [](TReportFixture& f) { return MakeLine(f, ltHorizontal, 1, laMiddle); },
                 {"FillRect 60 80 141 81 brush 0 " + Red}},
        KindCase{"VerticalRight",
                 [](TReportFixture& f) { return MakeLine(f, ltVertical, 3, laBottom, laRight); },
                 {"FillRect 137 72 140 89 brush 0 " + Red}},
        KindCase{"VerticalCenter",
                 [](TReportFixture& f) { return MakeLine(f, ltVertical, 1, laBottom, laCenter); },
                 {"FillRect 100 72 101 89 brush 0 " + Red}},
        KindCase{"VerticalPenZeroInvisible", [](TReportFixture& f) { return MakeLine(f, ltVertical, 0); }, {}},
        KindCase{"DiagonalLeft", [](TReportFixture& f) { return MakeLine(f, ltDiagonalLeft, 1); },
                 {"MoveTo 60 72", "LineTo 140 88"}},
        KindCase{"DiagonalRight", [](TReportFixture& f) { return MakeLine(f, ltDiagonalRight, 1); },
                 {"MoveTo 140 72", "LineTo 60 88"}},
        KindCase{"Rectangle", [](TReportFixture& f) { return MakeShape(f, zstRectangle); },
                 {"Rectangle 60 72 140 88"}},
        // A 40 x 40 square centred in a 100 x 40 label.
        KindCase{"Square", [](TReportFixture& f) { return MakeShape(f, zstSquare, 100, 40); },
                 {"Rectangle 90 72 130 112"}},
        KindCase{"Circle", [](TReportFixture& f) { return MakeShape(f, zstCircle); }, {"Ellipse 92 72 108 88"}},
        KindCase{"EllipseWidePen", [](TReportFixture& f) { return MakeShape(f, zstEllipse, 80, 16, 3); },
                 {"Ellipse 61 73 139 87"}},
        KindCase{"RoundRect", [](TReportFixture& f) { return MakeShape(f, zstRoundRect); },
                 {"RoundRect 60 72 140 88 4 4"}},
        KindCase{"RoundSquare", [](TReportFixture& f) { return MakeShape(f, zstRoundSquare); },
                 {"RoundRect 92 72 108 88 4 4"}},
        // A divider in a plain band runs from the band's top over its height.
        KindCase{"Divider",
                 [](TReportFixture& f) {
                     // The divider has no size of its own. It starts at x = 50 + 10 = 60 and
                     // covers the band from 70 to 90, two pixels wide in red.
                     auto d = Place<TZeqVerticalDivider>(f, f.Detail, 10, 0, 0, 0);
                     d->SetDividerWidth(2);
                     d->SetDividerColor(clRed);
                     return d;
                 },
                 {"FillRect 60 70 62 90 brush 0 " + Red}},
        KindCase{"DividerWidthZero",
                 [](TReportFixture& f) {
                     // With width 0, the divider is a pen line instead of a strip, and it ends one
                     // pixel lower, at 91.
                     auto d = Place<TZeqVerticalDivider>(f, f.Detail, 10, 0, 0, 0);
                     d->SetDividerWidth(0);
                     return d;
                 },
                 {"MoveTo 60 70", "LineTo 60 91"}},
        KindCase{"BarCode39",
                 [](TReportFixture& f) {
                     // The code is drawn 2 pixels inside the label, at (62, 74), with height 12 =
                     // 16 − 4. The lower-case value is logged in upper case.
                     auto b = Place<TZeqBarCodeLabel>(f, f.Detail, 10, 2, 80, 16);
                     b->SetVariable(f.AddExpr(QStringLiteral("Code"), f.Detail->UpdateLevel(),
                                              [] { return QStringLiteral("ab-1"); }));
                     return b;
                 },
                 {"Code39 62 74 0 12 1 3 0 0 AB-1"}},
        KindCase{"BarCode25Vertical",
                 [](TReportFixture& f) {
                     // Drawn vertically at the top, the code takes width 76 = 80 − 4, logs a
                     // height of 0 and logs the vertical flag as 1.
                     auto b = Place<TZeqBarCodeLabel>(f, f.Detail, 10, 2, 80, 16);
                     b->SetVariable(f.AddExpr(QStringLiteral("Code"), f.Detail->UpdateLevel(),
                                              [] { return QStringLiteral("1234"); }));
                     b->SetBarCodeType(bct2of5);
                     b->SetDirection(bdVertical);
                     b->SetVerticalAlign(laTop);
                     b->SetNarrowWidth(2);
                     b->SetWideWidth(5);
                     return b;
                 },
                 {"Code25 62 74 76 0 2 5 0 1 1234"}},
        KindCase{"CustomDraw",
                 [](TReportFixture& f) {
                     // The handler draws the label's rectangle. The underline border is drawn
                     // after it, as a one-pixel strip from 88 to 89.
                     auto c = Place<TZeqCustomLabel>(f, f.Detail, 10, 2, 80, 16);
                     c->OnDraw = [](TZeqLabel*, TKivCanvas* canvas, TRect r) {
                         canvas->Rectangle(r.Left, r.Top, r.Right, r.Bottom);
                     };
                     c->SetBorderType(btUnderLine);
                     return c;
                 },
                 {"Rectangle 60 72 140 88", "FillRect 60 88 141 89 brush 0 0"}},
        KindCase{"ImageFromPicture",
                 [](TReportFixture& f) {
                     // The stored 20 x 10 picture prints at natural size from the label's corner,
                     // covering 60 to 80 and 72 to 82.
                     auto i = Place<TZeqImageLabel>(f, f.Detail, 10, 2, 80, 16);
                     TRasterImage png;
                     TMemoryStream s;
                     const QByteArray b = Png(20, 10);
                     s.WriteBuffer(b.constData(), b.size());
                     s.SetPosition(0);
                     png.LoadFromStream(s);
                     i->Picture().SetGraphic(&png);
                     return i;
                 },
                 {"StretchDraw 60 72 80 82 of 20x10"}}),
    [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.Name); });

// ---- Pictures

struct ImageCase {
    const char* Name;
    // Some cases add the graphic-field header, to show that a value prints the same with or
    // without it.
    QByteArray Bytes;  // the variable's value
    bool Stretch, KeepAspect, Center;
    int Width, Height;  // of the label at (10, 2)
    QStringList Expected;
};

class ImageLabel : public ::testing::TestWithParam<ImageCase> {};

// Each case puts one image label on a graphic variable and applies the three flags, then compares
// the log.
TEST_P(ImageLabel, FromAVariable)
{
    const ImageCase& c = GetParam();
    TReportFixture f(Rows(1));
    auto image = Place<TZeqImageLabel>(f, f.Detail, 10, 2, c.Width, c.Height);
    const QByteArray bytes = c.Bytes;
    image->SetVariable(GraphicVar(f, QStringLiteral("Pic"), [bytes] { return bytes; }));
    image->SetStretch(c.Stretch);
    image->SetAspect(c.KeepAspect);
    image->SetCenter(c.Center);
    // Any error shown during the run would land in errors.Messages; no case should produce one.
    TShownErrorList errors;
    EXPECT_EQ(Flat(RunLog(f)), c.Expected);
    EXPECT_EQ(errors.Messages, QStringList());
}

// Worked numbers: centring a 20 x 10 picture in 80 x 16 places it at 60 + 30 = 90 and 72 + 3 = 75.
// Stretching 200 x 100 into 100 x 100 with the aspect kept gives 100 x 50, from 72 to 122. A tall
// 50 x 100 picture keeps 50 x 100 and, when centred, sits at 60 + 25 = 85. A label of width 0
// yields a rectangle from 60 to 60.
INSTANTIATE_TEST_SUITE_P(
    Table, ImageLabel,
    ::testing::Values(
        // Natural size at the corner; the border goes round the image.
        ImageCase{"NaturalPng", Png(20, 10), false, false, false, 80, 16,
                  {"StretchDraw 60 72 80 82 of 20x10"}},
        ImageCase{"NaturalCentred", WithFieldHeader(Png(20, 10)), false, false, true, 80, 16,
                  {"StretchDraw 90 75 110 85 of 20x10"}},
        ImageCase{"Stretched", Png(20, 10), true, false, false, 80, 16,
                  {"StretchDraw 60 72 140 88 of 20x10"}},
        // 200 x 100 into 100 x 100 keeping the aspect: 100 x 50, centred 25 lower.
        ImageCase{"KeepAspect", WithFieldHeader(Png(200, 100)), true, true, false, 100, 100,
                  {"StretchDraw 60 72 160 122 of 200x100"}},
        ImageCase{"KeepAspectCentred", Png(200, 100), true, true, true, 100, 100,
                  {"StretchDraw 60 97 160 147 of 200x100"}},
        ImageCase{"KeepAspectTall", Png(50, 100), true, true, true, 100, 100,
                  {"StretchDraw 85 72 135 172 of 50x100"}},
        ImageCase{"BitmapStretched", WithFieldHeader(Bmp(8, 4)), true, false, false, 80, 16,
                  {"StretchDrawBitmap 60 72 140 88"}},
        ImageCase{"BitmapNatural", Bmp(8, 4), false, false, false, 80, 16, {"DrawBitmap 60 72"}},
        // Aspect with a label of no width: drawn somewhere or nowhere, never a failure.
        ImageCase{"KeepAspectZeroWidth", Png(20, 10), true, true, true, 0, 16,
                  {"StretchDraw 60 72 60 88 of 20x10"}}),
    [](const ::testing::TestParamInfo<ImageCase>& info) { return std::string(info.param.Name); });

// Each case places a 100 x 100 label at (60, 72) with KeepAspect on and a single border. The
// border is then expected to follow the image, the stretch target or the label.
TEST(ImageLabel, BorderFollowsTheImage)
{
    // Natural size: border round the image (w + 1 by h + 1); stretched with
    // KeepBorderAspect: round the target; else round the label.
    struct Case {
        bool Stretch, KeepBorderAspect;
        TRect Border;
    };
    for (const Case& c : {Case{false, false, TRect{60, 72, 81, 83}}, Case{true, true, TRect{60, 72, 160, 122}},
                          Case{true, false, TRect{60, 72, 160, 172}}}) {
        TReportFixture f(Rows(1));
        auto image = Place<TZeqImageLabel>(f, f.Detail, 10, 2, 100, 100);
        // The stretched cases use 200 x 100, so the aspect-kept target (100 x 50) differs from the
        // label (100 x 100) and the two border rules can be told apart.
        const QByteArray bytes = Png(c.Stretch ? 200 : 20, c.Stretch ? 100 : 10);
        image->SetVariable(GraphicVar(f, QStringLiteral("Pic"), [bytes] { return bytes; }));
        image->SetStretch(c.Stretch);
        image->SetAspect(true);
        image->SetBorderAspect(c.KeepBorderAspect);
        image->SetBorderType(btSingle);
        // btSingle: top strip (L, T, R - L + 1, 1), bottom strip (L, B, R - L + 1, 1).
        const QStringList lines = Flat(RunLog(f));
        const TRect b = c.Border;
        // The strips' right edge is one past the border's right edge. For the natural case, a top
        // strip from 60 to 82 at row 72 is expected.
        EXPECT_TRUE(lines.contains(QStringLiteral("FillRect %1 brush 0 0").arg(R(TRect{b.Left, b.Top, b.Right + 1, b.Top + 1}))))
            << lines.join('\n').toStdString();
        EXPECT_TRUE(lines.contains(
            QStringLiteral("FillRect %1 brush 0 0").arg(R(TRect{b.Left, b.Bottom, b.Right + 1, b.Bottom + 1}))))
            << lines.join('\n').toStdString();
    }
}

// Bytes no decoder takes print no picture; the run goes on and the failure
// is reported once per print, naming the label.
TEST(ImageLabel, BadPictureDataPrintsNothingAndIsReported)
{
    QByteArray badBitmap = Bmp(8, 4);
    badBitmap[18] = char(0xFF);  // width far beyond the bytes present
    badBitmap[21] = char(0x7F);
    QByteArray cutPng = Png(20, 10);
    // A 30-byte PNG keeps its start but loses the rest of its data.
    cutPng.truncate(30);
    // The five inputs are text, a cut PNG, a bitmap claiming too wide a size, a valid field header
    // over 40 filler bytes, and just two bytes.
    for (const QByteArray& bytes : {QByteArray("not a picture at all"), cutPng, badBitmap,
                                    WithFieldHeader(QByteArray(40, '\xAB')), QByteArray("BM")}) {
        // With two rows the label prints twice, so two messages are expected. The "N2" text shows
        // that the run went on to the second record.
        TReportFixture f(Rows(2));
        auto image = Place<TZeqImageLabel>(f, f.Detail, 10, 2, 80, 16);
        image->SetName(QStringLiteral("Photo"));
        image->SetVariable(GraphicVar(f, QStringLiteral("Pic"), [bytes] { return bytes; }));
        TShownErrorList errors;
        const std::vector<TReadPage> pages = f.Run();
        ASSERT_EQ(pages.size(), 1u) << bytes.toHex().toStdString();
        EXPECT_TRUE(pages[0].Texts().contains(QStringLiteral("N2")));
        ASSERT_EQ(errors.Messages.size(), 2) << bytes.toHex().toStdString();
        EXPECT_TRUE(errors.Messages[0].startsWith(QLatin1String("Photo: the picture cannot be printed")))
            << errors.Messages[0].toStdString();
    }
}

// An empty value is no picture and no error.
TEST(ImageLabel, EmptyValuePrintsOnlyTheBorder)
{
    // An empty value draws nothing of the picture; the only line expected is the underline border
    // at the label's bottom.
    TReportFixture f(Rows(1));
    auto image = Place<TZeqImageLabel>(f, f.Detail, 10, 2, 80, 16);
    image->SetVariable(GraphicVar(f, QStringLiteral("Pic"), [] { return QByteArray(); }));
    image->SetBorderType(btUnderLine);
    TShownErrorList errors;
    EXPECT_EQ(Flat(RunLog(f)), QStringList({"FillRect 60 88 141 89 brush 0 0"}));
    EXPECT_TRUE(errors.Messages.isEmpty());
}

// Each record prints its own picture.
TEST(ImageLabel, FollowsTheVariablePerRecord)
{
    TReportFixture f(Rows(2));
    auto image = Place<TZeqImageLabel>(f, f.Detail, 10, 2, 80, 16);
    auto id = f.AddField(QStringLiteral("IdVar"), QStringLiteral("Id"));
    // The picture's width follows the record's Id: 10 x 5 for Id 1, 20 x 5 for Id 2. The second
    // record's band starts 20 lower, so its picture is at y 92.
    image->SetVariable(GraphicVar(f, QStringLiteral("Pic"), [id] { return Png(10 * id->AsInteger(), 5); }));
    EXPECT_EQ(Flat(RunLog(f)),
              QStringList({"StretchDraw 60 72 70 77 of 10x5", "StretchDraw 60 92 80 97 of 20x5"}));
}

// An unstretched picture taller than its label makes a stretching band as
// tall as the picture needs: the next record comes after it.
TEST(ImageLabel, UnstretchedPictureGrowsAStretchingBand)
{
    TReportFixture f(Rows(2));
    f.Detail->SetStretch(true);
    auto image = Place<TZeqImageLabel>(f, f.Detail, 10, 2, 80, 16);
    // The picture is 50 tall, placed 2 from the band's top, so the band needs 52. N1 prints at 70
    // and N2 at 70 + 52 = 122.
    image->SetVariable(GraphicVar(f, QStringLiteral("Pic"), [] { return Png(20, 50); }));
    const auto pages = f.Run();
    ASSERT_EQ(pages.size(), 1u);
    const QStringList lines = pages[0].Lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("70:N1"))) << lines.join(' ').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("122:N2"))) << lines.join(' ').toStdString();
}

// ---- Vertical divider

// In a stretching band over three pages the divider is drawn on every page
// with the height the band takes there, and its print events fire once per page.
TEST(VerticalDivider, DrawnOnEveryPageOfAStretchingBand)
{
    TReportFixture f(Rows(1));
    f.Foot->SetVisible(false);
    f.Detail->SetStretch(true);
    auto slices = new TSliceLabel(f.Form);
    slices->SetParent(f.Detail);
    slices->SetBounds(100, 0, 50, 10);
    slices->SetCaption(QStringLiteral("S"));
    // The slice label makes the single stretching detail band run over three pages.
    slices->Need = 150;
    slices->Slices = 3;
    auto divider = Place<TZeqVerticalDivider>(f, f.Detail, 10, 0, 0, 0);
    int before = 0, after = 0;
    divider->OnBeforePrint = [&before](TZeqLabel*) { ++before; };
    divider->OnAfterPrint = [&after](TZeqLabel*) { ++after; };
    const auto pages = RunLog(f);
    ASSERT_EQ(pages.size(), 3u);
    for (const QStringList& page : pages)
        EXPECT_TRUE(page.contains(QStringLiteral("FillRect 60 70 61 220 brush 0 0"))) << page.join('\n').toStdString();
    EXPECT_EQ(before, 3);
    EXPECT_EQ(after, 3);
}

TEST(VerticalDivider, StandsOverItsBandAndNeverMakesItTaller)
{
    TReportFixture f(Rows(1));
    f.Detail->SetHeight(30);
    auto divider = new TZeqVerticalDivider(f.Form);
    // Unparented, the divider has the bounds (0, 1)-(2, 1001).
    EXPECT_EQ(divider->BoundsRect(), (TRect{0, 1, 2, 1001}));
    divider->SetParent(f.Detail);
    // Once in a band of height 30, the divider keeps the requested left edge of 12. Its top
    // becomes 1, its bottom becomes the band's height, and its width comes from the divider width
    // rather than the requested 7.
    divider->SetBounds(12, 40, 7, 7);
    EXPECT_EQ(divider->BoundsRect(), (TRect{12, 1, 14, 30}));
    divider->SetDividerWidth(4);
    // The width is one more than DividerWidth: 4 gives 5.
    EXPECT_EQ(divider->Width(), 5);
    EXPECT_EQ(divider->SpendHeight(f.Page, 100), divider->Height());
    // The divider spends its own height but adds nothing to the printed height, so it never makes
    // the band taller.
    EXPECT_EQ(divider->PrintHeight(f.Page, 100, 0), 0);
    EXPECT_TRUE(divider->EndPrint());
}

// ---- Bar codes

struct ScanCase {
    TZeqBarCodeType Type;
    TZeqDirection Direction;
    QString Data;
    QString Read;  // what the scanner reads
};

class BarCodeScan : public ::testing::TestWithParam<ScanCase> {};

// Played onto an image at the file's resolution, the code reads back with
// zbarimg; lower-case letters are coded as upper case.
TEST_P(BarCodeScan, ReadBackFromTheRenderedPage)
{
    const ScanCase c = GetParam();
    // The test is skipped, not failed, where the scanner is not installed.
    const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (zbar.isEmpty())
        GTEST_SKIP() << "zbarimg is not installed";
    TReportFixture f(Rows(1));
    const bool vertical = c.Direction == bdVertical;
    // The band and label are sized for the direction: 280 x 60 for a horizontal code, 60 x 175 for
    // a vertical one.
    f.Detail->SetHeight(vertical ? 180 : 60);
    auto code = Place<TZeqBarCodeLabel>(f, f.Detail, 20, 0, vertical ? 60 : 280, vertical ? 175 : 60);
    const QString data = c.Data;
    code->SetVariable(f.AddExpr(QStringLiteral("Code"), f.Detail->UpdateLevel(), [data] { return data; }));
    code->SetBarCodeType(c.Type);
    code->SetDirection(c.Direction);
    code->SetNarrowWidth(2);
    code->SetWideWidth(5);
    code->SetHorizontalAlign(laCenter);
    code->SetVerticalAlign(laMiddle);
    f.Run();
    TKivKivFile file;
    file.LoadFromFile(f.FileName());
    // The first page is played onto a white image at the file's size and resolution, then saved as
    // a PNG for the scanner.
    QImage image(file.PageWidth(), file.PageHeight(), QImage::Format_RGB32);
    image.fill(Qt::white);
    HDC dc = CreateImageDC(image, file.PixelsPerInchX(), file.PixelsPerInchY());
    file.PlayPage(dc, 1);
    DeleteDC(dc);
    const QString png = f.Dir.filePath(QStringLiteral("code.png"));
    ASSERT_TRUE(image.save(png));
    QProcess scan;
    scan.start(zbar, {QStringLiteral("--quiet"), QStringLiteral("--raw"), png});
    // The scanner gets up to 60 seconds. With --raw, it prints only the data it reads.
    ASSERT_TRUE(scan.waitForFinished(60000));
    EXPECT_EQ(QString::fromUtf8(scan.readAllStandardOutput()).trimmed(), c.Read);
}

INSTANTIATE_TEST_SUITE_P(Table, BarCodeScan,
                         ::testing::Values(ScanCase{bct3of9, bdHorizontal, QStringLiteral("kiv-42"), QStringLiteral("KIV-42")},
                                           ScanCase{bct3of9, bdVertical, QStringLiteral("A1"), QStringLiteral("A1")},
                                           ScanCase{bct2of5, bdHorizontal, QStringLiteral("123456"),
                                                    QStringLiteral("123456")}));

// Without an active variable the label prints its variable's name as text.
TEST(BarCodeLabel, InactiveVariablePrintsItsName)
{
    TReportFixture f(Rows(1));
    auto code = Place<TZeqBarCodeLabel>(f, f.Detail, 10, 2, 80, 16);
    // The variable is made inactive, so the label prints the variable's name as text at (62, 86)
    // instead of a bar code.
    auto v = f.AddExpr(QStringLiteral("Code"), f.Detail->UpdateLevel(), [] { return QStringLiteral("X"); });
    v->SetActive(false);
    code->SetVariable(v);
    EXPECT_EQ(Flat(RunLog(f)), QStringList({"Text 62 86 Code"}));
    EXPECT_EQ(code->GetDisplayText(), QStringLiteral("Code"));
    // Freeing the variable clears the label's reference, and the display text falls back to the
    // prompt.
    v->Free();
    EXPECT_EQ(code->Variable(), nullptr);
    EXPECT_EQ(code->GetDisplayText(), QStringLiteral("Fill in variable."));
}

// ---- Custom label

// A subclass may draw in DrawLabel instead of a handler; the label draws
// between its background and its border.
class TCrossLabel : public TZeqCustomLabel {
public:
    using TZeqCustomLabel::TZeqCustomLabel;
    // Draws one diagonal across the rectangle it is given. The log shows it after the shading and
    // before the underline.
    void DrawLabel(TKivCanvas& canvas, const TRect& rect, int) override
    {
        canvas.MoveTo(rect.Left, rect.Top);
        canvas.LineTo(rect.Right, rect.Bottom);
    }
};

TEST(CustomLabel, SubclassDrawsBetweenBackgroundAndBorder)
{
    TReportFixture f(Rows(1));
    auto label = Place<TCrossLabel>(f, f.Detail, 10, 2, 80, 16);
    // spMedium is logged as shade 4.
    label->SetShade(spMedium);
    label->SetBorderType(btUnderLine);
    EXPECT_EQ(Flat(RunLog(f)), QStringList({"ShadeRect 60 72 140 88 4", "MoveTo 60 72", "LineTo 140 88",
                                            "FillRect 60 88 141 89 brush 0 0"}));
}

// ---- Form files

TEST(GraphicLabels, FormFileRoundTrip)
{
    QString text;
    QStringList expected;
    // The same handler is given to the written label and registered with the reading host under
    // "DrawIt". Without it, the read report's OnDraw would not draw the same ellipse.
    auto drawIt = [](TZeqLabel*, TKivCanvas* canvas, TRect r) { canvas->Ellipse(r.Left, r.Top, r.Right, r.Bottom); };
    {
        TReportFixture f(Rows(2));
        auto line = MakeLine(f, ltDiagonalRight, 2);
        line->SetName(QStringLiteral("Line1"));
        auto shape = MakeShape(f, zstRoundSquare, 40, 16, 3);
        shape->SetName(QStringLiteral("Shape1"));
        shape->Brush().SetColor(clRed);
        // The 12 x 6 logo is stretched into 40 x 20 with the aspect kept. The scale is 40 / 12 =
        // 20 / 6, so it fills the label exactly, from 250 to 290 and 50 to 70.
        auto image = Place<TZeqImageLabel>(f, f.PageHead, 200, 0, 40, 20);
        image->SetName(QStringLiteral("Logo"));
        TMemoryStream s;
        const QByteArray png = Png(12, 6);
        s.WriteBuffer(png.constData(), png.size());
        s.SetPosition(0);
        image->Picture().LoadFromStream(s);
        image->SetStretch(true);
        image->SetAspect(true);
        image->SetCenter(true);
        auto divider = Place<TZeqVerticalDivider>(f, f.Detail, 150, 0, 0, 0);
        divider->SetName(QStringLiteral("Divider1"));
        divider->SetDividerWidth(3);
        divider->SetDividerColor(clNavy);
        auto code = Place<TZeqBarCodeLabel>(f, f.Detail, 160, 2, 100, 16);
        code->SetName(QStringLiteral("Code1"));
        code->SetVariable(f.AddField(QStringLiteral("NameField"), QStringLiteral("Name")));
        code->SetNarrowWidth(2);
        code->SetWideWidth(6);
        code->BarCodeBrush().SetColor(clBlue);
        code->SetWidthInInches_1000(true);
        auto custom = Place<TZeqCustomLabel>(f, f.Foot, 0, 0, 30, 10);
        custom->SetName(QStringLiteral("Custom1"));
        custom->OnDraw.Set(QStringLiteral("DrawIt"), drawIt);
        custom->SetShade(spLight);
        // The log and form text are taken inside the block, before the first fixture goes away.
        expected = Flat(RunLog(f));
        text = WriteFormText(f.Form);
    }
    for (const char* needle : {"object Line1: TZeqLine", "LineType = ltDiagonalRight", "Pen.Width = 2",
                               "ShapeType = zstRoundSquare", "Picture.Data = {", "KeepAspect = True",
                               "DividerWidth = 3", "DividerColor = clNavy", "Variable = NameField",
                               "NarrowWidth = 2", "WidthInInches_1000 = True", "OnDraw = DrawIt",
                               "Shade = spLight"})
        EXPECT_TRUE(text.contains(QLatin1String(needle))) << needle << "\n" << text.toStdString();
    ASSERT_TRUE(expected.contains(QStringLiteral("StretchDraw 250 50 290 70 of 12x6")))
        << expected.join('\n').toStdString();

    // The fixture's own form is freed and replaced by an empty host, so the report, bands and
    // labels all come from the form text.
    TReportFixture g;  // the host of the read form, with the handler
    g.Form->Free();
    g.Form = new TRunHost(nullptr);
    g.Form->Handlers().Add<TZeqLabel*, TKivCanvas*, TRect>(QStringLiteral("DrawIt"), drawIt);
    ReadFormText(text, g.Form);
    auto image = dynamic_cast<TZeqImageLabel*>(g.Form->FindComponent(QStringLiteral("Logo")));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Picture().Width(), 12);
    auto code = dynamic_cast<TZeqBarCodeLabel*>(g.Form->FindComponent(QStringLiteral("Code1")));
    ASSERT_TRUE(code);
    EXPECT_EQ(code->BarCodeBrush().Color(), clBlue);
    EXPECT_EQ(code->Variable(), g.Form->FindComponent(QStringLiteral("NameField")));
    // The read report draws what the written one drew.
    g.Report = dynamic_cast<TZeqReport*>(g.Form->FindComponent(QStringLiteral("Report")));
    ASSERT_TRUE(g.Report);
    // The read data set gets the same two rows, and the page writes to g's file name so that
    // RunLog finds the page file it loads.
    static_cast<TMemDataSet*>(g.Form->FindComponent(QStringLiteral("Data")))->LoadFromCSV(Rows(2));
    g.Report->Pages().front()->SetKivFileName(g.FileName());
    EXPECT_EQ(Flat(RunLog(g)), expected);
}

// Picture data in a form file is hostile: bytes that are no picture refuse
// the form with the line they stand on.
TEST(GraphicLabels, FormFileWithBadPictureDataIsRefused)
{
    const QString text = QStringLiteral("object Host: TRunHost\n"
                                        "  object Report: TZeqReport\n"
                                        "    object Page: TZeqGrouppage\n"
                                        "      object Band: TZeqBand\n"
                                        "        object Logo: TZeqImageLabel\n"
                                        "          Picture.Data = {\n"
                                        "            89504E470D0A1A0A0000}\n"
                                        "        end\n"
                                        "      end\n"
                                        "    end\n"
                                        "  end\n"
                                        "end\n");
    // The test classes must be registered so that the class names in the text resolve.
    RegisterRunTestClasses();
    try {
        TComponent* form = CreateFromFormText(text, nullptr);
        form->Free();
        FAIL() << "accepted";
    } catch (const EFormError& e) {
        EXPECT_TRUE(e.Line() == 6 || e.Line() == 7) << e.Message().toStdString();
    }
}

TEST(GraphicLabels, PublishedDefaults)
{
    struct Case {
        const TClassInfo& Info;
        std::vector<const char*> Names;
    };
    // Each class must publish its listed properties and the common label properties, and must be
    // found by its name.
    for (const Case& c :
         {Case{TZeqLine::StaticClassInfo(), {"Pen", "AlignVertical", "AlignHorizontal", "LineType", "Transparent"}},
          Case{TZeqShape::StaticClassInfo(), {"Brush", "Pen", "ShapeType"}},
          Case{TZeqImageLabel::StaticClassInfo(),
               {"Picture", "Center", "KeepAspect", "KeepBorderAspect", "Variable", "Stretch", "BorderType"}},
          Case{TZeqVerticalDivider::StaticClassInfo(), {"Color", "ParentColor", "DividerWidth", "DividerColor"}},
          Case{TZeqBarCodeLabel::StaticClassInfo(),
               {"Variable", "Align", "Color", "ParentColor", "Transparent", "BorderType", "Direction", "NarrowWidth",
                "WideWidth", "BarCodeBrush", "AlignVertical", "AlignHorizontal", "BorderMargin", "BarCodeType",
                "WidthInInches_1000"}},
          Case{TZeqCustomLabel::StaticClassInfo(), {"OnDraw", "Transparent", "BorderType", "Shade"}}}) {
        for (const char* name : c.Names)
            EXPECT_NE(c.Info.FindProperty(QString::fromLatin1(name)), nullptr) << c.Info.Name().toStdString() << name;
        for (const char* name : {"LabelPrintWhen", "OnBeforePrint", "OnAfterPrint", "Row", "RtfPrint"})
            EXPECT_NE(c.Info.FindProperty(QString::fromLatin1(name)), nullptr) << c.Info.Name().toStdString() << name;
        EXPECT_NE(FindClass(c.Info.Name()), nullptr);
    }
    // A new label of each kind writes none of its published values: each is its default.
    TReportFixture f;
    for (TZeqLabel* label : std::initializer_list<TZeqLabel*>{
             new TZeqLine(f.Form), new TZeqShape(f.Form), new TZeqImageLabel(f.Form), new TZeqVerticalDivider(f.Form),
             new TZeqBarCodeLabel(f.Form), new TZeqCustomLabel(f.Form)}) {
        for (const TPropInfo* p : label->ClassInfo()->Properties()) {
            // Only properties with a stored value default are checked. Class, component and method
            // kinds are skipped, as are those with no default.
            const bool valued = p->Kind != TTypeKind::tkClass && p->Kind != TTypeKind::tkComponent &&
                                p->Kind != TTypeKind::tkMethod && !std::holds_alternative<std::monostate>(p->Default);
            if (valued && p->Name != QLatin1String("Color")) {
                EXPECT_TRUE(p->IsDefault(*label)) << label->ClassName().toStdString() << "." << p->Name.toStdString();
            }
        }
    }
}

// Metafile pictures print: a LibreOffice EMF and WMF as the variable's value.
TEST(ImageLabel, MetafileValuesPrint)
{
    // Each metafile is printed both at natural size and stretched.
    for (const char* name : {"drawing.emf", "drawing.wmf"}) {
        QFile file(QStringLiteral(KIV_FIXTURES "/metafile/") + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const QByteArray bytes = file.readAll();
        for (const bool stretch : {false, true}) {
            TReportFixture f(Rows(1));
            auto image = Place<TZeqImageLabel>(f, f.Detail, 10, 2, 80, 16);
            image->SetVariable(GraphicVar(f, QStringLiteral("Pic"), [bytes] { return bytes; }));
            image->SetStretch(stretch);
            TShownErrorList errors;
            // 98.56 x 72.10 mm is 373 x 273 pixels at 96 per inch
            EXPECT_EQ(Flat(RunLog(f)), QStringList(stretch ? "StretchDraw 60 72 140 88 of 373x273"
                                                           : "StretchDraw 60 72 433 345 of 373x273"))
                << name;
            EXPECT_EQ(errors.Messages, QStringList());
        }
    }
}

// A run-length picture of a few bytes stays a few bytes in the form file and
// in the page file, however many pixels it decodes to.
TEST(ImageLabel, ARunLengthPictureSavesAsItsOwnBytes)
{
    // 1000 x 1000 pixels (as many as a picture of so few bytes may decode
    // to), two colours, four runs of 255 and the end of the bitmap
    QByteArray rle(14 + 40 + 8, '\0');
    // Writes v low byte first at position at.
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            rle[at + i] = char(v >> (8 * i));
    };
    const QByteArray bits = QByteArray::fromHex("FF01FF01FF01FF010001");
    rle[0] = 'B', rle[1] = 'M';
    // The file size counts the headers and the run-length bits. The data offset is the 54-byte
    // header plus the two 4-byte palette entries.
    put32(2, uint32_t(rle.size() + bits.size()));
    put32(10, uint32_t(rle.size()));
    put32(14, 40), put32(18, 1000), put32(22, 1000);
    rle[26] = 1, rle[28] = 8;
    put32(30, 1 /* run-length, 8 bits */), put32(34, uint32_t(bits.size())), put32(46, 2);
    put32(54, 0x00FFFFFF), put32(58, 0x000000FF);
    rle += bits;
    ASSERT_LT(rle.size(), 200);

    TReportFixture f(Rows(2));
    auto image = Place<TZeqImageLabel>(f, f.Detail, 10, 2, 80, 16);
    image->SetName(QStringLiteral("Photo"));
    const qsizetype before = WriteFormText(f.Form).size();
    TMemoryStream s;
    s.WriteBuffer(rle.constData(), rle.size());
    s.SetPosition(0);
    image->Picture().LoadFromStream(s);
    ASSERT_FALSE(image->Picture().Empty());
    TMemoryStream saved;
    image->Picture().SaveToStream(saved);
    // The saved picture is exactly as long as the bytes loaded, not the size of 1000 x 1000
    // decoded pixels.
    EXPECT_EQ(saved.Size(), rle.size());
    // The form text grows by less than 1024 characters when the picture is added.
    EXPECT_LT(WriteFormText(f.Form).size() - before, 1024);
    TShownErrorList errors;
    // The picture prints at natural size once per record, at the second band's corner 20 lower.
    EXPECT_EQ(Flat(RunLog(f)), QStringList({"DrawBitmap 60 72", "DrawBitmap 60 92"}));
    EXPECT_EQ(errors.Messages, QStringList());
    // The page file for two prints stays under 64 KiB.
    EXPECT_LT(QFileInfo(f.FileName()).size(), 64 * 1024);
}

} // namespace

// Playing pages back: what a page file plays onto a device is what the
// canvas draws on it directly, scaled from the file's resolution to the
// device's at the file's zoom; objects live for one page; export mode hands
// every record to a filter; custom records reach their handlers.
#include "PlaybackTestUtil.h"
#include "gdi/GdiTestUtil.h"

#include "platform/rtl/KivMath.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Pictures.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <cmath>
#include <gtest/gtest.h>

using namespace kiv;
using namespace kivtest;

namespace {

// ---- The canvas drawing directly and the same drawing played back

QString FaceOf(const LOGFONTW& lf) { return FaceNameOf(lf); }

// Calls whose pen width is scaled to the device when `Line` is given `scaledPen`; other drawing
// calls keep the width of the pen as selected, as the printer test shows for `LineTo`.
const QSet<QString> kShapes = {"Rectangle", "RoundRect", "Ellipse", "Arc", "Chord", "Pie", "Polygon", "Polyline"};
// Only these calls are compared between the direct drawing and playback. Object creation,
// selection and state setters are left out, so each compared line carries the state it draws with
// instead.
const QSet<QString> kDrawing = kShapes + QSet<QString>{"TextOutW", "ExtTextOutW",   "MoveToEx",         "LineTo",
                                                       "FillRect", "StretchDIBits", "StretchDrawImage", "SetPixel"};

// One combination of the file's resolution, the device's resolution and the zoom. `DevX` gives
// device pixels per inch at the zoom, and `X` maps a file pixel to a device pixel. For example, 96
// ppi on a 600-dpi device at 100 % gives `X(10) = MulDiv(10, 600, 96) = 63`, because `MulDiv`
// rounds 62.5 up.
struct Scaling {
    int ppi;  // the file's resolution
    int dpi;  // the device's
    int zoom; // percent
    // At 100 % the device resolution is used unchanged; otherwise it is rounded through `MulDiv`.
    // For example, 600 dpi at 75 % gives 450, and 96 dpi at 50 % gives 48.
    int DevX() const { return zoom == 100 ? dpi : MulDiv(dpi, zoom, 100); }
    int X(int v) const { return MulDiv(v, DevX(), ppi); }
};

// One drawing call as text: its arguments and the state it draws with.
QString Line(const TGdiRecord& r, const std::function<int(int)>& x = {}, bool scaledPen = false,
             const Scaling* font = nullptr)
{
    // Without a mapping the numbers stay as recorded, which is how `Played` uses this for values
    // the device already received in its own units.
    auto X = [&](int v) { return x ? x(v) : v; };
    // A copy, so the record read from the device is left as it was.
    std::vector<int32_t> a = r.Args;
    // Indexes 0 and 1 are the text position. Index 2 holds the options, which are not scaled.
    // Indexes 3 to 6 are the clipping rectangle, whose right and bottom edges are mapped as the
    // left or top edge plus the scaled size.
    if (r.Call == "ExtTextOutW") {
        a[0] = X(a[0]);
        a[1] = X(a[1]);
        // Map the left and top edges first, since the far edges are built from them.
        const int l = X(a[3]), t = X(a[4]);
        // The size is scaled rather than the edge, so rounding happens once. With 96 ppi on 600
        // dpi, a rectangle from 10 to 20 gives `63 + X(10) = 126`, where scaling 20 alone would
        // give 125.
        a[5] = l + X(a[5] - a[3]);
        a[6] = t + X(a[6] - a[4]);
        a[3] = l;
        a[4] = t;
    } else if (r.Call == "FillRect") {
        const int l = X(a[0]), t = X(a[1]);
        a[2] = l + X(a[2] - a[0]);
        a[3] = t + X(a[3] - a[1]);
        a[0] = l;
        a[1] = t;
    } else {
        for (int32_t& v : a)
            v = X(v);
    }
    // The line is the call name, then its arguments, then any text in quotes, then the pen, brush,
    // font and text state.
    QString line = r.Call;
    for (int32_t v : a)
        line += QStringLiteral(" %1").arg(v);
    if (!r.Text.isEmpty())
        line += QStringLiteral(" \"%1\"").arg(r.Text);
    // A shape's border width is scaled only when the caller asks. `DirectExpectation` asks only
    // after a pen object has been selected, so a width taken before any pen selection is compared
    // unscaled.
    int width = r.Pen.lopnWidth.x;
    if (scaledPen && kShapes.contains(r.Call))
        width = X(width);
    // Only a negative height is mapped: it goes to points at the file's resolution, then to pixels
    // at the device's per inch. For example, -13 at 96 ppi is 10 points, which becomes -83 at 600
    // dpi and -7 at 48 pixels per inch (96 dpi at 50 %), the figures the printer and preview
    // checks expect.
    int height = r.Font.lfHeight;
    if (font && height < 0)
        height = -MulDiv(MulDiv(-height, 72, font->ppi), font->DevX(), 72);
    // For `FillRect` the brush compared is the object the call was given, `r.Object`, not the
    // brush selected in the context.
    line += QStringLiteral(" | pen %1 %2 %3 | brush %4 %5 | font %6 %7 %8 %9%10%11 esc=%12 cs=%13 | text %14 bk %15 "
                           "mode %16 align %17")
                .arg(r.Pen.lopnStyle)
                .arg(width)
                .arg(r.Pen.lopnColor)
                .arg(r.Call == "FillRect" ? r.Object.Brush.lbStyle : r.Brush.lbStyle)
                .arg(r.Call == "FillRect" ? r.Object.Brush.lbColor : r.Brush.lbColor)
                .arg(FaceOf(r.Font))
                .arg(height)
                .arg(r.Font.lfWeight)
                .arg(int(r.Font.lfItalic))
                .arg(int(r.Font.lfUnderline))
                .arg(int(r.Font.lfStrikeOut))
                .arg(r.Font.lfEscapement)
                .arg(int(r.Font.lfCharSet))
                .arg(r.TextColor)
                .arg(r.BkColor)
                .arg(r.BkMode)
                .arg(r.TextAlign);
    return line;
}

// What the canvas draws on a device of the file's resolution, each call
// mapped as playback at the given scaling must give it back.
QStringList DirectExpectation(const std::function<void(TKivCanvas&)>& draw, const Scaling& s)
{
    // The canvas draws at the file's own resolution. The expectation is then obtained by mapping
    // these calls with `s`, not by drawing at the device's resolution.
    RecordingDC device(s.ppi);
    TKivCanvas canvas;
    // The canvas gets the same resolution `RecordPages` records with, so both paths start from the
    // same pixel values.
    canvas.SetPixelsPerInchX(s.ppi);
    canvas.SetPixelsPerInchY(s.ppi);
    canvas.SetHandle(device.dc);
    draw(canvas);
    // The records are read only after the canvas has let go of the device context.
    canvas.SetHandle(nullptr);
    QStringList out;
    // This flag becomes true at the first pen `SelectObject` and stays true, so later shapes have
    // their border widths scaled.
    bool penSelected = false;
    // Wraps `Scaling::X` for `Line`'s mapping argument.
    const auto scale = [&](int v) { return s.X(v); };
    for (const TGdiRecord& r : device.Records()) {
        if (r.Call == "SelectObject" && r.Object.Kind == TGdiObjectKind::Pen)
            penSelected = true;
        // Every drawing call is kept, with its arguments, its pen width and its negative font
        // height mapped to the device.
        if (kDrawing.contains(r.Call))
            out << Line(r, scale, penSelected, &s);
    }
    return out;
}

// The zoom is set on the file and stays set after the call. Both axes get the same zoom, and the
// recorded values are compared as the device received them, with no mapping.
QStringList Played(TKivKivFile& file, const Scaling& s, int page = 1)
{
    RecordingDC device(s.dpi);
    file.SetHorzScale(s.zoom);
    file.SetVertScale(s.zoom);
    file.PlayPage(device.dc, page);
    QStringList out;
    for (const TGdiRecord& r : device.Records())
        if (kDrawing.contains(r.Call))
            out << Line(r);
    return out;
}

// Builds a `TFont` from a face name, a size, a colour and optional styles, for the `SetFont` calls
// below.
TFont Font(const char* name, int size, TColor color, TFontStyles style = 0)
{
    TFont f;
    f.SetName(QString::fromLatin1(name));
    f.SetSize(size);
    f.SetColor(color);
    f.SetStyle(style);
    return f;
}

// Builds a `TPen` from a width, a colour and an optional style, solid by default.
TPen Pen(int width, TColor color, TPenStyle style = TPenStyle::psSolid)
{
    TPen p;
    p.SetWidth(width);
    p.SetColor(color);
    p.SetStyle(style);
    return p;
}

// Builds a `TBrush` from a colour and an optional style, solid by default.
TBrush Brush(TColor color, TBrushStyle style = TBrushStyle::bsSolid)
{
    TBrush b;
    b.SetColor(color);
    b.SetStyle(style);
    return b;
}

} // namespace

TEST(Playback, GivesBackTheCanvasCallsScaledToTheDevice)
{
    // A named drawing routine, run once through the canvas directly and once through a recorded
    // page file.
    struct Case {
        const char* name;
        std::function<void(TKivCanvas&)> draw;
    };
    // The cases cover text with different alignments, lines out to 16-bit coordinate limits, each
    // shape kind with changing pens and brushes, and fills with opaque and clear text rectangles.
    const Case cases[] = {
        {"text",
         [](TKivCanvas& c) {
             c.SetFont(Font("Arial", 10, clRed, fsBold));
             c.SetTextAlign(TA_BASELINE | TA_LEFT);
             c.Textout(96, 48, QStringLiteral("at one inch"));
             c.SetFont(Font("Times New Roman", 14, clBlue, fsItalic | fsUnderline));
             c.PTextOut(-5, 700, u"pchar", 5);
             c.SetTextAlign(TA_RIGHT | TA_TOP);
             c.ExtTextout(300, 20, ETO_CLIPPED, Rect(250, 10, 310, 40), u"ext text", 8);
         }},
        {"lines",
         [](TKivCanvas& c) {
             c.SetPen(Pen(1, clNavy));
             c.MoveTo(10, 10);
             c.LineTo(500, 10);
             c.SetPen(Pen(3, clGreen, TPenStyle::psDash));
             c.LineTo(500, 777);
             // These coordinates sit at the limits of a signed 16-bit value, so playback must pass
             // them on like the canvas does.
             c.MoveTo(-20, 32767);
             c.LineTo(32767, -32768);
         }},
        {"shapes",
         [](TKivCanvas& c) {
             c.SetPen(Pen(1, clBlack));
             c.SetBrush(Brush(clYellow));
             c.Rectangle(10, 10, 20, 20);
             c.SetPen(Pen(2, clMaroon));
             c.Ellipse(100, 50, 333, 77);
             c.SetBrush(Brush(clSilver, TBrushStyle::bsCross));
             c.RoundRect(7, 9, 401, 203, 20, 30);
             // A zero-width inside-frame pen, so the border-width mapping is checked at zero.
             c.SetPen(Pen(0, clRed, TPenStyle::psInsideFrame));
             c.Rectangle(-3, -3, 1001, 999);
             c.SetPen(Pen(2, clPurple));
             c.Arc(10, 10, 110, 60, 110, 35, 10, 35);
             c.Chord(10, 70, 110, 120, 110, 95, 10, 95);
             c.Pie(120, 10, 220, 110, 220, 60, 170, 10);
             c.Polygon({{300, 10}, {400, 110}, {200, 110}});
             c.Polyline({{0, 500}, {50, 450}, {100, 500}, {150, 450}});
         }},
        {"fills and opaque text",
         [](TKivCanvas& c) {
             c.SetFont(Font("Courier New", 9, clBlack));
             c.SetBrush(Brush(clRed));
             c.FillRect(Rect(10, 10, 20, 20));
             c.FillRect(Rect(13, 17, 1000, 18));
             c.TextRect(Rect(10, 30, 200, 50), 12, 32, QStringLiteral("opaque"));
             c.SetBrush(Brush(clWhite, TBrushStyle::bsClear));
             c.TextRect(Rect(10, 60, 200, 80), 12, 62, QStringLiteral("clear"));
             c.SetBkColor(clLime);
             c.Textout(5, 5, QStringLiteral("on lime"));
         }},
    };
    // The scalings cover same-size output, larger and smaller devices, zooms below and above 100
    // %, and files recorded at a higher resolution than the device. For example, `{600, 96, 200}`
    // gives a `DevX` of 192, so `X(v) = v * 192 / 600`.
    const Scaling scalings[] = {{96, 96, 100},  {96, 600, 100}, {96, 96, 50},   {300, 96, 100},
                                {96, 300, 150}, {72, 600, 75},  {600, 96, 200}, {96, 1200, 400}};
    for (const Case& c : cases) {
        for (const Scaling& s : scalings) {
            SCOPED_TRACE(QStringLiteral("%1 at %2 ppi on %3 dpi, zoom %4")
                             .arg(c.name)
                             .arg(s.ppi)
                             .arg(s.dpi)
                             .arg(s.zoom)
                             .toStdString());
            // The page file is recorded at the file's resolution through the same routine; the job
            // object is not needed here.
            auto file = RecordPages(s.ppi, [&](TKivCanvas& canvas, TKivOutput&) { c.draw(canvas); });
            const QStringList expected = DirectExpectation(c.draw, s);
            // A case that drew nothing would make both lists empty and pass unchecked.
            ASSERT_FALSE(expected.isEmpty());
            EXPECT_EQ(Played(*file, s), expected);
        }
    }
}

// Composite drawing calls must expand into the same device calls when played back. These include
// justified text, shading, check boxes, pictures, bitmaps from a stream and bar codes.
TEST(Playback, DrawingUtilitiesDrawAsTheCanvasDoes)
{
    // An 8 by 6 blue picture, saved once into `bmp` for the calls that take a bitmap stream.
    TBitmap picture;
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::blue);
    picture.SetImage(image);
    TMemoryStream bmp;
    picture.SaveToStream(bmp);
    const auto draw = [&](TKivCanvas& c) {
        c.SetFont(Font("Arial", 10, clBlack));
        c.SetBrush(Brush(clBlack));
        c.SetTextAlign(TA_LEFT | TA_BASELINE);
        c.TextJustify(Rect(10, 10, 300, 30), 10, 25, QStringLiteral("spread over the line"), false,
                      Rect(10, 10, 300, 200));
        c.TextJustify(Rect(10, 30, 300, 50), 10, 45, QStringLiteral("last line"), true, Rect(10, 10, 300, 200));
        c.ShadeRect(Rect(0, 0, 40, 40), spDark);
        c.DrawCheckBox(Rect(50, 50, 70, 70), kcsCheck, clRed, 2);
        c.DrawCheckBox(Rect(80, 50, 100, 70), kcsCross, clBlue, 1);
        c.Draw(120, 10, &picture);
        c.StretchDraw(Rect(140, 10, 180, 40), &picture);
        c.DrawBitmap(200, 10, &bmp);
        c.StretchDrawBitmap(Rect(220, 10, 260, 50), &bmp);
        c.Print3of9Barcode(10, 100, 0, 40, 2, 5, false, false, QStringLiteral("KIV-39"));
        c.Print2of5Barcode(10, 150, 30, 0, 10, 25, true, true, QStringLiteral("1234"));
    };
    // Device and file share a resolution at 100 %, so the mapping leaves every value as it is.
    // Only the expansion of each utility is compared.
    for (const int ppi : {96, 300}) {
        SCOPED_TRACE(ppi);
        const Scaling same{ppi, ppi, 100};
        auto file = RecordPages(ppi, [&](TKivCanvas& canvas, TKivOutput&) { draw(canvas); });
        const QStringList expected = DirectExpectation(draw, same);
        // More than 30 drawing calls shows the utilities, the bar codes above all, were expanded
        // rather than dropped.
        EXPECT_GT(expected.size(), 30);
        EXPECT_EQ(Played(*file, same), expected);
    }
}

TEST(Playback, ScalesToThePrinterAndTheZoomAsTheArithmeticSays)
{
    auto file = RecordPages(96, [](TKivCanvas& c, TKivOutput&) {
        c.SetFont(Font("Arial", 10, clBlack));
        c.SetPen(Pen(1, clBlack));
        c.SetBrush(Brush(clRed));
        c.Textout(96, 96, QStringLiteral("x"));
        c.FillRect(Rect(10, 10, 20, 20));
        c.Rectangle(10, 10, 20, 20);
        c.MoveTo(0, 0);
        c.LineTo(96, 0);
    });
    {
        // 96 pixels per inch on a 600-dpi printer at 100 %
        RecordingDC printer(600);
        // No zoom was set on this file, so the page plays at the 100 % the check below assumes.
        file->PlayPage(printer.dc, 1);
        const auto text = printer.Calls("TextOutW");
        ASSERT_EQ(text.size(), 1u);
        // Each coordinate is scaled by 600 / 96, so 96 becomes 600.
        EXPECT_EQ(text[0].Args, (std::vector<int32_t>{600, 600}));
        // A 10-point font is made for 600 dpi: `-MulDiv(10, 600, 72)` is -83.
        EXPECT_EQ(text[0].Font.lfHeight, -MulDiv(10, 600, 72));
        const auto fill = printer.Calls("FillRect");
        ASSERT_EQ(fill.size(), 1u);
        // the width 10 scales to 63: the right edge is not scaled on its own
        EXPECT_EQ(fill[0].Args, (std::vector<int32_t>{63, 63, 126, 126}));
        const auto rect = printer.Calls("Rectangle");
        ASSERT_EQ(rect.size(), 1u);
        // `Rectangle` corners are scaled one by one: 20 becomes `MulDiv(20, 600, 96) = 125`, one
        // short of the fill's right edge.
        EXPECT_EQ(rect[0].Args, (std::vector<int32_t>{63, 63, 125, 125}));
        // `MulDiv(1, 600, 96)` is 6.25, which rounds to 6.
        EXPECT_EQ(rect[0].Pen.lopnWidth.x, 6); // a 1-pixel border becomes 6 pixels
        const auto line = printer.Calls("LineTo");
        ASSERT_EQ(line.size(), 1u);
        EXPECT_EQ(line[0].Args, (std::vector<int32_t>{600, 0}));
        EXPECT_EQ(line[0].Pen.lopnWidth.x, 1); // lines use the pen as selected
    }
    {
        // the preview at 50 % on a 96-dpi screen
        RecordingDC screen(96, DT_RASDISPLAY);
        // Zoom is set per axis on the file and halves the device's 96 pixels per inch to 48 for
        // this play.
        file->SetHorzScale(50);
        file->SetVertScale(50);
        file->PlayPage(screen.dc, 1);
        const auto text = screen.Calls("TextOutW");
        ASSERT_EQ(text.size(), 1u);
        // 96 file pixels at 48 device pixels per inch on a 96-ppi file give 48.
        EXPECT_EQ(text[0].Args, (std::vector<int32_t>{48, 48}));
        EXPECT_EQ(text[0].Font.lfHeight, -7);
    }
}

TEST(Playback, BitmapsScaleWithTheZoomAndTheDevice)
{
    // a 40 x 20 bitmap that states 96 pixels per inch, one that states none,
    // recorded at 96 and at 300 pixels per inch; the drawn rectangle's far
    // edges are inclusive
    QImage image(40, 20, QImage::Format_RGB32);
    // The image's pixels are 40 by 20, which drives every expected width and height below.
    image.fill(Qt::blue);
    TBitmap picture;
    picture.SetImage(image);
    TMemoryStream stated;
    picture.SaveToStream(stated);
    // `bare` is a copy of the saved bitmap in which the two resolution fields, 4 bytes each after
    // the 14-byte file header, are set to zero.
    TMemoryStream bare;
    bare.CopyFrom(stated, 0);
    const int32_t none = 0;
    for (const int64_t at : {14 + 24, 14 + 28}) {  // pixels per metre, across and down
        bare.SetPosition(at);
        bare.WriteBuffer(&none, 4);
    }
    struct Case {
        int ppi, dpi, zoomX, zoomY;
        bool ownResolution;
        int w, h;  // device pixels covered
    };
    // The expected sizes follow the stated or file resolution. A bitmap stating 96 ppi on 300 dpi
    // covers `40 * 300 / 96 = 125` pixels plus the inclusive edge, so 126. In a 300-ppi file at 96
    // dpi and 50 %, the stated 96 ppi still gives 40 pixels at 48 per inch, so 20 plus 1. A bare
    // bitmap takes the file's resolution: at 300 ppi on 600 dpi it covers 80 plus 1, so 81.
    const Case cases[] = {
        {96, 96, 100, 100, true, 41, 21},  {96, 96, 50, 50, true, 21, 11},    {96, 96, 200, 200, true, 81, 41},
        {96, 300, 100, 100, true, 126, 63}, {96, 300, 50, 75, true, 63, 48},  {300, 96, 50, 50, true, 21, 11},
        {300, 600, 100, 100, false, 81, 41}, {300, 300, 50, 50, false, 21, 11}, {96, 192, 75, 75, false, 61, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ppi << " ppi on " << c.dpi << " dpi at " << c.zoomX << "/" << c.zoomY
                                        << (c.ownResolution ? " stated" : " bare"));
        auto file = RecordPages(c.ppi, [&](TKivCanvas& canvas, TKivOutput&) {
            canvas.DrawBitmap(10, 10, c.ownResolution ? &stated : &bare);
        });
        file->SetHorzScale(c.zoomX);
        file->SetVertScale(c.zoomY);
        // An image device of 400 by 300 pixels at the case's resolution. The rectangle checked is
        // `InkBox` of the finished image.
        kiv::test::TImageDC device(400, 300, c.dpi);
        file->PlayPage(device.DC, 1);
        const QRect ink = kiv::test::InkBox(device.Done());
        // The top-left corner is the recorded point 10, 10, mapped per axis with that axis's zoom.
        EXPECT_EQ(ink.topLeft(), QPoint(MulDiv(10, MulDiv(c.dpi, c.zoomX, 100), c.ppi),
                                         MulDiv(10, MulDiv(c.dpi, c.zoomY, 100), c.ppi)));
        EXPECT_EQ(ink.size(), QSize(c.w, c.h));
    }
}

TEST(Playback, ZeroWidthFillStaysVisibleOnAScreenOnly)
{
    // One fill has zero width and the other has its bottom above its top.
    auto file = RecordPages(96, [](TKivCanvas& c, TKivOutput&) {
        c.SetBrush(Brush(clBlack));
        c.FillRect(Rect(50, 10, 50, 200)); // a vertical rule
        c.FillRect(Rect(10, 80, 200, 79)); // upside down
    });
    RecordingDC screen(96, DT_RASDISPLAY);
    file->PlayPage(screen.dc, 1);
    const auto onScreen = screen.Calls("FillRect");
    ASSERT_EQ(onScreen.size(), 2u);
    // On a screen the zero-width rule is widened to one pixel: 50 to 51.
    EXPECT_EQ(onScreen[0].Args, (std::vector<int32_t>{50, 10, 51, 200}));
    // The reversed fill, with top 80 and bottom 79, becomes a one-pixel band from 80 to 81.
    EXPECT_EQ(onScreen[1].Args, (std::vector<int32_t>{10, 80, 200, 81}));
    RecordingDC printer(600);
    file->PlayPage(printer.dc, 1);
    const auto printed = printer.Calls("FillRect");
    ASSERT_EQ(printed.size(), 2u);
    // On the printer the rule keeps zero width: 50 maps to 313, and the height 190 is scaled as a
    // size, `MulDiv(190, 600, 96) = 1188`, then added to the mapped top of 63.
    EXPECT_EQ(printed[0].Args, (std::vector<int32_t>{313, 63, 313, 63 + MulDiv(190, 600, 96)}));
}

TEST(Playback, TextRectAndFillsFollowTheBrushSelectedOnThePage)
{
    // Page 1 selects no brush; page 2 selects a solid one.
    TKivKivFile f;
    // The file is built directly with its own drawing methods. The brush set on page 2 switches to
    // clear before the last text rectangle.
    f.BeginDoc();
    f.FillRect(Rect(0, 0, 10, 10));
    f.TextRect(Rect(0, 0, 50, 20), 1, 1, QStringLiteral("no brush"));
    f.NewPage();
    f.SetBrush(Brush(clRed));
    f.FillRect(Rect(0, 0, 10, 10));
    f.TextRect(Rect(0, 0, 50, 20), 1, 1, QStringLiteral("solid"));
    f.SetBrush(Brush(clRed, TBrushStyle::bsClear));
    f.TextRect(Rect(0, 0, 50, 20), 1, 1, QStringLiteral("clear"));
    f.EndDoc();

    RecordingDC second(96);
    f.PlayPage(second.dc, 2);
    // Only the fill made after the solid brush is played.
    EXPECT_EQ(second.Calls("FillRect").size(), 1u);
    const auto texts2 = second.Calls("ExtTextOutW");
    ASSERT_EQ(texts2.size(), 2u);
    // With the solid brush, the text rectangle is opaque as well as clipped.
    EXPECT_EQ(uint32_t(texts2[0].Args[2]), ETO_CLIPPED | ETO_OPAQUE);
    // With the clear brush, the rectangle is only clipped.
    EXPECT_EQ(uint32_t(texts2[1].Args[2]), ETO_CLIPPED);

    // whichever page was played before, page 1 has no brush
    RecordingDC first(96);
    // Page 1 is played after page 2 on a new device, so a brush left over from page 2 would show
    // up here.
    f.PlayPage(first.dc, 1);
    EXPECT_TRUE(first.Calls("FillRect").empty());
    const auto texts1 = first.Calls("ExtTextOutW");
    ASSERT_EQ(texts1.size(), 1u);
    EXPECT_EQ(uint32_t(texts1[0].Args[2]), ETO_CLIPPED);
}

TEST(Playback, DeviceObjectsLiveForOnePage)
{
    // Font, pen and brush are set on page 1 only. The text on page 2 still draws with the canvas's
    // font, so page 2 has to bring its own font.
    auto file = RecordPages(96, [](TKivCanvas& c, TKivOutput& job) {
        c.SetFont(Font("Arial", 12, clBlack));
        c.SetPen(Pen(2, clBlue));
        c.SetBrush(Brush(clGreen));
        c.Rectangle(0, 0, 10, 10);
        job.NewPage();
        c.Textout(0, 0, QStringLiteral("second"));
    });
    RecordingDC device(300);
    // Playing page 1, then page 2, then page 1 again checks that no object outlives the page it
    // was created for.
    for (int page : {1, 2, 1}) {
        file->PlayPage(device.dc, page);
        // After each page, no entry of the object table holds a created or selected font, pen or
        // brush.
        for (int i = 0; i < file->ObjectCount(); ++i) {
            const TKivKivFileObject* o = file->Objects(i);
            EXPECT_FALSE(o->Font || o->Pen || o->Brush) << "entry " << i;
            EXPECT_FALSE(o->SelectFont || o->SelectPen || o->SelectBrush) << "entry " << i;
        }
    }
    // the device context holds stock objects again
    const TGdiRecord& last = device.Records().back();
    // The last device call restores a stock object.
    EXPECT_EQ(last.Call, QStringLiteral("SelectObject"));
    EXPECT_EQ(GetCurrentObject(device.dc, OBJ_FONT), GetStockObject(SYSTEM_FONT));
    EXPECT_EQ(GetCurrentObject(device.dc, OBJ_PEN), GetStockObject(BLACK_PEN));
    EXPECT_EQ(GetCurrentObject(device.dc, OBJ_BRUSH), GetStockObject(NULL_BRUSH));
    // a font of 12 points is made for the device's resolution
    const auto texts = device.Calls("TextOutW");
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back().Font.lfHeight, -MulDiv(12, 300, 72));
}

TEST(Playback, PagesOfARunningRecordingPlayAndRecordingGoesOn)
{
    // Records three pages, optionally playing pages 0 to 4 while page 3 is still open, then
    // finishes page 3. The text drawn during playback is returned.
    auto record = [](TKivKivFile& f, bool playBetween) {
        RecordingDC device(96);
        f.BeginDoc();
        f.Textout(1, 1, QStringLiteral("page 1"));
        f.NewPage();
        f.Textout(2, 2, QStringLiteral("page 2"));
        f.NewPage();
        f.Textout(3, 3, QStringLiteral("page 3"));
        if (playBetween) {
            // Pages 0, 4 and the still-open page 3 are played here on a running recording; none of
            // these calls is expected to throw.
            for (int page : {0, 1, 2, 3, 4})
                f.PlayPage(device.dc, page);
        }
        f.Textout(4, 4, QStringLiteral("more of page 3"));
        f.EndDoc();
        QStringList texts;
        for (const TGdiRecord& r : device.Records())
            if (r.Call == "TextOutW")
                texts << r.Text;
        return texts;
    };
    TKivKivFile plain, played;
    // The unplayed recording serves only as the byte-for-byte reference.
    record(plain, false);
    // pages 1 and 2 are complete, page 3 is not
    EXPECT_EQ(record(played, true), (QStringList{"page 1", "page 2"}));
    TMemoryStream a, b;
    plain.SaveToStream(a);
    played.SaveToStream(b);
    // Playing during recording must not change a single byte of what is saved afterwards.
    ASSERT_EQ(a.Size(), b.Size());
    EXPECT_EQ(std::memcmp(a.Memory(), b.Memory(), size_t(a.Size())), 0);
}

TEST(Playback, ACompleteFileRefusesAPageOutsideItsTable)
{
    auto file = RecordPages(96, [](TKivCanvas& c, TKivOutput&) { c.Textout(0, 0, QStringLiteral("one")); });
    RecordingDC device(96);
    // Once the file is complete, both page 0 and the page after the last are refused with
    // `EListError`, unlike the running recording above.
    EXPECT_THROW(file->PlayPage(device.dc, 0), EListError);
    EXPECT_THROW(file->PlayPage(device.dc, 2), EListError);
    // Neither refused call drew anything.
    EXPECT_TRUE(device.Calls("TextOutW").empty());
}

TEST(Playback, ZoomOrResolutionBelowOneIsRefusedBeforeDrawing)
{
    struct Case {
        const char* name;
        int zoomX, zoomY, ppiX, ppiY;
    };
    // Each case sets one zoom or one resolution below one on a single axis, except the negative
    // zoom, which sets both.
    const Case cases[] = {
        {"zoom 0", 0, 100, 96, 96},
        {"vertical zoom 0", 100, 0, 96, 96},
        {"negative zoom", -50, -50, 96, 96},
        {"resolution 0", 100, 100, 0, 96},
        {"vertical resolution 0", 100, 100, 96, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The page holds text and a two-byte bitmap stream; neither may reach the device.
        auto file = RecordPages(96, [](TKivCanvas& canvas, TKivOutput&) {
            canvas.Textout(10, 10, QStringLiteral("t"));
            TMemoryStream bmp;
            bmp.WriteBuffer("BM", 2);
            canvas.DrawBitmap(5, 5, &bmp);
        });
        file->SetHorzScale(c.zoomX);
        file->SetVertScale(c.zoomY);
        // The resolutions are changed in the file's information after recording, so they take
        // effect at playback only.
        file->KivFileInfo.PixelsPerInchX = uint16_t(c.ppiX);
        file->KivFileInfo.PixelsPerInchY = uint16_t(c.ppiY);
        RecordingDC device(96);
        // The stream position is taken before playing, to check that a refused page leaves it
        // where it was.
        const int64_t position = file->Stream()->Position();
        try {
            file->PlayPage(device.dc, 1);
            ADD_FAILURE() << "played";
        } catch (const EKivFileError& e) {
            EXPECT_FALSE(e.Message().isEmpty());
        }
        // The refusal happens before any device call is made.
        EXPECT_TRUE(device.Records().empty());
        EXPECT_EQ(file->Stream()->Position(), position);
    }
}

TEST(Playback, AnObjectIndexOutsideTheTableStopsThePageAndKeepsTheStream)
{
    TKivKivFile f;
    // The hand-written select record names object 5, but only the font (entry 0) was recorded
    // before it.
    f.BeginDoc();
    f.SetFont(Font("Arial", 10, clBlack));
    f.Textout(0, 0, QStringLiteral("before"));
    f.WriteType(krSelectObject);
    f.WriteSmallInt(5);
    f.Textout(0, 0, QStringLiteral("after"));
    f.EndDoc();
    RecordingDC device(96);
    // An arbitrary position, to show that playback puts back whatever position the stream had.
    f.Stream()->SetPosition(3);
    // The bad index raises `EListError` partway through the page.
    EXPECT_THROW(f.PlayPage(device.dc, 1), EListError);
    EXPECT_EQ(f.Stream()->Position(), 3);
    const auto texts = device.Calls("TextOutW");
    ASSERT_EQ(texts.size(), 1u);
    // Drawing stops at the bad record: the text before it is drawn, the text after it is not.
    EXPECT_EQ(texts[0].Text, QStringLiteral("before"));
    // Even on the error, the font created for the page is released and the device is back to its
    // stock font.
    EXPECT_FALSE(f.Objects(0)->Font);
    EXPECT_EQ(GetCurrentObject(device.dc, OBJ_FONT), GetStockObject(SYSTEM_FONT));
}

TEST(Playback, PlayingLeavesTheDocumentSetupAsItWasSaved)
{
    TKivKivFile f;
    // The paper size is set before `BeginDoc`. Orientation and copies are changed after page 1's
    // text and before `NewPage`, so page 2 is recorded with them.
    f.KivPrinterSetup().SetPaperSize(9);
    f.BeginDoc();
    f.Textout(0, 0, QStringLiteral("portrait"));
    f.KivPrinterSetup().SetOrientation(2);
    f.KivPrinterSetup().SetCopies(3);
    f.NewPage();
    f.Textout(0, 0, QStringLiteral("landscape"));
    f.EndDoc();
    TMemoryStream before;
    f.SaveToStream(before);
    RecordingDC device(96);
    f.PlayPage(device.dc, 2);
    // the page's own setup is there for whoever asks
    EXPECT_EQ(f.PagePrinterSetup().Orientation(), 2);
    EXPECT_EQ(f.PagePrinterSetup().Copies(), 3);
    EXPECT_EQ(f.KivPrinterSetup().Orientation(), 1);
    TMemoryStream after;
    f.SaveToStream(after);
    // Playing a page changes nothing that `SaveToStream` writes.
    ASSERT_EQ(before.Size(), after.Size());
    EXPECT_EQ(std::memcmp(before.Memory(), after.Memory(), size_t(before.Size())), 0);
}

// ---- Custom records

TEST(Playback, CustomRecordsReachTheirHandlerAndUnknownOnesEndThePage)
{
    QStringList calls;
    // The handler reads its payload in the order it was written: a small integer, then a string.
    // It logs them with whether it was given a device context.
    KivAddRecordType(500, [&](HDC dc, TKivKivFile& f) {
        const int32_t value = f.ReadSmallInt();
        const QString text = f.ReadString();
        calls << QStringLiteral("500 %1 %2 %3").arg(value).arg(text).arg(dc != nullptr);
    });
    // a second registration of the type is never reached
    KivAddRecordType(500, [&](HDC, TKivKivFile&) { calls << QStringLiteral("second"); });
    // registered types above 32767 never match a record
    KivAddRecordType(int16_t(-30000), [&](HDC, TKivKivFile&) { calls << QStringLiteral("never"); });

    TKivKivFile f;
    f.BeginDoc();
    f.Textout(0, 0, QStringLiteral("one"));
    // A custom record is written as its type followed by whatever the handler will read.
    f.WriteType(500);
    f.WriteSmallInt(42);
    f.WriteString(QStringLiteral("payload"));
    f.Textout(0, 0, QStringLiteral("two"));
    f.WriteType(35536); // -30000 as a Word
    f.WriteSmallInt(1);
    f.Textout(0, 0, QStringLiteral("not played"));
    f.NewPage();
    f.Textout(0, 0, QStringLiteral("next page"));
    f.EndDoc();

    // An unknown record ends its page without throwing from `PlayPage`; its error goes to the
    // application's exception handling, which this collects.
    CatchAppExceptions errors;
    RecordingDC device(96);
    for (int page = 1; page <= 2; ++page)
        EXPECT_NO_THROW(f.PlayPage(device.dc, page));
    // Only the first handler for type 500 ran, once, with the device context.
    EXPECT_EQ(calls, QStringList{"500 42 payload 1"});
    QStringList texts;
    for (const TGdiRecord& r : device.Calls("TextOutW"))
        texts << r.Text;
    // "not played" follows the unknown record, so page 1 ends before it, and page 2's text
    // follows.
    EXPECT_EQ(texts, (QStringList{"one", "two", "next page"}));
    ASSERT_EQ(errors.messages.size(), 1);
    // The reported message names the record type and the page it was found on.
    EXPECT_TRUE(errors.messages[0].contains(QStringLiteral("35536"))) << errors.messages[0].toStdString();
    EXPECT_TRUE(errors.messages[0].contains(QStringLiteral("page 1"))) << errors.messages[0].toStdString();
    // Played directly, an unknown record type throws `EKivUnknownRecord` instead of being
    // reported.
    EXPECT_THROW(f.PlayRecord(35536, device.dc), EKivUnknownRecord);
}

// ---- Export mode

TEST(Playback, ExportModeHandsEveryRecordToTheFilter)
{
    // `LogFilter` writes one line per export call it receives.
    LogFilter filter;
    TKivKivFile f;
    f.SetPixelsPerInchX(96);
    f.SetPixelsPerInchY(96);
    f.BeginDoc();
    f.SetFont(Font("Arial", 10, clRed));
    f.SetPen(Pen(2, clBlue));
    f.SetBrush(Brush(clYellow));
    f.SetTextAlign(TA_CENTER);
    f.Textout(96, 48, QStringLiteral("text"));
    f.MoveTo(1, 2);
    f.LineTo(96, 96);
    f.PTextout(10, 10, u"pt", 2);
    f.ExtTextout(10, 20, ETO_OPAQUE, Rect(0, 0, 96, 48), u"ext", 3);
    f.TextRect(Rect(0, 0, 48, 48), 1, 1, QStringLiteral("tr"));
    f.FillRect(Rect(10, 10, 20, 20));
    f.Rectangle(1, 2, 3, 4);
    f.RoundRect(1, 2, 3, 4, 5, 6);
    f.Ellipse(7, 8, 96, 10);
    f.ShadeRect(Rect(0, 0, 96, 96), spMedium);
    f.SetBkColor(clSilver);
    f.TextJustify(Rect(0, 0, 192, 20), 0, 15, QStringLiteral("just"), true, Rect(0, 0, 192, 100));
    TMemoryStream bytes;
    bytes.WriteBuffer("BMxy", 4);
    f.DrawBitmap(96, 0, bytes);
    f.StretchDrawBitmap(Rect(0, 0, 48, 24), bytes);
    TMemoryStream rtf;
    rtf.WriteBuffer("{\\rtf1}", 7);
    f.RtfDraw(Rect(0, 0, 96, 96), rtf, 0, 5, true);
    f.DrawCheckBox(Rect(0, 0, 12, 12), kcsCheck, clGreen, 1);
    f.DrawShapeType(dtPie, 0, 0, 96, 96, 96, 48, 0, 48);
    f.PolyDrawType(ptPolyLine, {{0, 0}, {96, 192}});
    f.Print3of9Barcode(10, 20, 200, 50, 2, 5, false, false, QStringLiteral("A1"));
    f.Print2of5Barcode(10, 20, 200, 50, 10, 30, true, true, QStringLiteral("12"));
    f.EndDoc();
    // With exporting on and a filter set, each record goes to the filter and not to the device.
    f.SetExporting(true);
    f.SetExportFilter(&filter);
    RecordingDC device(192); // values reach the filter in this device's units
    f.PlayPage(device.dc, 1);
    // At most three device calls are allowed: the stock objects selected back at the page's end.
    EXPECT_TRUE(device.Records().size() <= 3u); // only the stock objects at the page's end
    // The device has twice the file's resolution, so positions and sizes double: 96 becomes 192
    // and a pen width of 2 becomes 4. The 10-point font gets height `-MulDiv(10, 192, 72) = -27`.
    // Bar-code widths of 2 and 5 are not in inches and become 4 and 10, while the 10 and 30 given
    // in inches pass unchanged. Flags and counts are not scaled.
    EXPECT_EQ(filter.log, (QStringList{
                              "SetLogFont Arial 10 h=-27 c=255",
                              "SetPen w=2 c=16711680",
                              "SetBrush s=0 c=65535",
                              "SetTextAlign 6",
                              "Textout 192 96 text",
                              "MoveTo 2 4",
                              "LineTo 192 192",
                              "PTextout 20 20 pt 2",
                              "ExtTextout 20 40 2 [0 0 192 96] ext",
                              "TextRect [0 0 96 96] 2 2 tr",
                              "FillRect [20 20 40 40]",
                              "Rectangle 2 4 6 8",
                              "RoundRect 2 4 6 8 10 12",
                              "Ellipse 14 16 192 20",
                              "ShadeRect [0 0 192 192] 4",
                              "SetBkColor 12632256",
                              "TextJustify [0 0 384 40] 0 30 just 1 [0 0 384 200]",
                              "DrawBitmap 192 0 424d7879",
                              "StretchDrawBitmap [0 0 96 48] 424d7879",
                              "RtfDraw [0 0 192 192] 0 5 1 7b5c727466317d",
                              "DrawCheckBox [0 0 24 24] 1 32768 2",
                              "DrawShapeType 2 0 0 192 192 192 96 0 96",
                              "PolyDrawType 1 (0,0) (192,384)",
                              // widths not in inches are scaled; widths in inches are the painter's
                              "Barcode39 20 40 400 100 4 10 0 0 A1",
                              "Barcode25 20 40 400 100 10 30 1 1 12",
                          }));
}

TEST(Playback, AGraphicExportFilterGetsNoCallsAndTheDeviceDraws)
{
    LogFilter filter;
    // A filter marked as a graphic export leaves drawing to the device even in export mode.
    filter.SetIsGraphicExport(true);
    auto file = RecordPages(96, [](TKivCanvas& c, TKivOutput&) {
        c.SetBrush(Brush(clRed));
        c.FillRect(Rect(0, 0, 5, 5));
        c.Textout(1, 1, QStringLiteral("drawn"));
    });
    file->SetExporting(true);
    file->SetExportFilter(&filter);
    RecordingDC device(96);
    file->PlayPage(device.dc, 1);
    EXPECT_TRUE(filter.log.isEmpty());
    EXPECT_EQ(device.Calls("FillRect").size(), 1u);
    EXPECT_EQ(device.Calls("TextOutW").size(), 1u);
}

TEST(ExportFilters, RegisterWhileActiveInOrder)
{
    // No filter may exist when this starts; the filters of the other tests are gone by the end of
    // their scope.
    ASSERT_EQ(ExportFiltersList, nullptr);
    // Constructing a filter creates the list if needed and appends the filter, active.
    auto* first = new LogFilter;
    auto* second = new LogFilter;
    ASSERT_NE(ExportFiltersList, nullptr);
    EXPECT_EQ(*ExportFiltersList, (std::vector<TKivExportFilter*>{first, second}));
    EXPECT_TRUE(first->Active());
    // Turning a filter off and on again moves it to the end of the list.
    first->SetActive(false);
    first->SetActive(true);
    EXPECT_EQ(*ExportFiltersList, (std::vector<TKivExportFilter*>{second, first}));
    first->SetActive(true); // registered once
    EXPECT_EQ(ExportFiltersList->size(), 2u);
    // Freeing a filter takes it out of the list.
    first->Free();
    EXPECT_EQ(*ExportFiltersList, (std::vector<TKivExportFilter*>{second}));
    UnRegisterKivFilter(first); // not registered: nothing
    second->Free();
    // Removing the last filter deletes the list itself.
    EXPECT_EQ(ExportFiltersList, nullptr);
}

TEST(ExportFilters, OperationsAFilterLacksAreAbstractErrors)
{
    // A filter that overrides nothing, so each export operation reaches the base class.
    struct Bare : TKivExportFilter {
        Bare() : TKivExportFilter(nullptr) {}
    } bare;
    TMemoryStream s;
    EXPECT_THROW(bare.GenerateToFile(s, QStringLiteral("x"), 1), EAbstractError);
    EXPECT_THROW(bare.Textout(0, 0, QString()), EAbstractError);
    // a page file exporting to it passes the error on
    auto file = RecordPages(96, [](TKivCanvas& c, TKivOutput&) { c.Textout(1, 1, QStringLiteral("x")); });
    file->SetExporting(true);
    file->SetExportFilter(&bare);
    RecordingDC device(96);
    // `PlayPage` lets the filter's `EAbstractError` through to the caller.
    EXPECT_THROW(file->PlayPage(device.dc, 1), EAbstractError);
}

TEST(ExportFilters, AFilterReceivesThePageFileAndEveryRecord)
{
    LogFilter filter;
    filter.SetDisplayName(QStringLiteral("Log files"));
    filter.SetFileExtension(QStringLiteral("*.log"));
    // The text on page 1 sets the font; page 2 sets only a pen and draws a rectangle.
    auto file = RecordPages(96, [](TKivCanvas& c, TKivOutput& job) {
        c.SetFont(Font("Arial", 12, clBlack));
        c.Textout(96, 96, QStringLiteral("first page"));
        job.NewPage();
        c.SetPen(Pen(1, clRed));
        c.Rectangle(0, 0, 48, 48);
    });
    // what the save command does: every registered filter is offered the
    // whole file, saved into a stream and positioned at its end
    ASSERT_NE(ExportFiltersList, nullptr);
    // `filter` is the only filter alive, so it is the front of the list.
    ASSERT_EQ(ExportFiltersList->size(), 1u);
    TMemoryStream saved;
    file->SaveToStream(saved);
    // The saved stream is left at its end, as `SaveToStream` leaves it. The file name and the page
    // number are handed to the filter as given.
    ExportFiltersList->front()->GenerateToFile(saved, QStringLiteral("out.log"), 2);
    EXPECT_EQ(filter.GeneratedName, QStringLiteral("out.log"));
    EXPECT_EQ(filter.GeneratedPage, 2);
    // Each page starts with a "page" line. Page 2 selects the font again although only page 1 set
    // it, because objects live for one page. A 12-point font at 96 ppi has height -16.
    EXPECT_EQ(filter.log, (QStringList{
                              "page 1",
                              "SetLogFont Arial 12 h=-16 c=0",
                              "Textout 96 96 first page",
                              "page 2",
                              "SetLogFont Arial 12 h=-16 c=0",
                              "SetPen w=1 c=255",
                              "SetPen w=1 c=255", // the canvas records a pen it is given
                              "Rectangle 0 0 48 48",
                          }));
}

// Bars in thousandths of an inch: pixels at the device's resolution and the
// zoom, converted once, on a screen as on a printer.
TEST(Playback, BarCodeWidthsInInchesConvertOnceAtTheDevicesResolution)
{
    // Two codes are recorded, one horizontal and one vertical (last flag true), with narrow and
    // wide widths in thousandths of an inch.
    auto file = RecordPages(96, [](TKivCanvas& c, TKivOutput&) {
        c.SetBrush(Brush(clBlack));
        c.Print3of9Barcode(10, 20, 0, 40, 10, 25, true, false, QStringLiteral("KIV"));
        c.Print3of9Barcode(10, 200, 30, 0, 10, 25, true, true, QStringLiteral("KIV"));
    });
    for (const int technology : {DT_RASDISPLAY, DT_RASPRINTER})
        for (const int dpi : {72, 96, 300, 600})
            for (const int zoom : {100, 50, 150}) {
                // A printer is checked at 100 % only.
                if (technology == DT_RASPRINTER && zoom != 100)
                    continue;
                SCOPED_TRACE(QStringLiteral("technology %1, %2 dpi, %3 %").arg(technology).arg(dpi).arg(zoom)
                                 .toStdString());
                RecordingDC device(dpi, technology);
                file->SetHorzScale(zoom);
                file->SetVertScale(zoom);
                file->PlayPage(device.dc, 1);
                // Device pixels per inch at the zoom; the widths are worked out from this number
                // once.
                const int dev = MulDiv(dpi, zoom, 100);
                // For example, at 600 dpi the narrow bar is 6 pixels and the wide one 15. At 300
                // dpi the wide one is `nearbyint(7.5)`, which gives 8.
                int narrow = int(std::nearbyint(10.0 * dev / 1000));
                int wide = int(std::nearbyint(25.0 * dev / 1000));
                // At 72 dpi and 50 % the device has 36 pixels per inch, so the narrow width rounds
                // to 0 and is raised to 1, and the wide width of 1 to 2.
                if (narrow < 1) {  // a pixel at least, at the recorded ratio (2.5 rounds to 2)
                    narrow = 1;
                    wide = std::max(wide, 2);
                }
                // One fill per bar: the horizontal code's bars come first, then the vertical
                // code's.
                const auto bars = device.Calls(QStringLiteral("FillRect"));
                // three characters with start and stop: 5 x 5 bars in each direction
                ASSERT_EQ(bars.size(), 50u);
                // "*" starts narrow bar, wide space, narrow bar
                EXPECT_EQ(bars[0].Args[2] - bars[0].Args[0], narrow);
                EXPECT_EQ(bars[1].Args[0] - bars[0].Args[0], narrow + wide);
                // The first bar starts at x = 10, mapped from 96 ppi to the device's pixels per
                // inch at the zoom.
                EXPECT_EQ(bars[0].Args[0], MulDiv(10, dev, 96));
                // the whole code: 5 characters of 7 narrow and 3 wide elements, less the last gap
                EXPECT_EQ(bars[24].Args[2] - bars[0].Args[0], 5 * (7 * narrow + 3 * wide) - narrow);
                // the vertical code along Y
                EXPECT_EQ(bars[25].Args[3] - bars[25].Args[1], narrow);
                // In the vertical code, bar thickness and spacing are measured along Y.
                EXPECT_EQ(bars[26].Args[1] - bars[25].Args[1], narrow + wide);
            }
    file->SetHorzScale(100);
    file->SetVertScale(100);
}

// The direct path paints bars with the canvas's brush whether or not one
// was selected; the page file holds and plays the same.
TEST(Playback, ABarCodeBeforeAnyBrushPlaysAsTheDirectPathDraws)
{
    // No brush is set before either bar code.
    const auto draw = [](TKivCanvas& c) {
        c.Print3of9Barcode(10, 100, 0, 40, 2, 5, false, false, QStringLiteral("KIV-39"));
        c.Print2of5Barcode(10, 150, 30, 0, 2, 5, false, true, QStringLiteral("1234"));
    };
    for (const int ppi : {96, 300}) {
        SCOPED_TRACE(ppi);
        const Scaling same{ppi, ppi, 100};
        auto file = RecordPages(ppi, [&](TKivCanvas& canvas, TKivOutput&) { draw(canvas); });
        // the bars and the brush they are filled with; the context's
        // background colour plays no part in a fill
        static const QRegularExpression background(QStringLiteral(" bk \\d+"));
        QStringList expected = DirectExpectation(draw, same);
        QStringList played = Played(*file, same);
        expected.replaceInStrings(background, QString());
        played.replaceInStrings(background, QString());
        // Each code must expand into many fills for the comparison to mean anything.
        EXPECT_GT(expected.size(), 30);
        EXPECT_EQ(played, expected);
    }
}

// Rendered as kiv render does, at 300 dpi and at half that zoom, a code in
// thousandths of an inch keeps its printed size and reads back.
TEST(Playback, AnInchBarCodeRenderedAtAnotherResolutionAndZoomScans)
{
    // The scan needs the external `zbarimg` program, so the test is skipped without it.
    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
        GTEST_SKIP() << "zbarimg is not installed (package zbar-tools)";
    auto file = RecordPages(96, [](TKivCanvas& c, TKivOutput&) {
        c.SetBrush(Brush(clBlack));
        // Narrow bars of 10 and wide bars of 25 thousandths of an inch. At 50 % on 300 dpi (150
        // pixels per inch) these round to 2 and 4 pixels.
        c.Print3of9Barcode(20, 20, 0, 60, 10, 25, true, false, QStringLiteral("KIV 12"));
    });
    TestDir dir;
    for (const int zoom : {100, 50}) {
        SCOPED_TRACE(zoom);
        const int dev = MulDiv(300, zoom, 100);
        // The image is three inches by two at the zoomed pixels per inch, so the code fits at
        // either zoom.
        kiv::test::TImageDC image(dev * 3, dev * 2, 300);
        file->SetHorzScale(zoom);
        file->SetVertScale(zoom);
        file->PlayPage(image.DC, 1);
        const QString png = dir.file(QStringLiteral("code-%1.png").arg(zoom));
        ASSERT_TRUE(image.Done().save(png));
        // `zbarimg` prints only the decoded text, which must be the recorded text.
        const RunResult r = kivtest::Run(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), png});
        EXPECT_EQ(r.out.trimmed(), QStringLiteral("KIV 12"));
    }
    file->SetHorzScale(100);
    file->SetVertScale(100);
}

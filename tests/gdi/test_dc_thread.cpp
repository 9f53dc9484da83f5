// A context drawing on a thread of its own draws what the same calls draw on
// the caller's thread, pixel for pixel, on a raster image and on a document
// (a PDF as a reader shows it; single characters are joined into words
// there), across state changes, objects deleted before the thread draws,
// text held back, a custom paint and new device metrics.
#include "GdiTestUtil.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiFontsGlyphs.h"
#include "platform/rtl/WorkThread.h"

#include <QPainter>
#include <QDir>
#include <QPageSize>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace kiv;

namespace {

using TScript = std::function<void(HDC)>;

// Takes a positive character height and negates it for the LOGFONTW. Escapement and orientation
// get the same angle, in tenths of a degree. Copying the whole u"Liberation Sans" array includes
// its terminating null.
HFONT Font(int height, int escapement = 0, int weight = 400, bool underline = false)
{
    LOGFONTW lf;
    lf.lfHeight = -height;
    lf.lfEscapement = escapement;
    lf.lfOrientation = escapement;
    lf.lfWeight = weight;
    lf.lfUnderline = underline;
    const char16_t name[] = u"Liberation Sans";
    std::copy(std::begin(name), std::end(name), lf.lfFaceName);
    return CreateFontIndirectW(&lf);
}

// Draws Script through a context of the given kind on Device's painter.
void Draw(QPaintDevice* device, bool onThread, const TScript& script)
{
    QPainter painter(device);
    TDeviceInfo info;
    // The device metrics describe a 400 by 300 surface at 96 dpi, the size of both the image and
    // the page below.
    info.DpiX = info.DpiY = 96;
    info.HorzRes = info.PhysicalWidth = 400;
    info.VertRes = info.PhysicalHeight = 300;
    // A new work thread for each drawing. The direct context never uses it, but the painter is
    // still ended on it at the close.
    auto thread = std::make_shared<TWorkThread>();
    HDC dc = onThread ? CreateThreadPainterDC(&painter, info, thread) : CreatePainterDC(&painter, info);
    script(dc);
    // GdiFlush comes before DeleteDC, so the script's drawing is finished before the context goes.
    GdiFlush();
    DeleteDC(dc);
    // a document's fonts belong to the thread that drew with them: it ends there
    thread->Call([&] { painter.end(); });
}

QImage OnImage(bool onThread, const TScript& script)
{
    // White RGB32 of the same 400 by 300 size as the device metrics, so the direct and threaded
    // images are directly comparable.
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    Draw(&image, onThread, script);
    return image;
}

// A document surface: a PDF, as a reader shows it (poppler at 96 dpi).
QImage OnDocument(bool onThread, const TScript& script)
{
    // The directory goes under KIV_TEST_TMP when that is set, else the system temporary directory.
    // QTemporaryDir removes it along with the PDF and PNG when it goes out of scope.
    QTemporaryDir dir(QDir(qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("dcthread-XXXXXX")));
    const QString pdf = dir.filePath(QStringLiteral("page.pdf"));
    {
        // The writer lives in its own block, so the PDF is written out and closed before pdftoppm
        // reads it.
        QPdfWriter writer(pdf);
        writer.setResolution(96);
        writer.setPageMargins(QMarginsF());
        writer.setPageSize(QPageSize(QSizeF(400, 300), QPageSize::Point));
        Draw(&writer, onThread, script);
    }
    QProcess render;
    // At 72 pixels per inch one point becomes one pixel, so the 400 by 300 point page renders as a
    // 400 by 300 image. With -singlefile the output is named page.png, with no page number.
    render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                                              QStringLiteral("-singlefile"), pdf, dir.filePath(QStringLiteral("page"))});
    // If pdftoppm cannot run, times out after a minute or exits with an error, a null image comes
    // back, which the test asserts against.
    if (!render.waitForFinished(60000) || render.exitCode() != 0)
        return {};
    return QImage(dir.filePath(QStringLiteral("page.png"))).convertToFormat(QImage::Format_RGB32);
}

void Justified(HDC dc)
{
    HFONT f = Font(14);
    HGDIOBJ old = SelectObject(dc, f);
    SetBkMode(dc, TRANSPARENT);
    const QString text = QStringLiteral("Each character of this line goes on its own");
    // Each character is drawn by a call of its own, 8 units after the previous one.
    int x = 10;
    for (QChar c : text) {
        TextOutW(dc, x, 20, QString(c));
        x += 8;
    }
    SetTextColor(dc, 0x0000FF);  // a new colour starts another word
    for (QChar c : QStringLiteral("red tail"))
        TextOutW(dc, x += 8, 20, QString(c));
    // The previous font is selected back before the created one is deleted.
    SelectObject(dc, old);
    DeleteObject(f);
}

const std::vector<std::pair<const char*, TScript>>& Scripts()
{
    // Built once and shared by every test run. Each name goes to SCOPED_TRACE, so a failure names
    // its script.
    static const std::vector<std::pair<const char*, TScript>> scripts = {
        {"justified characters", Justified},
        {"text kinds",
         [](HDC dc) {
             // Bold and underlined at 18, and a font of 16 turned by 300 tenths, that is thirty
             // degrees.
             HFONT bold = Font(18, 0, 700, true), turned = Font(16, 300);
             HGDIOBJ old = SelectObject(dc, bold);
             SetBkColor(dc, 0x00FFFF);
             SetBkMode(dc, OPAQUE);
             TextOutW(dc, 10, 10, QStringLiteral("Opaque underlined"));
             SetBkMode(dc, TRANSPARENT);
             // The box is 80 by 12 units, far smaller than the text, so the clip does visible
             // work.
             const TRect clip{10, 50, 90, 62};
             ExtTextOutW(dc, 10, 50, ETO_CLIPPED, &clip, QStringLiteral("Clipped to a box far too small"));
             SelectObject(dc, turned);
             TextOutW(dc, 150, 200, QStringLiteral("Turned thirty degrees"));
             SelectObject(dc, old);
             DeleteObject(bold);  // gone before the thread draws
             DeleteObject(turned);
             // Created after the first two fonts are already deleted, so a handle may be reused
             // while the earlier calls are still waiting to be drawn.
             HFONT small = Font(11);
             SelectObject(dc, small);
             TextOutW(dc, 10, 120, QStringLiteral("Hebrew \u05E9\u05DC\u05D5\u05DD and Latin"));
             SelectObject(dc, old);
             DeleteObject(small);
         }},
        {"shapes and pens",
         [](HDC dc) {
             HPEN dash = CreatePen(PS_DASH, 1, 0x800000), wide = CreatePen(PS_SOLID, 5, 0x008000);
             HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, 0x0000FF), solid = CreateSolidBrush(0xC0C0C0);
             SelectObject(dc, dash);
             SelectObject(dc, hatch);
             Rectangle(dc, 10, 10, 120, 80);
             SelectObject(dc, wide);
             SelectObject(dc, solid);
             Ellipse(dc, 140, 10, 260, 90);
             RoundRect(dc, 10, 100, 120, 170, 20, 20);
             const TPoint tri[] = {{150, 180}, {200, 110}, {250, 180}};
             Polygon(dc, tri, 3);
             MoveToEx(dc, 10, 200, nullptr);
             LineTo(dc, 390, 290);
             // A pie from the ellipse in the box 270..390 by 100..220. The radial ends point at
             // (390, 160) and (330, 100).
             Pie(dc, 270, 100, 390, 220, 390, 160, 330, 100);
             SetPixel(dc, 5, 5, 0xFF00FF);
             const TRect box{300, 10, 390, 40};
             // FillRect is given the hatch brush after it has been replaced in the context, so the
             // brush is passed directly rather than selected.
             FillRect(dc, &box, hatch);
             // Stock objects go back in first, so none of the created pens or brushes is selected
             // when deleted.
             SelectObject(dc, GetStockObject(BLACK_PEN));
             SelectObject(dc, GetStockObject(WHITE_BRUSH));
             DeleteObject(dash);
             DeleteObject(wide);
             DeleteObject(hatch);
             DeleteObject(solid);
         }},
        {"pictures, mapping and clip",
         [](HDC dc) {
             // An 8 by 8 checkerboard of red and blue, stretched to 80 by 80.
             QImage picture(8, 8, QImage::Format_RGB32);
             for (int y = 0; y < 8; ++y)
                 for (int x = 0; x < 8; ++x)
                     picture.setPixel(x, y, (x + y) % 2 ? 0xFF0000 : 0x0000FF);
             StretchDrawImage(dc, TRect{10, 10, 90, 90}, picture);
             picture.fill(Qt::green);  // changed before the thread draws
             // From here one logical unit is 2 pixels across and 1.5 down, so the image above is
             // drawn before the change and everything below after it.
             SetMapMode(dc, MM_ANISOTROPIC);
             SetWindowExtEx(dc, 100, 100, nullptr);
             SetViewportExtEx(dc, 200, 150, nullptr);
             // The clip rectangle is given in logical units of the new mapping.
             IntersectClipRect(dc, 60, 10, 150, 150);
             HPEN pen = CreatePen(PS_SOLID, 3, 0x000080);
             SelectObject(dc, pen);
             Rectangle(dc, 50, 20, 140, 120);
             HFONT f = Font(12);
             SelectObject(dc, f);
             TextOutW(dc, 55, 60, QStringLiteral("Scaled and clipped text"));
             SelectObject(dc, GetStockObject(BLACK_PEN));
             DeleteObject(pen);
             DeleteObject(f);
         }},
        {"custom paint between text",
         [](HDC dc) {
             Justified(dc);
             int painted = 0;
             // The lambda paints straight on the painter. The counter proves it ran before
             // PaintOnDC returned, even on a threaded context.
             PaintOnDC(dc, "Custom", {}, {}, [&](QPainter& p) {
                 p.fillRect(QRect(200, 100, 50, 50), Qt::magenta);
                 ++painted;
             });
             EXPECT_EQ(painted, 1);  // ran before PaintOnDC returned
             TextOutW(dc, 10, 250, QStringLiteral("After the custom paint"));
         }},
        {"new device metrics",
         [](HDC dc) {
             HFONT f = Font(12);
             SelectObject(dc, f);
             TextOutW(dc, 10, 10, QStringLiteral("At 96 pixels per inch"));
             TDeviceInfo info;
             info.DpiX = info.DpiY = 192;
             info.HorzRes = info.PhysicalWidth = 800;
             info.VertRes = info.PhysicalHeight = 600;
             // Changes the device metrics between two calls with the same selected font, so the
             // second text is drawn under 192 dpi and 800 by 600.
             ResetDCInfo(dc, info);
             TextOutW(dc, 10, 60, QStringLiteral("At 192"));
             SelectObject(dc, GetStockObject(SYSTEM_FONT));
             DeleteObject(f);
         }},
    };
    return scripts;
}

} // namespace

TEST(ThreadDC, DrawsWhatTheCallersThreadDraws)
{
    for (const auto& [name, script] : Scripts()) {
        SCOPED_TRACE(name);
        const QImage here = OnImage(false, script), there = OnImage(true, script);
        // A nonzero ink width shows the script drew something, so the equality below cannot pass
        // on two blank images.
        EXPECT_GT(test::InkBox(here).width(), 0);
        EXPECT_TRUE(here == there);
        const QImage hereDoc = OnDocument(false, script), thereDoc = OnDocument(true, script);
        // Fatal, so a failed render stops the loop instead of comparing null images.
        ASSERT_FALSE(hereDoc.isNull());
        EXPECT_GT(test::InkBox(hereDoc).width(), 0);
        // Both documents go through the same PDF writer and renderer, so equality means the
        // threaded context produced the same page.
        EXPECT_TRUE(hereDoc == thereDoc);
    }
}

TEST(ThreadDC, ManyCallsCrossInBatchesAndThePainterWaits)
{
    QImage here(400, 300, QImage::Format_RGB32), there(400, 300, QImage::Format_RGB32);
    auto script = [](HDC dc) {
        for (int i = 0; i < 5000; ++i) {
            // Multiplying by 2654435761 wraps modulo 2^32, and the mask keeps 24 bits, so
            // successive brushes get widely differing colours.
            HBRUSH b = CreateSolidBrush(COLORREF(i * 2654435761u) & 0xFFFFFF);
            // The modulus keeps each 10 by 10 square inside 400 by 300; for example, i = 1 fills
            // (7, 13) to (17, 23).
            const TRect r{(i * 7) % 390, (i * 13) % 290, (i * 7) % 390 + 10, (i * 13) % 290 + 10};
            FillRect(dc, &r, b);
            DeleteObject(b);
        }
    };
    here.fill(Qt::white);
    there.fill(Qt::white);
    Draw(&here, false, script);
    Draw(&there, true, script);
    EXPECT_TRUE(here == there);

    // the painter handed out is used once the thread has drawn what it was given
    there.fill(Qt::white);
    QPainter painter(&there);
    // Default device metrics; only the painter matters here.
    TDeviceInfo info;
    auto thread = std::make_shared<TWorkThread>();
    HDC dc = CreateThreadPainterDC(&painter, info, thread);
    const TRect r{0, 0, 400, 300};
    FillRect(dc, &r, HBRUSH(GetStockObject(BLACK_BRUSH)));
    // The painter must not be handed out while queued calls are still waiting. The check below
    // therefore expects the centre pixel already black when it returns.
    QPainter* p = GetDCPainter(dc);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(there.pixel(200, 150) & 0xFFFFFF, 0u);
    DeleteDC(dc);
    // The painter is ended on the work thread, as in Draw.
    thread->Call([&] { painter.end(); });
}

// Worker threads: pictures load and draw on any thread; forms and the
// printer list refuse other threads with a clear message, never a crash.
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiFontsGlyphs.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/FormFiles.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Picture.h"
#include "platform/vcl/Pictures.h"
#include "platform/vcl/Printers.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace kiv;

namespace {

// Reads a fixture under KIV_FIXTURES and gives an empty array if the file cannot be opened. The
// picture test then fails on that empty array and names the kind.
QByteArray ReadFixture(const char* name)
{
    QFile f(QStringLiteral(KIV_FIXTURES "/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Encodes a 40x30 white image in Format. It holds a red rectangle at 5,5 (20x10) overlapped by a
// blue one at 15,12 (20x15), so the decoded picture has several colours to compare.
QByteArray EncodedImage(const char* format)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.fillRect(5, 5, 20, 10, Qt::red);
    p.fillRect(15, 12, 20, 15, Qt::blue);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The picture drawn as a page would draw it: a fresh context on an image,
// the stock objects selected around it.
QImage Drawn(const QByteArray& bytes)
{
    TMemoryStream stream;
    stream.WriteBuffer(bytes.constData(), bytes.size());
    // Rewinds after the write so the load starts at the first byte written.
    stream.SetPosition(0);
    TPicture picture;
    picture.LoadFromStream(stream);
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The image is 160x120 at 96 dpi, and the draw rectangle 10,10 to 150,110 leaves a 10-pixel
    // margin on each side.
    HDC dc = CreateImageDC(image, 96, 96);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    picture.Graphic()->Draw(dc, TRect{10, 10, 150, 110});
    // As a page does, the null pen and brush replace the stock ones before the context is deleted.
    SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    DeleteDC(dc);
    // Each call makes its own stream, picture, image and context, so threads share only the input
    // bytes.
    return image;
}

// A context on a document (a picture), with text drawn a character at a
// time: the characters wait in the context to be joined.
HDC DocumentWithText(QPicture& picture)
{
    TDeviceInfo info;
    // Physical size equals resolution, 200x60 device units, matching the 200x60 image that
    // DarkPixels paints.
    info.PhysicalWidth = info.HorzRes = 200;
    info.PhysicalHeight = info.VertRes = 60;
    HDC dc = CreatePaintDeviceDC(&picture, info);
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    const QString text = QStringLiteral("Held");
    // Four calls, one character each, at x = 10, 22, 34 and 46.
    for (int i = 0; i < text.size(); ++i)
        TextOutW(dc, 10 + 12 * i, 20, QString(text.at(i)));
    // Returned undeleted, so the caller chooses which thread deletes it.
    return dc;
}

int DarkPixels(const QPicture& picture)
{
    QImage image(200, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.drawPicture(0, 0, picture);
    p.end();
    // Counts pixels darker than gray 128. An empty picture gives 0, so the threshold of 20 below
    // passes only if the held text reached the picture.
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    return dark;
}

} // namespace

TEST(Threads, AContextMayBeFreedOnAnotherThreadThanTheOneThatMadeIt)
{
    // False makes the context here and deletes it on a worker. True makes it on a worker and
    // deletes it here.
    for (bool madeOnWorker : {false, true}) {
        SCOPED_TRACE(madeOnWorker ? "made on a worker, freed on the main thread" : "made on the main thread, freed on a worker");
        QPicture picture;
        if (madeOnWorker) {
            std::promise<HDC> made;
            std::promise<void> freed;
            std::thread worker([&] {
                made.set_value(DocumentWithText(picture));
                // The worker waits until the main thread has deleted its context. So the delete
                // happens while the making thread is still alive, and GdiFlush then runs on that
                // thread.
                freed.get_future().wait();
                GdiFlush();
            });
            // get() blocks until the worker has made the context.
            EXPECT_TRUE(DeleteDC(made.get_future().get()));
            freed.set_value();
            worker.join();
        } else {
            HDC dc = DocumentWithText(picture);
            // The delete runs on a new thread, which is joined before the picture is checked.
            std::thread([dc] { EXPECT_TRUE(DeleteDC(dc)); }).join();
            GdiFlush();
        }
        // The held characters were drawn as the context went.
        EXPECT_GT(DarkPixels(picture), 20);
    }
}

TEST(Threads, PicturesLoadAndDrawOnEightThreadsAsOnTheMainOne)
{
    const std::vector<std::pair<const char*, QByteArray>> pictures = {
        {"emf", ReadFixture("metafile/drawing.emf")},
        {"wmf", ReadFixture("metafile/drawing.wmf")},
        {"bmp", EncodedImage("BMP")},
        {"png", EncodedImage("PNG")},
    };
    std::vector<QImage> expected;
    for (const auto& [kind, bytes] : pictures) {
        ASSERT_FALSE(bytes.isEmpty()) << kind;
        // Reference images are drawn on the main thread, one after another, before any worker
        // starts.
        expected.push_back(Drawn(bytes));
    }
    std::atomic<int> wrong{0}, failed{0};
    std::vector<std::thread> workers;
    // 8 threads × 50 rounds × 4 pictures gives 1600 loads and draws. Each is compared pixel for
    // pixel with its reference, and mismatches and exceptions are counted apart.
    for (int t = 0; t < 8; ++t)
        workers.emplace_back([&] {
            for (int round = 0; round < 50; ++round)
                for (size_t i = 0; i < pictures.size(); ++i) {
                    try {
                        if (Drawn(pictures[i].second) != expected[i])
                            ++wrong;
                    } catch (...) {
                        ++failed;
                    }
                }
        });
    for (std::thread& w : workers)
        w.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(failed.load(), 0);
}

TEST(Threads, FormsAndThePrinterListRefuseOtherThreads)
{
    const QString text = QStringLiteral("object Host: TForm\n  Caption = 'On a worker'\nend\n");
    TForm* root = new TForm(nullptr);
    std::atomic<int> refused{0}, other{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t)
        workers.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                try {
                    // (t + round) % 3 spreads the three calls over the threads and rounds.
                    switch ((t + round) % 3) {
                    case 0: delete CreateFromFormText(text, nullptr); break;
                    case 1: ReadFormText(text, root); break;
                    case 2: (void)Printer().Printers(); break;
                    }
                    // Reaching this line means the call returned instead of being refused.
                    ++other;
                } catch (const EInvalidOperation& e) {
                    // Only a refusal carrying this message counts. Any other exception counts as
                    // other.
                    if (e.Message().contains(QLatin1String("thread other than the application's")))
                        ++refused;
                    else
                        ++other;
                } catch (...) {
                    ++other;
                }
            }
        });
    for (std::thread& w : workers)
        w.join();
    // All 8 × 50 calls must be refused.
    EXPECT_EQ(refused.load(), 400);
    EXPECT_EQ(other.load(), 0);
    // the same calls work on the application's thread
    ReadFormText(text, root);
    EXPECT_EQ(root->Caption(), QStringLiteral("On a worker"));
    EXPECT_FALSE(Printer().Printers().isEmpty());
    root->Free();
}

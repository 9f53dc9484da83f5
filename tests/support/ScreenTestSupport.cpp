#include "support/ScreenTestSupport.h"

#include "support/ServerInput.h"

#include "output/KivFile.h"
#include "platform/gdi/Gdi.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <QWindow>

namespace kivtest {

QImage PageImage(const QString& fileName, int page)
{
    kiv::TKivKivFile file;
    file.LoadFromFile(fileName);
    if (page < 1 || page > file.PageCount())
        return QImage();
    QImage image(file.PageWidth(), file.PageHeight(), QImage::Format_RGB32);
    image.fill(Qt::white);
    kiv::HDC dc = kiv::CreateImageDC(image, file.PixelsPerInchX(), file.PixelsPerInchY());
    file.PlayPage(dc, page);
    kiv::DeleteDC(dc);
    return image;
}

void Settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    } while (timer.elapsed() < ms);
}

bool ShowOnScreen(QWidget* widget, QPoint pos)
{
    QWidget* top = widget->window();
    top->move(pos);
    top->show();
    top->raise();
    top->activateWindow();
    TServerInput server;
    if (!server.Ready())
        return WaitFor([&] { return top->windowHandle() && top->windowHandle()->isExposed(); });
    return server.WaitSettled(top) && server.WaitActive(top) && server.Handled();
}

QRect ShownWindow(const QString& title, bool exact)
{
    TServerInput server;
    return server.Ready() ? server.Place(server.FindWindow(title, exact)) : QRect();
}

void FlushEvents()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

QImage GrabFromScreen(QWidget* widget)
{
    FlushEvents();
    QScreen* screen = widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    // Grab from the root window so what covers the widget shows too.
    return screen->grabWindow(0, origin.x(), origin.y(), widget->width(), widget->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QImage GrabScreen(const QRect& r)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, r.x(), r.y(), r.width(), r.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QString SaveScreenshot(const QImage& image, const QString& name)
{
    const QString base = qEnvironmentVariable("KIV_TEST_TMP", QDir::tempPath());
    QDir().mkpath(base + "/screens");
    const QString path = base + "/screens/" + name + ".png";
    image.save(path);
    return path;
}

int CountPixels(const QImage& image, const QRect& rect, const std::function<bool(QRgb)>& pick)
{
    const QRect r = rect.intersected(image.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (pick(image.pixel(x, y)))
                ++n;
    return n;
}

int CountColor(const QImage& image, const QRect& rect, const QColor& color, int tolerance)
{
    return CountPixels(image, rect, [&](QRgb p) {
        return std::abs(qRed(p) - color.red()) <= tolerance && std::abs(qGreen(p) - color.green()) <= tolerance
            && std::abs(qBlue(p) - color.blue()) <= tolerance;
    });
}

int CountDark(const QImage& image, const QRect& rect)
{
    return CountPixels(image, rect, [](QRgb p) { return qRed(p) < 96 && qGreen(p) < 96 && qBlue(p) < 96; });
}

QList<int> RowsWith(const QImage& image, const QRect& rect, const std::function<bool(QRgb)>& pick)
{
    QList<int> rows;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (pick(image.pixel(x, y))) {
                rows.append(y);
                break;
            }
    return rows;
}

} // namespace kivtest

#pragma once
// Helpers of the device-context tests: a white image with a context on it.
#include "platform/gdi/Gdi.h"

#include <QImage>
#include <QRect>

namespace kiv::test {

struct TImageDC {
    QImage Image;
    HDC DC = nullptr;
    explicit TImageDC(int width = 64, int height = 64, int dpi = 96)
        : Image(width, height, QImage::Format_RGB32)
    {
        Image.fill(Qt::white);
        DC = CreateImageDC(Image, dpi, dpi);
    }
    ~TImageDC() { DeleteDC(DC); }
    TImageDC(const TImageDC&) = delete;
    TImageDC& operator=(const TImageDC&) = delete;
    // Ends drawing (so the image is complete) and returns it.
    const QImage& Done()
    {
        DeleteDC(DC);
        DC = nullptr;
        return Image;
    }
};

inline bool Ink(const QImage& image, int x, int y) { return (image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF; }
inline QRgb At(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

// Bounding box of all pixels that are not white.
inline QRect InkBox(const QImage& image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (Ink(image, x, y))
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace kiv::test

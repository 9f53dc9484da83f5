// libFuzzer target: any bytes as a picture. Whatever recognises them (a
// bitmap, a metafile, an icon, another image format) loads or refuses them
// with the system's own errors, draws onto a device context and saves; the
// bitmap painter and the metafile player take the bytes directly as well.
#include "FuzzSupport.h"
#include "output/KivImg.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/Metafile.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Picture.h"
#include "platform/vcl/Pictures.h"

#include <QImage>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    kivfuzz::Start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::white);
    kiv::HDC dc = kiv::CreateImageDC(image, 96, 96);
    kiv::TMemoryStream stream;
    if (size > 0)
        stream.WriteBuffer(data, int64_t(size));
    stream.SetPosition(0);
    if (std::unique_ptr<kiv::TGraphic> graphic = kiv::KivGetGraphic(&stream)) {
        graphic->Draw(dc, kiv::TRect{2, 2, 60, 44});
        kiv::TMemoryStream saved;
        graphic->SaveToStream(saved);
    }
    stream.SetPosition(0);
    try {
        kiv::TPicture picture;
        picture.LoadFromStream(stream);
    } catch (const kiv::Exception&) {
    }
    stream.SetPosition(0);
    kiv::TKivBitmap bitmap;
    bitmap.LoadFromStream(&stream);
    bitmap.SetZoom(50, 200);
    bitmap.Draw(dc, 1, 1);
    bitmap.StretchDraw(dc, kiv::TRect{0, 0, 63, 47});
    kiv::PlayMetafile(dc, kiv::TRect{0, 0, 64, 48}, data, int64_t(size));
    kiv::DeleteDC(dc);
    return 0;
}

// The printer's device context: a painter context on the document's painter
// while a document is open, an information context for the current settings
// otherwise. Device pixel (0, 0) is the printable corner, as on any printer.
#include "platform/gdi/Gdi.h"
#include "platform/vcl/Printers.h"

#include <QPainter>

#include <memory>

namespace kiv {

namespace {

// Turns the printer's metrics into device information. A resolution of zero or less becomes 300.
// The printable size becomes the device resolution, and the origin fields take the unprintable
// offsets, so device pixel (0, 0) falls on the printable corner.
TDeviceInfo InfoOf(const TPrinterMetrics& m)
{
    TDeviceInfo info;
    info.DpiX = m.DpiX > 0 ? m.DpiX : 300;
    info.DpiY = m.DpiY > 0 ? m.DpiY : 300;
    info.PhysicalWidth = m.PhysicalWidth;
    info.PhysicalHeight = m.PhysicalHeight;
    info.OffsetX = m.OffsetX;
    info.OffsetY = m.OffsetY;
    info.HorzRes = m.PrintableWidth;
    info.VertRes = m.PrintableHeight;
    info.Technology = DT_RASPRINTER;
    info.BitsPixel = 24;
    info.OriginX = m.OffsetX;
    info.OriginY = m.OffsetY;
    return info;
}

// Holds at most one context for the open document, tied to the painter it was made for, and one
// information context for when no document is open. The holder deletes both when it goes.
struct TPrinterDCs {
    HDC Document = nullptr;
    QPainter* DocumentPainter = nullptr;
    HDC Information = nullptr;

    ~TPrinterDCs()
    {
        DeleteDC(Document);
        DeleteDC(Information);
    }

    void EndDocument()
    {
        DeleteDC(Document);
        Document = nullptr;
        DocumentPainter = nullptr;
    }

    // Called for each handle request, and the metrics are read again each time. Without a drawing
    // painter, any document context is dropped and the information context is made or updated.
    // With a painter, a context made for a different painter is replaced. A new one is made on the
    // drawing thread when the printer has one.
    HDC Get(TPrinter& printer)
    {
        QPainter* painter = printer.DrawingPainter();
        const TDeviceInfo info = InfoOf(printer.Metrics());
        if (!painter) {
            if (Document) {
                DeleteDC(Document);
                Document = nullptr;
                DocumentPainter = nullptr;
            }
            if (!Information)
                Information = CreateRecordingDC(info);
            else
                ResetDCInfo(Information, info);
            return Information;
        }
        if (Document && painter != DocumentPainter) {
            DeleteDC(Document);
            Document = nullptr;
        }
        if (!Document) {
            const std::shared_ptr<TWorkThread> thread = printer.DrawingThread();
            Document = thread ? CreateThreadPainterDC(painter, info, thread) : CreatePainterDC(painter, info);
            DocumentPainter = painter;
        } else {
            ResetDCInfo(Document, info);
        }
        return Document;
    }
};

} // namespace

// Each printer has contexts of its own.
void InstallPrinterDC(TPrinter& printer)
{
    auto dcs = std::make_shared<TPrinterDCs>();
    // Both lambdas share the holder through the shared pointer, so the contexts live as long as
    // the printer keeps either function.
    printer.SetHandleProvider([dcs](TPrinter& p) { return dcs->Get(p); }, [dcs] { dcs->EndDocument(); });
}

} // namespace kiv

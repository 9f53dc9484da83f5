// libFuzzer target: any bytes given to the page-file loader either load or
// fail with the system's own errors; whatever loads answers for its pages,
// plays every page (on a device and into an export filter) and saves again.
// Built with -DKIV_FUZZ=ON and clang; run e.g.
//   ./build-fuzz/tests/fuzz_pagefile -max_total_time=60
#include "output/KivFile.h"
#include "output/KivXport.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/Forms.h"

#include <QGuiApplication>
#include <cstddef>
#include <cstdint>

namespace {

// Takes every drawing operation and does nothing with it.
class TNullFilter : public kiv::TKivExportFilter {
public:
    // Every drawing override below discards its arguments, so the export pass in the fuzz loop
    // exercises the page file's export-filter path without producing any output.
    TNullFilter() : TKivExportFilter(nullptr) {}
    void SetLogFont(kiv::TFont&, const kiv::TKivLogFont&) override {}
    void SetPen(kiv::TPen&) override {}
    void SetBrush(kiv::TBrush&) override {}
    void SetTextAlign(uint16_t) override {}
    void Textout(int32_t, int32_t, const QString&) override {}
    void MoveTo(int32_t, int32_t) override {}
    void LineTo(int32_t, int32_t) override {}
    void PTextout(int32_t, int32_t, const char16_t*, int32_t) override {}
    void ExtTextout(int32_t, int32_t, uint16_t, const kiv::TRect&, const char16_t*, uint16_t) override {}
    void TextRect(const kiv::TRect&, int32_t, int32_t, const QString&) override {}
    void FillRect(const kiv::TRect&) override {}
    void Rectangle(int32_t, int32_t, int32_t, int32_t) override {}
    void RoundRect(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {}
    void Ellipse(int32_t, int32_t, int32_t, int32_t) override {}
    void StretchDraw(const kiv::TRect&, kiv::TGraphic&) override {}
    void DrawBitmap(int32_t, int32_t, kiv::TStream&) override {}
    void StretchDrawBitmap(const kiv::TRect&, kiv::TStream&) override {}
    void ShadeRect(const kiv::TRect&, kiv::TKivShadePercent) override {}
    void SetBkColor(int32_t) override {}
    void TextJustify(const kiv::TRect&, int32_t, int32_t, const QString&, bool, const kiv::TRect&) override {}
    void RtfDraw(const kiv::TRect&, kiv::TStream&, int32_t, int32_t, bool) override {}
    void DrawCheckBox(const kiv::TRect&, kiv::TKivCheckStyle, kiv::TColor, int32_t) override {}
    void DrawShapeType(kiv::TKivDrawType, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                       int32_t) override {}
    void PolyDrawType(kiv::TKivPolyType, const kiv::TPoint*, int32_t) override {}
    void Print3of9Barcode(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, bool, bool, const QString&) override {}
    void Print2of5Barcode(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, bool, bool, const QString&) override {}
};

// Plays pages 1 through PageCount one at a time. Each page catches its own kiv::Exception, so a
// malformed page does not stop the later pages from being played.
void Play(kiv::TKivKivFile& file, kiv::HDC dc)
{
    for (int page = 1; page <= file.PageCount(); ++page) {
        try {
            file.PlayPage(dc, page);
        } catch (const kiv::Exception&) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Set before the application is created, so the fuzzer needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // libFuzzer calls the initializer once, so this single function-local application serves every
    // input.
    static QGuiApplication app(*argc, *argv);
    // unknown record types are reported here; nothing to show
    kiv::Application().OnException = [](kiv::TPersistent*, const kiv::Exception&) {};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kiv::TMemoryStream stream;
    if (size > 0)
        stream.WriteBuffer(data, int64_t(size));
    stream.SetPosition(0);
    kiv::TKivKivFile file;
    try {
        // A refused input ends the run here; the page queries, playback and save below only see
        // files that loaded.
        file.LoadFromStream(stream);
    } catch (const kiv::Exception&) {
        return 0;
    }
    // The loop runs from 0 to PageCount + 1, one past each end of the valid 1..PageCount range, so
    // out-of-range page numbers are asked for too. With 3 pages it asks for 0, 1, 2, 3 and 4.
    for (int page = 0; page <= file.PageCount() + 1; ++page) {
        // A fresh setup each time keeps one page's answers from carrying into the next query.
        kiv::TKivPrinterSetup setup;
        try {
            file.GetPagePrinterInfo(setup, page);
        } catch (const kiv::Exception&) {
        }
    }
    kiv::TDeviceInfo info;
    info.DpiX = info.DpiY = 300;
    // A recording context at 300 dpi gives the page a device to draw on without a window or
    // printer.
    kiv::HDC dc = kiv::CreateRecordingDC(info);
    Play(file, dc);
    TNullFilter filter;
    // The second pass plays the same pages with exporting on and the null filter set, so drawing
    // takes the export route instead of the device route.
    file.SetExporting(true);
    file.SetExportFilter(&filter);
    Play(file, dc);
    kiv::DeleteDC(dc);
    kiv::TMemoryStream out;
    // The saved bytes are thrown away; the point is that a loaded file can be written out again.
    file.SaveToStream(out);
    return 0;
}

// libFuzzer target: any bytes given to the page-file loader either load or
// fail with the system's own errors; whatever loads answers for its pages
// and saves again. Built with -DKIV_FUZZ=ON and clang; run e.g.
//   ./build-fuzz/tests/fuzz_pagefile -max_total_time=60
#include "output/KivFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kiv::TMemoryStream stream;
    if (size > 0)
        stream.WriteBuffer(data, int64_t(size));
    stream.SetPosition(0);
    kiv::TKivKivFile file;
    try {
        file.LoadFromStream(stream);
    } catch (const kiv::Exception&) {
        return 0;
    }
    for (int page = 0; page <= file.PageCount() + 1; ++page) {
        kiv::TKivPrinterSetup setup;
        try {
            file.GetPagePrinterInfo(setup, page);
        } catch (const kiv::Exception&) {
        }
    }
    kiv::TMemoryStream out;
    file.SaveToStream(out);
    return 0;
}

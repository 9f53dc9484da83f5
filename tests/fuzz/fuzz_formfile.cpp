// libFuzzer target: any bytes as a form file. The reader either builds the
// form or refuses the text with its line number and leaves nothing behind;
// a form that loads writes itself out again.
#include "FuzzSupport.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/FormFiles.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    kivfuzz::Start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kiv::TMemoryStream stream;
    if (size > 0)
        stream.WriteBuffer(data, int64_t(size));
    stream.SetPosition(0);
    auto* form = new kiv::TForm(nullptr);
    try {
        kiv::ReadForm(stream, form);
        kiv::TMemoryStream out;
        kiv::WriteForm(out, form);
    } catch (const kiv::Exception&) {
    }
    form->Free();
    return 0;
}

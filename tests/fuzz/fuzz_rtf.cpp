// libFuzzer target: any bytes as rich text, as the rich-edit control loads
// them (RTF, or plain text in any of the encodings it recognises).
#include "FuzzSupport.h"
#include "platform/vcl/RichEdit.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    kivfuzz::Start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kiv::TRichEdit edit;
    try {
        edit.LoadFromBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const kiv::Exception&) {
    }
    return 0;
}

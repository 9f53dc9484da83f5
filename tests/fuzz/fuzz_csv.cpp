// libFuzzer target: any bytes as CSV text for the in-memory data set: it
// loads and every record reads back, or it is refused naming the line.
#include "FuzzSupport.h"
#include "platform/data/MemDataSet.h"

#include <QString>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    kivfuzz::Start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto* set = new kiv::TMemDataSet(nullptr);
    try {
        set->LoadFromCSV(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
        set->Open();
        for (set->First(); !set->Eof(); set->Next())
            for (int i = 0; i < set->FieldCount(); ++i)
                (void)set->Fields().Fields(i)->AsString();
        set->Close();
    } catch (const kiv::Exception&) {
    }
    set->Free();
    return 0;
}

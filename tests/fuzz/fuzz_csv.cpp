// libFuzzer target: any bytes as CSV text for the in-memory data set: it
// loads and every record reads back, or it is refused naming the line.
// Every field is found again by its name in another case.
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
        // The name index answers as a walk over the fields would.
        for (int i = 0; i < set->FieldCount(); ++i) {
            const QString name = set->Fields().Fields(i)->FieldName();
            for (const QString& probe : {name, name.toUpper(), name.toLower()}) {
                kiv::TField* walked = nullptr;
                for (int j = 0; j < set->FieldCount() && !walked; ++j)
                    if (set->Fields().Fields(j)->FieldName().compare(probe, Qt::CaseInsensitive) == 0)
                        walked = set->Fields().Fields(j);
                if (set->FindField(probe) != walked)
                    __builtin_trap();
            }
        }
        for (set->First(); !set->Eof(); set->Next())
            for (int i = 0; i < set->FieldCount(); ++i)
                (void)set->Fields().Fields(i)->AsString();
        set->Close();
    } catch (const kiv::Exception&) {
    }
    set->Free();
    return 0;
}

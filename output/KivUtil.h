#pragma once
// Helpers of the output engine: the chunked list of the page tables, a fresh
// temporary file and a byte comparison.
#include "platform/rtl/Exceptions.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace kiv {

// A list of item pointers kept in chunks of 1000, so that a long list grows
// without moving its items. The list does not own its items.
template <typename T> class TKivList {
public:
    static constexpr int ChunkSize = 1000;

    TKivList() = default;
    TKivList(const TKivList&) = delete;
    TKivList& operator=(const TKivList&) = delete;

    int Count() const { return FCount; }

    // Appends Item; returns its index.
    int Add(T* item)
    {
        if (FCount == INT32_MAX)
            throw EListError(QStringLiteral("List capacity exceeded"));
        if (int64_t(FLists.size()) * ChunkSize <= FCount) {
            FLists.push_back(std::make_unique<std::vector<T*>>());
            FLists.back()->reserve(ChunkSize);
        }
        FLists.back()->push_back(item);
        return FCount++;
    }

    // Raises EListError for an index outside the list.
    T* Items(int spot) const
    {
        if (spot < 0 || spot >= FCount)
            throw EListError(QStringLiteral("List index out of bounds (%1)").arg(spot));
        return (*FLists[size_t(spot / ChunkSize)])[size_t(spot % ChunkSize)];
    }

    // Forgets every item (the items themselves are not freed).
    void Clear()
    {
        FLists.clear();
        FCount = 0;
    }

private:
    std::vector<std::unique_ptr<std::vector<T*>>> FLists;
    int FCount = 0;
};

// Creates a new empty file with a unique name starting with Prefix in the
// system's temporary directory ($TMPDIR or /tmp), readable and writable by
// its owner only, and returns its full name. Raises EFCreateError.
QString KivGetTempFile(const QString& prefix);

// True when the first N bytes of A and B are equal (True for N of 0 or less).
bool KivIsPCharEqual(const void* a, const void* b, int n);

// Prints a stored page file without dialogs on the current printer: every
// page, with the settings stored with each page. Raises the loader's error
// for a file that cannot be loaded and the printer's error when the document
// cannot be ended.
void KivFilePrint(const QString& fileName);
// The same for pages StartPage to EndPage (clamped to the file) and, when
// Copies is above 0, that many copies in place of the stored ones.
void KivFilePrint(const QString& fileName, int startPage, int endPage, int copies);

} // namespace kiv

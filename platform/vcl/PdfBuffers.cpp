#include "platform/vcl/PdfBuffers.h"

// <cstddef> brings in the C library's feature header, which defines
// __GLIBC__; without it the test below is always false.
#include <cstddef>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kiv {

bool KivPdfPageBuffersAvailable()
{
#if defined(__GLIBC__)
    return true;
#else
    return false;
#endif
}

void KivKeepPdfPageBuffers()
{
#if defined(__GLIBC__)
    static const bool done = [] {
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
        return true;
    }();
    (void)done;
#endif
}

} // namespace kiv

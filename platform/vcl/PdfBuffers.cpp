#include "platform/vcl/PdfBuffers.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kiv {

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

#include "platform/vcl/PdfBuffers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace kiv;

// GCC names the address sanitizer with a macro, clang with a feature test
#if defined(__SANITIZE_ADDRESS__)
#define KIV_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIV_ASAN 1
#endif
#endif

// Qt's PDF engine takes a 10 MB block per page; kept, it stays in the heap
// instead of being mapped and handed back at every page.
TEST(PdfPageBuffers, TenMegabyteBlocksStayInTheHeapOnceKept)
{
    ASSERT_TRUE(KivPdfPageBuffersAvailable()) << "the heap settings were compiled out";
#if defined(KIV_ASAN) || !defined(__GLIBC__)
    GTEST_SKIP() << "the sanitizer's allocator keeps its own heap";
#else
    KivKeepPdfPageBuffers();
    const size_t size = 10u << 20;
    for (int page = 0; page < 3; ++page) {
        const size_t mapped = mallinfo2().hblkhd;
        void* block = std::malloc(size);
        ASSERT_NE(block, nullptr);
        std::memset(block, page, size);
        EXPECT_EQ(mallinfo2().hblkhd, mapped) << "page " << page << ": the block was mapped on its own";
        std::free(block);
        EXPECT_GE(mallinfo2().arena, size) << "page " << page << ": the heap was trimmed";
    }
#endif
}

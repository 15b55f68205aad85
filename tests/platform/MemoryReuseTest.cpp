#include "platform/MemoryReuse.h"

#include <cstdlib>
#include <cstring>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <gtest/gtest.h>

namespace keln {
namespace {

// A block of many megabytes comes from the program's heap rather than from a mapping of
// its own, and once freed it stays there for the next.
TEST(MemoryReuse, ABigBlockFreedStaysForTheNext) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's allocator takes the place of the C library's";
#elif !defined(__GLIBC__)
    GTEST_SKIP() << "only the GNU C library has the setting";
#else
    keepFreedMemoryForReuse();
    constexpr std::size_t kBlock = 24 << 20;
    const struct mallinfo2 before = mallinfo2();
    void* block = std::malloc(kBlock);
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, kBlock);
    EXPECT_EQ(mallinfo2().hblkhd, before.hblkhd);
    std::free(block);
    EXPECT_GE(mallinfo2().fordblks, kBlock);
#endif
}

} // namespace
} // namespace keln

#include "platform/MemoryReuse.h"

#include <cstdlib> // says which C library this is

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace keln {

void keepFreedMemoryForReuse() {
#ifdef __GLIBC__
    // Blocks up to 32 MB come from the heap and are reused; up to 64 MB free at its top
    // stay with it.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
}

} // namespace keln

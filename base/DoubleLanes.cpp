#include "base/DoubleLanes.h"

#include <cstdlib>

namespace keln::lanes {

namespace {

int widestLaneCount() {
#if defined(KELN_AVX_LANES)
    // Also asks whether the system saves the wide registers (XGETBV).
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq")) return 8;
    return __builtin_cpu_supports("avx") ? 4 : 2;
#elif defined(KELN_DOUBLE_LANES)
    return 2;
#else
    return 1;
#endif
}

} // namespace

int laneCount() {
    static const int count = [] {
        const int widest = widestLaneCount();
        const char* asked = std::getenv("KELN_LANES");
        const int fewer = asked ? std::atoi(asked) : 0;
        return (fewer == 1 || fewer == 2 || fewer == 4) && fewer < widest ? fewer : widest;
    }();
    return count;
}

} // namespace keln::lanes

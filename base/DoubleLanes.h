#pragma once

// Arithmetic on several doubles at once, for the evaluation of recorded samples block by
// block: two lanes with SSE2 (every x86-64 processor), four with AVX and eight with
// AVX-512 (F and DQ) where the processor has them. IEEE addition, subtraction, multiplication, division and square root round a
// lane exactly as they round a scalar, and nothing here fuses a multiplication into an
// addition, so a computation written with these gives the bits of the same computation
// written with scalars, operation by operation in the same order.
//
// The wider lanes are compiled for their instructions function by function (the target
// attribute), so
// the rest of the program stays runnable on any x86-64 processor; whoever uses them asks
// laneCount() first. Not on Windows: GCC for Windows does not align the stack to the
// 32 or 64 bytes that spilled wide registers need.

#if defined(__x86_64__) || defined(_M_X64)
#define KELN_DOUBLE_LANES 1
#include <immintrin.h>
#if !defined(_WIN32) && (defined(__GNUC__) || defined(__clang__))
#define KELN_AVX_LANES 1
#define KELN_AVX512_LANES 1
#endif
#endif

#include <cfloat>

namespace keln::lanes {

#ifdef KELN_DOUBLE_LANES

#define KELN_LANES_INLINE inline __attribute__((always_inline))

// Two lanes.
KELN_LANES_INLINE __m128d splat(__m128d, double v) { return _mm_set1_pd(v); }
KELN_LANES_INLINE __m128d load(__m128d, const double* p) { return _mm_loadu_pd(p); }
KELN_LANES_INLINE void store(double* p, __m128d v) { _mm_storeu_pd(p, v); }
KELN_LANES_INLINE __m128d add(__m128d a, __m128d b) { return _mm_add_pd(a, b); }
KELN_LANES_INLINE __m128d sub(__m128d a, __m128d b) { return _mm_sub_pd(a, b); }
KELN_LANES_INLINE __m128d mul(__m128d a, __m128d b) { return _mm_mul_pd(a, b); }
KELN_LANES_INLINE __m128d div(__m128d a, __m128d b) { return _mm_div_pd(a, b); }
KELN_LANES_INLINE __m128d sqrt(__m128d a) { return _mm_sqrt_pd(a); }
// Comparisons give all ones in a lane where they hold, as false for NaN as a scalar's.
KELN_LANES_INLINE __m128d less(__m128d a, __m128d b) { return _mm_cmplt_pd(a, b); }
KELN_LANES_INLINE __m128d lessOrEqual(__m128d a, __m128d b) { return _mm_cmple_pd(a, b); }
KELN_LANES_INLINE __m128d equal(__m128d a, __m128d b) { return _mm_cmpeq_pd(a, b); }
KELN_LANES_INLINE __m128d unequal(__m128d a, __m128d b) { return _mm_cmpneq_pd(a, b); } // true for NaN
KELN_LANES_INLINE __m128d both(__m128d a, __m128d b) { return _mm_and_pd(a, b); }
KELN_LANES_INLINE __m128d either(__m128d a, __m128d b) { return _mm_or_pd(a, b); }
KELN_LANES_INLINE __m128d butNot(__m128d a, __m128d b) { return _mm_andnot_pd(b, a); } // a and not b
KELN_LANES_INLINE int lanesSet(__m128d mask) { return _mm_movemask_pd(mask); }
// The value rounded to a 32-bit real (as static_cast<float>) and back.
KELN_LANES_INLINE __m128d roundToFloat(__m128d a) { return _mm_cvtps_pd(_mm_cvtpd_ps(a)); }
// As many 32-bit reals as there are lanes, widened (exactly) / rounded (as static_cast<float>).
// (The 64-bit integer load and store take any alignment; a double's would want eight bytes.)
KELN_LANES_INLINE __m128d loadFloats(__m128d, const float* p) {
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}
KELN_LANES_INLINE void storeFloats(float* p, __m128d v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(_mm_cvtpd_ps(v)));
}
// The 32-bit reals p[0], p[stride], p[2 stride] ... widened, one to a lane.
KELN_LANES_INLINE __m128d gatherFloats(__m128d, const float* p, int stride) {
    return _mm_cvtps_pd(_mm_setr_ps(p[0], p[stride], 0, 0));
}

#ifdef KELN_AVX_LANES
#define KELN_AVX_INLINE inline __attribute__((always_inline, target("avx")))
// Four lanes.
KELN_AVX_INLINE __m256d splat(__m256d, double v) { return _mm256_set1_pd(v); }
KELN_AVX_INLINE __m256d load(__m256d, const double* p) { return _mm256_loadu_pd(p); }
KELN_AVX_INLINE void store(double* p, __m256d v) { _mm256_storeu_pd(p, v); }
KELN_AVX_INLINE __m256d add(__m256d a, __m256d b) { return _mm256_add_pd(a, b); }
KELN_AVX_INLINE __m256d sub(__m256d a, __m256d b) { return _mm256_sub_pd(a, b); }
KELN_AVX_INLINE __m256d mul(__m256d a, __m256d b) { return _mm256_mul_pd(a, b); }
KELN_AVX_INLINE __m256d div(__m256d a, __m256d b) { return _mm256_div_pd(a, b); }
KELN_AVX_INLINE __m256d sqrt(__m256d a) { return _mm256_sqrt_pd(a); }
KELN_AVX_INLINE __m256d less(__m256d a, __m256d b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
KELN_AVX_INLINE __m256d lessOrEqual(__m256d a, __m256d b) { return _mm256_cmp_pd(a, b, _CMP_LE_OQ); }
KELN_AVX_INLINE __m256d equal(__m256d a, __m256d b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
KELN_AVX_INLINE __m256d unequal(__m256d a, __m256d b) { return _mm256_cmp_pd(a, b, _CMP_NEQ_UQ); }
KELN_AVX_INLINE __m256d both(__m256d a, __m256d b) { return _mm256_and_pd(a, b); }
KELN_AVX_INLINE __m256d either(__m256d a, __m256d b) { return _mm256_or_pd(a, b); }
KELN_AVX_INLINE __m256d butNot(__m256d a, __m256d b) { return _mm256_andnot_pd(b, a); }
KELN_AVX_INLINE int lanesSet(__m256d mask) { return _mm256_movemask_pd(mask); }
KELN_AVX_INLINE __m256d roundToFloat(__m256d a) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(a)); }
KELN_AVX_INLINE __m256d loadFloats(__m256d, const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }
KELN_AVX_INLINE void storeFloats(float* p, __m256d v) { _mm_storeu_ps(p, _mm256_cvtpd_ps(v)); }
KELN_AVX_INLINE __m256d gatherFloats(__m256d, const float* p, int stride) {
    return _mm256_cvtps_pd(_mm_setr_ps(p[0], p[stride], p[2 * stride], p[3 * stride]));
}
#endif

#ifdef KELN_AVX512_LANES
#define KELN_AVX512_INLINE inline __attribute__((always_inline, target("avx512f,avx512dq,avx2")))
// Eight lanes. AVX-512 compares into mask registers; here a comparison gives a lane of all
// ones as the narrower ones do, so that the helpers below serve every width.
// The masked forms with every lane set: GCC 12 warns of the unmasked ones' undefined
// sources (-Wmaybe-uninitialized).
constexpr __mmask8 kEveryLane = 0xFF;
KELN_AVX512_INLINE __m512d widen(__m256 a) { return _mm512_maskz_cvtps_pd(kEveryLane, a); }
KELN_AVX512_INLINE __m256 narrow(__m512d a) { return _mm512_maskz_cvtpd_ps(kEveryLane, a); }
KELN_AVX512_INLINE __m512d splat(__m512d, double v) { return _mm512_set1_pd(v); }
KELN_AVX512_INLINE __m512d load(__m512d, const double* p) { return _mm512_loadu_pd(p); }
KELN_AVX512_INLINE void store(double* p, __m512d v) { _mm512_storeu_pd(p, v); }
KELN_AVX512_INLINE __m512d add(__m512d a, __m512d b) { return _mm512_add_pd(a, b); }
KELN_AVX512_INLINE __m512d sub(__m512d a, __m512d b) { return _mm512_sub_pd(a, b); }
KELN_AVX512_INLINE __m512d mul(__m512d a, __m512d b) { return _mm512_mul_pd(a, b); }
KELN_AVX512_INLINE __m512d div(__m512d a, __m512d b) { return _mm512_div_pd(a, b); }
KELN_AVX512_INLINE __m512d sqrt(__m512d a) { return _mm512_maskz_sqrt_pd(kEveryLane, a); }
KELN_AVX512_INLINE __m512d laneMask(__mmask8 m) { return _mm512_castsi512_pd(_mm512_movm_epi64(m)); }
KELN_AVX512_INLINE __m512d less(__m512d a, __m512d b) { return laneMask(_mm512_cmp_pd_mask(a, b, _CMP_LT_OQ)); }
KELN_AVX512_INLINE __m512d lessOrEqual(__m512d a, __m512d b) {
    return laneMask(_mm512_cmp_pd_mask(a, b, _CMP_LE_OQ));
}
KELN_AVX512_INLINE __m512d equal(__m512d a, __m512d b) { return laneMask(_mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ)); }
KELN_AVX512_INLINE __m512d unequal(__m512d a, __m512d b) {
    return laneMask(_mm512_cmp_pd_mask(a, b, _CMP_NEQ_UQ));
}
KELN_AVX512_INLINE __m512d both(__m512d a, __m512d b) { return _mm512_and_pd(a, b); }
KELN_AVX512_INLINE __m512d either(__m512d a, __m512d b) { return _mm512_or_pd(a, b); }
KELN_AVX512_INLINE __m512d butNot(__m512d a, __m512d b) { return _mm512_andnot_pd(b, a); }
KELN_AVX512_INLINE int lanesSet(__m512d mask) { return _mm512_movepi64_mask(_mm512_castpd_si512(mask)); }
KELN_AVX512_INLINE __m512d roundToFloat(__m512d a) { return widen(narrow(a)); }
KELN_AVX512_INLINE __m512d loadFloats(__m512d, const float* p) { return widen(_mm256_loadu_ps(p)); }
KELN_AVX512_INLINE void storeFloats(float* p, __m512d v) { _mm256_storeu_ps(p, narrow(v)); }
KELN_AVX512_INLINE __m512d gatherFloats(__m512d, const float* p, int stride) {
    const __m256i at = _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(stride));
    return widen(_mm256_i32gather_ps(p, at, 4));
}
#endif

// Helpers written once for both widths: a function template would be compiled without
// AVX and could not take the four-lane operations in.
#define KELN_LANE_HELPERS(V, INLINE)                                                        \
    INLINE V signBit(V like) { return splat(like, -0.0); }                                   \
    INLINE V magnitude(V a) { return butNot(a, signBit(a)); }                                \
    /* The magnitude of a with the sign of b, as std::copysign. */                           \
    INLINE V withSignOf(V a, V b) { return either(magnitude(a), both(b, signBit(a))); }      \
    /* Where mask is set a, elsewhere b. */                                                  \
    INLINE V choose(V mask, V a, V b) { return either(both(mask, a), butNot(b, mask)); }     \
    /* -1, 0 or 1 as the sign of a (0 for NaN), as (a > 0) - (a < 0). */                     \
    INLINE V signOf(V a) {                                                                   \
        const V zero = splat(a, 0.0), one = splat(a, 1.0);                                   \
        return sub(both(less(zero, a), one), both(less(a, zero), one));                      \
    }                                                                                        \
    /* Finite and within a 32-bit real's range. */                                           \
    INLINE V fitsReal(V a) { return lessOrEqual(magnitude(a), splat(a, FLT_MAX)); }

KELN_LANE_HELPERS(__m128d, KELN_LANES_INLINE)
#ifdef KELN_AVX_LANES
KELN_LANE_HELPERS(__m256d, KELN_AVX_INLINE)
#endif
#ifdef KELN_AVX512_LANES
KELN_LANE_HELPERS(__m512d, KELN_AVX512_INLINE)
#endif
#undef KELN_LANE_HELPERS

#endif // KELN_DOUBLE_LANES

// How many lanes the block evaluations use: the widest the processor runs, unless the
// environment variable KELN_LANES asks for fewer, 4 (AVX), 2 (SSE2) or 1 (one sample at a
// time), which the comparison of the paths' outputs uses.
int laneCount();

// The widest lanes compiled into this program that are no wider than asked: the width a
// block evaluation asked for laneCount lanes runs with.
constexpr int compiledLaneCount(int asked) {
#ifdef KELN_AVX512_LANES
    if (asked >= 8) return 8;
#endif
#ifdef KELN_AVX_LANES
    if (asked >= 4) return 4;
#endif
#ifdef KELN_DOUBLE_LANES
    if (asked >= 2) return 2;
#endif
    static_cast<void>(asked);
    return 1;
}

} // namespace keln::lanes

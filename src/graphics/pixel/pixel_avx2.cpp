// AVX2 members: 32-byte vectors, chosen at run time when the processor has them.
// Every function here carries the avx2 target attribute; nothing in this file
// runs unless the start-up check found AVX2.
#if defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__))
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "graphics/pixel/blend_family.h"
#include "graphics/pixel/pixel_internal.h"

namespace nv::pixel_detail {
namespace avx2 {

// The target attribute lets these functions use AVX2 instructions while the rest of the program is
// built without them. The included body marks its functions with NV_SIMD, and the macro is
// undefined after the include so the AVX-512 file can define its own.
#define NV_SIMD __attribute__((target("avx2")))

// V256 is the adapter the shared body in pixel_simd_body.inc is written against: a vector type T,
// its width W in bytes and one static wrapper per operation. The same body compiles for every
// width by changing only V.
struct V256 {
    using T = __m256i;
    // 32 bytes hold eight 4-byte pixels per vector.
    static constexpr size_t W = 32;
    // Unaligned loads and stores, so rows need no particular alignment.
    NV_SIMD static T load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
    NV_SIMD static void store(void* p, T v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
    NV_SIMD static T zero() { return _mm256_setzero_si256(); }
    // The cast to char keeps the bit pattern, so values 128..255 broadcast as the intended byte.
    NV_SIMD static T set1_8(int v) { return _mm256_set1_epi8(static_cast<char>(v)); }
    NV_SIMD static T set1_16(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
    NV_SIMD static T set1_32(int v) { return _mm256_set1_epi32(v); }
    NV_SIMD static T unpacklo8(T a, T b) { return _mm256_unpacklo_epi8(a, b); }
    NV_SIMD static T unpackhi8(T a, T b) { return _mm256_unpackhi_epi8(a, b); }
    NV_SIMD static T unpacklo32(T a, T b) { return _mm256_unpacklo_epi32(a, b); }
    NV_SIMD static T unpackhi32(T a, T b) { return _mm256_unpackhi_epi32(a, b); }
    NV_SIMD static T unpacklo16(T a, T b) { return _mm256_unpacklo_epi16(a, b); }
    NV_SIMD static T unpackhi16(T a, T b) { return _mm256_unpackhi_epi16(a, b); }
    // The unpacks and the packs both work within each 128-bit half of the register, so unpacking
    // bytes to 16 bits and packing back restores the original byte order. pack saturates to 0..255
    // and packs_i32 to the signed 16-bit range.
    NV_SIMD static T pack(T a, T b) { return _mm256_packus_epi16(a, b); }
    NV_SIMD static T packs_i32(T a, T b) { return _mm256_packs_epi32(a, b); }
    NV_SIMD static T add8(T a, T b) { return _mm256_add_epi8(a, b); }
    NV_SIMD static T add16(T a, T b) { return _mm256_add_epi16(a, b); }
    NV_SIMD static T sub16(T a, T b) { return _mm256_sub_epi16(a, b); }
    NV_SIMD static T add32(T a, T b) { return _mm256_add_epi32(a, b); }
    NV_SIMD static T sub32(T a, T b) { return _mm256_sub_epi32(a, b); }
    NV_SIMD static T adds_i16(T a, T b) { return _mm256_adds_epi16(a, b); }
    NV_SIMD static T mullo16(T a, T b) { return _mm256_mullo_epi16(a, b); }
    // mulhi_u16 keeps the upper 16 bits of the unsigned product, that is (a * b) >> 16 per lane.
    // madd16 multiplies signed 16-bit pairs and adds each adjacent pair of products into one
    // 32-bit lane.
    NV_SIMD static T mulhi_u16(T a, T b) { return _mm256_mulhi_epu16(a, b); }
    NV_SIMD static T mulhi_i16(T a, T b) { return _mm256_mulhi_epi16(a, b); }
    NV_SIMD static T madd16(T a, T b) { return _mm256_madd_epi16(a, b); }
    NV_SIMD static T min_i16(T a, T b) { return _mm256_min_epi16(a, b); }
    NV_SIMD static T max_i16(T a, T b) { return _mm256_max_epi16(a, b); }
    NV_SIMD static T adds_u8(T a, T b) { return _mm256_adds_epu8(a, b); }
    NV_SIMD static T subs_u8(T a, T b) { return _mm256_subs_epu8(a, b); }
    NV_SIMD static T max_u8(T a, T b) { return _mm256_max_epu8(a, b); }
    NV_SIMD static T min_u8(T a, T b) { return _mm256_min_epu8(a, b); }
    // avg_u8 gives (a + b + 1) >> 1 per byte, the rounding the extended level uses for an equal
    // mix.
    NV_SIMD static T avg_u8(T a, T b) { return _mm256_avg_epu8(a, b); }
    NV_SIMD static T and_(T a, T b) { return _mm256_and_si256(a, b); }
    NV_SIMD static T andnot(T a, T b) { return _mm256_andnot_si256(a, b); }
    NV_SIMD static T or_(T a, T b) { return _mm256_or_si256(a, b); }
    NV_SIMD static T xor_(T a, T b) { return _mm256_xor_si256(a, b); }
    // Comparisons yield all-ones lanes where true and zero elsewhere, which the body can use as
    // masks with and_, andnot and or_.
    NV_SIMD static T cmpgt_i8(T a, T b) { return _mm256_cmpgt_epi8(a, b); }
    NV_SIMD static T cmpeq32(T a, T b) { return _mm256_cmpeq_epi32(a, b); }
    NV_SIMD static T cmpeq16(T a, T b) { return _mm256_cmpeq_epi16(a, b); }
    NV_SIMD static T cmpgt_i16(T a, T b) { return _mm256_cmpgt_epi16(a, b); }
    // movemask collects the top bit of every byte, so any is true when some lane of a comparison
    // result is true.
    NV_SIMD static bool any(T a) { return _mm256_movemask_epi8(a) != 0; }
    // Single-precision lanes, for the few divisions done per pixel.
    using F = __m256;
    // to_f converts signed 32-bit lanes to floats; trunc_i32 rounds toward zero on the way back.
    NV_SIMD static F to_f(T a) { return _mm256_cvtepi32_ps(a); }
    NV_SIMD static T trunc_i32(F a) { return _mm256_cvttps_epi32(a); }
    NV_SIMD static F set1_f(float v) { return _mm256_set1_ps(v); }
    NV_SIMD static F fdiv(F a, F b) { return _mm256_div_ps(a, b); }
    NV_SIMD static F fmul(F a, F b) { return _mm256_mul_ps(a, b); }
    NV_SIMD static F fsub(F a, F b) { return _mm256_sub_ps(a, b); }
    NV_SIMD static F fmin(F a, F b) { return _mm256_min_ps(a, b); }
    NV_SIMD static F fsqrt(F a) { return _mm256_sqrt_ps(a); }
    // The shift count is a template parameter so each shift is emitted with an immediate count.
    template <int N> NV_SIMD static T srli16(T a) { return _mm256_srli_epi16(a, N); }
    template <int N> NV_SIMD static T srai16(T a) { return _mm256_srai_epi16(a, N); }
    template <int N> NV_SIMD static T slli16(T a) { return _mm256_slli_epi16(a, N); }
    template <int N> NV_SIMD static T srli32(T a) { return _mm256_srli_epi32(a, N); }
    template <int N> NV_SIMD static T slli32(T a) { return _mm256_slli_epi32(a, N); }
};

using V = V256;
#include "graphics/pixel/pixel_simd_body.inc"
#undef NV_SIMD

}  // namespace avx2

// These two entry points forward to the builders of the included body; pixel_init.cpp calls them
// when Available settles on Avx2.
PixelPrimitives Avx2Primitives(PixelLevel level) { return avx2::MakeSimdPrimitives(level); }
BlendRoutineSet Avx2BlendRoutines(PixelLevel level) { return avx2::MakeSimdBlendRoutines(level); }

}  // namespace nv::pixel_detail
#endif

// SSE2 members: 16-byte vectors, always available on x86-64.
#if defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__))
#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "graphics/pixel/blend_family.h"
#include "graphics/pixel/pixel_internal.h"

namespace nv::pixel_detail {
namespace sse2 {

#define NV_SIMD

// V128 is aliased as V before the shared body is included, so each static member here is the
// operation that body gets for 16-byte vectors; every one maps straight to one SSE2 intrinsic.
struct V128 {
    using T = __m128i;
    // Sixteen bytes per vector: sixteen 8-bit, eight 16-bit or four 32-bit lanes.
    static constexpr size_t W = 16;
    // Unaligned load and store, so the pointer does not need 16-byte alignment.
    static T load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
    static void store(void* p, T v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
    static T zero() { return _mm_setzero_si128(); }
    static T set1_8(int v) { return _mm_set1_epi8(static_cast<char>(v)); }
    static T set1_16(int v) { return _mm_set1_epi16(static_cast<short>(v)); }
    static T set1_32(int v) { return _mm_set1_epi32(v); }
    static T unpacklo8(T a, T b) { return _mm_unpacklo_epi8(a, b); }
    static T unpackhi8(T a, T b) { return _mm_unpackhi_epi8(a, b); }
    static T unpacklo32(T a, T b) { return _mm_unpacklo_epi32(a, b); }
    static T unpackhi32(T a, T b) { return _mm_unpackhi_epi32(a, b); }
    static T unpacklo16(T a, T b) { return _mm_unpacklo_epi16(a, b); }
    static T unpackhi16(T a, T b) { return _mm_unpackhi_epi16(a, b); }
    // Saturates signed 16-bit lanes to unsigned bytes: -5 becomes 0 and 300 becomes 255.
    static T pack(T a, T b) { return _mm_packus_epi16(a, b); }
    // Saturates signed 32-bit lanes to signed 16-bit: 40000 becomes 32767.
    static T packs_i32(T a, T b) { return _mm_packs_epi32(a, b); }
    static T add8(T a, T b) { return _mm_add_epi8(a, b); }
    static T add16(T a, T b) { return _mm_add_epi16(a, b); }
    static T sub16(T a, T b) { return _mm_sub_epi16(a, b); }
    static T add32(T a, T b) { return _mm_add_epi32(a, b); }
    static T sub32(T a, T b) { return _mm_sub_epi32(a, b); }
    static T adds_i16(T a, T b) { return _mm_adds_epi16(a, b); }
    static T mullo16(T a, T b) { return _mm_mullo_epi16(a, b); }
    // Keeps the high 16 bits of each unsigned 32-bit product: 32768 * 32768 = 2^30 gives 16384.
    static T mulhi_u16(T a, T b) { return _mm_mulhi_epu16(a, b); }
    static T mulhi_i16(T a, T b) { return _mm_mulhi_epi16(a, b); }
    // Multiplies signed 16-bit pairs and adds each adjacent pair of products into one 32-bit lane.
    static T madd16(T a, T b) { return _mm_madd_epi16(a, b); }
    // SSE2 has min and max only for signed 16-bit lanes, so values above 32767 compare as
    // negative.
    static T min_i16(T a, T b) { return _mm_min_epi16(a, b); }
    static T max_i16(T a, T b) { return _mm_max_epi16(a, b); }
    static T adds_u8(T a, T b) { return _mm_adds_epu8(a, b); }
    static T subs_u8(T a, T b) { return _mm_subs_epu8(a, b); }
    static T max_u8(T a, T b) { return _mm_max_epu8(a, b); }
    static T min_u8(T a, T b) { return _mm_min_epu8(a, b); }
    // Rounds up: (a + b + 1) >> 1, so 1 and 2 average to 2.
    static T avg_u8(T a, T b) { return _mm_avg_epu8(a, b); }
    static T and_(T a, T b) { return _mm_and_si128(a, b); }
    // Inverts the first operand: the result is (~a) & b.
    static T andnot(T a, T b) { return _mm_andnot_si128(a, b); }
    static T or_(T a, T b) { return _mm_or_si128(a, b); }
    static T xor_(T a, T b) { return _mm_xor_si128(a, b); }
    // Signed compare; each lane becomes all ones or all zeros.
    static T cmpgt_i8(T a, T b) { return _mm_cmpgt_epi8(a, b); }
    static T cmpeq32(T a, T b) { return _mm_cmpeq_epi32(a, b); }
    static T cmpeq16(T a, T b) { return _mm_cmpeq_epi16(a, b); }
    static T cmpgt_i16(T a, T b) { return _mm_cmpgt_epi16(a, b); }
    // Collects the top bit of each byte, so any lane with its high bit set, such as a true compare
    // lane, gives true.
    static bool any(T a) { return _mm_movemask_epi8(a) != 0; }
    // Single-precision lanes, for the few divisions done per pixel.
    using F = __m128;
    static F to_f(T a) { return _mm_cvtepi32_ps(a); }
    // Truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
    static T trunc_i32(F a) { return _mm_cvttps_epi32(a); }
    static F set1_f(float v) { return _mm_set1_ps(v); }
    static F fdiv(F a, F b) { return _mm_div_ps(a, b); }
    static F fmul(F a, F b) { return _mm_mul_ps(a, b); }
    static F fsub(F a, F b) { return _mm_sub_ps(a, b); }
    static F fmin(F a, F b) { return _mm_min_ps(a, b); }
    static F fsqrt(F a) { return _mm_sqrt_ps(a); }
    // Shift counts are template constants so each compiles to an immediate shift; srai16 fills
    // with the sign bit, srli16 with zeros.
    template <int N> static T srli16(T a) { return _mm_srli_epi16(a, N); }
    template <int N> static T srai16(T a) { return _mm_srai_epi16(a, N); }
    template <int N> static T slli16(T a) { return _mm_slli_epi16(a, N); }
    template <int N> static T srli32(T a) { return _mm_srli_epi32(a, N); }
    template <int N> static T slli32(T a) { return _mm_slli_epi32(a, N); }
};

using V = V128;
#include "graphics/pixel/pixel_simd_body.inc"
#undef NV_SIMD

}  // namespace sse2

// The two exported entry points forward the level to the factories defined by the body included in
// namespace sse2.
PixelPrimitives Sse2Primitives(PixelLevel level) { return sse2::MakeSimdPrimitives(level); }
BlendRoutineSet Sse2BlendRoutines(PixelLevel level) { return sse2::MakeSimdBlendRoutines(level); }

}  // namespace nv::pixel_detail
#endif

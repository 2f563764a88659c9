// AVX-512 members: 64-byte vectors (the BW and DQ extensions), chosen at run
// time when the processor and the operating system have them. The arithmetic
// is the same as the AVX2 members' at twice the width; comparisons produce
// masks, which are turned back into all-ones lanes so the shared body works
// on vectors throughout.
#if defined(__x86_64__)
// gcc 12's AVX-512 header builds its "undefined" vectors from themselves,
// which its own uninitialised-use check then reports inside every caller.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "graphics/pixel/blend_family.h"
#include "graphics/pixel/pixel_internal.h"

namespace nv::pixel_detail {
namespace avx512 {

// F, BW and DQ are all required. BW supplies the byte and 16-bit operations and their mask moves,
// and DQ supplies the 32-bit mask move. Detect in pixel_init.cpp sets avx512 only when all three
// are usable.
#define NV_SIMD __attribute__((target("avx512f,avx512bw,avx512dq")))

// V512 offers the same names and meanings as V256, so pixel_simd_body.inc compiles unchanged at
// the larger width.
struct V512 {
    using T = __m512i;
    // 64 bytes hold sixteen 4-byte pixels per vector.
    static constexpr size_t W = 64;
    // The 512-bit load and store intrinsics take void pointers directly and need no alignment.
    NV_SIMD static T load(const void* p) { return _mm512_loadu_si512(p); }
    NV_SIMD static void store(void* p, T v) { _mm512_storeu_si512(p, v); }
    NV_SIMD static T zero() { return _mm512_setzero_si512(); }
    NV_SIMD static T set1_8(int v) { return _mm512_set1_epi8(static_cast<char>(v)); }
    NV_SIMD static T set1_16(int v) { return _mm512_set1_epi16(static_cast<short>(v)); }
    NV_SIMD static T set1_32(int v) { return _mm512_set1_epi32(v); }
    // As with AVX2, unpack and pack work inside each 128-bit lane (four of them here). The body's
    // unpack-then-pack sequences therefore give back the bytes in their original order.
    NV_SIMD static T unpacklo8(T a, T b) { return _mm512_unpacklo_epi8(a, b); }
    NV_SIMD static T unpackhi8(T a, T b) { return _mm512_unpackhi_epi8(a, b); }
    NV_SIMD static T unpacklo32(T a, T b) { return _mm512_unpacklo_epi32(a, b); }
    NV_SIMD static T unpackhi32(T a, T b) { return _mm512_unpackhi_epi32(a, b); }
    NV_SIMD static T unpacklo16(T a, T b) { return _mm512_unpacklo_epi16(a, b); }
    NV_SIMD static T unpackhi16(T a, T b) { return _mm512_unpackhi_epi16(a, b); }
    NV_SIMD static T pack(T a, T b) { return _mm512_packus_epi16(a, b); }
    NV_SIMD static T packs_i32(T a, T b) { return _mm512_packs_epi32(a, b); }
    NV_SIMD static T add8(T a, T b) { return _mm512_add_epi8(a, b); }
    NV_SIMD static T add16(T a, T b) { return _mm512_add_epi16(a, b); }
    NV_SIMD static T sub16(T a, T b) { return _mm512_sub_epi16(a, b); }
    NV_SIMD static T add32(T a, T b) { return _mm512_add_epi32(a, b); }
    NV_SIMD static T sub32(T a, T b) { return _mm512_sub_epi32(a, b); }
    NV_SIMD static T adds_i16(T a, T b) { return _mm512_adds_epi16(a, b); }
    NV_SIMD static T mullo16(T a, T b) { return _mm512_mullo_epi16(a, b); }
    NV_SIMD static T mulhi_u16(T a, T b) { return _mm512_mulhi_epu16(a, b); }
    NV_SIMD static T mulhi_i16(T a, T b) { return _mm512_mulhi_epi16(a, b); }
    NV_SIMD static T madd16(T a, T b) { return _mm512_madd_epi16(a, b); }
    NV_SIMD static T min_i16(T a, T b) { return _mm512_min_epi16(a, b); }
    NV_SIMD static T max_i16(T a, T b) { return _mm512_max_epi16(a, b); }
    NV_SIMD static T adds_u8(T a, T b) { return _mm512_adds_epu8(a, b); }
    NV_SIMD static T subs_u8(T a, T b) { return _mm512_subs_epu8(a, b); }
    NV_SIMD static T max_u8(T a, T b) { return _mm512_max_epu8(a, b); }
    NV_SIMD static T min_u8(T a, T b) { return _mm512_min_epu8(a, b); }
    NV_SIMD static T avg_u8(T a, T b) { return _mm512_avg_epu8(a, b); }
    NV_SIMD static T and_(T a, T b) { return _mm512_and_si512(a, b); }
    NV_SIMD static T andnot(T a, T b) { return _mm512_andnot_si512(a, b); }
    NV_SIMD static T or_(T a, T b) { return _mm512_or_si512(a, b); }
    NV_SIMD static T xor_(T a, T b) { return _mm512_xor_si512(a, b); }
    // AVX-512 comparisons return one mask bit per element. movm expands each bit into an all-ones
    // or all-zero element, so the body can keep masking with and_ and andnot exactly as with AVX2.
    NV_SIMD static T cmpgt_i8(T a, T b) { return _mm512_movm_epi8(_mm512_cmpgt_epi8_mask(a, b)); }
    NV_SIMD static T cmpeq32(T a, T b) { return _mm512_movm_epi32(_mm512_cmpeq_epi32_mask(a, b)); }
    NV_SIMD static T cmpeq16(T a, T b) { return _mm512_movm_epi16(_mm512_cmpeq_epi16_mask(a, b)); }
    NV_SIMD static T cmpgt_i16(T a, T b) { return _mm512_movm_epi16(_mm512_cmpgt_epi16_mask(a, b)); }
    // test_epi8_mask sets a bit for every non-zero byte, whereas AVX2's movemask reads only each
    // byte's top bit. For comparison results, whose lanes are all-ones or zero, both give the same
    // answer.
    NV_SIMD static bool any(T a) { return _mm512_test_epi8_mask(a, a) != 0; }
    // Single-precision lanes, for the few divisions done per pixel.
    using F = __m512;
    // to_f and trunc_i32 convert between signed 32-bit lanes and floats, truncating toward zero.
    NV_SIMD static F to_f(T a) { return _mm512_cvtepi32_ps(a); }
    NV_SIMD static T trunc_i32(F a) { return _mm512_cvttps_epi32(a); }
    NV_SIMD static F set1_f(float v) { return _mm512_set1_ps(v); }
    NV_SIMD static F fdiv(F a, F b) { return _mm512_div_ps(a, b); }
    NV_SIMD static F fmul(F a, F b) { return _mm512_mul_ps(a, b); }
    NV_SIMD static F fsub(F a, F b) { return _mm512_sub_ps(a, b); }
    NV_SIMD static F fmin(F a, F b) { return _mm512_min_ps(a, b); }
    NV_SIMD static F fsqrt(F a) { return _mm512_sqrt_ps(a); }
    // Shift counts are template parameters so they are emitted as immediates.
    template <int N> NV_SIMD static T srli16(T a) { return _mm512_srli_epi16(a, N); }
    template <int N> NV_SIMD static T srai16(T a) { return _mm512_srai_epi16(a, N); }
    template <int N> NV_SIMD static T slli16(T a) { return _mm512_slli_epi16(a, N); }
    template <int N> NV_SIMD static T srli32(T a) { return _mm512_srli_epi32(a, N); }
    template <int N> NV_SIMD static T slli32(T a) { return _mm512_slli_epi32(a, N); }
};

using V = V512;
#include "graphics/pixel/pixel_simd_body.inc"
#undef NV_SIMD

}  // namespace avx512

// Reached from pixel_init.cpp only on x86-64 builds when Available keeps Avx512, that is when
// cpu.avx512 was detected.
PixelPrimitives Avx512Primitives(PixelLevel level) { return avx512::MakeSimdPrimitives(level); }
BlendRoutineSet Avx512BlendRoutines(PixelLevel level) { return avx512::MakeSimdBlendRoutines(level); }

}  // namespace nv::pixel_detail
#endif

// Processor detection and the one start-up call that fills the routine tables.
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "graphics/pixel/blend_modes.h"
#include "graphics/pixel/pixel_internal.h"

namespace nv {

// The function pointers stay null until InitPixelRoutines fills them; gPixelLevel and gPixelIsa
// record what it chose.
PixelPrimitives gPixel{};
BlendRoutineSet gBlendRoutines{};
PixelLevel gPixelLevel = PixelLevel::Extended;
PixelIsa gPixelIsa = PixelIsa::Reference;

namespace {

CpuFeatures Detect() {
    // Every flag stays false when identification fails or the target is not x86, so later choices
    // fall through to the reference members.
    CpuFeatures f;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d)) {
        f.identified = true;
        f.mmx = (d >> 23) & 1;
        f.sse = (d >> 25) & 1;
        f.sse2 = (d >> 26) & 1;
        f.sse3 = c & 1;
        f.ssse3 = (c >> 9) & 1;
        f.sse41 = (c >> 19) & 1;
        f.sse42 = (c >> 20) & 1;
    }
    // clang declares the result int, gcc unsigned.
    if (static_cast<unsigned>(__get_cpuid_max(0x80000000u, nullptr)) >= 0x80000001u && __get_cpuid(0x80000001u, &a, &b, &c, &d)) {
        // The extended leaf is read only when the highest extended leaf reported reaches
        // 0x80000001.
        f.amd3dnow = (d >> 31) & 1;
        f.amd3dnowExt = (d >> 30) & 1;
        f.sse4a = (c >> 6) & 1;
        f.xop = (c >> 11) & 1;
    }
    // Also checks that the operating system saves the wide registers.
    __builtin_cpu_init();
    f.avx2 = __builtin_cpu_supports("avx2");
    // AVX-512 counts only when F, BW and DQ are all supported, matching the target set of the
    // AVX-512 members.
    f.avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512dq");
#endif
    return f;
}

}  // namespace

const CpuFeatures& DetectCpuFeatures() {
    // A function-local static is initialised once, and C++ makes that initialisation thread-safe,
    // so detection runs a single time.
    static const CpuFeatures features = Detect();
    return features;
}

PixelLevel ChoosePixelLevel(const CpuFeatures& cpu, bool allowSse, bool allowSse2) {
    // Either allowed SSE generation is enough. For example, SSE present with allowSse false, but
    // SSE2 present with allowSse2 true, still gives Extended.
    if ((cpu.sse && allowSse) || (cpu.sse2 && allowSse2)) return PixelLevel::Extended;
    return PixelLevel::Baseline;
}

PixelIsa ChoosePixelIsa(const CpuFeatures& cpu, bool allowSse2, bool allowAvx2, bool allowAvx512) {
#if defined(__x86_64__)
    // Both allowAvx2 and allowAvx512 must be true, so turning AVX2 off also turns AVX-512 off.
    if (cpu.avx512 && allowAvx2 && allowAvx512) return PixelIsa::Avx512;
#endif
#if defined(__x86_64__) || defined(__i386__)
    if (cpu.avx2 && allowAvx2) return PixelIsa::Avx2;
    if (cpu.sse2 && allowSse2) return PixelIsa::Sse2;
#endif
    return PixelIsa::Reference;
}

namespace {

// An implementation the processor lacks falls back to the next slower one.
PixelIsa Available(PixelIsa isa) {
    const CpuFeatures& cpu = DetectCpuFeatures();
#if !defined(__x86_64__)
    // Builds other than x86-64 compile no AVX-512 members, so the request is lowered
    // unconditionally.
    if (isa == PixelIsa::Avx512) isa = PixelIsa::Avx2;
#endif
    // The checks run in sequence on the updated value. A request for Avx512 on a processor with
    // only SSE2 steps to Avx2, then to Sse2, and stops there.
    if (isa == PixelIsa::Avx512 && !cpu.avx512) isa = PixelIsa::Avx2;
    if (isa == PixelIsa::Avx2 && !cpu.avx2) isa = PixelIsa::Sse2;
    if (isa == PixelIsa::Sse2 && !cpu.sse2) isa = PixelIsa::Reference;
    return isa;
}

}  // namespace

PixelPrimitives MakePixelPrimitives(PixelLevel level, PixelIsa isa) {
    BuildArithmeticTables();
    // The default covers Reference and any ISA whose case is not compiled for this target.
    switch (Available(isa)) {
#if defined(__x86_64__)
        case PixelIsa::Avx512: return pixel_detail::Avx512Primitives(level);
#endif
#if defined(__x86_64__) || defined(__i386__)
        case PixelIsa::Avx2: return pixel_detail::Avx2Primitives(level);
        case PixelIsa::Sse2: return pixel_detail::Sse2Primitives(level);
#endif
        default: return pixel_detail::ReferencePrimitives(level);
    }
}

BlendRoutineSet MakeBlendRoutineSet(PixelLevel level, PixelIsa isa) {
    BuildArithmeticTables();
    switch (Available(isa)) {
#if defined(__x86_64__)
        case PixelIsa::Avx512: return pixel_detail::Avx512BlendRoutines(level);
#endif
#if defined(__x86_64__) || defined(__i386__)
        case PixelIsa::Avx2: return pixel_detail::Avx2BlendRoutines(level);
        case PixelIsa::Sse2: return pixel_detail::Sse2BlendRoutines(level);
#endif
        default: return pixel_detail::ReferenceBlendRoutines(level);
    }
}

void InitPixelRoutines(PixelLevel level, bool allowSse2, bool allowAvx2, bool allowAvx512) {
    BuildArithmeticTables();
    // One ISA is chosen and passed to both builders, so gPixel and gBlendRoutines come from the
    // same implementation. The level is taken as given and not checked against the processor.
    const PixelIsa isa = ChoosePixelIsa(DetectCpuFeatures(), allowSse2, allowAvx2, allowAvx512);
    gPixel = MakePixelPrimitives(level, isa);
    gBlendRoutines = MakeBlendRoutineSet(level, isa);
    gPixelLevel = level;
    gPixelIsa = isa;
}

}  // namespace nv

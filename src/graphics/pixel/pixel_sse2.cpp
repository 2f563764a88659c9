// SSE2 members (x86 baseline). Until a member has a vector form, the table
// holds the reference member, which gives the same bytes.
#if defined(__x86_64__) || defined(__i386__)
#include "graphics/pixel/pixel_internal.h"

namespace nv::pixel_detail {

PixelPrimitives Sse2Primitives(PixelLevel level) { return ReferencePrimitives(level); }
BlendRoutineSet Sse2BlendRoutines(PixelLevel level) { return ReferenceBlendRoutines(level); }
PixelPrimitives Avx2Primitives(PixelLevel level) { return Sse2Primitives(level); }
BlendRoutineSet Avx2BlendRoutines(PixelLevel level) { return Sse2BlendRoutines(level); }

}  // namespace nv::pixel_detail
#endif

// The CPU scalers of presentation: nearest-neighbour and bilinear picture
// scaling, and box reduction by an integer factor.
//
// Pictures are BGRA rows without padding (stride = width * 4). Rows and
// columns of the destination that map outside the source are cleared to 0.
// Row and column tables are computed once per call into buffers kept between
// calls (no allocation once they have grown), so the inner loops divide
// nothing.
//
// Threaded variants split the destination rows across the composition worker
// pool (graphics/layer/compose_workers.h) as job codes 11, 21 and 41;
// RegisterScalerJobs installs the routines.
#pragma once

#include <array>
#include <cstdint>

namespace nv {

inline constexpr int kJobNearestScale = 11;
inline constexpr int kJobBilinearScale = 21;
inline constexpr int kJobBoxReduce = 41;

void RegisterScalerJobs();

// Nearest: source columns x0..x1 and rows y0..y1 (inclusive, source pixels)
// onto dstW x dstH. The step is ((x1 & 0xFFFF) - x0 + 1) * 65536 / dstW in
// 16.16 fixed point; destination column i reads source column
// x0 + (i * step >> 16). Rows are dispatched to the workers.
void NearestScale(uint8_t* dst, const uint8_t* src, int x0, int y0, int x1, int y1, int srcW,
                  int srcH, int dstW, int dstH);

// Bilinear: x0, y0, x1, y1 and the destination size in hundredths of a pixel
// (v pixels = 100 * v). Corner-aligned: destination column i samples source
// position x0 + i * 256 * (x1 - x0) / (dstW100 - 100) in 24.8 fixed point
// (for whole pixels 100 * (dstW - 1); divisor 100 when dstW100 is 100);
// weights are sharpened (kSharpenedWeight).
//
// The threaded variant (job 21) blends each pixel as
//   H0 = (256 - fx) * p00 + fx * p01, H1 likewise (saturated to 16 bits)
//   out = ((H1 * fy) >> 16) + ((H0 * (256 - fy)) >> 16)
// with packed 16-bit arithmetic; the single-threaded variant as
//   out = ((256 - fy) * (H0 >> 8) + fy * (H1 >> 8)) >> 8.
void BilinearScaleThreaded(uint8_t* dst, const uint8_t* src, int x0, int y0, int x1, int y1, int srcW,
                           int srcH, int dstW100, int dstH100);
void BilinearScaleSingle(uint8_t* dst, const uint8_t* src, int x0, int y0, int x1, int y1, int srcW,
                         int srcH, int dstW100, int dstH100);

// Weight sharpening: w -> clamp(trunc((w - 128) * 1.25 + 128), 0, 255).
extern const std::array<uint8_t, 256> kSharpenedWeight;

// Box reduction: dstW x dstH pixels, each the per-channel mean of a
// factor x factor block of src (srcStride pixels per row) starting at
// (srcX, srcY). Factor 2 uses the pixel table's 2x2 averaging routine; other
// factors sum in 32 bits and divide by factor^2.
void BoxReduce(uint8_t* dst, int dstW, int dstH, const uint8_t* src, int srcStride, int srcX, int srcY,
               int factor);

}  // namespace nv

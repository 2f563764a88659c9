// The operations of LAYER_IMAGE that are not pixel effects: scaling,
// rotation, text, layer-to-layer operations, trim, margins, swap and the GPU
// paste, plus the picture kernels behind scaling and rotation (plain routines
// over BGRA buffers, used by the command, the tests and the benchmarks).
//
// Each operation takes the prepared context (layer_image.h) and returns 0, or
// -1 after a report (or, for the margins, after its message box).
#pragma once

#include <cstdint>

#include "graphics/commands/layer_image.h"

namespace nv {

// ---- picture kernels ------------------------------------------------------------

// A source rectangle and target size in hundredths of a pixel (LAYER_IMAGE
// parameters 13..18). Target pixels: w100 / 100 by h100 / 100.
struct ScaleRect100 {
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int64_t w100 = 100, h100 = 100;
    int TargetW() const { return static_cast<int>(w100 / 100); }
    int TargetH() const { return static_cast<int>(h100 / 100); }
};

// The 24.8 fixed-point source position of target index i along one axis:
//   256*floor(a0/100) + floor(256*(a0 mod 100)/100) + floor(256*i*(a1-a0)/(n100-100))
// (n100 = 100 divides by 100 instead). Corner aligned: index 0 samples a0,
// the last index a1 when n100 is a multiple of 100.
int64_t ScalePosition24_8(int64_t a0, int64_t a1, int64_t n100, int64_t i);

// Bicubic (Keys-like kernel, tabulated in 1/256 steps), 4 x 4 taps around
// each source position; weights k(dy)*k(dx)/256, samples beyond the source
// left out, the sum divided by the sum of the weights and clamped. Target
// rows and columns whose source position lies outside the picture are 0.
void ScaleBicubic(uint8_t* dst, const uint8_t* src, int srcW, int srcH, const ScaleRect100& r);

// Lanczos-2 over 5 x 5 taps, weights trunc(256 L(dx)) * trunc(256 L(dy));
// samples outside the source are left out of both sums. A pixel without a
// positive weight sum is 0.
void ScaleLanczos2(uint8_t* dst, const uint8_t* src, int srcW, int srcH, const ScaleRect100& r);

// Area average: each target pixel is the mean of n x n samples spread evenly
// over the part of the source rectangle it covers. Samples outside the
// picture are left out; a pixel with no sample inside is 0.
void ScaleAreaAverage(uint8_t* dst, const uint8_t* src, int srcW, int srcH, const ScaleRect100& r, int n);

// Rotation about the picture centre (w/2, h/2) by `degrees` (any integer;
// taken modulo 360 into 0..359) into a w x h target. 16.16 steps of cos and
// sin; a target pixel whose source lies outside becomes 0. 0, 90, 180 and
// 270 are exact row and column copies. Variant 2 computes each row's inside
// span first, variant 1 tests every pixel; both give the same picture.
// dst and src must not overlap.
void RotatePicture(uint8_t* dst, const uint8_t* src, int w, int h, int64_t degrees, int variant);

// ---- operations ---------------------------------------------------------------------

// Scaling with algorithm 10, 21, 31, 41..44 or 51 (other values make the
// target without drawing into it).
int RunImageScale(const ImageOpContext& ctx, int algorithm);
int RunImageRotate(const ImageOpContext& ctx, int variant);
// Draws parameter 6's text; `x` starts at the rectangle's left edge.
int RunImageText(const ImageOpContext& ctx, int64_t x);
// 29..33: composite over, with destination fade, crossfade, keep differing,
// keep equal; the source goes at (x, top).
int RunLayerToLayer(const ImageOpContext& ctx, int64_t x, int64_t top);
int RunImageTrim(const ImageOpContext& ctx);
int RunImageMargins(const ImageOpContext& ctx, int64_t left, int64_t top, int64_t right, int64_t bottom);
int RunImageSwap(const ImageOpContext& ctx);

// The Direct3D paste of the source onto the destination; null without a
// renderer (the paste then does nothing).
struct ImageOpHooks {
    void (*gpuPaste)(LayerRecord& src, LayerRecord* dst) = nullptr;
};
inline ImageOpHooks g_imageOpHooks;

// Script coordinates are 64-bit; anything beyond this many pixels lies far
// outside every picture, and clamping to it keeps the arithmetic exact.
inline constexpr int64_t kFarCoordinate = int64_t{1} << 40;
inline int64_t ClampFar(int64_t v) {
    return v < -kFarCoordinate ? -kFarCoordinate : (v > kFarCoordinate ? kFarCoordinate : v);
}

// Scratch pictures kept between calls (grown, never shrunk): copies of a
// source that the operation is about to overwrite.
uint8_t* ImageScratch(size_t bytes);

// A fresh w x h pixel buffer (uncleared), or null after reporting 104030
// (stopping) when the size is not allocatable.
uint8_t* NewPicture(int64_t w, int64_t h, size_t* bytes);
// Replaces rec's pixels and size with an owned buffer (the old one is freed).
void TakePicture(LayerRecord& rec, uint8_t* pixels, size_t bytes, int32_t w, int32_t h);

}  // namespace nv

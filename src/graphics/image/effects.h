// The pixel effects of LAYER_IMAGE as pure routines over pictures: colour
// adjustments, blur, mosaic, shuffle, mirrors, waves, swirl, fills and
// copies. They know nothing of layers; the command's frame rules (destination
// or in place, dirty marking, range checks) live in
// graphics/commands/layer_image_effects.cpp.
//
// Pictures are BGRA rows, top row first, stride width*4. Every routine works
// on the rectangle `rect` (inclusive, already inside the source picture) and
// writes either
//  - a new picture of rw x rh (rw = right-left+1, rh = bottom-top+1) whose
//    pixel (i, j) stands for source pixel (left+i, top+j), or
//  - for the threshold and the fills, the rectangle of the picture in place.
// Colour results keep the source pixel's alpha unless a routine says
// otherwise. No routine allocates: the output picture is the caller's.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nv {

struct PictureView {
    uint8_t* pixels = nullptr;
    int32_t width = 0, height = 0;

    uint8_t* Row(int64_t y) const { return pixels + static_cast<size_t>(y) * static_cast<size_t>(width) * 4; }
    uint8_t* At(int64_t x, int64_t y) const { return Row(y) + static_cast<size_t>(x) * 4; }
};

struct PictureRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;  // inclusive

    int32_t Width() const { return right - left + 1; }
    int32_t Height() const { return bottom - top + 1; }
};

// Everything one effect call needs. For the rectangle effects `out` is the
// rw x rh picture to write; for the in-place ones it is unused.
struct EffectArgs {
    PictureView src;
    PictureRect rect;
    int64_t a = 0;          // value A
    int64_t b = 0;          // value B (phase of the waves)
    bool hasAlpha = false;  // the source's has-alpha flag (blur averages alpha too)
    PictureView out;
};

// Rectangle effects: write args.out (rw x rh) from the source rectangle.
void EffectBrightness(const EffectArgs& args);  // c + A - 128, clamped
void EffectBlur(const EffectArgs& args);        // box blur of radius A, horizontal then vertical
void EffectCopy(const EffectArgs& args);        // the rectangle unchanged
void EffectShuffle(const EffectArgs& args);     // A/2 rounds of 2 x 2 colour permutations
void EffectMirror(const EffectArgs& args);      // columns reversed within the rectangle
void EffectTone(const EffectArgs& args);        // per-channel tone curve, A = 0xRRGGBB
void EffectMosaic(const EffectArgs& args);      // blocks of A x A centred on the picture
void EffectWaveH(const EffectArgs& args);       // rows shifted by A sin(y + B)
void EffectWaveV(const EffectArgs& args);       // columns shifted by A cos(x + B)
void EffectWaveBoth(const EffectArgs& args);    // both shifts at once
void EffectNegative(const EffectArgs& args);    // 255 - c
void EffectSaturation(const EffectArgs& args);  // towards grey below 128, away from it above
void EffectVFlip(const EffectArgs& args);       // rows reversed within the rectangle
void EffectSepia(const EffectArgs& args);       // fixed sepia weights, A unused
void EffectSwirl(const EffectArgs& args);       // twist of A/10 degrees at the centre, 0 at the corners

// In-place effects: change args.src inside args.rect.
void EffectThreshold(const EffectArgs& args);   // B+G+R >= 3A: white, else black (alpha kept)
void EffectFillOpaque(const EffectArgs& args);  // (A & 0xFFFFFF) with alpha 255
void EffectFillAlpha(const EffectArgs& args);   // alpha bytes become A's low byte
void EffectFillValue(const EffectArgs& args);   // every pixel becomes the 32-bit value A

// The shuffle's own generator: the C library's classic linear congruential
// rand (state * 214013 + 2531011, 15 bits from bit 16), seeded from the wall
// clock when the program starts and kept apart from the script's random
// numbers, so a game's MATH randoms do not depend on how often it shuffles.
void SeedShuffleRandom(uint32_t seed);
uint32_t NextShuffleRandom();

}  // namespace nv

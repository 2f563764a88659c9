// The GPU presenter's size arithmetic, kept apart from OpenGL so that it is
// tested on its own: the frame texture's size, the quad the frame is drawn
// as, and how a layer is cut into tiles.
#pragma once

#include <array>
#include <cstdint>

namespace nv {

// Side of the frame texture for a logical side: the smallest of 256, 512,
// 1024, 2048 and 4096 not below it; 4096 for anything above 2048.
int FrameTextureSide(int logical);

// Where the frame quad lies, in window pixels (pixel centres on whole
// numbers: the pixel in column x is sampled at x, not x + 0.5).
struct QuadRect {
    double x = 0, y = 0, w = 0, h = 0;
};

struct QuadInputs {
    int logicalW = 0, logicalH = 0;   // L
    int screenW = 0, screenH = 0;     // S, the fullscreen (or maximised) size
    int displayW = 0, displayH = 0;   // D
    int textureW = 0, textureH = 0;   // TW x TH
    bool scaledMode = false;          // fullscreen or maximised
    int32_t fitKind = 0;              // FitKind
};

// Window mode: (0, 0) and TW x Dw / Lw by TH x Dh / Lh. Fullscreen and
// maximised: by the fit kind, centred in S (the offsets' integer division
// is halved in floating point); an unknown fit kind gives an empty quad.
QuadRect FrameQuad(const QuadInputs& in);

// Tiles of one direction of a layer.
inline constexpr int kMaxTilesPerAxis = 31;
struct TileAxis {
    int count = 0;
    std::array<int, kMaxTilesPerAxis> sizes{};
    // Cutting stopped at the 32nd tile; `rest` is what was left to cover.
    bool overflow = false;
    int rest = 0;
};

// Cuts `length` pixels into tiles: each the smallest power of two in
// 16..8192 at least the remaining length (8192 above that), then capped by
// the maximum texture side, the service-wide cap and the layer's own cap
// (each only when positive). A cap that is not a power of two still gives
// tiles of its size.
TileAxis CutTiles(int length, int maxTexture, int capA, int capB);

}  // namespace nv

/*
 * OpenGL-free size arithmetic for the GPU presenter: the texture side for a logical side, the
 * frame quad's placement, and the tile cut along one axis.
 */
#include "present/gpu_layout.h"

#include <algorithm>

namespace nv {

int FrameTextureSide(int logical) {
    // For example, 800 stops at 1024, and 3000 passes 2048 and gets 4096.
    for (int side = 256; side <= 2048; side *= 2)
        if (logical <= side) return side;
    return 4096;
}

QuadRect FrameQuad(const QuadInputs& in) {
    const double tw = in.textureW, th = in.textureH;
    const int lw = in.logicalW, lh = in.logicalH, sw = in.screenW, sh = in.screenH;
    if (lw <= 0 || lh <= 0) return {};
    if (!in.scaledMode)
        return {0, 0, tw * in.displayW / lw, th * in.displayH / lh};
    switch (in.fitKind) {
        case 1:  // width fits
            // For example, L 1280x720 in S 1920x1200 gives a height of 1920*720/1280 = 1080 in
            // integers, so y = (1200-1080)/2 = 60.
            return {0, (sh - sw * lh / lw) / 2.0, tw * sw / lw, th * sw / lw};
        case 2:  // height fits
            return {(sw - sh * lw / lh) / 2.0, 0, tw * sh / lh, th * sh / lh};
        case 3:  // stretch
            return {0, 0, tw * sw / lw, th * sh / lh};
        case 0:  // no scaling
            return {(sw - lw) / 2.0, (sh - lh) / 2.0, tw, th};
        default:
            return {};
    }
}

TileAxis CutTiles(int length, int maxTexture, int capA, int capB) {
    TileAxis axis;
    int rest = length;
    while (rest > 0) {
        if (axis.count == kMaxTilesPerAxis) {
            axis.overflow = true;
            axis.rest = rest;
            return axis;
        }
        // For example, length 1000 with one cap of 512: 1024 is capped to 512, then 488 rounds up
        // to 512, so the tiles cover 1024 and rest ends at -24.
        int size = 16;
        while (size < rest && size < 8192) size *= 2;
        for (int cap : {maxTexture, capA, capB})
            if (cap > 0) size = std::min(size, cap);
        axis.sizes[axis.count++] = size;
        rest -= size;
    }
    return axis;
}

}  // namespace nv

// Layer tiles on the GPU: the GPU paste (LAYER_IMAGE selector 57) uploads a
// source layer's pixels into the tile set of a target layer, and the capture
// (LAYER parameter 13) draws a layer's tiles with its opacity and blend mode
// into a picture of the logical screen size and reads it back into the
// layer. Both do nothing while the GPU does not present.
#pragma once

#include <cstdint>
#include <vector>

namespace nv {

struct LayerRecord;

// Uploads src's pixels (at the target's size, transparent outside src) into
// dst's tiles (dst null: src's own). False after a failure (its message
// shown where one is described) or without the GPU.
bool GpuPasteLayer(LayerRecord& src, LayerRecord* dst);

// Replaces rec's pixels with its tiles drawn over opaque black at the
// logical size. False without the GPU or tiles; -1 results are reported
// by the caller as usual. The caller marks the layer dirty.
bool GpuCaptureLayer(LayerRecord& rec);

// The drawing behind the capture with a chosen background (0xAARRGGBB) into
// `out` (B, G, R, A, w x h): what the blend-state rows do is visible only
// over a background that is not black.
bool GpuDrawLayerTiles(const LayerRecord& rec, uint32_t background, int w, int h, std::vector<uint8_t>& out);

// Releases one record's tiles (g_releaseGpuTextures).
void ReleaseLayerTiles(LayerRecord& rec);
// Releases every tile set (context current) / forgets them (context gone).
void ReleaseGpuTiles();
void ForgetGpuTiles();

// The tile set of a record: what the paste made (tests read it).
struct GpuTileSet;
const GpuTileSet* LayerTiles(const LayerRecord& rec);
int TileColumns(const GpuTileSet& set);
int TileRows(const GpuTileSet& set);
int TileWidth(const GpuTileSet& set, int column);
int TileHeight(const GpuTileSet& set, int row);

}  // namespace nv

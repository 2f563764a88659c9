// Frame composition on the CPU: each frame every shown window's root group
// layer is recomposed over its dirty rectangle from its children, and nested
// dirty groups first.
//
// ComposeGroup(G):
//  - clamps G's dirty rectangle to the layer and merges it into G's presented
//    area (the whole layer when the whole-layer flag is set);
//  - searches the children from the top for one that covers the whole dirty
//    rectangle opaquely (visible, normal mode, opacity 256, no alpha, no rule
//    image in use, pixels present); drawing starts there, otherwise the dirty
//    rectangle is cleared to transparent black and drawing starts at the
//    first child;
//  - for each child from there: a group child is recomposed first (when
//    dirty); children that are hidden, fully transparent, waiting on a rule
//    at progress 0, outside the dirty rectangle or without pixels are
//    skipped; the rest are drawn over the intersection with the blend routine
//    their mode, opacity, alpha and rule image select. The draws (and the
//    clearing) are collected and run together: the dirty rows are split
//    across the worker pool (compose_workers.h) and each worker applies every
//    draw to one cache-sized band of rows before the next band, which gives
//    the same pixels as drawing child after child.
// The dirty flag stays set until ResetDirtyState after the present.
//
// A rule image is named by path (relative to the current layer path) and
// looked up among image layers at each draw; it must have the child's size
// (else report 100310 and fail). A name that finds nothing draws without it.
//
// A window root is drawn with alpha (has-alpha 1); a group composed as a child
// gets has-alpha 0, so its parent draws it with the opaque routines and the
// areas no child covers show as transparent black.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/layer/compose_workers.h"
#include "graphics/layer/layer_tree.h"
#include "graphics/pixel/blend_modes.h"
#include "graphics/pixel/pixel_primitives.h"

namespace nv {

// Routines the composer draws with. Defaults to the process-wide tables
// (set at start-up by InitPixelRoutines); tests may point them elsewhere.
struct ComposerSetup {
    const BlendRoutineSet* routines = &gBlendRoutines;
    const PixelPrimitives* pixel = &gPixel;
    // Target bytes per band of a group's draws (at least one row): small
    // enough that the band stays in the processor's cache while every child
    // is drawn over it.
    size_t bandBytes = 128 * 1024;
    // Bytes of a row handed to a row routine at a time (a multiple of 8, so
    // the routines' 8-byte blocks fall where they would over the whole row).
    // While one piece is blended the same piece of the child's next row is
    // fetched, which keeps the memory busy during the arithmetic.
    size_t chunkBytes = 1024;
};
inline ComposerSetup g_composer;

// Recomposes a dirty group layer. 0, or -1 after a report (rule image of the
// wrong size, malformed rule name).
int ComposeGroup(NamedNode* node, bool asChild);

// Changes a group layer's size (LAYER parameters 6 and 7). With both sizes
// positive the pixels are reallocated and cleared, the group is marked wholly
// dirty and recomposed at once (as a child); otherwise only the size is
// stored and the old pixels stay (such a group is neither composed nor drawn).
// 0, or -1 after a report (104030 out of memory, or a composition failure).
int ResizeGroupLayer(NamedNode* node, int32_t width, int32_t height);

// Composes one window's root: when the window has a root that is shown and
// visible, sets `composedThisFrame` and, if the root changed since the last
// present, recomposes it. -1 when composition failed, otherwise the global
// stop flag (the frame driver ends the run on nonzero).
int ComposeWindow(NamedNode* root, bool shown, uint8_t& composedThisFrame);

// The row routine of a batch of draws (105), band by band; runs on the workers.
void DrawBatchRows(const WorkerJob& job);

}  // namespace nv

// LAYER_IMAGE (opcode 2): one pixel-level operation per call on a layer's
// picture. The command itself (preparation, the selection of the operation,
// scaling, rotation, text, layer-to-layer operations, trim, margins, swap)
// lives in layer_image_command.cpp and its neighbours; the pixel effects
// (colour adjustments, blur, mosaic, shuffle, mirrors, waves, swirl, fills and
// copies) in layer_image_effects.cpp. This header is what they share.
#pragma once

#include <cstdint>

#include "core/named_tree.h"
#include "core/report_codes.h"
#include "graphics/layer/layer_record.h"

namespace nv {

// Parameter numbers of LAYER_IMAGE.
enum ImageOpParam : int {
    kImgSource = 0, kImgDest = 1, kImgSecond = 2, kImgValueA = 4, kImgValueB = 5, kImgText = 6,
    kImgLeft = 7, kImgTop = 8, kImgRight = 9, kImgBottom = 10,
    kImgTargetW = 11, kImgTargetH = 12,
    kImgSrcLeft100 = 13, kImgSrcTop100 = 14, kImgSrcRight100 = 15, kImgSrcBottom100 = 16,
    kImgTargetW100 = 17, kImgTargetH100 = 18,
    kImgRotate = 24,
    kImgSaturation = 26, kImgTone = 27, kImgSepia = 28,
    kImgOver = 29, kImgOverFade = 30, kImgCrossfade = 31, kImgKeepDiffering = 32, kImgKeepEqual = 33,
    kImgTrim = 34, kImgMargins = 35,
    kImgBrightness = 36, kImgThreshold = 37, kImgVFlip = 38, kImgMirror = 39, kImgMosaic = 40,
    kImgBlur = 41, kImgShuffle = 42, kImgHWave = 43, kImgVWave = 44, kImgBothWaves = 45,
    kImgNegative = 46, kImgFillOpaque = 47, kImgFillAlpha = 48, kImgFillValue = 49, kImgSwirl = 50,
    kImgFontSlot = 51, kImgDrawText = 52, kImgDuplicate = 53, kImgCopy = 54,
    kImgSwapPositions = 55, kImgSwapProperties = 56, kImgGpuPaste = 57,
};

// What the command has prepared when it hands an operation over.
struct ImageOpContext {
    NamedNode* srcNode = nullptr;   // the source layer (image, or a group recomposed just now)
    LayerRecord* src = nullptr;
    NamedNode* dstNode = nullptr;   // parameter 1 (created on demand), or null
    LayerRecord* dst = nullptr;
    NamedNode* secondNode = nullptr;  // parameter 2, or null
    LayerRecord* second = nullptr;
    // Parameters 7..10 (inclusive): clamped to the source picture unless the
    // operation uses them as given.
    LayerRect rect;
    bool rectGiven = false;         // any of parameters 7..10 was given
    int64_t a = 0;                  // value A (parameter 4), 0 when absent
    bool aGiven = false;
    int64_t b = 0;                  // value B (parameter 5), 0 when absent
    int selector = 0;               // the selector parameter that chose the operation
    int64_t selectorValue = 0;      // its value
};

// True for the selectors RunImageEffect handles: 26, 27, 28, 36..50, 53, 54.
bool IsEffectSelector(int selector);

// Runs one effect with its frame rules (destination or in place, dirty
// marking, range checks of A, 101283/101284 for rectangle parameters given to
// mosaic and shuffle, 101296 for a copy without destination, 104030). 0, or
// -1 after a report.
int RunImageEffect(const ImageOpContext& ctx);

// 101000 for value A outside lo..hi, naming LAYER_IMAGE's parameter 4 (stop).
// Always -1.
int ReportValueARange(int64_t a, int64_t lo, int64_t hi);

// `code` naming LAYER_IMAGE and the parameter of `selector` (stop). Always -1.
int ReportSelector(Msg code, int selector);

}  // namespace nv

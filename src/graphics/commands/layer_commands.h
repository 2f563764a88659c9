// The layer commands: LAYER (1) creates a layer or changes any of its
// properties in one call, LAYER_DELETE (3) removes a layer or a whole group,
// LAYER_GET (4) reads one property or one fact about a layer's pixels into a
// script variable.
#pragma once

#include <cstdint>

namespace nv {

struct LayerCommandState {
    // Set by every LAYER call that changed something; the presenter may use
    // it to know that the picture has to be shown again.
    uint8_t redrawRequest = 0;
};
inline LayerCommandState g_layerCommands;

int HandleLayer();
// LAYER_IMAGE (2): layer_image_command.cpp.
int HandleLayerImage();
int HandleLayerDelete();
int HandleLayerGet();

// The operator rule of LAYER's clamped properties (op: 0 =, 1 +=, 2 -=,
// 3 *=, 4 /=): = takes the argument as it is; += is limited above by hi,
// -= below by lo, *= and /= both ways; /= 0 keeps the value.
int64_t ApplyClamped(int op, int64_t current, int64_t value, int64_t lo, int64_t hi);

// The priority rule: = and += take the result as it is, -=, *= and /= are
// raised to at least 1.
int64_t ApplyPriority(int op, int64_t current, int64_t value);

}  // namespace nv

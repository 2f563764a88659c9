// The buffer scaled pictures are drawn into before they are shown. The window
// and screen-mode code grows it whenever the display size changes; the
// presenter draws into it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nv {

// The scaling buffer: display width x height pixels plus one spare row and 4
// bytes; grown, never shrunk.
struct ScalingBuffer {
    uint8_t* pixels = nullptr;
    size_t bytes = 0;
};
inline ScalingBuffer g_scaling;

// Makes the scaling buffer hold at least w x h pixels (plus the spare row).
// 0, or -1 after reporting 104030 with the stop flag (the buffer is then
// absent and presentation uses only the paths that need none).
int GrowScalingBuffer(int w, int h);
void FreeScalingBuffer();

}  // namespace nv

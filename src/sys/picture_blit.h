// The one blit both backends keep their window pictures with: a BGRA picture
// stretched (nearest) into a client-sized picture, clipped; shown pixels are
// made opaque.
#pragma once

#include <cstdint>
#include <vector>

#include "sys/sys_ops.h"

namespace nv {

void BlitIntoPicture(std::vector<uint8_t>& client, int clientW, int clientH, const uint8_t* pixels, int pw,
                     int ph, int stride, const SysRect& dst);

// Paints a client picture opaque black.
void ClearPicture(std::vector<uint8_t>& client);

}  // namespace nv

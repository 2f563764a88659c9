// CPU presentation: puts each window slot's composed root picture on screen,
// 1:1 or scaled to the display size, through the system layer's blit.
//
// Slot 0 in window mode blits straight from the layer when the whole display
// area changed and no scaling is needed; otherwise the picture is scaled into
// the scaling buffer (bilinear when CPU filtering is on, nearest otherwise)
// and that is blitted. In fullscreen and maximised mode the picture is
// centred in the screen size; the offset is the blit offset that input
// mapping also reads (g_screen.blitX/Y). Sub-windows are always 1:1.
// A slot that becomes hidden has its window painted black once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/display_settings.h"
#include "platform/scaling_buffer.h"

namespace nv {


// Presents one slot (0..3). Returns the stop flag.
int PresentSlot(int slot);

}  // namespace nv

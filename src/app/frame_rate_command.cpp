// FRAME_RATE: frames per second and whether late frames may skip drawing.
#include "app/frame_driver.h"
#include "script/arguments.h"
#include "script/opcodes.h"

namespace nv {

int HandleFrameRate() {
    if (DecodeArgs(kOpFrameRate)) return -1;
    // A rate of 0 or less cannot drive the pacing division: it is ignored and
    // the game keeps its current rate.
    if (ArgGiven(0) && ArgOf(0).value > 0)
        g_frame.fps = ArgOf(0).value > 65536000 ? 65536000 : static_cast<int32_t>(ArgOf(0).value);
    if (ArgGiven(1)) g_frame.skipAllowed = static_cast<int32_t>(ArgOf(1).value);
    return 0;
}

}  // namespace nv

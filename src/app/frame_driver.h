// The frame driver: one frame = interpreter passes until no command asks for
// another, then pacing to the frame boundary with a 16.16 fixed-point
// millisecond accumulator (so 60 fps gives 16, 17, 16, 17, 17, 16 ... ms with
// an exact long-run average and no floating point).
//
// A frame that ends more than three frame lengths late makes the next one
// skip composition and presentation (the scripts still step).
#pragma once

#include <cstdint>

namespace nv {

struct FrameState {
    uint64_t frames = 0;          // frame counter (system variable 77)
    int32_t fps = 60;             // FRAME_RATE parameter 0
    int32_t skipAllowed = 1;      // FRAME_RATE parameter 1; only bit 0 counts
    uint32_t accumulator = 0;     // 16.16 ms; keeps its fraction across frames
    uint32_t lastFrameTime = 0;   // reference for the next boundary
    uint32_t scriptClock = 0;     // the time the scripts see, set by pacing
    uint8_t skipResult = 0;       // this frame's pacing result
    uint8_t skipNext = 0;         // skip composition/presentation next frame
};

inline FrameState g_frame;

// Called once per frame right after the frame boundary was waited for (the
// runner's frame log); null when nobody listens.
inline void (*g_frameBoundaryHook)() = nullptr;

// Resets the frame state; the boundary reference starts at `now`. A fresh
// frame sequence has no close pending (g_run.quit).
void ResetFrameState(uint32_t now);

// Pacing: waits for the frame boundary (through g_sys.clock.sleepMs) and returns the
// skip result. Updates the script clock.
uint8_t PaceFrame();

// One frame. Returns nonzero when the program must end.
int RunFrame();

// FRAME_RATE (opcode 23).
int HandleFrameRate();

}  // namespace nv

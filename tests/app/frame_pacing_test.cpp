// Frame pacing with the 16.16 accumulator, on the headless fixed clock (only
// sleeps move it, so every boundary is exact).
#include <gtest/gtest.h>

#include <vector>

#include "app/frame_driver.h"
#include "sys/headless/headless_sys.h"

namespace nv {
namespace {

std::vector<uint32_t> Boundaries(int fps, int frames) {
    UseHeadlessSys(true, 1000);
    ResetFrameState(1000);
    g_frame.fps = fps;
    std::vector<uint32_t> steps;
    uint32_t last = g_sys.clock.nowMs();
    for (int i = 0; i < frames; ++i) {
        EXPECT_EQ(PaceFrame(), 0);
        steps.push_back(g_frame.scriptClock - last);
        last = g_frame.scriptClock;
    }
    return steps;
}

TEST(FramePacing, AccumulatorCarriesTheFraction) {
    EXPECT_EQ(Boundaries(60, 9), (std::vector<uint32_t>{16, 17, 16, 17, 17, 16, 17, 17, 16}));
    EXPECT_EQ(Boundaries(30, 9), (std::vector<uint32_t>{33, 33, 33, 34, 33, 33, 34, 33, 33}));
    // No drift beyond the step's own truncation: 600 frames at 60 fps take
    // 10 s within a millisecond.
    uint32_t total = 0;
    for (uint32_t s : Boundaries(60, 600)) total += s;
    EXPECT_NEAR(total, 10000u, 1u);
}

TEST(FramePacing, LateFramesSkipOnlyWhenAllowed) {
    struct Case {
        uint32_t busyMs;     // time the frame's work took
        int32_t skipAllowed;
        uint8_t skip;
        uint32_t nextRef;    // frame reference after pacing, relative to the start
    };
    // First frame length at 60 fps is 16 ms.
    const Case cases[] = {
        {16 + 48, 1, 1, 16 + 48 + 48},  // 3 frame lengths late: skip; the reference moves by the lateness
        {16 + 48, 3, 1, 16 + 48 + 48},  // only bit 0 of the setting counts
        {16 + 48, 2, 0, 16 + 48 + 48},
        {16 + 47, 1, 0, 16 + 47 + 47},  // less than 3 lengths late
        {300, 1, 0, 300},               // a 300 ms stall is forgiven: lateness counts as 0
    };
    for (const Case& c : cases) {
        UseHeadlessSys(true, 5000);
        ResetFrameState(5000);
        g_frame.skipAllowed = c.skipAllowed;
        g_sys.clock.sleepMs(c.busyMs);
        EXPECT_EQ(PaceFrame(), c.skip) << c.busyMs << " " << c.skipAllowed;
        EXPECT_EQ(g_frame.lastFrameTime - 5000, c.nextRef) << c.busyMs;
        EXPECT_EQ(g_frame.scriptClock, g_frame.lastFrameTime);
    }
}

}  // namespace
}  // namespace nv

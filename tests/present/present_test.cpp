#include <gtest/gtest.h>

#include <vector>

#include "app/frame_driver.h"
#include "core/run_flags.h"
#include "graphics/layer/compose_workers.h"
#include "graphics/layer/layer_record.h"
#include "graphics/pixel/pixel_primitives.h"
#include "platform/window_slots.h"
#include "present/present.h"
#include "present_fixture.h"
#include "sys/headless/headless_sys.h"

namespace nv {
namespace {

// A root layer of w x h whose pixel (x, y) has blue = x, green = y, red 7.
struct Root : test::RootLayer {
    Root(int w, int h) : RootLayer(w, h) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = &px[(size_t(y) * w + x) * 4];
                p[0] = uint8_t(x);
                p[1] = uint8_t(y);
                p[2] = 7;
                p[3] = 255;
            }
    }
};

class Present : public ::testing::Test {
protected:
    void SetUp() override {
        InitPixelRoutines();
        UseHeadlessSys(true);
        g_headless.logBoxes = false;
        ResetWindowSlots();
        g_present = PresentSettings{};
        g_frame = FrameState{};
        g_run = RunFlags{};
    }
    void TearDown() override {
        FreeScalingBuffer();
        UseHeadlessSys(false);
        ResetWindowSlots();
    }
    void OpenMain(Root& root, int clientW, int clientH, int displayW, int displayH) {
        test::OpenMainWindow(root, clientW, clientH, displayW, displayH);
    }
    std::vector<uint8_t> Client(int slot, int* w, int* h) {
        std::vector<uint8_t> out;
        EXPECT_TRUE(g_sys.windows.readWindowPixels(slot, out, w, h));
        return out;
    }
};

TEST_F(Present, WholeFrameAtScaleOneIsCopiedDirectly) {
    Root root(40, 30);
    OpenMain(root, 40, 30, 40, 30);
    // With a missing scaling buffer only the direct path can show anything,
    // so a shown picture proves the direct path was taken.
    FreeScalingBuffer();
    EXPECT_EQ(PresentSlot(0), 0);
    int w, h;
    auto px = Client(0, &w, &h);
    EXPECT_EQ(px[(5 * 40 + 9) * 4 + 0], 9);
    EXPECT_EQ(px[(5 * 40 + 9) * 4 + 1], 5);
    EXPECT_EQ(g_slots[0].presented, 1);
    // Only a small area dirty: the frame goes through the scaler (at scale 1),
    // which needs the buffer; without it nothing new is shown.
    root.px[(5 * 40 + 9) * 4 + 2] = 99;
    root.Dirty(0, 0, 9, 9);
    EXPECT_EQ(PresentSlot(0), 0);
    px = Client(0, &w, &h);
    EXPECT_EQ(px[(5 * 40 + 9) * 4 + 2], 7);
    ASSERT_EQ(GrowScalingBuffer(40, 30), 0);
    EXPECT_EQ(PresentSlot(0), 0);
    px = Client(0, &w, &h);
    EXPECT_EQ(px[(5 * 40 + 9) * 4 + 2], 99);  // bilinear at scale 1 reproduces the picture
}

TEST_F(Present, LetterboxedFullscreenCentresTheScaledPicture) {
    Root root(64, 48);
    OpenMain(root, 128, 102, 128, 96);  // fit inside a 128 x 102 screen
    g_screen.fullscreen = 1;
    g_screen.screenW = 128;
    g_screen.screenH = 102;
    g_sys.windows.clearWindow(0);
    PresentSlot(0);
    EXPECT_EQ(g_screen.blitX, 0);
    EXPECT_EQ(g_screen.blitY, 3);
    int w, h;
    auto px = Client(0, &w, &h);
    ASSERT_EQ(w, 128);
    EXPECT_EQ(px[(2 * 128 + 10) * 4 + 2], 0);    // bar above
    EXPECT_EQ(px[(3 * 128 + 0) * 4 + 2], 7);     // first picture row
    EXPECT_EQ(px[(98 * 128 + 0) * 4 + 2], 7);    // last picture row
    EXPECT_EQ(px[(99 * 128 + 0) * 4 + 2], 0);    // bar below
    EXPECT_EQ(px[(98 * 128 + 127) * 4 + 0], 63); // corner-aligned: last column is the source's last
}

TEST_F(Present, NearestWhenFilteringIsOff) {
    Root root(10, 10);
    OpenMain(root, 20, 20, 20, 20);
    g_present.cpuFiltering = 0;
    PresentSlot(0);
    int w, h;
    auto px = Client(0, &w, &h);
    for (int x = 0; x < 20; ++x) EXPECT_EQ(px[(4 * 20 + x) * 4 + 0], x / 2) << x;
}

TEST_F(Present, HiddenRootPaintsBlackOnceAndWaitsForAChange) {
    Root root(16, 16);
    OpenMain(root, 16, 16, 16, 16);
    PresentSlot(0);
    int w, h;
    EXPECT_EQ(Client(0, &w, &h)[(3 * 16 + 3) * 4 + 2], 7);
    root.rec.visible = 0;
    PresentSlot(0);
    EXPECT_EQ(g_slots[0].presented, 0);
    EXPECT_EQ(Client(0, &w, &h)[(3 * 16 + 3) * 4 + 2], 0);
    // Hidden again: no second clearing (a picture blitted meanwhile stays).
    const uint8_t red[4] = {0, 0, 200, 255};
    g_sys.windows.blit(0, red, 1, 1, 4, SysRect{0, 0, 1, 1});
    PresentSlot(0);
    EXPECT_EQ(Client(0, &w, &h)[2], 200);
    // Shown again without a change: nothing is drawn until the layer changes.
    root.rec.visible = 1;
    root.rec.changed = 0;
    PresentSlot(0);
    EXPECT_EQ(Client(0, &w, &h)[(3 * 16 + 3) * 4 + 2], 0);
    root.Dirty(0, 0, 15, 15);
    PresentSlot(0);
    EXPECT_EQ(Client(0, &w, &h)[(3 * 16 + 3) * 4 + 2], 7);
}

TEST_F(Present, SubWindowsAreOneToOneAtTheLayerPosition) {
    Root root(8, 8);
    root.rec.x = 4;
    root.rec.y = 2;
    SysWindowDesc d;
    d.clientW = 16;
    d.clientH = 16;
    ASSERT_TRUE(g_sys.windows.createWindow(2, d));
    g_slots[2].hasWindow = 1;
    g_slots[2].displayEnabled = 1;
    g_slots[2].root = &root.node;
    g_screen.displayW = 640;  // slot 0's sizes do not matter
    g_screen.displayH = 480;
    PresentSlot(2);
    int w, h;
    auto px = Client(2, &w, &h);
    EXPECT_EQ(px[(2 * 16 + 4) * 4 + 2], 7);
    EXPECT_EQ(px[(2 * 16 + 3) * 4 + 2], 0);
    EXPECT_EQ(px[(9 * 16 + 11) * 4 + 0], 7);
}

TEST_F(Present, GpuFailureFallsBackToTheCpu) {
    Root root(8, 8);
    OpenMain(root, 8, 8, 8, 8);
    g_present.gpuDrawing = 1;
    g_present.gpuQuality = 3;
    g_present.cpuFiltering = 0;
    g_present.gpuPresent = [](const LayerRecord&, int, int) { return false; };
    PresentSlot(0);
    EXPECT_EQ(g_present.gpuDrawing, 0);
    EXPECT_EQ(g_present.gpuQuality, 0);
    EXPECT_EQ(g_present.cpuFiltering, 1);
    root.Dirty(0, 0, 7, 7);
    PresentSlot(0);
    int w, h;
    EXPECT_EQ(Client(0, &w, &h)[(1 * 8 + 1) * 4 + 2], 7);
}

}  // namespace
}  // namespace nv

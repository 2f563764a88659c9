#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "app/frame_driver.h"
#include "app/host_frame.h"
#include "app/host_startup.h"
#include "core/report.h"
#include "core/run_flags.h"
#include "graphics/layer/compose_workers.h"
#include "graphics/layer/layer_tree.h"
#include "graphics/pixel/pixel_primitives.h"
#include "platform/input.h"
#include "platform/screenshot.h"
#include "platform/window_slots.h"
#include "platform/windows.h"
#include "present/present.h"
#include "script/project_tables.h"
#include "sys/headless/headless_sys.h"

namespace nv {
namespace {

// A stand-in frame with the host's steps in the frame order: input, a
// "script" that paints while the left button is held, compose, first-frame
// show, present. It ends the run after `g_lastFrame` frames.
uint64_t g_lastFrame = 0;
NamedNode* g_picture = nullptr;

int TestFrame() {
    ++g_frame.frames;
    if (g_run.quit) return 1;
    HostFrameInput(g_sys.clock.nowMs());
    if (g_input.counter[kKeyMouseLeft] == 1) {
        // The click's position (logical) paints the picture's first pixel red.
        LayerRecord* r = LayerOf(g_picture);
        r->pixels[0] = 0;
        r->pixels[1] = 0;
        r->pixels[2] = static_cast<uint8_t>(g_slots[0].mouseX);
        MarkAreaDirty(g_picture);
    }
    if (HostCompose()) return 1;
    HostShowOnFirstFrame();
    g_sys.clock.sleepMs(16);
    if (HostPresent()) return 1;
    return g_frame.frames >= g_lastFrame ? 1 : 0;
}

class HostLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitPixelRoutines();
        UseHeadlessSys(true);
        g_headless.logBoxes = false;
        ResetWindowSlots();
        ResetInput();
        g_frame = FrameState{};
        g_run = RunFlags{};
        g_hostLoop = HostLoop{};
        g_windowHost = WindowHost{};
        g_project.config = ProjectConfig{};
        g_project.config.windowFrame = 1;
        QueryDesktopMetrics();
        DeriveScreenSizes(64, 48);
        ASSERT_EQ(InitLayerTree(64, 48), 0);
        ConnectWindowRoots();
        ASSERT_TRUE(CreateMainWindow("demo", true));
        g_picture = CreateLayerNode("W0/pic", false, 1);
        LayerRecord* r = AttachNewRecord(g_picture);
        ASSERT_EQ(ResizeLayerPixels(*r, 64, 48), 0);
        for (size_t i = 0; i < size_t(64) * 48; ++i) {
            r->pixels[i * 4 + 0] = 200;  // blue
            r->pixels[i * 4 + 3] = 255;
        }
        MarkAreaDirty(g_picture);
    }
    void TearDown() override {
        ShutdownLayerTree();
        g_layerDeleteHooks = {};
        FreeScalingBuffer();
        UseHeadlessSys(false);
        ResetWindowSlots();
        g_project.config = ProjectConfig{};
        g_run = RunFlags{};
        g_frame = FrameState{};
    }
};

TEST_F(HostLoopTest, FramesComposePresentAndCloseWithoutAsking) {
    std::string err;
    ASSERT_TRUE(HeadlessSetInput("3 click 40 10\n", &err)) << err;
    g_lastFrame = 6;
    RunHostLoop(TestFrame);
    // The frame asked to end: the close request closed the main window
    // without the question, and the quit message ended the loop.
    EXPECT_EQ(g_frame.frames, 6u);
    EXPECT_EQ(g_run.quit, 1);
    EXPECT_EQ(g_headless.questions, 0);
    EXPECT_EQ(g_run.quitReceived, 1);
    EXPECT_FALSE(g_sys.windows.windowInfo(0).exists);
}

TEST_F(HostLoopTest, ScreenshotShowsThePresentedPicture) {
    std::string err;
    ASSERT_TRUE(HeadlessSetInput("2 click 40 10\n", &err)) << err;
    g_lastFrame = 4;
    static std::filesystem::path shot;
    static std::vector<uint8_t> seen;
    shot = std::filesystem::temp_directory_path() / ("nv_shot_" + std::to_string(getpid()) + ".png");
    // The last frame takes the screenshot while the window still exists.
    RunHostLoop([]() -> int {
        const int r = TestFrame();
        if (r) {
            int w = 0, h = 0;
            EXPECT_TRUE(g_sys.windows.readWindowPixels(0, seen, &w, &h));
            EXPECT_EQ(WriteWindowPng(0, shot.string()), 0);
        }
        return r;
    });
    ASSERT_EQ(seen.size(), size_t(64) * 48 * 4);
    EXPECT_EQ(seen[2], 40);         // pixel (0, 0): red = the click's logical x
    EXPECT_EQ(seen[0], 0);
    EXPECT_EQ(seen[4 * 70], 200);   // elsewhere the blue picture
    std::ifstream in(shot, std::ios::binary);
    ASSERT_TRUE(in.good());
    char sig[8] = {};
    in.read(sig, 8);
    EXPECT_EQ(std::string(sig + 1, 3), "PNG");
    in.close();
    std::filesystem::remove(shot);
    EXPECT_EQ(WriteWindowPng(0, shot.string()), -1);  // the window is gone
}

TEST_F(HostLoopTest, CloseBoxAsksAndNoKeepsRunning) {
    ASSERT_TRUE(HeadlessSetAnswers("no,yes"));
    g_lastFrame = 1000000;
    RunHostLoop([]() -> int {
        const int r = TestFrame();
        if (g_frame.frames == 3 || g_frame.frames == 5) {
            SysEvent ev;
            ev.type = SysEventType::Close;
            ev.window = 0;
            g_headless.queue.push_back(ev);
        }
        return r;
    });
    ASSERT_EQ(g_headless.boxLog.size(), 2u);
    EXPECT_EQ(g_headless.boxLog[0], "demo|終了します。よろしいですか？|no");
    EXPECT_EQ(g_headless.boxLog[1], "demo|終了します。よろしいですか？|yes");
    EXPECT_EQ(g_frame.frames, 5u);
    EXPECT_EQ(g_run.quit, 1);
}

}  // namespace
}  // namespace nv

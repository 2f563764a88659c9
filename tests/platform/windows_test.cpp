/*
 * Checks the window code against the headless system. It first runs the sizing functions on their
 * own: how the logical picture fits a screen, the start size, the choice of a fullscreen mode, and
 * the aspect kept while a window is dragged. A fixture then builds one 640 x 480 main window on a
 * 1280 x 1024 headless desktop and drives fullscreen, close modes, resizing, maximising and file
 * drops through HandleWindowEvent and the headless window service. Slots, screen, run flags,
 * requests and config are shared globals, so SetUp resets them all before slot 0 is made, and
 * TearDown gives the system back.
 */
#include <gtest/gtest.h>

#include "core/run_flags.h"
#include "platform/input.h"
#include "platform/screen_modes.h"
#include "platform/window_slots.h"
#include "platform/windows.h"
#include "present/present.h"
#include "script/project_tables.h"
#include "script/sysvars.h"
#include "sys/headless/headless_sys.h"

namespace nv {
namespace {

// fitKind names the axis that set the scale. Fit takes the smaller of the two scales: 640 x 480
// into 1280 x 1024 scales by 1280 / 640 = 2, giving 1280 x 960 and kFitWidth. Fill takes the
// larger: into 1920 x 1080 that is 1920 / 640 = 3, so 1920 x 1440. A maximised window fits the
// height whatever its scaling: 1000 * 800 / 600 = 1333 after truncation.
TEST(ScreenModes, DisplaySizeForEachFitKind) {
    const Size desk{1920, 1080};
    const struct {
        Size L, S;
        int scaling;
        bool maximized;
        Size display;
        int fit;
    } cases[] = {
        {{800, 600}, {1920, 1000}, kScaleFit, true, {1333, 1000}, kFitHeight},       // maximised window
        {{800, 600}, {1920, 1000}, kScaleStretch, true, {1333, 1000}, kFitHeight},   // maximised always fits
        {{640, 480}, {1280, 1024}, kScaleFit, false, {1280, 960}, kFitWidth},
        {{640, 480}, {1920, 1080}, kScaleFit, false, {1440, 1080}, kFitHeight},
        {{640, 480}, {1920, 1080}, kScaleFill, false, {1920, 1440}, kFitWidth},      // may exceed the desktop
        {{640, 480}, {1280, 1024}, kScaleFill, false, {1365, 1024}, kFitHeight},
        {{640, 480}, {1920, 1080}, kScaleStretch, false, {1920, 1080}, kFitStretch},
        {{640, 480}, {1920, 1080}, kScaleNone, false, {640, 480}, kFitNone},
        {{2560, 1440}, {1920, 1080}, kScaleNone, false, {960, 540}, kFitNone},      // larger than the desktop
        {{800, 600}, {3840, 2160}, kScaleFit, false, {960, 540}, kFitHeight},       // fit above the desktop
    };
    for (const auto& c : cases) {
        // The last argument is the desktop; the two cases with a picture or screen larger than
        // 1920 x 1080 both come out at 960 x 540, half the desktop.
        const DisplayFit f = FitDisplay(c.L, c.S, c.scaling, c.maximized, desk);
        EXPECT_EQ(f.display, c.display) << c.L.w << "x" << c.L.h << " in " << c.S.w << "x" << c.S.h << " mode "
                                        << c.scaling << ": got " << f.display.w << "x" << f.display.h;
        EXPECT_EQ(f.fitKind, c.fit);
    }
}

// A size wider than the 1280 x 1024 desktop, even by one pixel (1281), starts at half the desktop,
// 640 x 512, whatever its height; one that fits keeps its own size.
TEST(ScreenModes, StartDisplaySize) {
    EXPECT_EQ(StartDisplaySize({1920, 1080}, {1280, 1024}), (Size{640, 512}));
    EXPECT_EQ(StartDisplaySize({800, 600}, {1280, 1024}), (Size{800, 600}));
    EXPECT_EQ(StartDisplaySize({1281, 600}, {1280, 1024}), (Size{640, 512}));
}

// Only modes of the asked depth and of the desktop's aspect count, and the smallest one covering
// the logical size wins. On 16:9, 800 x 600 skips 854 x 480 (480 rows is too low) and takes 1280 x
// 720; a width of 1300 needs 1600 x 900. {0, 0} means no mode matched.
TEST(ScreenModes, SmallestMatchingFullscreenMode) {
    const SysDisplayMode modes[] = {{1920, 1080, 32, 60}, {1024, 768, 32, 60}, {1600, 900, 32, 60},
                                    {1280, 720, 32, 60},  {1280, 720, 16, 60}, {854, 480, 32, 60}};
    EXPECT_EQ(ChooseFullscreenMode(modes, 6, {1920, 1080}, {800, 600}, 32), (Size{1280, 720}));
    EXPECT_EQ(ChooseFullscreenMode(modes, 6, {1920, 1080}, {1300, 600}, 32), (Size{1600, 900}));
    EXPECT_EQ(ChooseFullscreenMode(modes, 6, {1280, 1024}, {800, 600}, 32), (Size{0, 0}));  // no 5:4 mode
    EXPECT_EQ(ChooseFullscreenMode(modes, 6, {1920, 1080}, {800, 600}, 24), (Size{0, 0}));
}

TEST(ScreenModes, EdgeDragKeepsTheAspect) {
    // 800 x 600 client with a 6 x 29 frame; the right edge dragged to a
    // 1000-pixel client width: the height follows to 750.
    OuterRect r{100, 100, 100 + 1000 + 6, 100 + 600 + 29};
    KeepAspectWhileSizing({800, 600}, {6, 29}, 600, SizingEdge::Right, &r);
    EXPECT_EQ(r.bottom - r.top - 29, 750);
    // The bottom edge dragged to 450 rows: the width follows to 600.
    OuterRect b{0, 0, 806, 450 + 29};
    KeepAspectWhileSizing({800, 600}, {6, 29}, 450, SizingEdge::Bottom, &b);
    EXPECT_EQ(b.right - b.left - 6, 600);
    // The client keeps 4:3 inside the asked box: 1000 wide needs 750 rows, which fits under 900;
    // for 3000 x 900 the height binds, and 900 * 4 / 3 = 1200.
    EXPECT_EQ(AspectClientSize({800, 600}, {1000, 900}, {1920, 1080}), (Size{1000, 750}));
    EXPECT_EQ(AspectClientSize({800, 600}, {3000, 900}, {1920, 1080}), (Size{1200, 900}));
    Size mn, mx;
    // The dragging range runs from a quarter of the logical size up to the largest 4:3 size inside
    // the desktop, 1080 * 4 / 3 = 1440 wide.
    TrackingSizes({800, 600}, {1920, 1080}, &mn, &mx);
    EXPECT_EQ(mn, (Size{200, 150}));
    EXPECT_EQ(mx, (Size{1440, 1080}));
}

class Windows : public ::testing::Test {
protected:
    // Every global the window code reads is reset before slot 0 gets its size and window, so no
    // test sees another's state. The desktop size is set both in the headless system and in
    // g_screen. The mode list holds one 5:4 mode and two 4:3 modes.
    void SetUp() override {
        UseHeadlessSys(true);
        g_headless.logBoxes = false;
        g_headless.desktopW = 1280;
        g_headless.desktopH = 1024;
        g_headless.modes = {{1280, 1024, 32, 60}, {1024, 768, 32, 60}, {640, 480, 32, 60}};
        ResetWindowSlots();
        ResetInput();
        g_run = RunFlags{};
        g_windowHost = WindowHost{};
        g_windowRequests = WindowRequests{};
        g_project.config = ProjectConfig{};
        g_project.config.windowFrame = 1;
        g_sys.windows.setEventHandler(HandleWindowEvent);
        g_screen.desktopW = 1280;
        g_screen.desktopH = 1024;
        g_slots[0].logicalW = g_screen.logicalW = g_screen.displayW = g_screen.screenW = 640;
        g_slots[0].logicalH = g_screen.logicalH = g_screen.displayH = g_screen.screenH = 480;
        InitSlot(0);
        ASSERT_TRUE(CreateSlotWindow(0, "main"));
    }
    // The scaling buffer is freed while the headless system is still in use; config and present
    // settings are cleared for the next test.
    void TearDown() override {
        FreeScalingBuffer();
        UseHeadlessSys(false);
        ResetWindowSlots();
        g_project.config = ProjectConfig{};
        g_present = PresentSettings{};
    }
    // Sends a close event straight to the handler, without going through the message pump.
    void Close(int slot) {
        SysEvent ev;
        ev.type = SysEventType::Close;
        ev.window = slot;
        HandleWindowEvent(ev);
    }
};

TEST_F(Windows, MainWindowIsCentredInTheWorkArea) {
    const SysWindowInfo info = g_sys.windows.windowInfo(0);
    EXPECT_EQ(info.client.w, 640);
    EXPECT_EQ(info.outer.x, 640 - 320);            // work area 1280 wide
    EXPECT_EQ(info.outer.y, (1024 - 40) / 2 - 240);  // the headless taskbar takes 40 rows
    // A window just created is not yet visible.
    EXPECT_FALSE(info.visible);
}

TEST_F(Windows, FullscreenLetterboxesAndComesBack) {
    // With the desktop mode kept, fullscreen scales 640 x 480 by 2 to 1280 x 960 inside 1280 x
    // 1024, leaving 32 rows above and below, and no mode switch happens.
    g_windowHost.keepDesktopMode = 1;
    ASSERT_EQ(ScreenModeRequest(1), 1);
    // Asking for the mode already in force returns 0.
    EXPECT_EQ(ScreenModeRequest(1), 0);
    EXPECT_EQ(g_screen.screenW, 1280);
    EXPECT_EQ(g_screen.displayW, 1280);
    EXPECT_EQ(g_screen.displayH, 960);
    EXPECT_EQ(g_screen.fitKind, kFitWidth);
    EXPECT_EQ(g_headless.modeSwitches, 0);
    ASSERT_EQ(ScreenModeRequest(0), 1);
    EXPECT_EQ(g_screen.displayW, 640);
    EXPECT_EQ(g_sys.windows.windowInfo(0).client.w, 640);
    // Returning to a window starts the style countdown at its full length.
    EXPECT_EQ(g_screen.styleCountdown, kStyleCountdownFrames);
}

TEST_F(Windows, FullscreenSwitchesToTheSmallestCoveringMode) {
    ASSERT_EQ(ScreenModeRequest(1), 1);
    // 5:4 desktop: 640 x 480 is 4:3, 1024 x 768 too; only 1280 x 1024 is 5:4.
    EXPECT_EQ(g_screen.screenW, 1280);
    EXPECT_EQ(g_headless.modeSwitches, 1);
    ScreenModeRequest(0);
    // Both the headless desktop and g_screen must get the new 4:3 size for the next request to see
    // it.
    g_headless.desktopW = g_screen.desktopW = 1024;
    g_headless.desktopH = g_screen.desktopH = 768;
    ASSERT_EQ(ScreenModeRequest(1), 1);
    EXPECT_EQ(g_screen.screenW, 640);  // the smallest 4:3 mode covering 640 x 480
    EXPECT_EQ(g_sys.windows.windowInfo(0).client.w, 640);
}

TEST_F(Windows, FullscreenWithoutAModeOfTheDepthStaysInWindowMode) {
    // Every mode here is 16 bits, so none has the asked depth: the request fails, one message box
    // is logged and the client keeps 640 x 480.
    g_headless.modes = {{1280, 1024, 16, 60}, {640, 480, 16, 60}};
    EXPECT_EQ(ScreenModeRequest(1), 0);
    EXPECT_EQ(g_screen.fullscreen, 0);
    ASSERT_EQ(g_headless.boxLog.size(), 1u);
    EXPECT_EQ(g_headless.boxLog[0], "|PC環境が 1280 x 1024 解像度でのフルスクリーンに対応していません。|ok");
    EXPECT_EQ(g_sys.windows.windowInfo(0).client.w, 640);
}

TEST_F(Windows, CloseModes) {
    g_slots[1].logicalW = g_slots[1].logicalH = 100;
    InitSlot(1);
    ASSERT_TRUE(CreateSlotWindow(1, "sub"));
    // Window-only closing removes just the sub-window; the program goes on and the pump still
    // reports true.
    g_slots[1].closeMode = kCloseWindowOnly;
    Close(1);
    EXPECT_FALSE(g_sys.windows.windowInfo(1).exists);
    EXPECT_EQ(g_run.quit, 0);
    EXPECT_TRUE(g_sys.windows.pumpMessages());

    // Record-only closing sets the close request and leaves the window open.
    g_slots[0].closeMode = kCloseRecordOnly;
    Close(0);
    EXPECT_EQ(g_windowRequests.close, 1);
    EXPECT_TRUE(g_sys.windows.windowInfo(0).exists);

    g_slots[0].closeMode = kCloseAsk;
    // Answers are used in order. "no" keeps the window, and the box carries the window's title
    // "main"; "yes" sets quit, closes the main window and posts the quit message, so pumpMessages
    // returns false.
    ASSERT_TRUE(HeadlessSetAnswers("no,yes"));
    Close(0);
    EXPECT_EQ(g_run.quit, 0);
    EXPECT_TRUE(g_sys.windows.windowInfo(0).exists);
    EXPECT_EQ(g_headless.boxLog.back(), "main|終了します。よろしいですか？|no");
    Close(0);
    EXPECT_EQ(g_run.quit, 1);
    EXPECT_FALSE(g_sys.windows.windowInfo(0).exists);
    EXPECT_FALSE(g_sys.windows.pumpMessages());  // the quit message
}

TEST_F(Windows, SubWindowCloseThatEndsTheProgramClosesTheMainWindow) {
    // Slot 2 keeps the close mode InitSlot gave it, which asks; a single "yes" ends the program.
    g_slots[2].logicalW = g_slots[2].logicalH = 50;
    InitSlot(2);
    ASSERT_TRUE(CreateSlotWindow(2, "sub"));
    ASSERT_TRUE(HeadlessSetAnswers("yes"));
    Close(2);
    EXPECT_EQ(g_run.quit, 1);
    EXPECT_FALSE(g_sys.windows.windowInfo(0).exists);
    EXPECT_FALSE(g_sys.windows.pumpMessages());
    EXPECT_EQ(g_headless.questions, 1);  // the main window closes without asking again
}

TEST_F(Windows, ResizeKeepsTheLogicalAspect) {
    // 1000 x 900 is asked; after the pump the height is cut to 750 to keep 4:3, and the display
    // size follows the client.
    g_sys.windows.setClientSize(0, 1000, 900);
    g_sys.windows.pumpMessages();
    EXPECT_EQ(g_sys.windows.windowInfo(0).client.w, 1000);
    EXPECT_EQ(g_sys.windows.windowInfo(0).client.h, 750);
    EXPECT_EQ(g_screen.displayW, 1000);
    EXPECT_EQ(g_screen.displayH, 750);
}

TEST_F(Windows, MaximisedModeFitsAndRestores) {
    // Maximising is recorded as a request and fits the height: the screen takes the whole client
    // width and the display its height.
    g_sys.windows.showWindow(0, SysShow::Maximize);
    g_sys.windows.pumpMessages();
    EXPECT_EQ(g_windowRequests.maximize, 1);
    EXPECT_EQ(g_screen.maximized, 1);
    const SysWindowInfo info = g_sys.windows.windowInfo(0);
    EXPECT_EQ(g_screen.screenW, info.client.w);
    EXPECT_EQ(g_screen.displayH, info.client.h);
    EXPECT_EQ(g_screen.fitKind, kFitHeight);
    g_sys.windows.showWindow(0, SysShow::Restore);
    g_sys.windows.pumpMessages();
    EXPECT_EQ(g_screen.maximized, 0);
    EXPECT_EQ(g_screen.displayW, 640);
    EXPECT_EQ(g_sys.windows.windowInfo(0).client.w, 640);
}

TEST_F(Windows, DroppedFilesReachTheScripts) {
    // System variables are global, so they are reset and the window ones registered first, then
    // reset again at the end. Variable 15 at index 0 reads the file count and takes a written 0;
    // variable 14 at index 1 gives the second path.
    ResetSystemVariables();
    RegisterWindowSystemVariables();
    SysEvent ev;
    ev.type = SysEventType::DropFiles;
    ev.window = 0;
    ev.files = {"/tmp/a.png", "/tmp/b.ogg", "/tmp/日本.txt"};
    HandleWindowEvent(ev);
    ASSERT_EQ(g_screen.droppedFiles.size(), 3u);
    EXPECT_EQ(ReadSystemInteger(15, 0), 3);
    std::string s;
    ReadSystemText(14, 1, s);
    EXPECT_EQ(s, "/tmp/b.ogg");
    WriteSystemInteger(15, 0, 0);
    EXPECT_EQ(ReadSystemInteger(15, 0), 0);
    ResetSystemVariables();
}

}  // namespace
}  // namespace nv

/*
 * Tests the defaults that InstallSysOps puts into g_sys for every member a backend leaves empty.
 * An empty backend gets answers like "nothing there" or "closed", with the POSIX clock and process
 * services and the fontconfig glyph and ffmpeg movie tables. Where a default can be built from
 * other members, such as askYesNo from messageBox or desktopSize from monitors, it uses the ones
 * the backend did fill. TearDown calls UseHeadlessSys(false) after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "sys/headless/headless_sys.h"
#include "sys/posix/posix_sys.h"
#include "sys/sys_defaults.h"
#include "sys/sys_glyph.h"
#include "sys/sys_movie.h"

namespace nv {
namespace {

class SysDefaults : public ::testing::Test {
protected:
    void TearDown() override { UseHeadlessSys(false); }
};

// A backend that fills nothing: every member is callable and answers as its
// comment in sys_ops.h says (a null member would crash here).
TEST_F(SysDefaults, AnEmptyBackendGetsEveryDefault) {
    SysOps empty;
    empty.name = "empty";
    // Only name is set; InstallSysOps fills in each other member before installing.
    InstallSysOps(empty);
    EXPECT_STREQ(g_sys.name, "empty");
    EXPECT_TRUE(g_sys.open());
    g_sys.windows.frameHint(1);

    // Clock and processes: the shared POSIX services.
    const uint32_t before = PosixNowMs();
    g_sys.clock.sleepMs(2);
    // The default clock is real time: after sleeping 2 ms, at least 2 ms have passed since
    // PosixNowMs was read.
    EXPECT_GE(g_sys.clock.nowMs() - before, 2u);
    EXPECT_EQ(g_sys.process.programPath(), PosixProgramPath());
    EXPECT_EQ(g_sys.process.userDataFolder(), PosixUserDataFolder());
    EXPECT_EQ(g_sys.process.documentsFolder(), PosixDocumentsFolder());
    EXPECT_EQ(g_sys.process.processorCount(), PosixProcessorCount());
    // Function members are compared with the POSIX functions' own addresses.
    EXPECT_EQ(g_sys.process.launch, &PosixLaunch);
    EXPECT_EQ(g_sys.process.openDocument, &PosixOpenDocument);
    EXPECT_EQ(g_sys.process.acquireInstance, &PosixAcquireInstance);
    EXPECT_EQ(g_sys.process.releaseInstance, &PosixReleaseInstance);
    EXPECT_EQ(g_sys.process.machineFacts, &PosixMachineFacts);
    SysSoundDevice device;
    // No sound devices for either value of the flag.
    EXPECT_EQ(g_sys.soundDevices(false, &device, 1), 0);
    EXPECT_EQ(g_sys.soundDevices(true, &device, 1), 0);
    EXPECT_EQ(g_sys.glyph, &kFontconfigGlyphOps);
    // audio and gpu stay null, while glyph and movie get their tables.
    EXPECT_EQ(g_sys.audio, nullptr);
    EXPECT_EQ(g_sys.gpu, nullptr);
    EXPECT_EQ(g_sys.movie, &kFfmpegMovieOps);

    // No windows, no monitors; the main window counts as active.
    SysWindowDesc d;
    d.clientW = d.clientH = 10;
    EXPECT_FALSE(g_sys.windows.createWindow(0, d));
    EXPECT_FALSE(g_sys.windows.windowInfo(0).exists);
    EXPECT_TRUE(g_sys.windows.mainWindowActive());
    g_sys.windows.setWindowTitle(0, "t");
    g_sys.windows.setWindowStyle(0, kWsPopup);
    g_sys.windows.showWindow(0, SysShow::Show);
    g_sys.windows.moveWindow(0, 1, 2);
    g_sys.windows.setClientSize(0, 3, 4);
    g_sys.windows.setZOrder(0, SysZOrder::Top);
    g_sys.windows.raiseWindow(0);
    g_sys.windows.flashWindow(0, 1, 100);
    int l = 9, t = 9, r = 9, b = 9;
    g_sys.windows.frameExtents(kWsCaption, &l, &t, &r, &b);
    // Each of the four outputs starts at 9, so the OR shows that all were set to 0.
    EXPECT_EQ(l | t | r | b, 0);
    // An empty shape is accepted, but any rect is refused.
    EXPECT_TRUE(g_sys.windows.setWindowShape(0, {}));
    EXPECT_FALSE(g_sys.windows.setWindowShape(0, {SysRect{0, 0, 1, 1}}));
    EXPECT_FALSE(g_sys.windows.enterFullscreen(0, 0, nullptr));
    g_sys.windows.leaveFullscreen(0);
    const uint8_t px[4] = {};
    g_sys.windows.blit(0, px, 1, 1, 4, SysRect{0, 0, 1, 1});
    g_sys.windows.clearWindow(0);
    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    EXPECT_FALSE(g_sys.windows.readWindowPixels(0, pixels, &w, &h));
    // With no monitors, the desktop size falls back to 1920x1080.
    g_sys.windows.desktopSize(&w, &h);
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);
    SysMonitor mon[kSysMonitors];
    EXPECT_EQ(g_sys.windows.monitors(mon, kSysMonitors), 0);
    SysDisplayMode modes[4];
    EXPECT_EQ(g_sys.windows.displayModes(0, modes, 4), 0);
    g_sys.windows.allowScreenSaver(false);
    EXPECT_FALSE(g_sys.windows.showPreview(1, px, 1, 1, 4));
    // Nothing ever reaches the handler.
    g_sys.windows.setEventHandler([](const SysEvent&) { std::abort(); });
    // The aborting handler proves that the pump delivers nothing; it returns true until postQuit.
    EXPECT_TRUE(g_sys.windows.pumpMessages());
    g_sys.windows.postQuit(0);
    EXPECT_FALSE(g_sys.windows.pumpMessages());

    // Input: nothing down, no cursor, no joysticks.
    uint8_t keys[256];
    // The keys are filled with 0xFF first, so the count shows that keyboardState wrote 0 to all
    // 256.
    std::memset(keys, 0xFF, sizeof keys);
    g_sys.input.keyboardState(keys);
    EXPECT_EQ(std::count(keys, keys + 256, 0), 256);
    g_sys.input.resetKeyboard();
    int x = 0, y = 0;
    EXPECT_FALSE(g_sys.input.cursorPos(&x, &y));
    g_sys.input.setCursorPos(1, 1);
    g_sys.input.showCursor(false);
    g_sys.input.setCursorShape(SysCursor::Hand);
    EXPECT_FALSE(g_sys.input.beginWindowDrag(0, 1, 1));
    EXPECT_EQ(g_sys.input.joystickCount(), 0);
    SysJoystick joy;
    EXPECT_FALSE(g_sys.input.readJoystick(0, &joy));
    g_sys.input.detachInputMethod(0);

    // Boxes answer as if closed; menus, tray and clipboard are unavailable
    // (taking a menu or the icon away always succeeds).
    const struct {
        SysButtons buttons;
        SysAnswer closed;
    } boxes[] = {{SysButtons::Ok, SysAnswer::Ok},
                 {SysButtons::OkCancel, SysAnswer::Cancel},
                 {SysButtons::YesNo, SysAnswer::No},
                 {SysButtons::YesNoCancel, SysAnswer::Cancel}};
    // Each box returns what closing it would give: Ok for an Ok box, No for Yes/No, otherwise
    // Cancel.
    for (const auto& c : boxes)
        EXPECT_EQ(g_sys.dialogs.messageBox("text", "caption", c.buttons, SysIcon::None, 1), c.closed);
    EXPECT_FALSE(g_sys.dialogs.askYesNo("q", "c"));
    std::string text = "initial";
    EXPECT_FALSE(g_sys.dialogs.inputDialog("c", "m", text, 0));
    EXPECT_EQ(text, "initial");
    const std::array<SysChoice, 2> buttons = {SysChoice{"Exit", "exit"}, SysChoice{"Edit", "edit"}};
    EXPECT_EQ(g_sys.dialogs.choiceBox("text", "caption", buttons, 1, 0), 0);  // closed: the escape index
    SysMenu menu;
    menu.menus.resize(1);
    EXPECT_FALSE(g_sys.menus.setMenuBar(0, &menu));
    // Removing the menu bar with null succeeds; popupMenu returns 0 for no choice.
    EXPECT_TRUE(g_sys.menus.setMenuBar(0, nullptr));
    EXPECT_EQ(g_sys.menus.popupMenu(menu, 0, 0), 0u);
    SysTrayIcon icon;
    EXPECT_FALSE(g_sys.menus.setTrayIcon(&icon));
    // Removing the tray icon with null succeeds.
    EXPECT_TRUE(g_sys.menus.setTrayIcon(nullptr));
    EXPECT_FALSE(g_sys.clipboard.setText("x"));
    // text is passed in to be filled; getText fails.
    EXPECT_FALSE(g_sys.clipboard.getText(text));
    g_sys.close();
}

// Defaults built on other members use what the backend did fill.
TEST_F(SysDefaults, DefaultsUseTheMembersTheBackendFilled) {
    // Only messageBox, monitors and windowInfo are filled.
    SysOps partial;
    // Yes only for a Yes/No box with the Information icon and default 1, so the askYesNo result
    // below shows the default asks messageBox exactly that way.
    partial.dialogs.messageBox = [](std::string_view, std::string_view, SysButtons b, SysIcon i, int def) {
        return b == SysButtons::YesNo && i == SysIcon::Information && def == 1 ? SysAnswer::Yes : SysAnswer::No;
    };
    // One 1280x800 monitor, from which the default desktopSize takes its size.
    partial.windows.monitors = [](SysMonitor* out, int max) {
        if (max < 1) return 0;
        out[0].bounds = {0, 0, 1280, 800};
        return 1;
    };
    // Slot 0 exists but is inactive, so the derived mainWindowActive gives false.
    partial.windows.windowInfo = [](int slot) {
        SysWindowInfo info;
        info.exists = slot == 0;
        info.active = false;
        return info;
    };
    InstallSysOps(partial);
    EXPECT_TRUE(g_sys.dialogs.askYesNo("q", "c"));
    int w = 0, h = 0;
    g_sys.windows.desktopSize(&w, &h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 800);
    EXPECT_FALSE(g_sys.windows.mainWindowActive());
}

}  // namespace
}  // namespace nv

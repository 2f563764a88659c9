/*
 * Tests the SDL backend: its scancode-to-virtual-key table, and, on SDL's dummy video driver,
 * creating windows, blitting and reading pixels back, pumping and quitting, and turning SDL's
 * UTF-8 text events into Shift-JIS events. Each backend test sets SDL_VIDEODRIVER before open and
 * unsets it after close, and it completes SdlSysOps with CompleteSysOps so that every member is
 * callable.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <vector>

#include "sys/sdl/sdl_sys.h"
#include "sys/sys_defaults.h"
#include "sys/vkeys.h"

namespace nv {
namespace {

// Both Enter keys give 13. F13 continues the F-key run at 124, keypad digits run from 96 to 105,
// left and right modifiers get separate codes, and an unknown scancode gives 0.
TEST(SdlKeys, ScancodesMapOntoVirtualKeys) {
    const struct {
        int sc, vk;
    } cases[] = {
        {SDL_SCANCODE_A, 'A'}, {SDL_SCANCODE_Z, 'Z'}, {SDL_SCANCODE_1, '1'}, {SDL_SCANCODE_0, '0'},
        {SDL_SCANCODE_RETURN, 13}, {SDL_SCANCODE_KP_ENTER, 13}, {SDL_SCANCODE_ESCAPE, 27},
        {SDL_SCANCODE_SPACE, 32}, {SDL_SCANCODE_F1, 112}, {SDL_SCANCODE_F12, 123}, {SDL_SCANCODE_F13, 124},
        {SDL_SCANCODE_LEFT, 37}, {SDL_SCANCODE_DOWN, 40}, {SDL_SCANCODE_KP_0, 96}, {SDL_SCANCODE_KP_9, 105},
        {SDL_SCANCODE_LSHIFT, 160}, {SDL_SCANCODE_RCTRL, 163}, {SDL_SCANCODE_RALT, 165},
        {SDL_SCANCODE_SEMICOLON, 186}, {SDL_SCANCODE_SLASH, 191}, {SDL_SCANCODE_APOSTROPHE, 222},
        {SDL_SCANCODE_INTERNATIONAL3, 220}, {SDL_SCANCODE_UNKNOWN, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(SdlScancodeToVk(c.sc), c.vk) << SDL_GetScancodeName(SDL_Scancode(c.sc));
}

// The backend on SDL's dummy video driver: windows, pictures and monitors
// work without a display.
TEST(SdlBackend, WindowsAndPicturesOnTheDummyDriver) {
    // Must be set before open so that SDL picks the dummy driver.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    const SysOps ops = CompleteSysOps(SdlSysOps());
    ASSERT_TRUE(ops.open());
    SysMonitor mon[kSysMonitors];
    ASSERT_GE(ops.windows.monitors(mon, kSysMonitors), 1);
    EXPECT_GT(mon[0].bounds.w, 0);
    SysWindowDesc d;
    d.title = "\x83\x65\x83\x58\x83\x67";  // "テスト" in Shift-JIS
    d.clientW = 64;
    d.clientH = 32;
    ASSERT_TRUE(ops.windows.createWindow(0, d));
    SysWindowInfo info = ops.windows.windowInfo(0);
    EXPECT_TRUE(info.exists);
    EXPECT_EQ(info.client.w, 64);
    ops.windows.clearWindow(0);
    const uint8_t px[4] = {10, 20, 30, 0};
    // The 1x1 picture is stretched to 2x2 at (8, 4): pixel (9, 5) lies inside it and (9, 6) below
    // it.
    ops.windows.blit(0, px, 1, 1, 4, SysRect{8, 4, 2, 2});
    std::vector<uint8_t> out;
    int w = 0, h = 0;
    ASSERT_TRUE(ops.windows.readWindowPixels(0, out, &w, &h));
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 32);
    // The picture's third byte, 30, lands at byte 2. Alpha is forced to 255 even though the source
    // has 0.
    EXPECT_EQ(out[(5 * 64 + 9) * 4 + 2], 30);
    EXPECT_EQ(out[(5 * 64 + 9) * 4 + 3], 255);
    EXPECT_EQ(out[(6 * 64 + 9) * 4 + 2], 0);
    // Slot 9 is refused.
    EXPECT_FALSE(ops.windows.createWindow(9, d));
    uint8_t keys[256];
    ops.input.keyboardState(keys);
    EXPECT_EQ(keys[kVkReturn], 0);
    EXPECT_TRUE(ops.windows.pumpMessages());
    ops.windows.postQuit(0);
    EXPECT_FALSE(ops.windows.pumpMessages());
    ops.close();
    // After close, the window is gone.
    EXPECT_FALSE(ops.windows.windowInfo(0).exists);
    unsetenv("SDL_VIDEODRIVER");
}

// Global because the event handler is a captureless lambda.
std::vector<SysEvent> g_received;

// Typed text and the input method's composition reach the engine as
// Shift-JIS events of the window; characters Shift-JIS cannot hold are
// dropped, and the composition's caret (characters) becomes a byte offset.
TEST(SdlBackend, TextInputEventsArriveAsShiftJis) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    const SysOps ops = CompleteSysOps(SdlSysOps());
    ASSERT_TRUE(ops.open());
    SysWindowDesc d;
    d.title = "t";
    d.clientW = 64;
    d.clientH = 32;
    ASSERT_TRUE(ops.windows.createWindow(0, d));
    // Turning the field on with a caret rect starts SDL text input.
    ops.input.textInput(0, true, SysRect{10, 10, 1, 12});
    EXPECT_TRUE(SDL_IsTextInputActive());
    g_received.clear();
    ops.windows.setEventHandler([](const SysEvent& ev) {
        if (ev.type == SysEventType::TextInput || ev.type == SysEventType::TextEditing) g_received.push_back(ev);
    });
    // Pushed events carry slot 0's SDL window id, which the backend maps back to window 0.
    const uint32_t id = SDL_GetWindowID(SdlWindowOfSlot(0));
    const struct {
        Uint32 type;
        const char* utf8;
        int start;
    } pushed[] = {
        {SDL_TEXTINPUT, "a\xe3\x81\x82\xf0\x9f\x98\x80z", 0},    // a あ (an emoji) z
        {SDL_TEXTEDITING, "\xe3\x81\x8b\xe3\x81\xaa", 1},         // かな, caret after か
        {SDL_TEXTINPUT, "\xf0\x9f\x98\x80", 0},                 // nothing typable
    };
    for (const auto& p : pushed) {
        SDL_Event e{};
        e.type = p.type;
        if (p.type == SDL_TEXTINPUT) {
            e.text.windowID = id;
            SDL_strlcpy(e.text.text, p.utf8, sizeof e.text.text);
        } else {
            e.edit.windowID = id;
            SDL_strlcpy(e.edit.text, p.utf8, sizeof e.edit.text);
            e.edit.start = p.start;
        }
        // SDL_PushEvent returns 1 when the event was queued.
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    // A single pump drains all three events. The third holds no character Shift-JIS can hold, so
    // it yields no event at all, which leaves 2.
    EXPECT_TRUE(ops.windows.pumpMessages());
    ASSERT_EQ(g_received.size(), 2u);
    EXPECT_EQ(g_received[0].type, SysEventType::TextInput);
    EXPECT_EQ(g_received[0].window, 0);
    // The emoji is dropped and the other characters are kept in order.
    EXPECT_EQ(g_received[0].text, "a\x82\xa0z");
    EXPECT_EQ(g_received[1].type, SysEventType::TextEditing);
    EXPECT_EQ(g_received[1].text, "\x82\xa9\x82\xc8");
    // Start 1, after one character, becomes byte offset 2, because the first kana takes two bytes
    // in Shift-JIS.
    EXPECT_EQ(g_received[1].x, 2);
    // Off again: text input is as it was before the field asked for it.
    SDL_StopTextInput();
    // Text input was stopped from outside, so turning the field on and then off must leave it
    // stopped.
    ops.input.textInput(0, true, SysRect{});
    ops.input.textInput(0, false, SysRect{});
    EXPECT_FALSE(SDL_IsTextInputActive());
    ops.close();
    unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
}  // namespace nv

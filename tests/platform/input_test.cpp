/*
 * Tests the input layer against a headless system backend, with a 640 x 480 window in slot 0 that
 * each test builds afresh. Tests set fake key, cursor, joystick and event state in g_headless,
 * then call SampleInput followed by UpdateKeyState, and check g_input counters and press counts,
 * per-slot mouse mapping and cursor hiding. Counters count up by one each frame a key is held and
 * down by one each frame it is released. Script access goes through ReadInputVariable and
 * WriteInputVariable, directly or through the system variable store.
 */
#include <gtest/gtest.h>

#include "platform/input.h"
#include "platform/window_slots.h"
#include "script/command_table.h"
#include "sys/headless/headless_sys.h"

namespace nv {
namespace {

class Input : public ::testing::Test {
protected:
    void SetUp() override {
        UseHeadlessSys(true, 1000);
        g_headless.logBoxes = false;
        ResetWindowSlots();
        ResetInput();
        SysWindowDesc d;
        d.clientW = 640;
        d.clientH = 480;
        d.x = 200;
        d.y = 100;
        // An ASSERT in SetUp stops the test, so no test runs without the window.
        ASSERT_TRUE(g_sys.windows.createWindow(0, d));
        g_slots[0].hasWindow = 1;
        g_slots[0].active = 1;
        g_slots[0].logicalW = 640;
        g_slots[0].logicalH = 480;
        // With display size equal to logical size, mouse mapping is one to one unless a test
        // changes these.
        g_screen.logicalW = 640;
        g_screen.logicalH = 480;
        g_screen.displayW = 640;
        g_screen.displayH = 480;
    }
    void TearDown() override {
        UseHeadlessSys(false);
        // keyTable is shared global state that several tests fill, so it is cleared to keep tests
        // independent.
        g_commands.keyTable.fill(0);
    }
    // One loop turn and one frame.
    void Frame(uint32_t clock = 0) {
        // SampleInput reads the system state and maps the cursor; UpdateKeyState then steps the
        // counters, with clock driving the cursor-hide timer.
        SampleInput();
        UpdateKeyState(clock);
    }
    void CursorAtClient(int x, int y) {
        const SysWindowInfo info = g_sys.windows.windowInfo(0);
        // The fake cursor is in screen coordinates, so the client origin from windowInfo is added.
        g_headless.cursorX = info.client.x + x;
        g_headless.cursorY = info.client.y + y;
    }
};

TEST_F(Input, KeyCountersAndPressCount) {
    // Held for frames 0 to 2 it climbs 1, 2, 3; released it falls -1, -2, -3. kKeyAny follows
    // because only key 13 is held.
    const int expect[] = {1, 2, 3, -1, -2, -3};
    for (int f = 0; f < 6; ++f) {
        // 0x80 in the fake key array marks a key as down.
        g_headless.keys[13] = f < 3 ? 0x80 : 0;
        Frame();
        EXPECT_EQ(g_input.counter[13], expect[f]) << "frame " << f;
        EXPECT_EQ(g_input.counter[kKeyAny], expect[f]) << "any key, frame " << f;
    }
    EXPECT_EQ(g_input.presses[13], 1u);
    // A released key keeps counting down, even one never pressed; codes
    // outside the key list and the mouse codes are not stepped at all.
    EXPECT_EQ(g_input.counter['A'], -6);
    EXPECT_EQ(g_input.presses['A'], 0u);
    g_headless.keys[10] = 0x80;
    Frame();
    // Code 10 stays 0 although held, because it is not stepped.
    EXPECT_EQ(g_input.counter[10], 0);
}

TEST_F(Input, DeactivationReleasesHeldKeys) {
    g_headless.keys['Z'] = 0x80;
    Frame();
    Frame();
    EXPECT_EQ(g_input.counter['Z'], 2);
    g_slots[0].active = 0;  // the program went to the background, key still held
    Frame();
    // A slot that is no longer active leaves no active slot (-1), and held keys read as released
    // on that frame.
    EXPECT_EQ(g_input.activeSlot, -1);
    EXPECT_EQ(g_input.counter['Z'], -1);
    EXPECT_EQ(g_headless.keys['Z'], 0);  // the system state was cleared too
}

TEST_F(Input, MouseMappingInLetterboxedFullscreen) {
    g_screen.blitX = 0;
    g_screen.blitY = 32;
    g_screen.displayW = 1280;
    g_screen.displayH = 960;
    // The client is 1024 high: the 960-row picture plus 32-row bars above and below, at scale 2.
    // Example: (640, 32) maps to (640 / 2, (32 - 32) / 2) = (320, 0).
    g_sys.windows.setClientSize(0, 1280, 1024);
    const struct {
        int cx, cy, x, y;
        bool outsidePicture, outsideScreen;
    } cases[] = {
        {640, 32, 320, 0, false, false},
        {0, 10, 0, -11, true, false},     // in the bar: outside the picture only
        {1279, 991, 639, 479, false, false},
        {1279, 992, 639, 480, true, false},
        {100, 1023, 50, 495, true, false},  // bottom bar: 495 < 480 + 16
        {-3, 500, -1, 234, true, true},   // left of the client area
        {1280, 500, 640, 234, true, true},
    };
    // Mapping truncates toward zero: (0, 10) gives (10 - 32) / 2 = -11; (-3, 500) gives -3 / 2 =
    // -1 and (500 - 32) / 2 = 234; (1279, 992) gives y 480, one row past the picture.
    for (const auto& c : cases) {
        CursorAtClient(c.cx, c.cy);
        SampleInput();
        EXPECT_EQ(g_slots[0].mouseX, c.x) << c.cx << "," << c.cy;
        EXPECT_EQ(g_slots[0].mouseY, c.y) << c.cx << "," << c.cy;
        EXPECT_EQ(g_slots[0].outsidePicture, c.outsidePicture) << c.cx << "," << c.cy;
        EXPECT_EQ(g_slots[0].outsideScreen, c.outsideScreen) << c.cx << "," << c.cy;
    }
    // A slot without a window reads (0, 0), outside everything.
    EXPECT_EQ(g_slots[2].mouseX, 0);
    EXPECT_EQ(g_slots[2].outsidePicture, 1);
    EXPECT_EQ(g_slots[2].outsideScreen, 1);
}

TEST_F(Input, ButtonsOutsideTheScreenDoNotStart) {
    CursorAtClient(-50, 10);
    g_headless.keys[kKeyMouseLeft] = 0x80;
    Frame();
    // A press that begins outside the screen never starts: the counter stays on the released side.
    EXPECT_EQ(g_input.counter[kKeyMouseLeft], -1);
    // Pressed inside, then dragged outside: the button stays held.
    g_headless.keys[kKeyMouseLeft] = 0;
    Frame();
    CursorAtClient(10, 10);
    g_headless.keys[kKeyMouseLeft] = 0x80;
    Frame();
    EXPECT_EQ(g_input.counter[kKeyMouseLeft], 1);
    CursorAtClient(-50, 10);
    Frame();
    EXPECT_EQ(g_input.counter[kKeyMouseLeft], 2);
    g_headless.keys[kKeyMouseLeft] = 0;
    Frame();
    EXPECT_EQ(g_input.counter[kKeyMouseLeft], -1);
}

TEST_F(Input, WheelAndMovementLastOneFrame) {
    CursorAtClient(10, 10);
    SysEvent wheel;
    wheel.type = SysEventType::Wheel;
    wheel.delta = 120;
    // The wheel's sign chooses the code: +120 drives forward here, -120 drives backward below.
    RecordInputEvent(wheel, false);
    SysEvent move;
    move.type = SysEventType::MouseMove;
    RecordInputEvent(move, false);
    Frame();
    // Wheel and movement codes are 1 on the frame after their event and -1 on the next frame, with
    // no new event.
    EXPECT_EQ(g_input.counter[kKeyWheelForward], 1);
    EXPECT_EQ(g_input.counter[kKeyWheelBackward], -1);
    EXPECT_EQ(g_input.counter[kKeyMouseMoved], 1);
    Frame();
    EXPECT_EQ(g_input.counter[kKeyWheelForward], -1);
    EXPECT_EQ(g_input.counter[kKeyMouseMoved], -1);
    wheel.delta = -120;
    RecordInputEvent(wheel, false);
    Frame();
    EXPECT_EQ(g_input.counter[kKeyWheelBackward], 1);
}

TEST_F(Input, JoysticksArePolledOnlyWhenSwitchedOn) {
    g_headless.joystickCount = 1;
    // DetectJoysticks must run before polling reads any joystick.
    ASSERT_TRUE(DetectJoysticks());
    g_headless.joysticks[0] = SysJoystick{65535, 32767, 1};
    Frame();
    // 0 means the code was never stepped while joystickEnabled was off.
    EXPECT_EQ(g_input.counter[kJoystickCodeBase + 3], 0);
    EXPECT_EQ(g_input.joystickConnected[0], 0);
    g_input.joystickEnabled = 1;
    Frame();
    // x 65535 is past centre 32767, so the right code (+3) is held; button bit 0 is +4.
    EXPECT_EQ(g_input.counter[kJoystickCodeBase + 3], 1);
    EXPECT_EQ(g_input.counter[kJoystickCodeBase + 4], 1);
}

TEST_F(Input, JoystickDirectionsAndButtons) {
    g_input.joystickEnabled = 1;  // polling is off until INPUT_ENABLE turns it on
    g_headless.joystickCount = 3;
    ASSERT_TRUE(DetectJoysticks());
    g_headless.joysticks[1] = SysJoystick{32768, 32767, 0b10};
    // x 0 reads as left and y 65535 as down.
    g_headless.joysticks[2] = SysJoystick{0, 65535, 0};
    Frame();
    // Each joystick's codes start kJoystickCodeStride after the previous one: +0 up, +1 down, +2
    // left, +3 right, then buttons from +4.
    const int j1 = kJoystickCodeBase + kJoystickCodeStride;
    EXPECT_EQ(g_input.counter[j1 + 3], 1);   // right: x = 32768
    EXPECT_EQ(g_input.counter[j1 + 0], -1);  // y exactly centred: neither up nor down
    EXPECT_EQ(g_input.counter[j1 + 1], -1);
    EXPECT_EQ(g_input.counter[j1 + 5], 1);   // button 1
    const int j2 = j1 + kJoystickCodeStride;
    EXPECT_EQ(g_input.counter[j2 + 1], 1);   // down
    EXPECT_EQ(g_input.counter[j2 + 2], 1);   // left
    EXPECT_EQ(g_input.joystickConnected[2], 1);
    // A joystick that stops answering keeps its last position.
    g_headless.joystickCount = 2;
    Frame();
    EXPECT_EQ(g_input.joystickConnected[2], 0);
    // Joystick 2 no longer answers, yet its down code keeps counting up from 1 to 2.
    EXPECT_EQ(g_input.counter[j2 + 1], 2);
}

TEST_F(Input, CursorHidesAfterKeysAndReturnsOnMovement) {
    CursorAtClient(10, 10);
    g_headless.keys['A'] = 0x80;
    Frame(1000);  // the timer starts at the clock's 1000 ms
    g_headless.keys['A'] = 0;
    // 2400 ms after the key at 1000 the cursor is still shown; at 3501, 2501 ms later, it is
    // hidden.
    Frame(3400);
    EXPECT_TRUE(g_headless.cursorShown);
    Frame(3501);
    EXPECT_FALSE(g_headless.cursorShown);
    EXPECT_EQ(g_input.cursorShown, 0);
    SysEvent move;
    move.type = SysEventType::MouseMove;
    RecordInputEvent(move, false);
    Frame(3600);
    Frame(3617);  // the show request is applied by the next update
    EXPECT_TRUE(g_headless.cursorShown);
    EXPECT_EQ(g_slots[0].hideRunning, 0);
}

// On assignment, a released key (phase 0) stores a negative value and turns a positive one into 0.
// A held key (phase 2) stores a positive value and turns a negative one into 0.
TEST_F(Input, CounterRuleOnAssignment) {
    g_commands.keyTable[0] = 13;
    g_headless.keys[13] = 0x80;
    Frame();
    const struct {
        bool held;
        int64_t assigned, stored;
    } cases[] = {{false, 5, 0}, {false, -5, -5}, {false, 0, 0}, {true, 5, 5}, {true, -5, 0}};
    for (const auto& c : cases) {
        g_input.phase[13] = c.held ? 2 : 0;
        // 115 reaches key 13 through keyTable[0]; 112 takes the key code itself as its element.
        ASSERT_TRUE(WriteInputVariable(115, 0, c.assigned));
        EXPECT_EQ(g_input.counter[13], c.stored) << c.held << " " << c.assigned;
        ASSERT_TRUE(WriteInputVariable(112, 13, c.assigned));  // the same through 112
        EXPECT_EQ(g_input.counter[13], c.stored);
    }
    EXPECT_EQ(g_input.phase[13], 2);  // phase untouched
    EXPECT_EQ(g_input.presses[13], 1u);
    ASSERT_TRUE(WriteInputVariable(249, 0, 7));
    EXPECT_EQ(g_input.presses[13], 7u);
    // Writes to 383 and to unknown numbers return false and change nothing.
    EXPECT_FALSE(WriteInputVariable(383, 0, 1));  // key codes are read-only
    EXPECT_FALSE(WriteInputVariable(999, 0, 1));
}

TEST_F(Input, VariableNumbersSelectKeyCodes) {
    g_commands.keyTable[0] = 13;
    g_commands.keyTable[128] = 27;
    g_headless.keys[13] = 0x80;
    Frame();
    Frame();
    const struct {
        int number;
        int64_t element, value;
    } cases[] = {
        {383, 0, 13},  {115, 0, 2},    {249, 0, 1},   {112, 13, 2},  {112, 0, 0},
        {112, 5000, 0}, {511, 2, 456}, {515, 33, 425}, {511, 16, -1}, {515, 512, -1},
        {377, 0, 0},   {244, 99, 0},   {510, 0, 0},
    };
    for (const auto& c : cases) {
        int64_t v = 12345;
        ASSERT_TRUE(ReadInputVariable(c.number, c.element, &v)) << c.number;
        EXPECT_EQ(v, c.value) << c.number << "[" << c.element << "]";
    }
    ASSERT_TRUE(WriteInputVariable(377, 0, 4));  // the press count of K[128]
    EXPECT_EQ(g_input.presses[27], 4u);
    int64_t v = 0;
    // 111 is not an input variable, so the read fails.
    EXPECT_FALSE(ReadInputVariable(111, 0, &v));
}

}  // namespace
}  // namespace nv

#include "script/sysvars.h"

namespace nv {
namespace {

TEST_F(Input, RegisteredWithTheVariableStore) {
    // The store is reset and registered here and reset again at the end, so no other test sees
    // these registrations.
    ResetSystemVariables();
    RegisterInputSystemVariables();
    g_commands.keyTable[0] = 13;
    g_headless.keys[13] = 0x80;
    Frame();
    EXPECT_EQ(ReadSystemInteger(115, 0), 1);
    EXPECT_EQ(ReadSystemInteger(383, 0), 13);
    EXPECT_EQ(ReadSystemInteger(515, 33), 425);
    WriteSystemInteger(115, 0, -4);  // held key: a negative value becomes 0
    EXPECT_EQ(g_input.counter[13], 0);
    WriteSystemInteger(113, 0, 27);
    EXPECT_EQ(ReadSystemInteger(113, 0), 27);
    // 383 has no integer setter, so it is read-only through the store; 382 has one.
    EXPECT_EQ(SystemVariableAt(383).setInt, nullptr);
    EXPECT_NE(SystemVariableAt(382).setInt, nullptr);
    ResetSystemVariables();
}

}  // namespace
}  // namespace nv

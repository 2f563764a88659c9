// Input sampling and the key-state table.
//
// Scripts never see input events: they read one table of 1024 key codes that
// is refreshed once per loop turn (sampling: raw down states, cursor mapped
// into every window's logical coordinates) and once per frame (the phase
// step: counters and press counts).
//
// Key codes:
//   0            any key of the keyboard key list is down
//   1, 2, 4      left, right, middle mouse button
//   5, 6         wheel turned forward / backward in this frame
//   7            mouse moved over the window since the last frame
//   8..226       keyboard keys by virtual-key code (the key list below)
//   384 + 36j +  joystick j (0..15): 0 up, 1 down, 2 left, 3 right, 4+b button b
//
// Counter per code: held = frames held including this one (1 on the press
// frame); released = minus the frames since release (-1 on the release
// frame); 0 = never pressed. The press count counts presses since start.
#pragma once

#include <array>
#include <cstdint>

#include "sys/sys_ops.h"

namespace nv {

inline constexpr int kKeyCodeCount = 1024;
inline constexpr int kJoystickCodeBase = 384;
inline constexpr int kJoystickCodeStride = 36;

enum KeyCode : int {
    kKeyAny = 0, kKeyMouseLeft = 1, kKeyMouseRight = 2, kKeyMouseMiddle = 4,
    kKeyWheelForward = 5, kKeyWheelBackward = 6, kKeyMouseMoved = 7,
};

// The keyboard keys sampled each frame, in order (117 codes).
extern const std::array<uint8_t, 117> kKeyList;

enum CursorAction : uint8_t { kCursorNone = 0, kCursorShow = 1, kCursorHide = 2 };

struct InputState {
    std::array<uint8_t, kKeyCodeCount> raw{};      // bit 7 = down in this sample
    std::array<uint8_t, kKeyCodeCount> phase{};    // 0 released, 2 held
    std::array<int64_t, kKeyCodeCount> counter{};
    std::array<uint64_t, kKeyCodeCount> presses{};

    int32_t activeSlot = -1;          // first slot whose window is active
    uint8_t mouseEnabled = 1;         // INPUT_ENABLE switches
    uint8_t keyboardEnabled = 1;
    uint8_t joystickEnabled = 0;      // joysticks are polled only once INPUT_ENABLE allows it
    int32_t joystickCount = 0;        // 0..16 (<= 0: none)
    std::array<uint8_t, kSysJoysticks> joystickConnected{};
    std::array<SysJoystick, kSysJoysticks> joystickPos{};

    // Cursor display: the count follows the system's show/hide counter rule
    // (shown while >= 0).
    uint8_t cursorShown = 1;
    uint8_t pendingCursor = kCursorNone;
    int32_t cursorCount = 0;
    uint8_t autoHide = 1;
    uint32_t autoHideDelay = 2500;    // ms without mouse activity after a key
    uint8_t menuBarShowing = 0;       // fullscreen menu bar shown (cursor stays)
    uint8_t cursorMode = 1;           // CURSOR's last mode (0 hidden, 1 auto-hide, 2 shown)

    // Records of the main window's message handling.
    int32_t lastKey = 0;              // system variable 113
    int32_t lastButton = 0;           // system variable 114 (1, 2, 4)
    uint8_t mouseMoved = 0;           // 0x80 when a mouse-move arrived
    int16_t wheelDelta = 0;
    int64_t lastMenuCommand = 0;      // system variable 100
    uint8_t captionDoubleClick = 0;   // slot + 1 (system variable 88)
    uint8_t captionDoubleClickEnabled = 0;  // engine setting "menu key behaviour"

    // Window drag request (slot + 1, client position), set by the drag-layer test.
    int32_t dragSlot = 0, dragX = 0, dragY = 0;
};

inline InputState g_input;

// Called with each change of the system cursor's visibility or shape
// (nvrun --trace); null when nobody listens.
inline void (*g_cursorTraceHook)(const char* change) = nullptr;

// Resets the table and every switch to their start values.
void ResetInput();

// Joystick detection at start-up: stores min(count, 16); true when at least
// one joystick slot exists.
bool DetectJoysticks();

// Sampling (main loop, every turn): raw keyboard state of the active window
// and every slot's cursor position in logical coordinates.
void SampleInput();

// The once-per-frame update: phase steps for the mouse codes, the keyboard
// list and the joysticks, cursor auto-hide and the pending cursor action,
// minimised windows losing their active byte, and the window-drag request.
// (The frame driver runs the pause tracking update after it.)
void UpdateKeyState(uint32_t scriptClock);

// One key code's phase step.
void StepKey(int code, bool down);

// Shows the cursor when it is hidden (stops the auto-hide timer).
void ShowCursorRequest();
// Applies a pending show or hide now instead of at the next frame's key
// update (a modal dialog's nested loop needs the cursor before that).
void ApplyCursorRequest();

// Records what a window event tells the scripts (last key, last button,
// movement, wheel, menu command, caption double click). Called by the window
// event handler for every slot.
void RecordInputEvent(const SysEvent& ev, bool windowMaximized);

// Input system variables (numbers 112..515): true when `number` is one of
// them. Reads out-of-range elements as 0.
bool ReadInputVariable(int number, int64_t element, int64_t* value);
// Assignment with the counter rule (counters keep their sign in step with the
// key's phase) or as press count; false when the number is not assignable.
bool WriteInputVariable(int number, int64_t element, int64_t value);

// Registers 112..515 with the variable store (read routines for all, write
// routines for 112..382).
void RegisterInputSystemVariables();

// The key code of joystick j's direction d (0..3); -1 outside 0..15.
int JoystickDirectionCode(int64_t joystick, int direction);
// The key code of joystick button e = 32 * joystick + button; -1 outside 0..511.
int JoystickButtonCode(int64_t e);

}  // namespace nv

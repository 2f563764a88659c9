/*
 * Samples keyboard, mouse and joysticks into g_input and turns raw down flags into per-code
 * counters and press counts that numbered script variables read and write. SampleInput finds the
 * active window slot, fills raw from the system layer and maps the cursor into each slot's logical
 * coordinates; UpdateKeyState uses all three. UpdateKeyState steps the mouse, keyboard and
 * joystick codes through StepKey, runs the cursor auto-hide, applies the one pending show or hide
 * request and starts any requested window drag. RecordInputEvent stores the last key, button,
 * wheel, movement, menu command and caption double-click between updates; the wheel and movement
 * flags are used and cleared by the next UpdateKeyState.
 */
#include "platform/input.h"

#include <algorithm>
#include <cstring>

#include "platform/window_slots.h"
#include "script/command_table.h"

namespace nv {

namespace {

// The key codes the keyboard step tracks: 8 single codes plus the ranges, 8+9+4+10+26+40+2+6+7+4+1
// = 117 entries, filling the array exactly.
constexpr std::array<uint8_t, 117> MakeKeyList() {
    std::array<uint8_t, 117> list{};
    size_t n = 0;
    auto add = [&](int first, int last) {
        for (int k = first; k <= last; ++k) list[n++] = static_cast<uint8_t>(k);
    };
    for (int k : {8, 9, 13, 16, 17, 18, 19, 27}) add(k, k);
    add(32, 40);
    add(44, 47);
    add(48, 57);
    add(65, 90);
    add(96, 135);
    add(144, 145);
    add(160, 165);
    add(186, 192);
    add(219, 222);
    add(226, 226);
    return list;
}

InputState& In() { return g_input; }

// Bit 0x80 of a raw byte marks the code as down; this is the convention of the flags this file
// writes into raw.
bool Down(int code) { return (In().raw[code] & 0x80) != 0; }

}  // namespace

const std::array<uint8_t, 117> kKeyList = MakeKeyList();

void ResetInput() { g_input = InputState{}; }

bool DetectJoysticks() {
    const int n = g_sys.input.joystickCount();
    // At most kSysJoysticks are tracked, even when the system reports more.
    In().joystickCount = n > kSysJoysticks ? kSysJoysticks : n;
    return In().joystickCount > 0;
}

void SampleInput() {
    InputState& in = In();
    // The first slot with an active flag wins; with none, the program is treated as in the
    // background.
    in.activeSlot = -1;
    for (int s = 0; s < kSysWindows; ++s) {
        if (g_slots[s].active) {
            in.activeSlot = s;
            break;
        }
    }
    if (in.activeSlot < 0) {
        // In the background no key may stay down.
        in.raw.fill(0);
        g_sys.input.resetKeyboard();
        return;
    }
    g_sys.input.keyboardState(in.raw.data());

    int cx = 0, cy = 0;
    const bool haveCursor = g_sys.input.cursorPos(&cx, &cy);
    for (int s = 0; s < kSysWindows; ++s) {
        WindowSlot& slot = g_slots[s];
        if (!slot.hasWindow || !haveCursor) {
            slot.mouseX = slot.mouseY = 0;
            slot.outsidePicture = slot.outsideScreen = 1;
            continue;
        }
        const SysWindowInfo info = g_sys.windows.windowInfo(s);
        // Example for slot 0 with blitX 40, displayW 1600 and logical width 640: a cursor 840
        // pixels right of the client origin maps to (840 - 40) x 640 / 1600 = 320. Other slots
        // keep unscaled client coordinates against their own logical size.
        int64_t x = cx - info.client.x;
        int64_t y = cy - info.client.y;
        int64_t lw = slot.logicalW, lh = slot.logicalH;
        int64_t mx = 0, my = 0;
        if (s == 0) {
            lw = g_screen.logicalW;
            lh = g_screen.logicalH;
            x -= g_screen.blitX;
            y -= g_screen.blitY;
            if (g_screen.displayW > 0 && g_screen.displayH > 0) {
                x = x * lw / g_screen.displayW;
                y = y * lh / g_screen.displayH;
                // mx and my are the blit margins in logical units, so outsideScreen is set only
                // beyond the border around the picture, not just outside the picture.
                mx = int64_t{g_screen.blitX} * lw / g_screen.displayW;
                my = int64_t{g_screen.blitY} * lh / g_screen.displayH;
            }
        }
        slot.mouseX = static_cast<int32_t>(x);
        slot.mouseY = static_cast<int32_t>(y);
        slot.outsidePicture = x < 0 || y < 0 || x >= lw || y >= lh;
        slot.outsideScreen = slot.outsidePicture && (x < -mx || y < -my || x >= lw + mx || y >= lh + my);
    }
}

// Phase 0 is released and 2 is held. A press sets the counter to 1 and adds one to presses, and
// each further held step counts up. A release sets -1, and each further released step counts down.
// Example: down, down, up, up gives 1, 2, -1, -2.
void StepKey(int code, bool down) {
    InputState& in = In();
    if (in.phase[code] == 0) {
        if (down) {
            in.counter[code] = 1;
            in.phase[code] = 2;
            ++in.presses[code];
        } else {
            --in.counter[code];
        }
    } else {
        if (down) ++in.counter[code];
        else {
            in.counter[code] = -1;
            in.phase[code] = 0;
        }
    }
}

void ShowCursorRequest() {
    InputState& in = In();
    if (in.cursorShown) return;
    g_slots[0].hideRunning = 0;
    in.pendingCursor = kCursorShow;
    in.cursorShown = 1;
}

namespace {

void UpdateMouseCodes() {
    InputState& in = In();
    if (!in.mouseEnabled || in.activeSlot < 0) return;
    // Code 3 is not in this list, so it is never cleared here, but the loop below steps it with
    // the rest of 1..7.
    static constexpr int kMouseCodes[] = {1, 2, 4, 5, 6, 7};
    if (g_slots[in.activeSlot].outsideScreen) {
        // Outside the screen a held button stays held; nothing new starts.
        for (int c : kMouseCodes) {
            // A code with a positive counter, pressed while inside, keeps its raw flag; the others
            // are cleared, so no new press begins outside.
            if (in.counter[c] <= 0) in.raw[c] = 0;
        }
    } else {
        // Wheel and movement flags come from events recorded since the last update. UpdateKeyState
        // clears those events right after this, so each lasts one step.
        in.raw[kKeyWheelForward] = in.wheelDelta > 0 ? 0x80 : 0;
        in.raw[kKeyWheelBackward] = in.wheelDelta < 0 ? 0x80 : 0;
        in.raw[kKeyMouseMoved] = in.mouseMoved;
    }
    for (int c = 1; c <= 7; ++c) StepKey(c, Down(c));
}

void UpdateKeyboardCodes() {
    InputState& in = In();
    if (!in.keyboardEnabled) return;
    bool any = false;
    for (uint8_t k : kKeyList) {
        const bool d = Down(k);
        any |= d;
        StepKey(k, d);
    }
    // The any-key code follows only the listed keyboard codes; mouse and joystick codes do not
    // count toward it.
    in.raw[kKeyAny] = any ? 0x80 : 0;
    StepKey(kKeyAny, any);
}

void UpdateJoysticks() {
    InputState& in = In();
    if (!in.joystickEnabled || in.joystickCount <= 0) return;
    // The connected flags are rebuilt on every update. A joystick whose read fails keeps its last
    // stored position, so its codes keep following that position.
    in.joystickConnected.fill(0);
    for (int j = 0; j < in.joystickCount; ++j) {
        SysJoystick pos;
        if (g_sys.input.readJoystick(j, &pos)) {
            in.joystickConnected[j] = 1;
            in.joystickPos[j] = pos;
        }
        const SysJoystick& p = in.joystickPos[j];
        const int base = kJoystickCodeBase + kJoystickCodeStride * j;
        // base+0 is set below the 32767 centre on y, base+1 above it, base+2 and base+3 the same
        // on x; exactly 32767 sets none of them. The 32 buttons follow from base+4.
        in.raw[base + 0] = p.y < 32767 ? 0x80 : 0;
        in.raw[base + 1] = p.y > 32767 ? 0x80 : 0;
        in.raw[base + 2] = p.x < 32767 ? 0x80 : 0;
        in.raw[base + 3] = p.x > 32767 ? 0x80 : 0;
        for (int b = 0; b < 32; ++b) in.raw[base + 4 + b] = (p.buttons >> b) & 1 ? 0x80 : 0;
        for (int c = 0; c < kJoystickCodeStride; ++c) StepKey(base + c, Down(base + c));
    }
}

void UpdateAutoHide(uint32_t scriptClock) {
    InputState& in = In();
    WindowSlot& main = g_slots[0];
    if (!in.autoHide) return;
    // The timer starts at the first step in which the any-key code counts as held.
    if (!main.hideRunning && in.counter[kKeyAny] > 0) {
        main.hideRunning = 1;
        main.hideStart = g_sys.clock.nowMs();
    }
    if (!main.hideRunning) return;
    // The hide is due once hideStart + delay is strictly below scriptClock; for example, start
    // 1000 and delay 3000 hide at 4001, not at 4000.
    if (main.hideStart + in.autoHideDelay < scriptClock && in.cursorShown) {
        in.pendingCursor = kCursorHide;
        in.cursorShown = 0;
    }
    // Outside the screen, or while the menu bar shows, no input brings the cursor back.
    if (main.outsideScreen || in.menuBarShowing) return;
    const bool moved = in.counter[kKeyMouseMoved] > 0 && main.showOnMove;
    const bool button = (in.counter[kKeyMouseLeft] > 0 || in.counter[kKeyMouseRight] > 0 ||
                         in.counter[kKeyMouseMiddle] > 0) && main.showOnButton;
    const bool wheel = (in.counter[kKeyWheelForward] > 0 || in.counter[kKeyWheelBackward] > 0) &&
                       main.showOnWheel;
    if (moved || button || wheel) {
        main.hideRunning = 0;
        ShowCursorRequest();
    }
}

void ApplyCursorAction() {
    InputState& in = In();
    if (in.pendingCursor == kCursorNone) return;
    // cursorCount acts as a show counter: the cursor is visible while it is 0 or more, and the
    // system is called only when a step crosses that line. For example, a hide at 0 gives -1 and
    // hides the cursor, and a show back to 0 shows it again.
    const bool wasShown = in.cursorCount >= 0;
    in.cursorCount += in.pendingCursor == kCursorShow ? 1 : -1;
    in.pendingCursor = kCursorNone;
    const bool shown = in.cursorCount >= 0;
    if (shown == wasShown) return;
    g_sys.input.showCursor(shown);
    if (g_cursorTraceHook) g_cursorTraceHook(shown ? "visible 1" : "visible 0");
}

}  // namespace

void ApplyCursorRequest() { ApplyCursorAction(); }

void UpdateKeyState(uint32_t scriptClock) {
    InputState& in = In();
    UpdateMouseCodes();
    in.mouseMoved = 0;
    in.wheelDelta = 0;
    UpdateKeyboardCodes();
    UpdateJoysticks();
    UpdateAutoHide(scriptClock);
    ApplyCursorAction();
    // Minimised windows lose their active flag here, so the next SampleInput can pick another slot
    // or treat the program as in the background.
    for (int s = 0; s < kSysWindows; ++s) {
        if (g_slots[s].hasWindow && g_slots[s].active && g_sys.windows.windowInfo(s).minimized) g_slots[s].active = 0;
    }
    // dragSlot holds the slot number plus one so that 0 means no drag. The request is consumed
    // whether or not that slot has a window.
    if (in.dragSlot > 0) {
        const int slot = in.dragSlot - 1;
        if (slot < kSysWindows && g_slots[slot].hasWindow) g_sys.input.beginWindowDrag(slot, in.dragX, in.dragY);
        in.dragSlot = 0;
    }
}

void RecordInputEvent(const SysEvent& ev, bool windowMaximized) {
    InputState& in = In();
    switch (ev.type) {
    case SysEventType::KeyDown: in.lastKey = ev.key; break;
    case SysEventType::MouseMove: in.mouseMoved = 0x80; break;
    case SysEventType::MouseDown:
        // Only buttons 1, 2 and 4 are recorded as the last button; other button numbers leave it
        // unchanged.
        if (ev.button == 1 || ev.button == 2 || ev.button == 4) in.lastButton = ev.button;
        break;
    // The delta is clamped into the int16 range; UpdateMouseCodes uses only its sign.
    case SysEventType::Wheel: in.wheelDelta = static_cast<int16_t>(std::clamp(ev.delta, -32768, 32767)); break;
    case SysEventType::MenuCommand: in.lastMenuCommand = ev.key & 0xFFFF; break;
    case SysEventType::MouseDoubleClickCaption:
        if (in.captionDoubleClickEnabled && !windowMaximized && ev.window >= 0)
            in.captionDoubleClick = static_cast<uint8_t>(ev.window + 1);
        break;
    default: break;
    }
}

// ---- system variables ---------------------------------------------------------

int JoystickDirectionCode(int64_t joystick, int direction) {
    // Each joystick owns kJoystickCodeStride codes from kJoystickCodeBase: four direction codes,
    // then its buttons.
    if (joystick < 0 || joystick >= kSysJoysticks || direction < 0 || direction > 3) return -1;
    return kJoystickCodeBase + kJoystickCodeStride * static_cast<int>(joystick) + direction;
}

int JoystickButtonCode(int64_t e) {
    if (e < 0 || e >= 32 * kSysJoysticks) return -1;
    // Element e runs over all joysticks' buttons, 32 each: e = 37 is joystick 1, button 5, at base
    // + stride + 4 + 5.
    return kJoystickCodeBase + 4 + kJoystickCodeStride * static_cast<int>(e / 32) + static_cast<int>(e % 32);
}

namespace {

enum class VarKind : uint8_t { None, Counter, Presses, Code, Fixed };

// Which key code (and which of its fields) a numbered input variable reads.
// `code` is -1 when the element lies outside the tables.
VarKind Classify(int number, int64_t e, int* code) {
    const auto& K = g_commands.keyTable;
    *code = -1;
    if (number == 112) {
        // Variable 112 takes the key code as its element; element 0 and codes at or beyond
        // kKeyCodeCount leave code at -1.
        if (e > 0 && e < kKeyCodeCount) *code = static_cast<int>(e);
        return VarKind::Counter;
    }
    if (number >= 115 && number <= 243) {
        *code = K[number - 115];
        return VarKind::Counter;
    }
    if (number >= 244 && number <= 247) {
        *code = JoystickDirectionCode(e, number - 244);
        return VarKind::Counter;
    }
    if (number == 248) {
        *code = JoystickButtonCode(e);
        return VarKind::Counter;
    }
    if (number >= 249 && number <= 376) {
        *code = K[number - 249];
        return VarKind::Presses;
    }
    if (number == 377) {
        *code = K[128];
        return VarKind::Fixed;  // reads 0, assigns the press count
    }
    if (number >= 378 && number <= 381) {
        *code = JoystickDirectionCode(e, number - 378);
        return VarKind::Presses;
    }
    if (number == 382) {
        *code = JoystickButtonCode(e);
        return VarKind::Presses;
    }
    if (number >= 383 && number <= 510) {
        *code = K[number - 383];
        return VarKind::Code;
    }
    if (number >= 511 && number <= 514) {
        *code = JoystickDirectionCode(e, number - 511);
        return VarKind::Code;
    }
    if (number == 515) {
        *code = JoystickButtonCode(e);
        return VarKind::Code;
    }
    return VarKind::None;
}

}  // namespace

bool ReadInputVariable(int number, int64_t element, int64_t* value) {
    InputState& in = In();
    if (number == 113) {
        *value = in.lastKey;
        return true;
    }
    if (number == 114) {
        *value = in.lastButton;
        return true;
    }
    int code = -1;
    const VarKind kind = Classify(number, element, &code);
    switch (kind) {
    case VarKind::None: return false;
    // Variable 377 always reads 0, but on write it falls through to the press count of its code.
    case VarKind::Fixed: *value = 0; return true;
    case VarKind::Code: *value = code; return true;
    case VarKind::Counter: *value = code >= 0 ? in.counter[code] : 0; return true;
    case VarKind::Presses: *value = code >= 0 ? static_cast<int64_t>(in.presses[code]) : 0; return true;
    }
    return false;
}

bool WriteInputVariable(int number, int64_t element, int64_t value) {
    InputState& in = In();
    if (number == 113) {
        in.lastKey = static_cast<int32_t>(value);
        return true;
    }
    if (number == 114) {
        in.lastButton = static_cast<int32_t>(value);
        return true;
    }
    int code = -1;
    const VarKind kind = Classify(number, element, &code);
    // Key-code variables are read-only, so writing them returns false, like writing an unknown
    // number.
    if (kind == VarKind::None || kind == VarKind::Code) return false;
    if (code < 0) return true;  // element outside the tables: ignored
    if (kind == VarKind::Counter) {
        // The counter's sign follows the phase: released keys count down from
        // -1, held keys up from 1; a value of the wrong sign becomes 0.
        const bool held = in.phase[code] == 2;
        // Writing 5 to a held key's counter keeps 5, and writing 5 to a released key's counter
        // stores 0; -3 is kept only while the key is released.
        in.counter[code] = (held ? value > 0 : value < 0) ? value : 0;
    } else {
        // Negative values wrap to large unsigned press counts.
        in.presses[code] = static_cast<uint64_t>(value);
    }
    return true;
}

}  // namespace nv

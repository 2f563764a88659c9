/*
 * Simulates the whole system service table for tests and headless runs, keeping every window, key,
 * cursor, dialog, tray, clipboard and speech record in the global g_headless. Calls queue
 * SysEvents, and HeadlessPump delivers them to the installed handler. HeadlessFrameHint releases
 * scripted input frame by frame, and dialogs take their answers from a scripted word list and log
 * each box. The clock can be virtual and advances only through sleeps. UseHeadlessSys resets the
 * state and installs the table, so HeadlessSetInput and HeadlessSetAnswers must come after it.
 */
#include "sys/headless/headless_sys.h"
#include "sys/headless/headless_gpu.h"
#include "sys/sys_speech.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/sjis.h"
#include "base/textconv.h"
#include "sys/picture_blit.h"
#include "sys/posix/posix_sys.h"
#include "sys/sys_defaults.h"
#include "sys/vkeys.h"

namespace nv {

// Reset as a whole by UseHeadlessSys; every helper below reaches it through H().
HeadlessState g_headless;

namespace {

HeadlessState& H() { return g_headless; }

bool ValidSlot(int slot) { return slot >= 0 && slot < kSysWindows; }

// ---- clock --------------------------------------------------------------------

uint32_t HeadlessNow() { return H().fixedClock ? H().virtualNow : PosixNowMs(); }

// With the fixed clock, sleeping only moves virtual time forward, so a frame loop runs at full
// speed and stays reproducible.
void HeadlessSleep(uint32_t ms) {
    if (H().fixedClock) {
        H().virtualNow += ms;
        return;
    }
    PosixSleepMs(ms);
}

// ---- frames and events ---------------------------------------------------------

void HeadlessFrameExtents(uint32_t style, int* l, int* t, int* r, int* b) {
    // A fixed, plausible frame so that outer/client arithmetic is exercised.
    const bool framed = (style & kWsCaption) && !(style & kWsPopup);
    *l = *r = *b = framed ? 3 : 0;
    *t = framed ? 26 : 0;
}

// The client rectangle in screen coordinates is the outer origin plus the frame. Fullscreen uses
// the popup frame, which has no extents. Example: a captioned window with its outer corner at
// (100, 50) has its client corner at (103, 76).
SysRect ClientRect(const HeadlessWindow& w) {
    int l, t, r, b;
    HeadlessFrameExtents(w.fullscreen ? kWsPopup : w.style, &l, &t, &r, &b);
    return {w.outer.x + l, w.outer.y + t, w.clientW, w.clientH};
}

void Queue(SysEvent ev) { H().queue.push_back(std::move(ev)); }

// x and y are relative to the main window's client area, while the cursor is stored in screen
// coordinates. With no main window the origin is 0 and the event has no window (-1).
void MoveCursorInMain(int x, int y) {
    const HeadlessWindow& w = H().windows[0];
    const SysRect c = w.exists ? ClientRect(w) : SysRect{};
    H().cursorX = c.x + x;
    H().cursorY = c.y + y;
    SysEvent ev;
    ev.type = SysEventType::MouseMove;
    ev.window = w.exists ? 0 : -1;
    ev.x = x;
    ev.y = y;
    Queue(ev);
}

// The left button's key state uses 0x80 for down, the same value HeadlessKeyboard reports for
// keys.
void MouseButton(bool down, int x, int y) {
    H().keys[kVkLButton] = down ? 0x80 : 0;
    SysEvent ev;
    ev.type = down ? SysEventType::MouseDown : SysEventType::MouseUp;
    ev.window = H().windows[0].exists ? 0 : -1;
    ev.button = 1;
    ev.x = x;
    ev.y = y;
    Queue(ev);
}

void HeadlessFrameHint(uint64_t frame) {
    HeadlessState& h = H();
    // A scripted click releases one frame later, at wherever the cursor is by then, converted back
    // to client coordinates.
    if (h.releaseLeftAt != 0 && frame >= h.releaseLeftAt) {
        h.releaseLeftAt = 0;
        const SysRect c = h.windows[0].exists ? ClientRect(h.windows[0]) : SysRect{};
        MouseButton(false, h.cursorX - c.x, h.cursorY - c.y);
    }
    // Inputs are consumed in list order up to the first one due after this frame; inputs due at
    // earlier frames are still delivered, just late.
    while (h.inputPos < h.input.size() && h.input[h.inputPos].frame <= frame) {
        const ScriptedInput& in = h.input[h.inputPos++];
        SysEvent ev;
        ev.window = h.windows[0].exists ? 0 : -1;
        switch (in.kind) {
        case ScriptedInput::Kind::KeyDown:
        case ScriptedInput::Kind::KeyUp: {
            const bool down = in.kind == ScriptedInput::Kind::KeyDown;
            h.keys[in.key] = down ? 0x80 : 0;
            ev.type = down ? SysEventType::KeyDown : SysEventType::KeyUp;
            ev.key = in.key;
            Queue(ev);
            break;
        }
        case ScriptedInput::Kind::Mouse:
            MoveCursorInMain(in.x, in.y);
            break;
        case ScriptedInput::Kind::Click:
            MoveCursorInMain(in.x, in.y);
            MouseButton(true, in.x, in.y);
            h.releaseLeftAt = in.frame + 1;
            break;
        case ScriptedInput::Kind::Wheel:
            ev.type = SysEventType::Wheel;
            // One wheel step is a delta of 120.
            ev.delta = 120 * in.wheel;
            Queue(ev);
            break;
        case ScriptedInput::Kind::Close:
            ev.type = SysEventType::Close;
            Queue(ev);
            break;
        case ScriptedInput::Kind::ButtonDown:
        case ScriptedInput::Kind::ButtonUp: {
            const bool down = in.kind == ScriptedInput::Kind::ButtonDown;
            h.keys[in.key] = down ? 0x80 : 0;
            const SysRect c = h.windows[0].exists ? ClientRect(h.windows[0]) : SysRect{};
            ev.type = down ? SysEventType::MouseDown : SysEventType::MouseUp;
            ev.button = in.key;
            ev.x = h.cursorX - c.x;
            ev.y = h.cursorY - c.y;
            Queue(ev);
            break;
        }
        case ScriptedInput::Kind::Tray:
            // A tray click is dropped when no icon is shown.
            if (!h.trayShown) break;  // no icon to click
            ev.type = SysEventType::TrayClick;
            ev.button = in.key;
            Queue(ev);
            break;
        case ScriptedInput::Kind::Answer:
        // HeadlessSetInput removes these kinds from the input list.
        case ScriptedInput::Kind::Menu: break;  // taken out when the script was set
        }
    }
}

bool HeadlessPump() {
    // Handlers may queue further events (or post the quit); deliver those too.
    for (size_t i = 0; i < H().queue.size(); ++i) {
        SysEvent ev = H().queue[i];
        if (H().handler) H().handler(ev);
    }
    H().queue.clear();
    // The activation request is sent straight to the handler after the queue is cleared, so
    // anything the handler queues in response waits for the next pump.
    if (PosixTakeActivationRequest()) {
        SysEvent ev;
        ev.type = SysEventType::ActivateRequest;
        if (H().handler) H().handler(ev);
    }
    // Once a quit has been posted, every later pump returns false.
    return !H().quit;
}

void HeadlessSetHandler(SysEventHandler handler) { H().handler = handler; }

void HeadlessPostQuit(int code) {
    H().quit = true;
    H().exitCode = code;
}

void HeadlessClose() {
    // Only the windows are reset; the queue, keys, script and logs stay.
    for (HeadlessWindow& w : H().windows) w = HeadlessWindow{};
}

// ---- windows ------------------------------------------------------------------------

// Active unless a test deactivates it or the main window is minimised; a run
// without a main window (the bare interpreter) counts as active.
bool HeadlessActive() { return H().active && !H().windows[0].minimized; }

// Negative client sizes are refused and zero is allowed. The outer size adds the frame of the
// style, the picture starts black at 4 bytes per pixel, and no event is queued.
bool HeadlessCreateWindow(int slot, const SysWindowDesc& d) {
    if (!ValidSlot(slot) || d.clientW < 0 || d.clientH < 0) return false;
    HeadlessWindow& w = H().windows[slot];
    w = HeadlessWindow{};
    w.exists = true;
    w.visible = d.visible;
    w.title = d.title;
    w.style = d.style;
    w.clientW = d.clientW;
    w.clientH = d.clientH;
    int l, t, r, b;
    HeadlessFrameExtents(d.style, &l, &t, &r, &b);
    w.outer = {d.x, d.y, d.clientW + l + r, d.clientH + t + b};
    w.pixels.assign(static_cast<size_t>(d.clientW) * d.clientH * 4, 0);
    return true;
}

void HeadlessDestroyWindow(int slot) {
    if (ValidSlot(slot)) H().windows[slot] = HeadlessWindow{};
}

SysWindowInfo HeadlessWindowInfo(int slot) {
    SysWindowInfo info;
    if (!ValidSlot(slot) || !H().windows[slot].exists) return info;
    const HeadlessWindow& w = H().windows[slot];
    info.exists = true;
    info.visible = w.visible;
    info.minimized = w.minimized;
    info.maximized = w.maximized;
    // Only the main window can be active.
    info.active = slot == 0 && H().active && !w.minimized;
    info.outer = w.outer;
    info.client = ClientRect(w);
    return info;
}

HeadlessWindow* Win(int slot) {
    return ValidSlot(slot) && H().windows[slot].exists ? &H().windows[slot] : nullptr;
}

// Negative sizes clamp to 0. The picture is cleared and reallocated, so a resize discards its
// contents.
void ResizeClient(HeadlessWindow& w, int cw, int ch) {
    w.clientW = std::max(cw, 0);
    w.clientH = std::max(ch, 0);
    int l, t, r, b;
    HeadlessFrameExtents(w.fullscreen ? kWsPopup : w.style, &l, &t, &r, &b);
    w.outer.w = w.clientW + l + r;
    w.outer.h = w.clientH + t + b;
    w.pixels.assign(static_cast<size_t>(w.clientW) * w.clientH * 4, 0);
}

void HeadlessSetTitle(int slot, std::string_view title) {
    if (HeadlessWindow* w = Win(slot)) w->title = std::string(title);
}

void HeadlessSetStyle(int slot, uint32_t style) {
    if (HeadlessWindow* w = Win(slot)) {
        w->style = style;
        // The client size stays and the outer size follows the new frame; the picture is cleared
        // as well.
        ResizeClient(*w, w->clientW, w->clientH);  // outer follows the new frame
    }
}

void HeadlessShow(int slot, SysShow how) {
    HeadlessWindow* w = Win(slot);
    if (!w) return;
    SysEvent ev;
    ev.window = slot;
    switch (how) {
    // Hiding queues no event.
    case SysShow::Hide: w->visible = false; return;
    case SysShow::Show:
        // Showing the main window gives it the input focus (like a desktop
        // window manager would), unless a test keeps the program inactive.
        if (!w->visible && slot == 0 && H().active) {
            ev.type = SysEventType::Activate;
            ev.active = true;
            Queue(ev);
        }
        w->visible = true;
        return;
    // Minimising leaves visible unchanged.
    case SysShow::Minimize: w->minimized = true; ev.type = SysEventType::Minimized; break;
    case SysShow::Maximize: {
        w->visible = true;
        w->maximized = true;
        w->minimized = false;
        // Maximised to the work area of the only monitor.
        int l, t, r, b;
        HeadlessFrameExtents(w->style, &l, &t, &r, &b);
        // The work area leaves a 40-pixel strip at the bottom, matching HeadlessMonitors. Example:
        // on a 1024 x 768 desktop a captioned window gets outer 1024 x 728 and client 1018 x 699.
        w->outer = {0, 0, H().desktopW, H().desktopH - 40};
        ResizeClient(*w, H().desktopW - l - r, H().desktopH - 40 - t - b);
        ev.type = SysEventType::Maximized;
        // Maximized is queued here, and Resized is queued after the switch.
        Queue(ev);
        ev.type = SysEventType::Resized;
        ev.w = w->clientW;
        ev.h = w->clientH;
        break;
    }
    case SysShow::Restore:
        w->visible = true;
        w->minimized = false;
        // Restore clears the flags but keeps the current size; the size before maximising is not
        // kept.
        w->maximized = false;
        ev.type = SysEventType::Restored;
        break;
    }
    Queue(ev);
}

void HeadlessMove(int slot, int x, int y) {
    if (HeadlessWindow* w = Win(slot)) {
        w->outer.x = x;
        w->outer.y = y;
        SysEvent ev;
        ev.type = SysEventType::Moved;
        ev.window = slot;
        ev.x = x;
        ev.y = y;
        Queue(ev);
    }
}

void HeadlessSetClientSize(int slot, int cw, int ch) {
    if (HeadlessWindow* w = Win(slot)) {
        // Nothing is queued when the size is unchanged. The Resized event carries the clamped
        // size.
        if (w->clientW == cw && w->clientH == ch) return;
        ResizeClient(*w, cw, ch);
        SysEvent ev;
        ev.type = SysEventType::Resized;
        ev.window = slot;
        ev.w = w->clientW;
        ev.h = w->clientH;
        Queue(ev);
    }
}


bool HeadlessShape(int slot, const std::vector<SysRect>& runs) {
    if (HeadlessWindow* w = Win(slot)) {
        w->shape = runs;
        return true;
    }
    return false;
}

int HeadlessMonitors(SysMonitor* out, int max) {
    if (max < 1) return 0;
    SysMonitor m;
    // A current mode with positive width means fullscreen switched the display mode; otherwise the
    // desktop size is used.
    const int w = H().currentMode.w > 0 ? H().currentMode.w : H().desktopW;
    const int h = H().currentMode.w > 0 ? H().currentMode.h : H().desktopH;
    m.bounds = {0, 0, w, h};
    // The work area is never less than 1 pixel high.
    m.work = {0, 0, w, std::max(h - 40, 1)};
    m.depth = H().currentMode.w > 0 ? H().currentMode.depth : 32;
    m.refresh = 60;
    m.name = "HEADLESS-0";
    out[0] = m;
    return 1;
}

int HeadlessDisplayModes(int monitor, SysDisplayMode* out, int max) {
    // There is only monitor 0.
    if (monitor != 0) return 0;
    int n = 0;
    for (const SysDisplayMode& m : H().modes) {
        if (n >= max) break;
        out[n++] = m;
    }
    return n;
}

bool HeadlessEnterFullscreen(int slot, int monitor, const SysDisplayMode* mode) {
    HeadlessWindow* w = Win(slot);
    if (!w || monitor != 0) return false;
    // Without a mode, fullscreen covers the desktop and counts no mode switch.
    SysDisplayMode target{H().desktopW, H().desktopH, 32, 60};
    if (mode) {
        const auto it = std::find_if(H().modes.begin(), H().modes.end(), [&](const SysDisplayMode& m) {
            // Refresh is not compared, so the listed mode's refresh rate is the one used.
            return m.w == mode->w && m.h == mode->h && m.depth == mode->depth;
        });
        if (it == H().modes.end()) return false;
        target = *it;
        H().currentMode = target;
        ++H().modeSwitches;
    }
    // Geometry is saved only on the first entry, so entering again keeps the size from before
    // fullscreen.
    if (!w->fullscreen) {
        w->savedOuter = w->outer;
        w->savedClientW = w->clientW;
        w->savedClientH = w->clientH;
    }
    w->fullscreen = true;
    w->outer = {0, 0, target.w, target.h};
    // fullscreen is already set, so the outer size is recomputed with no frame; Resized is queued
    // only if the size changes.
    HeadlessSetClientSize(slot, target.w, target.h);
    return true;
}

void HeadlessLeaveFullscreen(int slot) {
    HeadlessWindow* w = Win(slot);
    if (!w || !w->fullscreen) return;
    // A mode switch is counted on leaving only if entering changed the mode.
    if (H().currentMode.w > 0) {
        H().currentMode = SysDisplayMode{0, 0, 0, 0};
        ++H().modeSwitches;
    }
    w->fullscreen = false;
    w->outer = w->savedOuter;
    // The outer size is recomputed from the saved client size and the current style, which gives
    // the saved size unless the style changed meanwhile.
    HeadlessSetClientSize(slot, w->savedClientW, w->savedClientH);
}

// ---- presentation ---------------------------------------------------------------------

void HeadlessBlit(int slot, const uint8_t* pixels, int pw, int ph, int stride, const SysRect& dst) {
    if (HeadlessWindow* w = Win(slot)) BlitIntoPicture(w->pixels, w->clientW, w->clientH, pixels, pw, ph, stride, dst);
}

void HeadlessClear(int slot) {
    if (HeadlessWindow* w = Win(slot)) ClearPicture(w->pixels);
}

bool HeadlessReadPixels(int slot, std::vector<uint8_t>& out, int* pw, int* ph) {
    HeadlessWindow* w = Win(slot);
    if (!w) return false;
    // The caller gets a copy of the picture, not a view into it.
    out = w->pixels;
    *pw = w->clientW;
    *ph = w->clientH;
    return true;
}

// ---- input ------------------------------------------------------------------------------

bool HeadlessCursor(int* x, int* y) {
    *x = H().cursorX;
    *y = H().cursorY;
    return true;
}

void HeadlessDesktop(int* w, int* h) {
    *w = H().desktopW;
    *h = H().desktopH;
}

// Keys that are down hold 0x80.
void HeadlessKeyboard(uint8_t keys[256]) { std::memcpy(keys, H().keys, 256); }
void HeadlessResetKeyboard() { std::memset(H().keys, 0, sizeof H().keys); }

void HeadlessSetCursorPos(int x, int y) {
    H().cursorX = x;
    H().cursorY = y;
}
void HeadlessShowCursor(bool shown) { H().cursorShown = shown; }
void HeadlessCursorShape(SysCursor c) {
    H().cursorShape = c;
    // Choosing a system shape hides any picture cursor.
    H().pictureCursor.shown = false;
}

bool HeadlessPictureCursor(const uint8_t* pixels, int w, int h, int hotX, int hotY) {
    if (w <= 0 || h <= 0) return false;
    HeadlessState::PictureCursor& c = H().pictureCursor;
    c.shown = true;
    c.w = w;
    c.h = h;
    c.hotX = hotX;
    c.hotY = hotY;
    // Copies w * h * 4 bytes, so the pixels must hold at least that many.
    c.pixels.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
    return true;
}
// A drag moves nothing; it only reports whether the window exists.
bool HeadlessDrag(int slot, int, int) { return Win(slot) != nullptr; }
int HeadlessJoystickCount() { return H().joystickCount; }

bool HeadlessReadJoystick(int index, SysJoystick* out) {
    // The count is capped at kSysJoysticks so a larger test setting cannot index past the array.
    if (index < 0 || index >= std::min(H().joystickCount, kSysJoysticks)) return false;
    *out = H().joysticks[index];
    return true;
}

// ---- boxes --------------------------------------------------------------------------------

const char* AnswerName(SysAnswer a) {
    switch (a) {
    case SysAnswer::Ok: return "ok";
    case SysAnswer::Cancel: return "cancel";
    case SysAnswer::Yes: return "yes";
    case SysAnswer::No: return "no";
    case SysAnswer::None: break;
    }
    return "none";
}

// The next scripted answer word, "" when they are used up.
std::string NextAnswer() {
    // An empty word maps to None in ButtonOf, so the box falls back to its default.
    if (H().answerPos >= H().answers.size()) return {};
    return H().answers[H().answerPos++];
}

SysAnswer ButtonOf(std::string_view word) {
    if (word == "ok") return SysAnswer::Ok;
    if (word == "cancel") return SysAnswer::Cancel;
    if (word == "yes") return SysAnswer::Yes;
    if (word == "no") return SysAnswer::No;
    return SysAnswer::None;
}

void LogBox(std::string_view caption, std::string_view text, std::string_view answer) {
    ++H().questions;
    const std::string line = SjisToUtf8(caption) + "|" + SjisToUtf8(text) + "|" + std::string(answer);
    if (H().logBoxes) std::fprintf(stderr, "message box: %s\n", line.c_str());
    H().boxLog.push_back(line);
}

// The answer a box gets: the next scripted answer when it names one of the
// box's buttons, otherwise `fallback`.
SysAnswer Answer(std::string_view text, std::string_view caption, SysButtons buttons, SysAnswer fallback) {
    // One row per SysButtons value, listing the buttons that box has; a scripted word outside its
    // row is ignored. Example: "cancel" given to a yes/no box gets the fallback.
    static constexpr SysAnswer kSets[4][3] = {
        {SysAnswer::Ok, SysAnswer::None, SysAnswer::None},
        {SysAnswer::Ok, SysAnswer::Cancel, SysAnswer::None},
        {SysAnswer::Yes, SysAnswer::No, SysAnswer::None},
        {SysAnswer::Yes, SysAnswer::No, SysAnswer::Cancel},
    };
    const SysAnswer* set = kSets[static_cast<int>(buttons)];
    SysAnswer a = fallback;
    // The scripted word is used up even when the box cannot take it.
    const SysAnswer scripted = ButtonOf(NextAnswer());
    if (scripted != SysAnswer::None && std::find(set, set + 3, scripted) != set + 3) a = scripted;
    LogBox(caption, text, AnswerName(a));
    return a;
}

SysAnswer HeadlessMessageBox(std::string_view text, std::string_view caption, SysButtons buttons,
                             SysIcon, int defaultButton) {
    // defaultButton 2 selects the second button and 3 selects Cancel only on a yes/no/cancel box;
    // any other value selects the first. Example: an OK-only box with default 2 still answers Ok.
    static constexpr SysAnswer kFirst[4] = {SysAnswer::Ok, SysAnswer::Ok, SysAnswer::Yes, SysAnswer::Yes};
    static constexpr SysAnswer kSecond[4] = {SysAnswer::Ok, SysAnswer::Cancel, SysAnswer::No, SysAnswer::No};
    SysAnswer fallback = kFirst[static_cast<int>(buttons)];
    if (defaultButton == 2) fallback = kSecond[static_cast<int>(buttons)];
    if (defaultButton == 3 && buttons == SysButtons::YesNoCancel) fallback = SysAnswer::Cancel;
    return Answer(text, caption, buttons, fallback);
}

bool HeadlessAsk(std::string_view text, std::string_view title) {
    // answerYes sets the default used when the script gives no usable word.
    return Answer(text, title, SysButtons::YesNo, H().answerYes ? SysAnswer::Yes : SysAnswer::No) ==
           SysAnswer::Yes;
}

// The input dialog has only OK: "text=WORDS" enters WORDS, any other word
// (or none) leaves the initial text. The maximum length counts Shift-JIS
// bytes and never splits a character.
bool HeadlessInput(std::string_view caption, std::string_view message, std::string& text, int maxLen) {
    const std::string word = NextAnswer();
    // Text with no Shift-JIS form cannot be typed: the initial text stays.
    if (word.starts_with("text="))
        if (auto sjis = Utf8ToSjis(std::string_view(word).substr(5))) text = std::move(*sjis);
    // Truncation also applies to the initial text when no new text was entered.
    if (maxLen > 0) text.resize(SjisTruncate(text, static_cast<size_t>(maxLen)).size());
    LogBox(caption, message, "ok " + SjisToUtf8(text));
    return true;
}

// A box with its own buttons: the word of a button presses it, any other
// word (or none) the default.
int HeadlessChoice(std::string_view text, std::string_view caption, std::span<const SysChoice> buttons,
                   int defaultIndex, int escape) {
    const std::string word = NextAnswer();
    int chosen = defaultIndex;
    for (size_t i = 0; i < buttons.size(); ++i)
        if (!word.empty() && buttons[i].word == word) chosen = static_cast<int>(i);
    const bool valid = chosen >= 0 && static_cast<size_t>(chosen) < buttons.size();
    LogBox(caption, text, valid ? buttons[chosen].word : "none");
    // An out-of-range default with no matching word returns escape and logs "none".
    return valid ? chosen : escape;
}

// ---- menus, tray, clipboard, process ------------------------------------------------------------

bool HeadlessMenuBar(int slot, const SysMenu* menu) {
    HeadlessWindow* w = Win(slot);
    if (!w) return false;
    w->hasMenu = menu != nullptr;
    // The menu is copied, so the caller's menu need not outlive the call.
    w->menu = menu ? *menu : SysMenu{};
    return true;
}


// Logged with the message boxes: a run shows when its icon was added (the
// first time), modified or removed.
bool HeadlessTray(const SysTrayIcon* icon) {
    // Adding, changing or removing a shown icon is logged; removing when nothing is shown logs
    // nothing.
    if (H().logBoxes && (icon || H().trayShown))
        std::fprintf(stderr, "tray icon: %s%s%s\n", !icon ? "removed" : H().trayShown ? "modified" : "added",
                     icon ? (icon->pixels ? ", own picture, tooltip " : ", program icon, tooltip ") : "",
                     icon ? SjisToUtf8(icon->tooltip).c_str() : "");
    H().trayShown = icon != nullptr;
    H().trayPixels.clear();
    H().tray = icon ? *icon : SysTrayIcon{};
    // An own picture is copied as 16 x 16 x 4 bytes, and the stored icon's pointer is cleared so
    // no pointer into the caller's buffer is kept.
    if (icon && icon->pixels) H().trayPixels.assign(icon->pixels, icon->pixels + 16 * 16 * 4);
    H().tray.pixels = nullptr;
    // Only additions and changes count as updates, not removals.
    if (icon) ++H().trayUpdates;
    return true;
}

// Every menu of a headless run is answered by the script: the line of the
// frame, or nothing (a popup is then dismissed).
bool HeadlessMenuChoice(uint64_t frame, uint32_t* id) {
    *id = 0;
    // The last entry for the frame wins. When the frame has none, the id stays 0 and the result is
    // still true.
    for (const auto& [f, choice] : H().menuChoices)
        if (f == frame) *id = choice;
    return true;
}

bool HeadlessSetClipboard(std::string_view sjis) {
    H().clipboard = std::string(sjis);
    return true;
}

bool HeadlessGetClipboard(std::string& sjis) {
    // An empty clipboard counts as holding nothing.
    if (H().clipboard.empty()) return false;
    sjis = H().clipboard;
    return true;
}

// Headless runs script only the dialogs: programs really start, as on the
// desktop (a test drives them with a fake program, or NV_OPENER), and each
// start is also logged.
int64_t HeadlessLaunch(const std::string& program, const std::vector<std::string>& args, const std::string& folder) {
    std::string line = program;
    for (const std::string& a : args) line += " " + a;
    H().launched.push_back(line);
    // The command line is recorded before the start, even if the start fails.
    return PosixLaunch(program, args, folder);
}

int64_t HeadlessOpenDocument(const std::string& target, const std::string& folder) {
    H().launched.push_back("open " + target);
    return PosixOpenDocument(target, folder);
}

// ---- screen saver --------------------------------------------------------------------------------

// Changes are logged with the message boxes, so that a run shows when its
// scripts held the screen saver off.
void HeadlessAllowScreenSaver(bool allowed) {
    // Only real changes are counted and logged.
    if (H().screenSaverAllowed == allowed) return;
    ++H().screenSaverChanges;
    H().screenSaverAllowed = allowed;
    if (H().logBoxes) std::fprintf(stderr, "screen saver: %s\n", allowed ? "allowed" : "held off");
}

void HeadlessDetachInputMethod(int slot) {
    if (ValidSlot(slot)) H().inputMethodDetached[slot] = true;
}

// There is no system window to show it in: the request is recorded (and
// logged like the message boxes) and the preview ends at once.
bool HeadlessShowPreview(uint64_t parent, const uint8_t* pixels, int w, int h, int stride) {
    HeadlessState::Preview& p = H().preview;
    p = HeadlessState::Preview{};
    p.shown = true;
    p.parent = parent;
    p.w = std::max(w, 0);
    p.h = std::max(h, 0);
    p.pixels.resize(static_cast<size_t>(p.w) * p.h * 4);
    // A null picture leaves the preview black. stride is the source's bytes per row, and each row
    // copies w * 4 bytes.
    for (int y = 0; y < p.h && pixels; ++y)
        std::memcpy(p.pixels.data() + static_cast<size_t>(y) * p.w * 4, pixels + static_cast<size_t>(y) * stride,
                    static_cast<size_t>(p.w) * 4);
    if (H().logBoxes)
        std::fprintf(stderr, "preview: window %llu, picture %dx%d\n", static_cast<unsigned long long>(parent), p.w,
                     p.h);
    return true;
}

// ---- speech: recorded, never spoken ------------------------------------------------------

bool HeadlessSay(std::string_view sjis, std::string_view language, bool interrupt) {
    H().spoken.push_back({false, interrupt, std::string(language), std::string(sjis)});
    if (H().logBoxes) {
        // One line per request: the text's own line breaks written as \n.
        std::string text = SjisToUtf8(sjis);
        // Skipping 2 steps past the inserted backslash and n, so the search never revisits them.
        for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) text.replace(at, 1, "\\n");
        std::fprintf(stderr, "speech (%.*s%s): %s\n", static_cast<int>(language.size()), language.data(),
                     interrupt ? ", interrupting" : "", text.c_str());
    }
    return true;
}

void HeadlessCancelSpeech() {
    // A cancel is recorded as an entry with its first flag set and no text.
    H().spoken.push_back({true, false, {}, {}});
    if (H().logBoxes) std::fprintf(stderr, "speech: cancel\n");
}

constexpr SysSpeechOps kHeadlessSpeechOps = {HeadlessSay, HeadlessCancelSpeech};

// constexpr so that g_sys can be built during constant initialisation.
constexpr SysOps MakeHeadlessOps() {
    SysOps o;
    o.name = "headless";
    o.speech = &kHeadlessSpeechOps;
    o.gpu = &kHeadlessGpuOps;
    o.close = HeadlessClose;
    o.clock = {HeadlessNow, HeadlessSleep};

    SysWindowOps& w = o.windows;
    w.pumpMessages = HeadlessPump;
    w.setEventHandler = HeadlessSetHandler;
    w.postQuit = HeadlessPostQuit;
    w.frameHint = HeadlessFrameHint;
    w.mainWindowActive = HeadlessActive;
    w.createWindow = HeadlessCreateWindow;
    w.destroyWindow = HeadlessDestroyWindow;
    w.windowInfo = HeadlessWindowInfo;
    w.setWindowTitle = HeadlessSetTitle;
    w.setWindowStyle = HeadlessSetStyle;
    w.showWindow = HeadlessShow;
    w.moveWindow = HeadlessMove;
    w.setClientSize = HeadlessSetClientSize;
    w.frameExtents = HeadlessFrameExtents;
    w.setWindowShape = HeadlessShape;
    w.enterFullscreen = HeadlessEnterFullscreen;
    w.leaveFullscreen = HeadlessLeaveFullscreen;
    w.blit = HeadlessBlit;
    w.clearWindow = HeadlessClear;
    w.readWindowPixels = HeadlessReadPixels;
    w.desktopSize = HeadlessDesktop;
    w.monitors = HeadlessMonitors;
    w.displayModes = HeadlessDisplayModes;
    w.allowScreenSaver = HeadlessAllowScreenSaver;
    w.showPreview = HeadlessShowPreview;

    SysInputOps& in = o.input;
    in.keyboardState = HeadlessKeyboard;
    in.resetKeyboard = HeadlessResetKeyboard;
    in.cursorPos = HeadlessCursor;
    in.setCursorPos = HeadlessSetCursorPos;
    in.showCursor = HeadlessShowCursor;
    in.setCursorShape = HeadlessCursorShape;
    in.setPictureCursor = HeadlessPictureCursor;
    in.beginWindowDrag = HeadlessDrag;
    in.joystickCount = HeadlessJoystickCount;
    in.readJoystick = HeadlessReadJoystick;
    in.detachInputMethod = HeadlessDetachInputMethod;

    o.dialogs.messageBox = HeadlessMessageBox;
    o.dialogs.askYesNo = HeadlessAsk;
    o.dialogs.inputDialog = HeadlessInput;
    o.dialogs.choiceBox = HeadlessChoice;
    o.menus.setMenuBar = HeadlessMenuBar;
    o.menus.setTrayIcon = HeadlessTray;
    o.menus.scriptedMenuChoice = HeadlessMenuChoice;
    o.clipboard = {HeadlessSetClipboard, HeadlessGetClipboard};
    o.process.launch = HeadlessLaunch;
    o.process.openDocument = HeadlessOpenDocument;
    return o;
}

}  // namespace

// Constant-initialised so that no static initialiser ever sees an empty table.
constinit SysOps g_sys = CompleteSysOps(MakeHeadlessOps());

SysOps HeadlessSysOps() { return MakeHeadlessOps(); }

void UseHeadlessSys(bool fixedClock, uint32_t start) {
    // Every piece of state is reset, including the windows, the input script, the answers and the
    // logs.
    g_headless = HeadlessState{};
    g_headless.fixedClock = fixedClock;
    g_headless.virtualNow = start;
    InstallSysOps(HeadlessSysOps());
}

bool HeadlessSetInput(std::string_view text, std::string* error) {
    // Parsing replaces the input list. Answers from the script are appended to the existing list,
    // and answerPos is not reset.
    g_headless.inputPos = 0;
    const bool ok = ParseInputScript(text, g_headless.input, error);
    // Answers are not events: they join the answer list in their order.
    std::vector<ScriptedInput>& in = g_headless.input;
    for (const ScriptedInput& ev : in) {
        if (ev.kind != ScriptedInput::Kind::Answer) continue;
        g_headless.answers.push_back(ev.answer);
    }
    // Menu choices, unlike answers, are replaced.
    g_headless.menuChoices.clear();
    for (const ScriptedInput& ev : in)
        if (ev.kind == ScriptedInput::Kind::Menu) g_headless.menuChoices.emplace_back(ev.frame, ev.menuId);
    // Only frame-driven events remain for HeadlessFrameHint.
    std::erase_if(in, [](const ScriptedInput& ev) {
        return ev.kind == ScriptedInput::Kind::Answer || ev.kind == ScriptedInput::Kind::Menu;
    });
    // On a parse failure, answers and menus from whatever was parsed have still been taken.
    return ok;
}

// Takes a comma-separated word list, and each word must normalise. One bad word, including an
// empty one from a leading comma, rejects the whole list and keeps the old answers. An empty list
// clears them, and a trailing comma adds nothing.
bool HeadlessSetAnswers(std::string_view list) {
    std::vector<std::string> answers;
    while (!list.empty()) {
        const size_t comma = list.find(',');
        std::string word(list.substr(0, comma));
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        if (!NormaliseAnswerWord(&word)) return false;
        answers.push_back(std::move(word));
    }
    g_headless.answers = std::move(answers);
    g_headless.answerPos = 0;
    return true;
}

}  // namespace nv

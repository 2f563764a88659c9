/*
 * Holds the routines CompleteSysOps puts into any member a backend left empty, and InstallSysOps,
 * which resets their event state and stores the completed table in g_sys. Most routines answer
 * "unavailable" (false, 0, empty, or do nothing). MainWindowActive, DesktopSize and AskYesNo call
 * other g_sys members, so they follow whatever the installed backend provides. The three event
 * routines share g_events: after PostQuit sets quit, PumpMessages returns false.
 */
#include "sys/sys_defaults.h"

#include <cstdio>
#include <cstring>

#include "base/textconv.h"

namespace nv {

namespace sysdefault {

// The event state of a backend without system events (reset by
// InstallSysOps): the handler is kept only so that it can be replaced;
// nothing ever calls it.
struct EventState {
    SysEventHandler handler = nullptr;
    // Set by PostQuit and read by PumpMessages; only InstallSysOps clears it again.
    bool quit = false;
};
EventState g_events;

bool Open() { return true; }
void Nothing() {}

// There are no events to deliver, so pumping only reports whether PostQuit has run yet.
bool PumpMessages() { return !g_events.quit; }
void SetEventHandler(SysEventHandler handler) { g_events.handler = handler; }
// The exit code is dropped; only the quit flag is kept.
void PostQuit(int) { g_events.quit = true; }
void FrameHint(uint64_t) {}

bool MainWindowActive() {
    const SysWindowInfo info = g_sys.windows.windowInfo(0);
    // When there is no main window, this counts as active, so the pause-when-inactive rule never
    // stalls a backend without windows. An existing main window must be active and not minimised.
    return !info.exists || (info.active && !info.minimized);
}

bool CreateWindow(int, const SysWindowDesc&) { return false; }
void SlotOnly(int) {}
void TextInput(int, bool, const SysRect&) {}
SysWindowInfo WindowInfo(int) { return {}; }
void SetWindowTitle(int, std::string_view) {}
void SetWindowStyle(int, uint32_t) {}
void ShowWindow(int, SysShow) {}
void SlotXY(int, int, int) {}
void SetZOrder(int, SysZOrder) {}
void FlashWindow(int, int, int) {}

// All four are zero, so the outer size equals the client size.
void FrameExtents(uint32_t, int* l, int* t, int* r, int* b) { *l = *t = *r = *b = 0; }

// Removing a shape (no runs) succeeds; any real shape is reported as unavailable.
bool SetWindowShape(int, const std::vector<SysRect>& runs) { return runs.empty(); }
bool EnterFullscreen(int, int, const SysDisplayMode*) { return false; }
void Blit(int, const uint8_t*, int, int, int, const SysRect&) {}
bool ReadWindowPixels(int, std::vector<uint8_t>&, int*, int*) { return false; }

void DesktopSize(int* w, int* h) {
    SysMonitor m;
    // Asks for the first monitor only. Zero bounds count as no monitor: with the default Monitors
    // (returns 0) the answer is 1920 x 1080.
    if (g_sys.windows.monitors(&m, 1) == 1 && m.bounds.w > 0 && m.bounds.h > 0) {
        *w = m.bounds.w;
        *h = m.bounds.h;
        return;
    }
    *w = 1920;
    *h = 1080;
}

int Monitors(SysMonitor*, int) { return 0; }
int DisplayModes(int, SysDisplayMode*, int) { return 0; }
void AllowScreenSaver(bool) {}
bool ShowPreview(uint64_t, const uint8_t*, int, int, int) { return false; }

void KeyboardState(uint8_t keys[256]) { std::memset(keys, 0, 256); }
bool CursorPos(int*, int*) { return false; }
void SetCursorPos(int, int) {}
void ShowCursor(bool) {}
void SetCursorShape(SysCursor) {}
bool BeginWindowDrag(int, int, int) { return false; }
int JoystickCount() { return 0; }
bool ReadJoystick(int, SysJoystick*) { return false; }

SysAnswer MessageBox(std::string_view text, std::string_view caption, SysButtons buttons, SysIcon, int) {
    // Converts caption and text from Shift-JIS to UTF-8 and prints them as "caption: text".
    std::fprintf(stderr, "%s: %s\n", SjisToUtf8(caption).c_str(), SjisToUtf8(text).c_str());
    // Answers as if the box was closed: Ok for an Ok box, No for Yes/No, and Cancel for the two
    // boxes that fall through.
    switch (buttons) {
    case SysButtons::Ok: return SysAnswer::Ok;
    case SysButtons::YesNo: return SysAnswer::No;
    case SysButtons::OkCancel:
    case SysButtons::YesNoCancel: break;
    }
    return SysAnswer::Cancel;
}

bool AskYesNo(std::string_view text, std::string_view title) {
    // Goes through g_sys rather than calling MessageBox directly, so a backend that fills only
    // messageBox also gets a working askYesNo. With the default messageBox the Yes/No answer is
    // No, so the result is false.
    return g_sys.dialogs.messageBox(text, title, SysButtons::YesNo, SysIcon::Information, 1) == SysAnswer::Yes;
}

bool InputDialog(std::string_view, std::string_view, std::string&, int) { return false; }

int ChoiceBox(std::string_view text, std::string_view caption, std::span<const SysChoice>, int, int escape) {
    std::fprintf(stderr, "%s: %s\n", SjisToUtf8(caption).c_str(), SjisToUtf8(text).c_str());
    // The prompt goes to stderr, and the caller gets `escape`, as if the box was closed.
    return escape;
}

bool NoAudio() { return false; }
int SoundDevices(bool, SysSoundDevice*, int) { return 0; }

// Only removal (nullptr) succeeds; SetTrayIcon below follows the same rule.
bool SetMenuBar(int, const SysMenu* menu) { return menu == nullptr; }
uint32_t PopupMenu(const SysMenu&, int, int) { return 0; }
bool SetTrayIcon(const SysTrayIcon* icon) { return icon == nullptr; }
bool ScriptedMenuChoice(uint64_t, uint32_t*) { return false; }
bool SetPictureCursor(const uint8_t*, int, int, int, int) { return false; }

bool SetClipboardText(std::string_view) { return false; }
bool GetClipboardText(std::string&) { return false; }

}  // namespace sysdefault

void InstallSysOps(const SysOps& backend) {
    // Cleared before the new table is installed, so a quit posted under an earlier backend does
    // not stop the new pump, and an old handler is dropped.
    sysdefault::g_events = sysdefault::EventState{};
    g_sys = CompleteSysOps(backend);
}

}  // namespace nv

// The system layer: every operating-system service the engine calls, as one
// record of routines per backend (a small driver table, filled once).
//
//   sys/headless/  no display: windows are records, the clock can be virtual,
//                  input comes from a script, message boxes from an answer
//                  list. Built into nvcore; the default content of g_sys, so
//                  the table is never empty (tests and `nvrun --headless`).
//   sys/sdl/       the desktop: SDL2 windows, keyboard/mouse/joysticks,
//                  clipboard, message boxes, display modes (library nvsdl).
//
// Rules every backend keeps:
// - Every member is filled. An operation a backend cannot do answers "no"
//   (false, 0, empty) and changes nothing; callers treat that as the failure
//   the operation documents.
// - Texts crossing this layer are Shift-JIS (the engine's code page); the
//   backend converts to and from UTF-8 at its edge. Paths are native
//   (UTF-8, '/') because they come from the file layer's own conversion.
// - Windows are addressed by their slot number 0..kSysWindows-1 (slot 0 is
//   the main window); a backend keeps at most one window per slot.
// - Pixels are the engine's 32-bit B, G, R, A bytes, rows top-down.
// - Only the thread that pumps messages (the main thread) calls the window,
//   event and input operations; nowMs/sleepMs and the joystick read are safe
//   from any thread.
//
// This is a platform layer, not engine logic: key phases, letterbox mapping,
// aspect rules, close confirmation and the like live in platform/ and app/,
// written once on top of these operations.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nv {

inline constexpr int kSysWindows = 4;      // window slots
inline constexpr int kSysJoysticks = 16;   // joystick slots
inline constexpr int kSysMonitors = 16;    // monitor list entries kept

struct SysRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// ---- windows ---------------------------------------------------------------

enum SysWindowStyle : uint32_t {
    kWsCaption = 1u << 0,      // title bar with the system menu (framed window)
    kWsSizing = 1u << 1,       // sizing border (resizable)
    kWsMinimizeBox = 1u << 2,
    kWsMaximizeBox = 1u << 3,
    kWsPopup = 1u << 4,        // borderless
    kWsToolWindow = 1u << 5,   // no taskbar entry
    kWsTopmost = 1u << 6,
};

enum class SysShow : uint8_t { Hide, Show, Minimize, Maximize, Restore };
enum class SysZOrder : uint8_t { Top, Topmost, NotTopmost, Bottom, BehindMain };

struct SysWindowDesc {
    std::string title;          // Shift-JIS
    int clientW = 0, clientH = 0;
    int x = 0, y = 0;           // outer top-left in desktop coordinates
    uint32_t style = kWsCaption | kWsMinimizeBox | kWsMaximizeBox;
    bool visible = false;       // shown at once (otherwise Show later)
};

// What the backend knows about a window right now.
struct SysWindowInfo {
    bool exists = false;
    bool visible = false;
    bool minimized = false;
    bool maximized = false;
    bool active = false;         // has the input focus
    SysRect outer;               // desktop coordinates, frame included
    SysRect client;              // client area: x, y in desktop coordinates
};

// ---- monitors and display modes -------------------------------------------

struct SysMonitor {
    SysRect bounds;              // desktop coordinates
    SysRect work;                // bounds minus panels/taskbars
    int depth = 32;              // bits per pixel of the current mode
    int refresh = 60;            // Hz; 0 when unknown
    std::string name;            // display-device name (UTF-8), unique per monitor
};

struct SysDisplayMode {
    int w = 0, h = 0, depth = 32, refresh = 0;
};

// ---- events ------------------------------------------------------------------

enum class SysEventType : uint8_t {
    KeyDown,        // key = virtual-key code (also for autorepeat)
    KeyUp,
    MouseMove,      // x, y client coordinates of `window`
    MouseDown,      // button 1 left, 2 right, 4 middle; x, y client coordinates
    MouseUp,
    MouseDoubleClickCaption,  // double click on the title bar (no SDL equivalent yet)
    Wheel,          // delta: +120 per notch forward, -120 backward
    Close,          // the close box / system close command
    Activate,       // active: gained (1) or lost (0) the input focus
    Moved,          // outer position changed
    Resized,        // client size changed: w, h
    Minimized,
    Maximized,
    Restored,
    Expose,         // the window needs repainting
    DropFiles,      // files: the dropped paths (native)
    MenuCommand,    // key = command identifier
    ActivateRequest,  // a second copy of the program asked us to come forward
    Quit,           // the system asks the program to end (not the close box)
};

struct SysEvent {
    SysEventType type{};
    int window = 0;              // slot, -1 when none
    int key = 0;
    int button = 0;
    int x = 0, y = 0, w = 0, h = 0;
    int delta = 0;
    bool active = false;
    std::vector<std::string> files;
};

// Receives every event the pump takes out of the system queue. Installed by
// the platform layer; nullptr drops events.
using SysEventHandler = void (*)(const SysEvent& ev);

// ---- boxes, menus, tray ------------------------------------------------------

enum class SysButtons : uint8_t { Ok, OkCancel, YesNo, YesNoCancel };
enum class SysIcon : uint8_t { None, Information, Question, Exclamation, Stop };
enum class SysAnswer : uint8_t { None, Ok, Cancel, Yes, No };

// A menu as a flat table; item.submenu indexes `menus` (0 = none; menus[0] is
// the bar or the popup itself).
struct SysMenuItem {
    std::string text;            // Shift-JIS; empty = separator
    uint32_t id = 0;
    bool enabled = true;
    bool checked = false;
    int submenu = 0;
};
struct SysMenu {
    std::vector<std::vector<SysMenuItem>> menus;
};

struct SysTrayIcon {
    std::string tooltip;         // Shift-JIS
    const uint8_t* pixels = nullptr;  // 16 x 16 BGRA or nullptr for the program icon
};

enum class SysCursor : uint8_t { Arrow, Hand, Wait, IBeam, Cross, SizeAll, No };

// ---- joysticks --------------------------------------------------------------

struct SysJoystick {
    uint32_t x = 32767, y = 32767;   // 0..65535, 32767 centred
    uint32_t buttons = 0;            // bit b = button b down
};

// ---- single instance ----------------------------------------------------------

enum class SysInstance : uint8_t {
    First,          // we are the only copy; the lock is held until releaseInstance
    OtherRunning,   // another copy runs; it was asked to come forward
    Failed,         // the lock could not be created
};

// ---- future drivers (filled by their subsystems when they land) ---------------
// GPU renderer, movie player, audio output and glyph rasteriser get their own
// operation records here, each null until its backend provides one:
struct SysGpuOps;
struct SysMovieOps;
struct SysAudioOps;
struct SysGlyphOps;

struct SysOps {
    // ---- core services used by the interpreter (keep this order: the table
    // is constant-initialised positionally by the headless backend) ----
    // The millisecond clock every wait, timer and frame boundary uses.
    uint32_t (*nowMs)() = nullptr;
    // Sleeps (or, with a virtual clock, advances the clock by) ms
    // milliseconds; accurate to about 1 ms.
    void (*sleepMs)(uint32_t ms) = nullptr;
    // Whether the main window is the active window (the pause-when-inactive rule).
    bool (*mainWindowActive)() = nullptr;
    // Hands every pending system event to the event handler; false once the
    // quit message has been posted (postQuit) or the system asked to quit.
    bool (*pumpMessages)() = nullptr;
    // Mouse cursor position in desktop coordinates; false when unknown.
    bool (*cursorPos)(int* x, int* y) = nullptr;
    // Size of the primary monitor in pixels.
    void (*desktopSize)(int* w, int* h) = nullptr;
    // Yes/No question box (information icon); true for Yes.
    bool (*askYesNo)(std::string_view text, std::string_view title) = nullptr;

    // ---- backend ----
    const char* name = "";
    // Opens the backend (display connection, joystick subsystem). false: none.
    bool (*open)() = nullptr;
    // Closes every window and releases the display.
    void (*close)() = nullptr;
    // The handler pumpMessages feeds.
    void (*setEventHandler)(SysEventHandler handler) = nullptr;
    // Makes pumpMessages return false from now on (after delivering what is
    // queued). code is the program's exit code.
    void (*postQuit)(int code) = nullptr;
    // The frame about to run (the headless backend plays scripted input for
    // it; a desktop backend ignores it).
    void (*frameHint)(uint64_t frame) = nullptr;

    // ---- windows (slot 0..3) ----
    bool (*createWindow)(int slot, const SysWindowDesc& desc) = nullptr;
    void (*destroyWindow)(int slot) = nullptr;
    SysWindowInfo (*windowInfo)(int slot) = nullptr;
    void (*setWindowTitle)(int slot, std::string_view title) = nullptr;
    void (*setWindowStyle)(int slot, uint32_t style) = nullptr;
    void (*showWindow)(int slot, SysShow how) = nullptr;
    // Outer top-left in desktop coordinates.
    void (*moveWindow)(int slot, int x, int y) = nullptr;
    void (*setClientSize)(int slot, int w, int h) = nullptr;
    void (*setZOrder)(int slot, SysZOrder z) = nullptr;
    void (*raiseWindow)(int slot) = nullptr;                 // to the foreground
    void (*flashWindow)(int slot, int count, int intervalMs) = nullptr;
    // Frame thickness around the client area for a style: left, top, right,
    // bottom (outer size = client + left + right, client + top + bottom).
    void (*frameExtents)(uint32_t style, int* l, int* t, int* r, int* b) = nullptr;
    // Window shape from rows of opaque runs; empty = rectangular. false when
    // shaped windows are not available.
    bool (*setWindowShape)(int slot, const std::vector<SysRect>& runs) = nullptr;
    // Fullscreen on a monitor: mode nullptr keeps the desktop mode; leave=
    // back to window mode (the previous mode is restored). false when the
    // mode could not be set.
    bool (*enterFullscreen)(int slot, int monitor, const SysDisplayMode* mode) = nullptr;
    void (*leaveFullscreen)(int slot) = nullptr;

    // ---- presentation ----
    // Shows a picture in the window's client area: the w x h picture (stride
    // bytes per row) is stretched (nearest) to dst; the rest of the client
    // area keeps what was there. The backend keeps the client picture and
    // repaints it on exposure.
    void (*blit)(int slot, const uint8_t* pixels, int w, int h, int stride,
                 const SysRect& dst) = nullptr;
    // Paints the client area black.
    void (*clearWindow)(int slot) = nullptr;
    // Copies the client picture last shown (BGRA, client size); false when the
    // window does not exist.
    bool (*readWindowPixels)(int slot, std::vector<uint8_t>& out, int* w, int* h) = nullptr;

    // ---- monitors ----
    // The monitor list (at most kSysMonitors, primary first).
    int (*monitors)(SysMonitor* out, int max) = nullptr;
    // The display modes a monitor offers, largest first (at most max).
    int (*displayModes)(int monitor, SysDisplayMode* out, int max) = nullptr;

    // ---- input ----
    // Down state of every virtual-key code (bit 7 set = down), including the
    // mouse buttons 1, 2 and 4.
    void (*keyboardState)(uint8_t keys[256]) = nullptr;
    // Forgets every held key (the program went to the background).
    void (*resetKeyboard)() = nullptr;
    void (*setCursorPos)(int x, int y) = nullptr;           // desktop coordinates
    void (*showCursor)(bool shown) = nullptr;
    void (*setCursorShape)(SysCursor shape) = nullptr;
    // Starts the system's interactive move of a window as if its caption had
    // been grabbed at client (x, y) with the left button. false = unavailable.
    bool (*beginWindowDrag)(int slot, int x, int y) = nullptr;
    int (*joystickCount)() = nullptr;                        // 0..16
    bool (*readJoystick)(int index, SysJoystick* out) = nullptr;

    // ---- boxes and dialogs ----
    // Modal message box owned by the main window (or none before it exists).
    SysAnswer (*messageBox)(std::string_view text, std::string_view caption,
                            SysButtons buttons, SysIcon icon, int defaultButton) = nullptr;
    // One-line text input: text holds the initial text and receives the
    // entry; maxLen 0 = no limit. false when the dialog cannot be shown.
    bool (*inputDialog)(std::string_view caption, std::string_view message,
                        std::string& text, int maxLen) = nullptr;

    // ---- menus and tray ----
    // Attaches a menu bar (nullptr removes it). false when menu bars are not
    // available; the chosen item arrives as a MenuCommand event.
    bool (*setMenuBar)(int slot, const SysMenu* menu) = nullptr;
    // Shows menus[0] of `menu` as a popup at desktop (x, y); returns the
    // chosen identifier, 0 when dismissed or unavailable.
    uint32_t (*popupMenu)(const SysMenu& menu, int x, int y) = nullptr;
    // Shows or updates the tray icon; nullptr removes it. false = unavailable.
    bool (*setTrayIcon)(const SysTrayIcon* icon) = nullptr;

    // ---- clipboard ----
    bool (*setClipboardText)(std::string_view sjis) = nullptr;
    bool (*getClipboardText)(std::string& sjis) = nullptr;

    // ---- process ----
    // Single-instance lock named by `instance` (the lower-cased program path).
    SysInstance (*acquireInstance)(std::string_view instance) = nullptr;
    void (*releaseInstance)() = nullptr;
    // Starts a program (no shell; args passed as they are) without waiting.
    bool (*launchProcess)(const std::string& program, const std::vector<std::string>& args) = nullptr;
    // Opens a document or folder with the desktop's associated program.
    bool (*openDocument)(const std::string& path) = nullptr;
    // Full path of the running program file.
    std::string (*programPath)() = nullptr;
    // Per-user application data and documents folders.
    std::string (*userDataFolder)() = nullptr;
    std::string (*documentsFolder)() = nullptr;
    // Number of processors.
    int (*processorCount)() = nullptr;

    // ---- screen saver ----
    // Whether the system's screen saver (and display blanking) may start
    // while this program runs.
    void (*allowScreenSaver)(bool allowed) = nullptr;
    // Detaches the input method from a window, so that no composition or
    // candidate window can appear over it.
    void (*detachInputMethod)(int slot) = nullptr;
    // Screen-saver preview: shows the picture (BGRA rows, stride bytes each)
    // 1:1 at the top-left of a child window that covers the system window
    // `parent` (an X11 window id on the desktop), repaints it whenever asked,
    // and returns when that window goes away. false when `parent` cannot be
    // used. Creates no game window.
    bool (*showPreview)(uint64_t parent, const uint8_t* pixels, int w, int h, int stride) = nullptr;

    // ---- optional drivers (null until provided) ----
    const SysGpuOps* gpu = nullptr;
    const SysMovieOps* movie = nullptr;
    const SysAudioOps* audio = nullptr;
    const SysGlyphOps* glyph = nullptr;
};

// The process-wide table. Always complete: starts as the headless backend.
extern SysOps g_sys;

}  // namespace nv

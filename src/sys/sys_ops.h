// The system layer: every operating-system service the engine calls, grouped
// by service into small tables of routines (driver tables, filled once).
//
//   sys/headless/  no display: windows are records, input comes from a
//                  script, message boxes from an answer list. Built into
//                  nvcore; the start value of g_sys, so the table is never
//                  empty (tests and `nvrun --headless`).
//   sys/sdl/       the desktop: SDL2 windows, keyboard/mouse/joysticks,
//                  clipboard, message boxes, display modes, audio output
//                  (library nvsdl).
//   sys/posix/     what every backend on a POSIX system shares: the real
//                  clock, programs and folders, starting programs, the
//                  single-instance lock. These are the defaults of the clock
//                  and process tables, so no backend fills those itself.
//
// A backend fills only the members it implements and leaves the rest empty;
// InstallSysOps (or CompleteSysOps) gives every empty member the default
// written beside it below, so callers never test for null and no backend
// carries stubs. Defaults answer "unavailable" (false, 0, empty) and change
// nothing unless written otherwise. Groups of members that share state
// (pumpMessages / setEventHandler / postQuit) are filled together or not at
// all.
//
// Rules every backend keeps:
// - Texts crossing this layer are Shift-JIS (the engine's code page); the
//   backend converts to and from UTF-8 at its edge. Paths are native
//   (UTF-8, '/') because they come from the file layer's own conversion.
// - Windows are addressed by their slot number 0..kSysWindows-1 (slot 0 is
//   the main window); a backend keeps at most one window per slot.
// - Pixels are the engine's 32-bit B, G, R, A bytes, rows top-down.
// - Only the thread that pumps messages (the main thread) calls the window,
//   event and input operations; the clock and the joystick read are safe
//   from any thread.
//
// This is a platform layer, not engine logic: key phases, letterbox mapping,
// aspect rules, close confirmation and the like live in platform/ and app/,
// written once on top of these operations.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sys/sys_types.h"

namespace nv {

struct SysAudioOps;
struct SysGlyphOps;
struct SysGpuOps;
struct SysMovieOps;
struct SysSpeechOps;

// ---- clock ----------------------------------------------------------------------
// The millisecond clock every wait, timer and frame boundary uses. Two
// tables exist: the real monotonic clock (the POSIX clock, the default) and
// the fixed clock that only sleeps move (the headless backend's clock table
// when made with fixedClock, sys/headless/headless_sys.h), which
// `nvrun --fixed-clock` and tests choose whatever the backend. `realClock`
// is always the real one (pacing a recorded session's window).
struct SysClockOps {
    // Milliseconds, wrapping at 2^32. Default: the monotonic clock.
    uint32_t (*nowMs)() = nullptr;
    // Sleeps ms milliseconds, accurate to about 1 ms. Default: an
    // absolute-deadline sleep on the monotonic clock.
    void (*sleepMs)(uint32_t ms) = nullptr;
};

// ---- windows, events and presentation -----------------------------------------
struct SysWindowOps {
    // Hands every pending system event to the event handler; false once the
    // quit message has been posted (postQuit) or the system asked to quit.
    // Default (with setEventHandler and postQuit): there are no system
    // events; false once postQuit was called.
    bool (*pumpMessages)() = nullptr;
    // The handler pumpMessages feeds.
    void (*setEventHandler)(SysEventHandler handler) = nullptr;
    // Makes pumpMessages return false from now on (after delivering what is
    // queued). code is the program's exit code.
    void (*postQuit)(int code) = nullptr;
    // The frame about to run (the headless backend plays scripted input for
    // it). Default: nothing.
    void (*frameHint)(uint64_t frame) = nullptr;
    // Whether the main window is the active window (the pause-when-inactive
    // rule). Default: from windowInfo(0); no main window counts as active.
    bool (*mainWindowActive)() = nullptr;

    // Default: false (no window).
    bool (*createWindow)(int slot, const SysWindowDesc& desc) = nullptr;
    void (*destroyWindow)(int slot) = nullptr;
    // Default: a window that does not exist.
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
    // Default: no frame (all 0).
    void (*frameExtents)(uint32_t style, int* l, int* t, int* r, int* b) = nullptr;
    // Window shape from rows of opaque runs; empty = rectangular. false when
    // shaped windows are not available. Default: only the rectangle.
    bool (*setWindowShape)(int slot, const std::vector<SysRect>& runs) = nullptr;
    // Fullscreen on a monitor: mode nullptr keeps the desktop mode; leave =
    // back to window mode (the previous mode is restored). false when the
    // mode could not be set.
    bool (*enterFullscreen)(int slot, int monitor, const SysDisplayMode* mode) = nullptr;
    void (*leaveFullscreen)(int slot) = nullptr;

    // Shows a picture in the window's client area: the w x h picture (stride
    // bytes per row) is stretched (nearest) to dst; the rest of the client
    // area keeps what was there. The backend keeps the client picture and
    // repaints it on exposure.
    void (*blit)(int slot, const uint8_t* pixels, int w, int h, int stride, const SysRect& dst) = nullptr;
    // Paints the client area black.
    void (*clearWindow)(int slot) = nullptr;
    // Copies the client picture last shown (BGRA, client size); false when the
    // window does not exist.
    bool (*readWindowPixels)(int slot, std::vector<uint8_t>& out, int* w, int* h) = nullptr;

    // Size of the primary monitor in pixels. Default: the first monitor's
    // bounds, 1920 x 1080 when there is none.
    void (*desktopSize)(int* w, int* h) = nullptr;
    // The monitor list (at most kSysMonitors, primary first).
    int (*monitors)(SysMonitor* out, int max) = nullptr;
    // The display modes a monitor offers, largest first (at most max).
    int (*displayModes)(int monitor, SysDisplayMode* out, int max) = nullptr;

    // Whether the system's screen saver (and display blanking) may start
    // while this program runs.
    void (*allowScreenSaver)(bool allowed) = nullptr;
    // Screen-saver preview: shows the picture (BGRA rows, stride bytes each)
    // 1:1 at the top-left of a child window that covers the system window
    // `parent` (an X11 window id on the desktop), repaints it whenever asked,
    // and returns when that window goes away. false when `parent` cannot be
    // used. Creates no game window.
    bool (*showPreview)(uint64_t parent, const uint8_t* pixels, int w, int h, int stride) = nullptr;
};

// ---- input ------------------------------------------------------------------------
struct SysInputOps {
    // Down state of every virtual-key code (bit 7 set = down), including the
    // mouse buttons 1, 2 and 4. Default: nothing down.
    void (*keyboardState)(uint8_t keys[256]) = nullptr;
    // Forgets every held key (the program went to the background).
    void (*resetKeyboard)() = nullptr;
    // Mouse cursor position in desktop coordinates; false when unknown.
    bool (*cursorPos)(int* x, int* y) = nullptr;
    void (*setCursorPos)(int x, int y) = nullptr;           // desktop coordinates
    void (*showCursor)(bool shown) = nullptr;
    void (*setCursorShape)(SysCursor shape) = nullptr;
    // A cursor made from a w x h B, G, R, A picture with its hot spot;
    // replaces the previous one (and the shape) until setCursorShape. false
    // when it cannot be made. Default: false.
    bool (*setPictureCursor)(const uint8_t* pixels, int w, int h, int hotX, int hotY) = nullptr;
    // Starts the system's interactive move of a window as if its caption had
    // been grabbed at client (x, y) with the left button. false = unavailable.
    bool (*beginWindowDrag)(int slot, int x, int y) = nullptr;
    int (*joystickCount)() = nullptr;                        // 0..16
    bool (*readJoystick)(int index, SysJoystick* out) = nullptr;
    // Detaches the input method from a window, so that no composition or
    // candidate window can appear over it.
    void (*detachInputMethod)(int slot) = nullptr;
    // Text input for an edit field of the engine's own (the input dialog):
    // on = TextInput and TextEditing events arrive for the window, with the
    // input method's candidate window placed at `caret` (client
    // coordinates); off = back to how it was before. Default: nothing.
    void (*textInput)(int slot, bool on, const SysRect& caret) = nullptr;
};

// ---- dialogs --------------------------------------------------------------------
// Modal boxes owned by the main window (or none before it exists). The
// headless backend answers them from its answer list.
struct SysDialogOps {
    // Default: the text goes to stderr and the box answers as if it was
    // closed (Ok for an Ok box, No for Yes/No, otherwise Cancel).
    SysAnswer (*messageBox)(std::string_view text, std::string_view caption, SysButtons buttons,
                            SysIcon icon, int defaultButton) = nullptr;
    // Yes/No question box (information icon, Yes the default button); true
    // for Yes. Default: through messageBox.
    bool (*askYesNo)(std::string_view text, std::string_view title) = nullptr;
    // One-line text input: text holds the initial text and receives the
    // entry; maxLen 0 = no limit. false when the dialog cannot be shown.
    // The desktop has no such system dialog: where this answers false the
    // engine draws its own (platform/input_dialog_host.h, fed by TextInput
    // and TextEditing events); the headless backend answers from its list.
    bool (*inputDialog)(std::string_view caption, std::string_view message, std::string& text,
                        int maxLen) = nullptr;
    // A box with buttons of the caller's own labels, the error dialog's
    // Edit and Exit for instance: returns the index of the chosen button, or
    // `escape` when the box is closed or cannot be shown (the default).
    int (*choiceBox)(std::string_view text, std::string_view caption, std::span<const SysChoice> buttons,
                     int defaultIndex, int escape) = nullptr;
};

// ---- menus and tray ---------------------------------------------------------------
// Native menus for a backend whose desktop has them. Neither backend does:
// menu bars and popups are drawn by the engine itself above this layer, the
// same on every desktop and headless. The tray icon is the desktop's status
// area (StatusNotifierItem); clicks on it and the choice from its menu
// arrive as events.
struct SysMenuOps {
    // Attaches a menu bar (nullptr removes it); the chosen item arrives as a
    // MenuCommand event. Default: unavailable (removing succeeds).
    bool (*setMenuBar)(int slot, const SysMenu* menu) = nullptr;
    // Shows menus[0] of `menu` as a popup at desktop (x, y); returns the
    // chosen identifier, 0 when dismissed or unavailable (the default).
    uint32_t (*popupMenu)(const SysMenu& menu, int x, int y) = nullptr;
    // Shows or updates the tray icon; nullptr removes it. Default:
    // unavailable (removing succeeds).
    bool (*setTrayIcon)(const SysTrayIcon* icon) = nullptr;
    // Menus answered by a script instead of a player (the headless backend's
    // `FRAME menu ID` lines): true when this backend scripts them, with *id
    // the identifier given for `frame` (0: none, so a popup is dismissed).
    // Default: false, the player uses the engine-drawn menus.
    bool (*scriptedMenuChoice)(uint64_t frame, uint32_t* id) = nullptr;
};

// ---- clipboard --------------------------------------------------------------------
struct SysClipboardOps {
    // Default: no clipboard (false).
    bool (*setText)(std::string_view sjis) = nullptr;
    bool (*getText)(std::string& sjis) = nullptr;
};

// ---- processes, programs and folders ------------------------------------------------
// Default for every member: the POSIX service (sys/posix/posix_sys.h), which
// every backend shares.
struct SysProcessOps {
    // Single-instance lock named by `instance` (the lower-cased program path).
    SysInstance (*acquireInstance)(std::string_view instance) = nullptr;
    void (*releaseInstance)() = nullptr;
    // Starts a program with an argument vector (never through a shell) in
    // `folder` ("" keeps the current one), without waiting. Its process id,
    // or 0 when it could not be started.
    int64_t (*launch)(const std::string& program, const std::vector<std::string>& args,
                      const std::string& folder) = nullptr;
    // Opens a document, folder or address with the desktop's opener program
    // (`NV_OPENER`, else xdg-open), started like `launch`. Its process id, or 0.
    int64_t (*openDocument)(const std::string& target, const std::string& folder) = nullptr;
    // Whether a started program has ended; an ended one is reaped.
    bool (*programEnded)(int64_t id) = nullptr;
    // The program the desktop opens an existing file with (a native path),
    // "" when there is none.
    std::string (*associatedProgram)(const std::string& file) = nullptr;
    // Full path of the running program file.
    std::string (*programPath)() = nullptr;
    // Per-user application data and documents folders.
    std::string (*userDataFolder)() = nullptr;
    std::string (*documentsFolder)() = nullptr;
    int (*processorCount)() = nullptr;
    // Operating system, processor, memory and rights for the environment
    // report (sys/posix/machine_facts.h).
    SysMachineFacts (*machineFacts)() = nullptr;
};

// ---- the whole layer ------------------------------------------------------------------
struct SysOps {
    const char* name = "";
    // Opens the backend (display connection, joystick subsystem). false:
    // none. Default: nothing to open (true).
    bool (*open)() = nullptr;
    // Closes every window and releases the display.
    void (*close)() = nullptr;
    // The backend's own sound device: opens it and attaches `audio`. false:
    // no device, and the game runs without sound. Default: no device.
    bool (*openAudio)() = nullptr;
    // Detaches and closes what openAudio opened. Default: nothing.
    void (*closeAudio)() = nullptr;
    // The sound output (input = false) or recording (input = true) devices
    // the system lists, at most max. Default: none.
    int (*soundDevices)(bool input, SysSoundDevice* out, int max) = nullptr;

    // The service tables, by value: a call is one load and one indirect
    // call, as cheap as a flat table (clock and pump run every frame).
    SysClockOps clock;
    // The wall clock, whichever clock the engine runs on: a recorded session
    // runs the engine on the fixed clock and paces the window with this one.
    // Default: the monotonic clock; no backend fills it.
    SysClockOps realClock;
    SysWindowOps windows;
    SysInputOps input;
    SysDialogOps dialogs;
    SysMenuOps menus;
    SysClipboardOps clipboard;
    SysProcessOps process;

    // The optional drivers: null when there is none.
    // The audio device, attached by the output that was opened (null: no
    // sound device; sound stays off).
    const SysAudioOps* audio = nullptr;
    // The glyph rasteriser (sys/sys_glyph.h). Default: FreeType over
    // fontconfig, which every backend shares.
    const SysGlyphOps* glyph = nullptr;
    // GPU presentation (sys/sys_gpu.h); null: CPU presentation.
    const SysGpuOps* gpu = nullptr;
    // Movie decoding (sys/sys_movie.h). Default: the FFmpeg player, which
    // every backend shares.
    const SysMovieOps* movie = nullptr;
    // Reading text aloud (sys/sys_speech.h); null: no speech service.
    const SysSpeechOps* speech = nullptr;
};

// The process-wide table. Always complete: starts as the headless backend.
extern SysOps g_sys;

// Installs a backend: g_sys becomes `backend` with every empty member given
// its default.
void InstallSysOps(const SysOps& backend);

}  // namespace nv

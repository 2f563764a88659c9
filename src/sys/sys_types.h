// The records and codes that cross the system layer (sys_ops.h): window
// descriptions and states, monitors and display modes, events, boxes,
// menus, cursors, joysticks and the single-instance answer.
#pragma once

#include <cstdint>
#include <string>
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

// ---- the machine (environment report) ------------------------------------------

// What the report says about the machine; filled by the process table's
// machineFacts. Texts are UTF-8 (they only go into the report file).
struct SysMachineFacts {
    std::string osName;          // the distribution's name, "" when unknown
    std::string kernel;          // system name, release and machine, "" when unknown
    std::string cpuName;         // the processor's model name, "" when unknown
    bool mmx = false, sse = false, sse2 = false;
    uint64_t memTotalBytes = 0;  // physical memory
    uint64_t memAvailBytes = 0;  // what can be had without swapping
    bool admin = false;          // running with administrator rights (root)
};

// Sample formats a sound device takes, one bit each (rate and sample size).
enum SysSoundFormat : uint32_t {
    kSound11k8 = 1u << 0,
    kSound11k16 = 1u << 1,
    kSound22k8 = 1u << 2,
    kSound22k16 = 1u << 3,
    kSound44k8 = 1u << 4,
    kSound44k16 = 1u << 5,
};

struct SysSoundDevice {
    std::string name;            // UTF-8
    int channels = 2;
    uint32_t formats = 0;        // SysSoundFormat bits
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
    TrayClick,      // the tray icon: button 1 left, 2 right, 3 double click
    Quit,           // the system asks the program to end (not the close box)
    TextInput,      // text: characters typed or committed by the input method (Shift-JIS)
    TextEditing,    // text: the input method's composition (Shift-JIS, empty when it ends); x: its caret in bytes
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
    std::string text;
};

// Receives every event the pump takes out of the system queue. Installed by
// the platform layer; nullptr drops events.
using SysEventHandler = void (*)(const SysEvent& ev);

// ---- boxes, menus, tray ------------------------------------------------------

enum class SysButtons : uint8_t { Ok, OkCancel, YesNo, YesNoCancel };
enum class SysIcon : uint8_t { None, Information, Question, Exclamation, Stop };
enum class SysAnswer : uint8_t { None, Ok, Cancel, Yes, No };

// A button of a box with the caller's own labels: its label (Shift-JIS; '&'
// marks the access key, "&&" is a '&') and the headless answer word that
// presses it.
struct SysChoice {
    std::string_view label;
    std::string_view word;
};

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
    // The icon's menu: menus[0] holds one item whose submenu is the menu
    // (nullptr or empty: none). The choice arrives as a MenuCommand event.
    const SysMenu* menu = nullptr;
};

enum class SysCursor : uint8_t {
    Arrow, Hand, Wait, IBeam, Cross, SizeAll, No,
    UpArrow, SizeNwse, SizeNesw, SizeWe, SizeNs, AppStarting, Help,
};
inline constexpr int kSysCursorShapes = 14;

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

}  // namespace nv

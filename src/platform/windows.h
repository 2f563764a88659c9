// The game's windows: creation of a slot's window, the event handler that
// serves every slot (close modes, activation, sizing with the logical aspect,
// maximised mode, monitors, dropped files, input records), the switch
// between window mode and fullscreen, and the close request of the frame
// driver.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/window_slots.h"
#include "sys/sys_ops.h"

namespace nv {

// Requests recorded for the scripts (system variables 85..87; 88 is the
// caption double-click of the input records).
struct WindowRequests {
    uint8_t maximize = 0;   // slot + 1
    uint8_t minimize = 0;   // slot + 1
    uint8_t close = 0;      // 1 after the close box with close mode 0
};
inline WindowRequests g_windowRequests;

struct WindowHost {
    uint8_t framesSuspended = 0;   // the close question is open
    uint8_t ending = 0;            // the program is closing its windows
    // Drag-layer test for a left button press on the main window (window
    // commands install it); sets g_input.dragSlot when the press should move
    // the window.
    void (*dragTest)(int slot, int x, int y) = nullptr;
    // Marks a slot's root layer wholly dirty (repaint after activation).
    void (*repaint)(int slot) = nullptr;
    // Sees every event first (the engine-drawn menus); true = taken, the
    // window does nothing more with it.
    bool (*menuEvent)(const SysEvent& ev) = nullptr;
    // Sees every event before the menus while the engine's input dialog is
    // open; true = taken.
    bool (*dialogEvent)(const SysEvent& ev) = nullptr;
    // Engine setting "fullscreen resolution" = 1: fullscreen keeps the
    // desktop mode instead of switching to the best matching one.
    uint8_t keepDesktopMode = 0;
    // A screen-saver build: framed windows stay on top of every other, and
    // the scripts' screen-saver permission is not applied.
    uint8_t screenSaverBuild = 0;
};
inline WindowHost g_windowHost;

inline constexpr int kStyleCountdownFrames = 20;

// The style of a slot's window from the project configuration.
uint32_t SlotWindowStyle(int slot);

// Initialises a slot record for a new window (display enabled, close mode 1,
// minimise allowed, maximise allowed for slot 0 only, restore placement =
// logical size).
void InitSlot(int slot);

// Creates the slot's window: centred in the primary monitor's work area
// (a framed sub-window starts at 0, 0), outer size = logical size plus the
// frame. Slot 0 is created hidden; sub-windows are shown by their command.
// false when the system layer refuses.
bool CreateSlotWindow(int slot, std::string_view title);

// Destroys a slot's window and frees the slot. For slot 0, unless its close
// mode is 3 (or the program is already ending), posts the quit message.
void DestroySlotWindow(int slot);

// Window mode (0) or fullscreen (1) for the main window. 1 when the mode
// changed, 0 when it was already in that mode or the switch failed (the
// window is then back in window mode).
int ScreenModeRequest(int target);

// The frame driver's close request: quit flag, close mode 2 for slot 0, then
// the close of the main window.
void CloseRequest();

// The event handler every slot's window events go through; installed with
// g_sys.windows.setEventHandler.
void HandleWindowEvent(const SysEvent& ev);

// The once-per-frame countdown after leaving fullscreen: at 0 the sizing
// border goes again unless the project allows resizing.
void StyleCountdownStep();

// Registers the window-related system variables (14, 15, 82..88, 100..110).
void RegisterWindowSystemVariables();

}  // namespace nv

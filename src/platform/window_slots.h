// The four window slots (slot 0 the main window, 1..3 sub-windows created by
// scripts) and the process-wide screen state: screen modes, the sizes the
// picture is drawn and shown at, and the monitor list.
//
// Owned by the thread that pumps messages; the frame (possibly on the frame
// thread) reads them. Fields the frame reads are single 8/32-bit values.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sys/sys_ops.h"

namespace nv {

struct NamedNode;

// What the close box / system close command of a window does.
enum CloseMode : uint8_t {
    kCloseRecordOnly = 0,  // only recorded for the scripts (system variable 87)
    kCloseAsk = 1,         // "終了します。よろしいですか？" Yes ends the program
    kCloseQuit = 2,        // ends the program without asking
    kCloseWindowOnly = 3,  // closes just this window; the program goes on
};

struct WindowSlot {
    int32_t number = 0;
    int32_t x = 0, y = 0;                 // requested position (sub-windows)
    int32_t logicalW = 0, logicalH = 0;   // size of the slot's picture
    int32_t opacity = 256;                // stored only
    uint8_t displayEnabled = 0;           // 0 = hidden / not presented
    uint8_t closeMode = kCloseAsk;
    uint8_t maximizeAllowed = 0;
    uint8_t minimizeAllowed = 1;
    uint8_t inUse = 0;                    // the slot holds a window (or is being set up)
    uint8_t hasWindow = 0;                // the backend window exists
    uint8_t active = 0;                   // active window and not minimised
    uint8_t presented = 0;                // last present showed the picture
    std::string title = " ";              // Shift-JIS, a space when empty
    NamedNode* root = nullptr;            // layer whose picture the slot shows
    std::string menuPath;
    SysRect restore;                      // restore placement (0, 0, logical size)

    // Mouse in the slot's logical coordinates.
    int32_t mouseX = 0, mouseY = 0;
    uint8_t outsidePicture = 1, outsideScreen = 1;

    // Cursor auto-hide.
    uint8_t hideRunning = 0;
    uint32_t hideStart = 0;
    uint8_t showOnMove = 1, showOnButton = 1, showOnWheel = 1;
};

inline std::array<WindowSlot, kSysWindows> g_slots;

// Fit kinds set by the display-size calculation.
enum FitKind : int32_t { kFitNone = 0, kFitWidth = 1, kFitHeight = 2, kFitStretch = 3 };

struct ScreenState {
    uint8_t fullscreen = 0;
    uint8_t maximized = 0;
    uint8_t restoreFromMaximized = 0;   // the next position change ends maximised mode
    int32_t logicalW = 0, logicalH = 0; // logical screen size (slot 0's picture)
    int32_t screenW = 0, screenH = 0;   // size fitted into (fullscreen / maximised)
    int32_t displayW = 0, displayH = 0; // size the picture is shown at
    int32_t fitKind = kFitNone;
    int32_t blitX = 0, blitY = 0;       // picture offset in the client area
    int32_t menuBarH = 0;               // rows of the menu bar above the picture (0 in fullscreen)
    int32_t savedLogicalW = 0, savedLogicalH = 0, savedDisplayW = 0, savedDisplayH = 0;
    int32_t desktopW = 0, desktopH = 0; // monitor the main window is on
    int32_t depth = 32, refresh = -1;   // primary display (refresh < 60 kept as -1)
    int32_t fullscreenDepth = 32;
    int32_t currentMonitor = 0;
    int32_t monitorCount = 0;
    std::array<SysMonitor, kSysMonitors> monitors{};
    int32_t styleCountdown = 0;         // frames until the sizing border goes again
    uint8_t resetPending = 0;           // the GPU renderer re-creates its objects
    std::vector<std::string> droppedFiles;  // last drop (Shift-JIS, at most 65 536)
};

inline ScreenState g_screen;

// Resets every slot to its start state (numbers 0..3, no windows).
void ResetWindowSlots();

}  // namespace nv

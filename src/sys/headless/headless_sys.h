// Headless system backend: no display. Windows exist as records with a
// client picture (what was last presented, for screenshots), the desktop is
// one fixed monitor (1920 x 1080 unless set), input comes from a script
// (input_script.h) played by frame, message boxes are answered from a list
// and logged to stderr, and the millisecond clock is either the real
// monotonic clock or a virtual one that only moves when someone sleeps (the
// fixed clock of `nvrun --fixed-clock` and of tests).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sys/headless/input_script.h"
#include "sys/sys_ops.h"

namespace nv {

struct HeadlessWindow {
    bool exists = false;
    bool visible = false;
    bool minimized = false;
    bool maximized = false;
    bool fullscreen = false;
    std::string title;             // Shift-JIS
    uint32_t style = 0;
    SysRect outer;                 // desktop coordinates
    int clientW = 0, clientH = 0;
    SysRect savedOuter;            // before fullscreen
    int savedClientW = 0, savedClientH = 0;
    std::vector<uint8_t> pixels;   // client picture, BGRA, clientW x clientH
    bool hasMenu = false;
    SysMenu menu;
    std::vector<SysRect> shape;
};

struct HeadlessState {
    bool fixedClock = false;   // true: nowMs() only advances through sleepMs()
    uint32_t virtualNow = 0;   // the fixed clock's current value
    bool active = true;        // main window active (tests may clear it)
    bool quit = false;         // pumpMessages() reports the quit message once set
    int cursorX = 100, cursorY = 100;  // desktop coordinates
    int desktopW = 1920, desktopH = 1080;
    bool answerYes = false;    // askYesNo's answer when the answer list is used up
    int questions = 0;         // message boxes shown so far

    int exitCode = 0;
    SysEventHandler handler = nullptr;
    std::vector<SysEvent> queue;          // delivered by the next pump
    HeadlessWindow windows[kSysWindows];
    uint8_t keys[256] = {};               // bit 7 = down
    std::vector<SysDisplayMode> modes = {  // offered fullscreen modes, 32 bits
        {1920, 1080, 32, 60}, {1600, 900, 32, 60}, {1280, 1024, 32, 60}, {1280, 720, 32, 60},
        {1024, 768, 32, 60},  {800, 600, 32, 60},  {640, 480, 32, 60}};
    int modeSwitches = 0;                 // display-mode changes made
    SysDisplayMode currentMode;           // {0,0} = desktop mode
    std::vector<ScriptedInput> input;     // sorted by frame
    size_t inputPos = 0;
    uint64_t releaseLeftAt = 0;           // frame that ends a scripted click
    // Scripted answers, one per box or dialog in order: ok, cancel, yes, no,
    // exit, edit (lower case) or text=WORDS (WORDS as written, UTF-8).
    std::vector<std::string> answers;
    size_t answerPos = 0;
    bool logBoxes = true;                 // message boxes to stderr
    std::vector<std::string> boxLog;      // "caption|text|answer" (UTF-8)
    std::string clipboard;                // Shift-JIS
    bool cursorShown = true;
    SysCursor cursorShape = SysCursor::Arrow;
    // The last cursor made from a picture (setPictureCursor); shown until
    // the next setCursorShape.
    struct PictureCursor {
        bool shown = false;
        int w = 0, h = 0, hotX = 0, hotY = 0;
        std::vector<uint8_t> pixels;
    } pictureCursor;
    int joystickCount = 0;
    SysJoystick joysticks[kSysJoysticks];
    bool trayShown = false;
    SysTrayIcon tray;                     // the icon last shown (pixels copied into trayPixels)
    std::vector<uint8_t> trayPixels;      // 16 x 16 BGRA, empty for the program icon
    int trayUpdates = 0;                  // setTrayIcon calls that showed or updated it
    // `FRAME menu ID` lines: the frame and the identifier, in frame order.
    std::vector<std::pair<uint64_t, uint32_t>> menuChoices;
    std::vector<std::string> launched;    // programs started (they really run), "program args..."
    bool screenSaverAllowed = true;       // the system screen saver may start
    int screenSaverChanges = 0;           // allowScreenSaver calls that changed it (logged)
    bool inputMethodDetached[kSysWindows] = {};
    // What the speech table was handed (nothing is ever spoken); each
    // request is also logged to stderr while logBoxes is set.
    struct Spoken {
        bool cancel = false;
        bool interrupt = false;
        std::string language;
        std::string sjis;
    };
    std::vector<Spoken> spoken;
    // The last preview request: the system window and the picture shown in it.
    struct Preview {
        bool shown = false;
        uint64_t parent = 0;
        int w = 0, h = 0;
        std::vector<uint8_t> pixels;      // BGRA, w x h
    } preview;
};

extern HeadlessState g_headless;

// The headless backend's members (InstallSysOps completes the table).
SysOps HeadlessSysOps();

// Installs the headless backend into g_sys and resets its state; with
// fixedClock the clock starts at `start` and only sleeps advance it.
void UseHeadlessSys(bool fixedClock, uint32_t start = 0);

// Loads the scripted input (text of an input file). false with `error` set
// when a line cannot be read.
bool HeadlessSetInput(std::string_view text, std::string* error);

// Sets the answer list from "yes,no,cancel,ok" (case-insensitive). false when
// an entry is not one of those words.
bool HeadlessSetAnswers(std::string_view list);

}  // namespace nv

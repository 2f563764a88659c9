// The host shell's steps of the main loop and of a frame, in the order the
// frame driver calls them, and the desktop main loop itself.
//
//   loop turn:  frame hint (scripted input), drain messages, sample input
//   frame:      HostFrameInput -> interpreter passes -> HostCompose ->
//               HostShowOnFirstFrame -> pacing -> HostPresent
#pragma once

#include <cstdint>

namespace nv {

struct HostLoop {
    uint8_t firstFrameDone = 0;
    int8_t screenSaverAllowed = -1;  // last told to the system layer; -1 not yet
};
inline HostLoop g_hostLoop;

// Drains the system's message queue; false (and g_run.quitReceived set) once
// the quit message arrived.
bool HostDrainMessages();

// Samples keyboard and mouse (every loop turn, main thread).
void HostSampleInput();

// Frame step "update input-derived state": the style countdown, the key
// phases, joysticks, cursor auto-hide, minimised windows losing their active
// byte and the window-drag request; then the screen-saver permission.
void HostFrameInput(uint32_t scriptClock);

// Tells the system layer whether its screen saver may start: not while the
// scripts forbid it (TIMER_CONTROL) and the main window is the active window,
// except in a screen-saver build. Only changes are passed on.
void ApplyScreenSaverPermission();

// Brings every shown slot's root picture up to date (slot 0 first). Nonzero
// when the program must end.
int HostCompose();

// On the first frame: shows the main window when the project asks for it.
void HostShowOnFirstFrame();

// Presents the four slots (slot 0 first) and forgets the dirty state of the
// layer tree. Nonzero when the program must end.
int HostPresent();

// After presentation: the menu bar (drawn, slid in or hidden in fullscreen),
// then a pending bar dropdown or popup menu, answered before the next frame.
void HostMenus();

// Connects the window slots with the layer tree: slot 0 shows "W0", a
// deleted window root is forgotten by its slot, and a repaint request marks
// a slot's root wholly dirty.
void ConnectWindowRoots();

// The main loop: runs `frame` (nonzero = end) between message drains until
// the quit message; a frame asking to end becomes the close request. While
// the quit flag is set only messages are pumped, with 1 ms sleeps.
void RunHostLoop(int (*frame)());

}  // namespace nv

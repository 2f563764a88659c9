// The desktop backend on SDL2 (library nvsdl): windows with a streaming
// texture each, keyboard mapped onto virtual-key codes, mouse, wheel,
// joysticks, cursor, clipboard, message boxes, monitors and display modes.
// Menus, shaped windows, the input dialog and window dragging have no SDL
// form: their members stay empty and answer "unavailable" through the
// defaults (the engine draws its own menus and input dialog, taking typed
// text and the input method's composition as TextInput and TextEditing
// events).
#pragma once

#include "sys/sys_ops.h"

struct SDL_Window;

namespace nv {

// The SDL backend's members (InstallSysOps or CompleteSysOps completes the
// table). Call open() before anything else.
SysOps SdlSysOps();

// For the GPU service (sdl_gpu.cpp): the SDL window of a slot (null when
// there is none) and whether the slot shows its client picture through its
// own SDL renderer. A GL context drawing into the window takes the renderer's
// place; false releases the renderer, true makes it again and repaints.
SDL_Window* SdlWindowOfSlot(int slot);
bool SdlUseRenderer(int slot, bool use);

// Virtual-key code of an SDL scancode (0 when it has none). Left/right
// modifier scancodes give the sided codes (0xA0..0xA5, 0x5B, 0x5C).
int SdlScancodeToVk(int scancode);

}  // namespace nv

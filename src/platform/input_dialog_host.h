// The engine's input dialog in the main window: a modal loop that saves what
// the dialog covers, draws it centred over the client area, turns on the
// system's text input (typed characters and the input method's composition
// arrive as TextInput and TextEditing events) and feeds every input event to
// the dialog until OK closes it or the program is asked to end.
#pragma once

#include <string>
#include <string_view>

#include "sys/sys_types.h"

namespace nv {

// Runs the dialog. True when OK closed it, with the entry in `text`; false
// when there is no main window or the program is asked to end (text is then
// left alone).
bool RunInputDialog(std::string_view caption, std::string_view message, std::string& text, int maxLen);

// The window event hook: while the dialog is open it takes every input
// event of the main window and its close command (which the dialog removes);
// a quit request closes the dialog and still reaches the window. True when
// the dialog took the event.
bool InputDialogEventHook(const SysEvent& ev);

}  // namespace nv

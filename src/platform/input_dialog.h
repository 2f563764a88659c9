// The one-line text input dialog the engine draws itself (the desktop has no
// such system dialog): caption, message, one edit field and the OK button.
// Pure state: events come in client coordinates of the main window and
// nothing is drawn here (input_dialog_draw.h draws it, input_dialog_host.h
// runs the modal loop that feeds the events).
//
// The field holds Shift-JIS bytes. A maximum length counts bytes, as the
// system's own edit fields do, and a character that would not fit whole is
// refused, so the text never ends in half a character. Only OK closes the
// dialog (Enter presses it; Escape and the close box do nothing); when the
// program is asked to end, the dialog closes without an answer.
//
// The input method's composition is shown at the caret but is not part of
// the text until committed (TextInput); while it is open, Enter, Backspace
// and the arrows belong to the input method.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "sys/sys_types.h"

namespace nv {

// The dialog's pieces in its own pixels (top-left of the frame at 0, 0).
inline constexpr int kInputDialogW = 312;
inline constexpr int kInputDialogH = 171;
inline constexpr int kInputDialogCaptionH = 22;
inline constexpr SysRect kInputDialogMessage{15, 34, 282, 42};
inline constexpr SysRect kInputDialogField{15, 93, 282, 24};
inline constexpr SysRect kInputDialogOk{106, 133, 100, 24};

struct InputDialogState {
    std::string caption, message;   // Shift-JIS
    std::string text;               // the field (Shift-JIS)
    size_t caret = 0;               // byte offset in text, at a character start
    std::string composition;        // the input method's uncommitted text
    size_t compositionCaret = 0;    // byte offset in composition
    size_t maxLen = 0;              // bytes, 0 = no limit
    int x = 0, y = 0;               // the dialog's top-left in the client area
    bool okPressed = false;         // the left button went down on OK
    bool done = false;
    bool accepted = false;          // OK closed it (else the program is ending)
    bool changed = true;            // something to draw again
};

// Opens the dialog with the initial text (kept whole even when longer than
// the limit: the limit applies to what is typed), the caret at its end,
// centred in a client area of clientW x clientH (top-left kept inside it).
void OpenInputDialog(InputDialogState& s, std::string_view caption, std::string_view message,
                     std::string_view text, int maxLen, int clientW, int clientH);

// One event. Sets done and accepted.
void InputDialogEvent(InputDialogState& s, const SysEvent& ev);

}  // namespace nv

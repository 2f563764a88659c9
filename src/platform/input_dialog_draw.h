// Drawing the engine's input dialog (input_dialog.h) into a B, G, R, A
// picture of kInputDialogW x kInputDialogH: the frame, the caption bar, the
// message centred and wrapped in its box, the field (scrolled so the caret
// stays in view, the input method's composition underlined at the caret) and
// the OK button as the default button. Colours and font are the menus'.
#pragma once

#include <cstdint>

#include "platform/input_dialog.h"
#include "platform/menu_draw.h"

namespace nv {

inline constexpr uint32_t kDialogFieldBackground = 0xFFFFFF;
inline constexpr uint32_t kDialogFieldBorder = 0x7A7A7A;
inline constexpr uint32_t kDialogButtonFace = 0xE1E1E1;
inline constexpr uint32_t kDialogButtonPressed = 0xCCE4F7;

// Draws the dialog; *caret receives the caret's rectangle in the dialog's
// pixels (where the input method places its candidate window).
void DrawInputDialog(MenuPicture& pic, const InputDialogState& s, SysRect* caret);

}  // namespace nv

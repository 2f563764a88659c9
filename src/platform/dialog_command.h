// DIALOG: a message box with the script's buttons and icon, or the one-line
// text input dialog, both owned by the main window.
#pragma once

namespace nv {

int HandleDialog();  // 10

}  // namespace nv

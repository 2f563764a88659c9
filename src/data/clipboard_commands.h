// CLIPBOARD_SET and CLIPBOARD_GET: the desktop's text clipboard, through the
// system layer (Shift-JIS on this side, converted at the backend's edge).
#pragma once

namespace nv {

int HandleClipboardSet();  // 5
int HandleClipboardGet();  // 6

}  // namespace nv

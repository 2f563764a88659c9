// System events as the backends deliver them, made in tests that feed the
// engine's own dialogs and menus.
#pragma once

#include "sys/sys_types.h"

namespace nv::test {

inline SysEvent KeyEvent(int vk) {
    SysEvent e;
    e.type = SysEventType::KeyDown;
    e.key = vk;
    return e;
}

// The left button's press, release or a move, at (x, y) of the client area.
inline SysEvent ButtonEvent(SysEventType type, int x, int y) {
    SysEvent e;
    e.type = type;
    e.button = 1;
    e.x = x;
    e.y = y;
    return e;
}

}  // namespace nv::test

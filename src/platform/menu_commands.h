// MENU (48), MENU_POPUP (49), MENU_DELETE (50) and MENU_GET (51): the
// scripts' menu tree and popup requests.
#pragma once

namespace nv {

int HandleMenu();
int HandleMenuPopup();
int HandleMenuDelete();
int HandleMenuGet();

}  // namespace nv

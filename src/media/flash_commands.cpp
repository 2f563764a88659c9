// FLASH, FLASH_CLOSE and FLASH_GET. There is no Flash player on this system:
// the commands keep their state and rectangle arithmetic, and creating the
// player fails the way a system without the control host does, with one
// message per run.
#include <array>
#include <string>

#include "base/textconv.h"
#include "media/media_args.h"
#include "media/movie_commands.h"
#include "media/movie_state.h"
#include "script/opcodes.h"
#include "sys/sys_ops.h"

namespace nv {

namespace {

void ShowMissingPlayerOnce() {
    if (g_flash.missingPlayerShown) return;
    g_flash.missingPlayerShown = 1;
    static const std::string text =
        Utf8ToSjis("このシステムではFlashムービーを再生できません（Flash Player がありません）。").value_or("");
    g_sys.dialogs.messageBox(text, "", SysButtons::Ok, SysIcon::None, 1);
}

}  // namespace

int HandleFlash() {
    if (DecodeArgs(kOpFlash) != 0) return -1;
    FlashState& f = g_flash;
    bool named = false;
    if (TakeMediaRect({&f.x, &f.y, &f.width, &f.height}, f.name, &named) != 0) return -1;
    if (named) f.active = 0;
    if (ArgInt(1, -1) != 1) return 0;
    // Hosting the control fails: no player, no frames.
    ShowMissingPlayerOnce();
    f.totalFrames = 0;
    f.userValue = ArgInt(6, 0);
    f.active = 1;
    return 0;
}

int HandleFlashClose() {
    if (DecodeArgs(kOpFlashClose) != 0) return -1;
    FlashState& f = g_flash;
    f.playerRefs = 0;
    f.name.clear();
    f.active = 0;
    f.userValue = 0;
    f.totalFrames = 0;
    return 0;
}

int HandleFlashGet() {
    if (DecodeArgs(kOpFlashGet) != 0) return -1;
    const FlashState& f = g_flash;
    // Without a player: not playing, frame 0, the movie variable 0. The
    // stored user value and frame count read 0 while no movie is active.
    const int64_t userValue = f.active ? f.userValue : 0;
    const int64_t totalFrames = f.active ? f.totalFrames : 0;
    return StoreFirstSelected<9>({0, 0, f.x, f.y, f.width, f.height, 0, userValue, totalFrames});
}

}  // namespace nv

#include "media/media_args.h"

#include <algorithm>

#include "base/sjis.h"
#include "core/report.h"
#include "platform/window_slots.h"
#include "resource/file_access.h"

namespace nv {

int TakeMediaRect(const std::array<int64_t*, 4>& rect, std::string& stored, bool* named) {
    constexpr int kFirst = 2;
    *named = false;
    for (int k = 0; k < 4; ++k)
        if (ArgGiven(kFirst + k)) *rect[k] = ApplyRelative(ArgOf(kFirst + k).op, *rect[k], ArgInt(kFirst + k));
    if (!ArgGiven(0)) return 0;
    const std::array<int64_t, 4> whole = {0, 0, g_screen.logicalW, g_screen.logicalH};
    for (int k = 0; k < 4; ++k)
        if (!ArgGiven(kFirst + k)) *rect[k] = whole[k];
    // '/' is never a trail byte, so replacing it bytewise is safe.
    std::string name = SjisLowerAscii(ArgText(0));
    std::replace(name.begin(), name.end(), '/', '\\');
    // Looked for wherever LoadProjectFile finds files (preloaded, packs,
    // loose), since that is where the player reads it from.
    FileRef ref;
    if (LocateProjectFile(ref, name) == 0) return ScriptError(Msg::FileMissing, Then::Stop, {name});
    stored = std::move(name);
    *named = true;
    return 0;
}

}  // namespace nv

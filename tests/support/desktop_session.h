// Runs a built game (dir/out) with nvrun's desktop backend on a private X
// server (xvfb-run) while xdotool works its window, for tests of what only a
// real window shows: menus, dialogs, typed text.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "support/process.h"

namespace nv::test {

// Starts `nvrun --frames 3000 --dump-vars vars.json out` in dir, waits for a
// window named `windowName`, runs the shell lines `actions` (the window's id
// is $w, nvrun's process $pid), then waits up to ten seconds for nvrun to end.
// The exit status of the whole session: 0 when nvrun ended by itself, 3 when
// no window came, 4 when nvrun had to be stopped. nvrun's output is in
// dir/run.log, the X server's in dir/xvfb.log.
inline int RunDesktopSession(const std::filesystem::path& dir, const std::string& windowName,
                             const std::string& actions, int timeoutSeconds) {
    const std::filesystem::path script = dir / "session.sh";
    std::ofstream(script) << "#!/bin/bash\n"
                             "cd '" + dir.string() + "'\n"
                             "'" NV_BIN_DIR "/nvrun' --frames 3000 --dump-vars vars.json out >run.log 2>&1 &\n"
                             "pid=$!\n"
                             // One waiting search, not a loop of them: on a loaded
                             // machine the loop's own start-ups outlast the window's.
                             "w=$(timeout 90 xdotool search --sync --name '" + windowName +
                                 "' 2>/dev/null | head -1)\n"
                             "[ -z \"$w\" ] && { echo \"no window; nvrun alive: $(kill -0 $pid 2>&1 && echo yes)\"; "
                             "kill $pid; exit 3; }\n"
                             "sleep 1\n" +
                                 actions +
                                 "for i in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
                                 "kill -0 $pid 2>/dev/null && { kill $pid; exit 4; }\n"
                                 "wait $pid\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return Shell("timeout " + std::to_string(timeoutSeconds) + " xvfb-run -a -s '-screen 0 1280x1024x24' '" +
                 script.string() + "' >'" + (dir / "xvfb.log").string() + "' 2>&1");
}

}  // namespace nv::test

// The engine-drawn input dialog in a real desktop window (Xvfb, SDL):
// xdotool types ASCII and Japanese into it (SDL's text input events),
// erases a two-byte character with Backspace, presses Escape (which must not
// close it) and clicks OK; the script gets the typed text within its maximum
// length and the answer 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/game_run.h"
#include "support/process.h"

namespace fs = std::filesystem;

namespace {

bool Have(const char* program) {
    return nv::test::Shell(std::string("command -v ") + program + " >/dev/null 2>&1") == 0;
}

TEST(InputDialogDesktop, TypingBackspaceAndOk) {
    if (!Have("xvfb-run") || !Have("xdotool")) GTEST_SKIP() << "xvfb-run or xdotool not installed";
    const fs::path dir = nv::test::MakeGameSource("dialogdesk", "input", R"(
global text $t = "-"
global int $r = 9
SYSTEM_START:
  DIALOG caption="名前" message="名前を入れてください" input_mode initial_text="ab" max_length=6 input_result->$t result->$r
  END
)", "title = dialogdesk\nwidth = 320\nheight = 240\n");
    ASSERT_EQ(nv::test::Shell(std::string(NV_BIN_DIR) + "/nvasm build " + (dir / "src").string() + " " +
                              (dir / "out").string()),
              0);
    const fs::path script = dir / "x.sh";
    // The dialog (312 x 171) is centred in the 320 x 240 client area: its
    // OK button's middle is at (160, 179). The pointer rests on the window
    // (Xvfb's focus follows it). "ab" + "cあ", a Backspace takes あ whole,
    // then "いxyz" of which only "いx" fits the 6 bytes; Escape leaves the
    // dialog open, the click on OK closes it.
    std::ofstream(script) << "#!/bin/bash\n"
                             "cd '" + dir.string() + "'\n"
                             "'" NV_BIN_DIR "/nvrun' --frames 3000 --dump-vars vars.json out >run.log 2>&1 &\n"
                             "pid=$!\n"
                             // One waiting search, not a loop of them: on a loaded machine
                             // the loop's own start-ups outlast the window's.
                             "w=$(timeout 90 xdotool search --sync --name dialogdesk 2>/dev/null | head -1)\n"
                             "[ -z \"$w\" ] && { echo \"no window; nvrun alive: $(kill -0 $pid 2>&1 && echo yes)\"; "
                             "kill $pid; exit 3; }\n"
                             "sleep 1\n"
                             "xdotool mousemove --window $w 150 60\n"
                             "sleep 0.3\n"
                             "xdotool type --delay 80 'cあ'\n"
                             "sleep 0.3\n"
                             "xdotool key BackSpace\n"
                             "sleep 0.3\n"
                             "xdotool type --delay 80 'いxyz'\n"
                             "sleep 0.3\n"
                             "xdotool key Escape\n"
                             "sleep 0.5\n"
                             "xdotool mousemove --window $w 160 179 click 1\n"
                             "for i in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
                             "kill -0 $pid 2>/dev/null && { kill $pid; exit 4; }\n"
                             "wait $pid\n";
    fs::permissions(script, fs::perms::owner_all);
    const int rc = nv::test::Shell("timeout 180 xvfb-run -a -s '-screen 0 1280x1024x24' '" + script.string() + "' >'" +
                                   (dir / "xvfb.log").string() + "' 2>&1");
    ASSERT_EQ(0, rc) << nv::test::ReadAll(dir / "xvfb.log") << nv::test::ReadAll(dir / "run.log");
    const std::string vars = nv::test::ReadAll(dir / "vars.json");
    EXPECT_NE(vars.find(R"("values": ["abcいx"])"), std::string::npos) << vars << nv::test::ReadAll(dir / "run.log");
    EXPECT_NE(vars.find(R"("values": [1])"), std::string::npos) << vars;
    fs::remove_all(dir);
}

}  // namespace

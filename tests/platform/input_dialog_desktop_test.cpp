// The engine-drawn input dialog in a real desktop window (Xvfb, SDL):
// xdotool types ASCII and Japanese into it (SDL's text input events),
// erases a two-byte character with Backspace, presses Escape (which must not
// close it) and clicks OK; the script gets the typed text within its maximum
// length and the answer 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/desktop_session.h"
#include "support/game_run.h"
#include "support/process.h"

namespace fs = std::filesystem;

namespace {

TEST(InputDialogDesktop, TypingBackspaceAndOk) {
    if (!nv::test::HaveProgram("xvfb-run") || !nv::test::HaveProgram("xdotool")) GTEST_SKIP() << "xvfb-run or xdotool not installed";
    const fs::path dir = nv::test::MakeGameSource("dialogdesk", "input", R"(
global text $t = "-"
global int $r = 9
SYSTEM_START:
  DIALOG caption="名前" message="名前を入れてください" input_mode initial_text="ab" max_length=6 input_result->$t result->$r
  END
)", "title = dialogdesk\nwidth = 320\nheight = 240\n");
    ASSERT_TRUE(nv::test::BuildGame(dir));
    // The dialog (312 x 171) is centred in the 320 x 240 client area: its
    // OK button's middle is at (160, 179). The pointer rests on the window
    // (Xvfb's focus follows it). "ab" + "cあ", a Backspace takes あ whole,
    // then "いxyz" of which only "いx" fits the 6 bytes; Escape leaves the
    // dialog open, the click on OK closes it.
    const int rc = nv::test::RunDesktopSession(dir, "dialogdesk",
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
                                               "xdotool mousemove --window $w 160 179 click 1\n",
                                               180);
    ASSERT_EQ(0, rc) << nv::test::ReadAll(dir / "xvfb.log") << nv::test::ReadAll(dir / "run.log");
    const std::string vars = nv::test::ReadAll(dir / "vars.json");
    EXPECT_NE(vars.find(R"("values": ["abcいx"])"), std::string::npos) << vars << nv::test::ReadAll(dir / "run.log");
    EXPECT_NE(vars.find(R"("values": [1])"), std::string::npos) << vars;
    fs::remove_all(dir);
}

}  // namespace

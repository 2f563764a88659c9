// DIALOG in games run headless: the buttons a box gets from its flags, the
// answer numbers, the default button when the scripted word fits none, and
// the input dialog's text with its maximum length.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/game_run.h"

namespace fs = std::filesystem;

namespace {

TEST(DialogGames, BoxesAnswerWithTheDescribedNumbers) {
    const fs::path dir = nv::test::MakeGameSource("dialog", "boxes", R"(
global int $r[7] = 9

SYSTEM_START:
  DIALOG caption="C" message="three" yes_no yes_no_cancel result->$r[0]
  DIALOG caption="C" message="two" ok_cancel result->$r[1]
  DIALOG caption="C" message="yes-no" yes_no default_button=2 result->$r[2]
  DIALOG caption="C" message="ok" result->$r[3]
  DIALOG caption="C" message="ok-cancel" ok_cancel default_button=7 icon=4 result->$r[4]
  DIALOG caption="C" message="yes" yes_no_cancel result->$r[5]
  DIALOG caption="C" message="none" result->$r[6]
  END
)", "");
    // "ok" fits no Yes/No box: its default button (the second) answers.
    const nv::test::GameRun g = nv::test::BuildAndRunGame(dir, "--frames 2 --answer cancel,cancel,ok,ok,no,yes");
    ASSERT_EQ(g.exitCode, 0) << g.err;
    // The Cancel of a two-button box is 2, of the three-button box 3; the
    // answer list used up, a box takes its default button.
    EXPECT_NE(g.vars.find(R"("values": [3, 2, 2, 1, 1, 1, 1])"), std::string::npos) << g.vars;
    EXPECT_NE(g.err.find("message box: C|three|cancel"), std::string::npos) << g.err;
    EXPECT_NE(g.err.find("message box: C|yes-no|no"), std::string::npos) << g.err;
    fs::remove_all(dir);
}

TEST(DialogGames, InputDialogTakesTheTypedTextWithinItsLength) {
    const fs::path dir = nv::test::MakeGameSource("dialog", "input", R"(
global text $t[3] = "-"
global int $r[3] = 9

SYSTEM_START:
  DIALOG caption="名前" message="入力" input_mode initial_text="ななし" max_length=5 input_result->$t[0] result->$r[0]
  DIALOG input_mode initial_text="initial" input_result->$t[1] result->$r[1]
  DIALOG input_mode initial_text="abc" max_length=0 input_result->$t[2]
  END
)", "");
    // Five bytes hold two double-byte characters, never half of the third.
    const nv::test::GameRun g =
        nv::test::BuildAndRunGame(dir, "--frames 2 --answer 'text=あいうえ,ok,text=a long name'");
    ASSERT_EQ(g.exitCode, 0) << g.err;
    EXPECT_NE(g.vars.find(R"("values": ["あい", "initial", "a long name"])"), std::string::npos) << g.vars;
    EXPECT_NE(g.vars.find(R"("values": [1, 1, 9])"), std::string::npos) << g.vars;
    fs::remove_all(dir);
}

}  // namespace

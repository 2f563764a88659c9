// CLIPBOARD_SET and CLIPBOARD_GET in a game run headless (whose clipboard
// starts empty): an empty clipboard leaves the variable alone, control codes
// are dropped, the text is cut at 1024 bytes without splitting a character.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/game_run.h"

namespace fs = std::filesystem;

namespace {

TEST(ClipboardGames, TextGoesThereAndComesBackForOneLine) {
    const fs::path dir = nv::test::MakeGameSource("clipboard", "roundtrip", R"(
global text $t[5] = "-"
global text $long = ""

SYSTEM_START:
  CLIPBOARD_GET enable result->$t[0]
  CLIPBOARD_SET text="ignored without the flag"
  CLIPBOARD_GET enable result->$t[1]
  CLIPBOARD_SET enable text="line one\nline\ttwo"
  CLIPBOARD_GET enable result->$t[2]
  CLIPBOARD_GET result->$t[3]
  $long = ""
  loop 1023 {
    $long = $long + "a"
  }
  $long = $long + "あい"
  CLIPBOARD_SET enable text=$long
  CLIPBOARD_GET enable result->$t[4]
  END
)", "");
    const nv::test::GameRun g = nv::test::BuildAndRunGame(dir, "--frames 8");  // each empty read yields a frame
    ASSERT_EQ(g.exitCode, 0) << g.err;
    EXPECT_NE(g.vars.find(R"(["-", "-", "line onelinetwo", "-", )"), std::string::npos) << g.vars;
    // The double-byte character starting at byte 1024 stays whole; the next goes.
    EXPECT_NE(g.vars.find(", \"" + std::string(1023, 'a') + "あ\"]"), std::string::npos) << g.vars;
    fs::remove_all(dir);
}

}  // namespace

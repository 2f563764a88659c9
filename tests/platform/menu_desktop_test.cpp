// The engine-drawn menu bar in a real desktop window (Xvfb, SDL): xdotool
// clicks a bar title and an item of its dropdown, then opens the bar with
// F10 and chooses with the keyboard; the nested menu loop hands both
// choices to the script.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/desktop_session.h"
#include "support/game_run.h"
#include "support/process.h"

namespace fs = std::filesystem;

namespace {

TEST(MenuDesktop, MouseAndKeyboardChooseFromTheBar) {
    if (!nv::test::HaveProgram("xvfb-run") || !nv::test::HaveProgram("xdotool")) GTEST_SKIP() << "xvfb-run or xdotool not installed";
    const fs::path dir = nv::test::MakeGameSource("menudesk", "bar", R"(
global int $got[2] = -1
global int $n = 0
SYSTEM_START:
  MENU path="bar/" text="bar" priority=1
  MENU path="bar/file/" text="File" priority=1
  MENU path="bar/file/pick" text="Pick" priority=1 command=42
  MENU path="bar/file/other" text="Other" priority=2 command=43
  WINDOW window=0 menu="bar/"
  @menu_command = 0
  loop {
    WAIT frames=1
    if @menu_command != 0 {
      $got[$n] = @menu_command
      @menu_command = 0
      $n += 1
      if $n == 2 {
        break
      }
    }
  }
  END
)", "title = menudesk\nwidth = 320\nheight = 240\n");
    ASSERT_TRUE(nv::test::BuildGame(dir));
    // The bar's "File" title is at the window's top left; the dropdown's
    // first item ("Pick") hangs below it, its second ("Other") 20 pixels
    // lower. F10 opens the bar with its first item lit: Down, Enter chooses
    // "Other".
    const int rc = nv::test::RunDesktopSession(dir, "menudesk",
                                               "xdotool mousemove --window $w 15 10 click 1\n"
                                               "sleep 0.7\n"
                                               "xdotool mousemove --window $w 40 32 click 1\n"
                                               "sleep 0.7\n"
                                               "xdotool key --window $w F10\n"
                                               "sleep 0.7\n"
                                               "xdotool key --window $w Down\n"
                                               "sleep 0.3\n"
                                               "xdotool key --window $w Return\n",
                                               120);
    ASSERT_EQ(0, rc) << nv::test::ReadAll(dir / "xvfb.log") << nv::test::ReadAll(dir / "run.log");
    const std::string vars = nv::test::ReadAll(dir / "vars.json");
    EXPECT_NE(vars.find(R"("values": [42, 43])"), std::string::npos) << vars << nv::test::ReadAll(dir / "run.log");
    fs::remove_all(dir);
}

}  // namespace

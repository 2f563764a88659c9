// TRAY_ICON in games: shown, modified and removed (the headless desktop logs
// what its status area was asked), the icon-size box, and the tray popup
// opened by a right click and answered by the script.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/game_run.h"

namespace fs = std::filesystem;

namespace {

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

nv::test::GameRun RunTrayGame(const std::string& tag, const std::string& body, const std::string& input) {
    const fs::path dir = nv::test::MakeGameSource("tray", tag, body, "width = 320\nheight = 240\n");
    std::ofstream(dir / "input.txt") << input;
    return nv::test::BuildAndRunGame(dir, "--input input.txt --frames 30");
}

TEST(TrayGames, ShownModifiedRemovedAndTheSizeBox) {
    const std::string body = R"(
SYSTEM_START:
  TRAY_ICON show=0
  LAYER path="icon16" file="cg/none" priority=1 width=16 height=16 visible=0
  LAYER path="icon32" file="cg/none" priority=1 width=32 height=32 visible=0
  TRAY_ICON show=1 tooltip="First" icon_layer="icon16"
  TRAY_ICON show=1 tooltip="Second" icon_layer="icon32"
  TRAY_ICON show=1 icon_layer="nothing"
  TRAY_ICON show=0
  TRAY_ICON show=0
  END
)";
    const nv::test::GameRun g = RunTrayGame("state", body, "");
    ASSERT_EQ(g.exitCode, 0) << g.err;
    // Removing when nothing is shown does nothing; the second show modifies
    // the one icon; a 32 x 32 layer gives the box with 16 and 16 and the
    // program's icon; a missing layer ends the command before it shows.
    EXPECT_EQ(Count(g.err, "tray icon: added, own picture, tooltip First"), 1u) << g.err;
    EXPECT_EQ(Count(g.err, "tray icon: modified, program icon, tooltip Second"), 1u) << g.err;
    EXPECT_EQ(Count(g.err, "tray icon: "), 3u) << g.err;
    EXPECT_EQ(Count(g.err, "tray icon: removed"), 1u) << g.err;
    EXPECT_EQ(Count(g.err, "message box: |ICON ERR.\r\nレイヤサイズが 16x16 ではありません。|ok"), 1u) << g.err;
}

TEST(TrayGames, RightClickOpensTheTrayMenu) {
    const std::string body = R"(
global int $cmd[3] = -1
SYSTEM_START:
  MENU path="tray/" text="tray" priority=1
  MENU path="tray/show" text="Show" priority=1 command=21
  MENU path="tray/quit" text="Quit" priority=2 command=22
  @menu_command = 7
  TRAY_ICON show=1 tooltip="Demo" menu="tray/"
  WAIT frames=8
  $cmd[0] = @menu_command
  @menu_command = 7
  WAIT frames=8
  $cmd[1] = @menu_command
  @menu_command = 7
  WAIT frames=8
  $cmd[2] = @menu_command
  END
)";
    // Frame 5: a right click opens set 2 and the line of that frame chooses
    // Quit; frame 13: a left click opens no menu; frame 21: a double click
    // opens it and, with no line, it is dismissed (0).
    const nv::test::GameRun g =
        RunTrayGame("popup", body, "5 tray right\n5 menu 22\n13 tray left\n13 menu 21\n21 tray double\n");
    ASSERT_EQ(g.exitCode, 0) << g.err;
    EXPECT_NE(g.vars.find(R"("values": [22, 7, 0])"), std::string::npos) << g.vars;
}

}  // namespace

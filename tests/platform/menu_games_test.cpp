// Menus in games: menu trees built with MENU become the main window's bar and
// popups; scripted `menu ID` lines choose from them; MENU_GET, MENU_DELETE,
// the reports, the 128-menu limit and the drawn bar and popup on screenshots.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "graphics/image/image_decode.h"
#include "platform/menu_draw.h"
#include "support/game_run.h"
#include "support/process.h"

namespace fs = std::filesystem;

namespace {

nv::test::GameRun RunMenuGame(const std::string& tag, const std::string& source, const std::string& input,
                              const std::string& options) {
    const fs::path dir = nv::test::MakeGameSource("menus", tag, source, "width = 320\nheight = 240\n");
    std::ofstream(dir / "input.txt") << input;
    return nv::test::BuildAndRunGame(dir, "--input input.txt " + options);
}

// The bar of the described example: one title whose submenu holds an item, a
// separator and a second item, plus a hidden and a disabled item.
const char* const kBarTree = R"(
  MENU path="bar/" text="bar" priority=1
  MENU path="bar/file/" text="File" priority=1
  MENU path="bar/file/open" text="Open" priority=1 command=1
  MENU path="bar/file/gap" text="" priority=2
  MENU path="bar/file/quit" text="Quit" priority=3 command=2
  MENU path="bar/file/gone" text="Gone" priority=4 command=3 shown=0
  MENU path="bar/file/grey" text="Grey" priority=5 command=4 enabled=0
  MENU path="bar/file/deep/" text="Deep" priority=6
  MENU path="bar/file/deep/x" text="Inner" priority=1 command=70000
  MENU path="bar/help" text="Help" priority=2 enabled=0
)";

TEST(MenuGames, BarChoicesReachTheScripts) {
    const std::string src = std::string(R"(
global int $cmd[6] = -1
SYSTEM_START:
)") + kBarTree + R"(
  WINDOW window=0 menu="bar/"
  @menu_command = 7
  $i = 0
  loop {
    WAIT frames=20
    $cmd[$i] = @menu_command
    @menu_command = 7
    $i += 1
    if $i == 6 {
      break
    }
  }
  END
global int $i = 0
)";
    // One choice in each 20-frame stretch: item 2 (the example), a hidden
    // item, a disabled one, an unknown identifier, an item of a submenu
    // (its low 16 bits reach the scripts: 70000 & 0xFFFF), and item 1.
    const nv::test::GameRun g =
        RunMenuGame("bar", src, "5 menu 2\n25 menu 3\n45 menu 4\n65 menu 99\n85 menu 70000\n105 menu 1\n", "--frames 130");
    ASSERT_EQ(g.exitCode, 0) << g.err;
    EXPECT_NE(g.vars.find(R"("values": [2, 7, 7, 7, 4464, 1])"), std::string::npos) << g.vars;
}

TEST(MenuGames, MenuGetSelectorsDeleteAndPriorities) {
    const std::string src = std::string(R"(
global int $n[12] = -9
global real $r[2] = -9.0
global text $t[3] = "-"
SYSTEM_START:
)") + kBarTree + R"(
  MENU_GET path="bar/file/open" exists result->$n[0]
  MENU_GET path="bar/file/gone" shown priority result->$n[1]
  MENU_GET path="bar/file/grey" enabled result->$n[2]
  MENU_GET path="bar/file/quit" command result->$n[3]
  MENU path="bar/file/quit" priority-=5
  MENU_GET path="bar/file/quit" priority result->$n[4]
  MENU path="bar/file/quit" priority=6
  MENU path="bar/file/quit" priority/=0
  MENU_GET path="bar/file/quit" priority result->$n[5]
  MENU_GET path="bar/file/open" text result->$t[0]
  MENU_GET path="bar/file/open" text result->$n[6]
  MENU_GET path="bar/file/open" result->$n[7]
  MENU_GET path="bar/nothing" exists result->$n[8]
  MENU_GET path="bar/nothing" exists result->$r[0]
  MENU_GET path="bar/nothing" text result->$t[1]
  MENU_DELETE path="bar/file/"
  MENU_GET path="bar/file/" exists result->$n[9]
  MENU_GET path="bar/help" exists result->$n[10]
  MENU path="bar/help" checked=1
  MENU_GET path="bar/help" checked result->$n[11]
  @menu_path = ":M0/bar"
  MENU_GET path="help" text result->$t[2]
  END
)";
    const nv::test::GameRun g = RunMenuGame("get", src, "", "--frames 3");
    ASSERT_EQ(g.exitCode, 0) << g.err;
    // exists; shown wins over priority; enabled; command; -= below 1 gives 1;
    // /= 0 leaves 6; text into a number stores nothing; no selector stores
    // nothing; a missing node gives 0 by the output's type; a deleted group
    // takes its children; the current menu path is the base of names.
    EXPECT_NE(g.vars.find(R"("values": [1, 0, 0, 2, 1, 6, -9, -9, 0, 0, 1, 1])"), std::string::npos) << g.vars;
    EXPECT_NE(g.vars.find(R"("values": [0.0, -9.0])"), std::string::npos) << g.vars;
    EXPECT_NE(g.vars.find(R"("values": ["Open", "", "Help"])"), std::string::npos) << g.vars;
}

TEST(MenuGames, NewNodeReportsAndMissingGroups) {
    struct Case {
        const char* line;
        const char* code;
    };
    const Case cases[] = {
        {R"(MENU path="a" priority=1)", "error 100260"},
        {R"(MENU path="a" text="A")", "error 100240"},
        {R"(MENU path="no/a" text="A" priority=1)", "error 100230"},
        {R"(WINDOW window=0 menu="nothing")", "error 101250"},
        {R"(MENU_POPUP path="no/a" show)", "error 100230"},
    };
    int i = 0;
    for (const Case& c : cases) {
        const nv::test::GameRun g =
            RunMenuGame("err" + std::to_string(i++), std::string("SYSTEM_START:\n  ") + c.line + "\n  END\n", "", "--frames 3");
        EXPECT_EQ(g.exitCode, 1) << c.line;
        EXPECT_NE(g.err.find(c.code), std::string::npos) << c.line << "\n" << g.err;
    }
}

// 127 submenus fit in a set beside its top menu; one more and the bar is not
// attached (no report), so a scripted choice from it finds nothing.
TEST(MenuGames, OneHundredAndTwentyEightMenusPerSet) {
    for (const int submenus : {127, 128}) {
        const std::string src = R"(
global int $got = -1
global int $i = 0
SYSTEM_START:
  MENU path="bar/" text="bar" priority=1
  loop {
    MENU path="bar/m" + $i + "/" text="M" + $i priority=$i + 1
    MENU path="bar/m" + $i + "/x" text="X" priority=1 command=500 + $i
    $i += 1
    if $i == )" + std::to_string(submenus) + R"( {
      break
    }
  }
  WINDOW window=0 menu="bar/"
  WAIT frames=5
  $got = @menu_command
  END
)";
        const nv::test::GameRun g = RunMenuGame("limit" + std::to_string(submenus), src, "3 menu 626\n", "--frames 10");
        ASSERT_EQ(g.exitCode, 0) << g.err;
        const std::string want = submenus == 127 ? R"("values": [626])" : R"("values": [0])";
        EXPECT_NE(g.vars.find(want), std::string::npos) << submenus << " " << g.vars;
    }
}

TEST(MenuGames, PopupsAnsweredOrDismissed) {
    const std::string src = R"(
global int $cmd[4] = -1
global int $i = 0
SYSTEM_START:
  MENU path="pop/" text="pop" priority=1
  MENU path="pop/a" text="Alpha" priority=1 command=11
  MENU path="pop/b" text="Beta" priority=2 command=12 enabled=0
  MENU path="empty/" text="empty" priority=2
  loop {
    @menu_command = 7
    if $i == 3 {
      MENU_POPUP path="empty/" show
    } else {
      MENU_POPUP path="pop/" show
    }
    WAIT frames=10
    $cmd[$i] = @menu_command
    $i += 1
    if $i == 4 {
      break
    }
  }
  END
)";
    // The popup of frame 1 gets item 11; the next (frame 11) has no line and
    // is dismissed (0); the third asks for a disabled item (dismissed); a
    // popup of a group without items shows nothing and posts 0.
    const nv::test::GameRun g = RunMenuGame("popup", src, "1 menu 11\n21 menu 12\n", "--frames 45");
    ASSERT_EQ(g.exitCode, 0) << g.err;
    EXPECT_NE(g.vars.find(R"("values": [11, 0, 0, 0])"), std::string::npos) << g.vars;
}

// ---- pictures --------------------------------------------------------------------

struct Picture {
    nv::DecodedImage img;
    uint32_t At(int x, int y) const {
        const uint8_t* p = img.pixels + (static_cast<size_t>(y) * img.width + x) * 4;
        return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
    }
    int Count(int x0, int y0, int x1, int y1, uint32_t rgb) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += At(x, y) == rgb;
        return n;
    }
};

bool Load(const fs::path& png, Picture& out) {
    const std::string bytes = nv::test::ReadAll(png);
    nv::ResetReports();
    return nv::DecodePng({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, "shot", out.img) == 0;
}

TEST(MenuGames, DrawnBarAndPopupOnScreenshots) {
    const std::string src = std::string(R"(
SYSTEM_START:
  LAYER path="bg" file="cg/none" priority=1
)") + kBarTree + R"(
  MENU path="pop/" text="pop" priority=1
  MENU path="pop/a" text="Alpha" priority=1 command=11
  MENU path="pop/s" text="" priority=2
  MENU path="pop/b" text="Beta" priority=3 command=12 enabled=0
  WINDOW window=0 menu="bar/"
  WAIT frames=3
  MENU_POPUP path="pop/" show
  WAIT frames=3
  END
)";
    const nv::test::GameRun g =
        RunMenuGame("shots", src, "2 mouse 50 60\n", "--frames 8 --screenshot 2:bar.png --screenshot 4:popup.png");
    ASSERT_EQ(g.exitCode, 0) << g.err;
    Picture bar, popup;
    ASSERT_TRUE(Load(g.dir / "bar.png", bar));
    ASSERT_TRUE(Load(g.dir / "popup.png", popup));
    // The window's client area is the picture plus the bar above it.
    ASSERT_EQ(bar.img.width, 320);
    ASSERT_EQ(bar.img.height, 240 + nv::kMenuBarHeight);
    // Bar: its background, the line under it, black ink of "File" in the
    // first title and greyed ink of the disabled "Help" beside it (and no
    // black there); below the bar the game's picture (black) starts.
    EXPECT_EQ(bar.At(300, 5), nv::kMenuBackground);
    EXPECT_EQ(bar.At(300, nv::kMenuBarHeight - 1), nv::kMenuSeparator);
    EXPECT_EQ(bar.At(300, nv::kMenuBarHeight + 5), 0x000000u);
    EXPECT_GT(bar.Count(0, 0, 36, nv::kMenuBarHeight - 1, nv::kMenuText), 10);
    EXPECT_GT(bar.Count(36, 0, 90, nv::kMenuBarHeight - 1, nv::kMenuGreyed), 10);
    EXPECT_EQ(bar.Count(36, 0, 90, nv::kMenuBarHeight - 1, nv::kMenuText), 0);

    // Popup at the cursor (client 50, 60; the client area holds the bar):
    // its border, the black ink of "Alpha", the separator's line and the
    // greyed "Beta".
    const int px = 50, py = 60;
    EXPECT_EQ(popup.At(px, py), nv::kMenuBorder);
    EXPECT_GT(popup.Count(px + 2, py + 2, px + 80, py + 2 + nv::kMenuItemHeight, nv::kMenuText), 10);
    const int sepY = py + 2 + nv::kMenuItemHeight + nv::kMenuSeparatorHeight / 2;
    EXPECT_EQ(popup.Count(px + 6, sepY, px + 70, sepY + 1, nv::kMenuSeparator), 64);
    const int betaY = py + 2 + nv::kMenuItemHeight + nv::kMenuSeparatorHeight;
    EXPECT_GT(popup.Count(px + 2, betaY, px + 80, betaY + nv::kMenuItemHeight, nv::kMenuGreyed), 10);
    EXPECT_EQ(popup.Count(px + 2, betaY, px + 80, betaY + nv::kMenuItemHeight, nv::kMenuText), 0);
    // Outside the popup the picture is untouched.
    EXPECT_EQ(popup.At(10, 200), 0x000000u);
}

// Maximised: the picture is fitted into the client area below the bar, its
// last row on the window's last row (not cut off by the bar's height).
TEST(MenuGames, MaximisedPictureFitsBelowTheBar) {
    const std::string src = std::string(R"(
SYSTEM_START:
  LAYER path="bg" file="cg/edge" priority=1
)") + kBarTree + R"(
  WINDOW window=0 menu="bar/" toggle_maximize
  WAIT frames=10
  END
)";
    const fs::path dir = nv::test::MakeGameSource("menus", "max", src, "width = 320\nheight = 240\n");
    // Grey with a red last row.
    std::vector<uint8_t> bmp;
    {
        const int w = 320, h = 240, stride = w * 3;
        std::vector<uint8_t> file(54 + static_cast<size_t>(stride) * h);
        auto put32 = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
        };
        file[0] = 'B';
        file[1] = 'M';
        put32(2, static_cast<uint32_t>(file.size()));
        put32(10, 54);
        put32(14, 40);
        put32(18, w);
        put32(22, h);
        file[26] = 1;
        file[28] = 24;
        for (int y = 0; y < h; ++y)  // bottom-up: the first stored row is the last
            for (int x = 0; x < w; ++x) {
                uint8_t* p = &file[54 + static_cast<size_t>(y) * stride + x * 3];
                p[0] = y == 0 ? 0 : 0x80;
                p[1] = y == 0 ? 0 : 0x80;
                p[2] = y == 0 ? 0xFF : 0x80;
            }
        bmp = file;
    }
    nv::test::WriteBytes(dir / "src" / "cg" / "edge.bmp", bmp);
    const nv::test::GameRun g = nv::test::BuildAndRunGame(dir, "--frames 8 --screenshot 6:max.png");
    ASSERT_EQ(g.exitCode, 0) << g.err;
    Picture max;
    ASSERT_TRUE(Load(g.dir / "max.png", max));
    ASSERT_GT(max.img.height, 480);
    const int cx = max.img.width / 2;
    EXPECT_EQ(max.At(cx, 5), nv::kMenuBackground);
    const uint32_t last = max.At(cx, max.img.height - 1), above = max.At(cx, max.img.height - 8);
    EXPECT_GT(last >> 16, 0xC0u) << std::hex << last;  // red, scaled
    EXPECT_LT(last & 0xFF, 0x40u) << std::hex << last;
    EXPECT_EQ(above, 0x808080u) << std::hex << above;
    EXPECT_EQ(max.At(cx, nv::kMenuBarHeight), 0x808080u);  // the picture starts right below the bar
}

// Fullscreen: the bar slides in over the picture while the cursor is in
// the top rows and goes when it moves below the bar, the picture under it
// drawn again.
TEST(MenuGames, FullscreenBarSlidesInAndOut) {
    const std::string src = std::string(R"(
SYSTEM_START:
)") + kBarTree + R"(
  WINDOW window=0 menu="bar/" fullscreen=1
  WAIT frames=40
  END
)";
    // The 320 x 240 picture in fullscreen on the 1280 x 720 mode.
    const nv::test::GameRun g = RunMenuGame("full", src, "5 mouse 640 300\n10 mouse 640 0\n20 mouse 640 300\n",
                                            "--frames 30 --screenshot 8:below.png --screenshot 15:top.png "
                                            "--screenshot 25:away.png");
    ASSERT_EQ(g.exitCode, 0) << g.err;
    Picture below, top, away;
    ASSERT_TRUE(Load(g.dir / "below.png", below));
    ASSERT_TRUE(Load(g.dir / "top.png", top));
    ASSERT_TRUE(Load(g.dir / "away.png", away));
    ASSERT_EQ(top.img.width, 1280);
    ASSERT_EQ(top.img.height, 720);
    for (const Picture* p : {&below, &away}) {
        EXPECT_EQ(p->Count(0, 0, 1280, nv::kMenuBarHeight, nv::kMenuBackground), 0);
        EXPECT_EQ(p->At(640, 5), 0x000000u);
    }
    EXPECT_EQ(top.At(640, 5), nv::kMenuBackground);
    EXPECT_EQ(top.At(640, nv::kMenuBarHeight - 1), nv::kMenuSeparator);
    EXPECT_GT(top.Count(0, 0, 36, nv::kMenuBarHeight - 1, nv::kMenuText), 10);
    EXPECT_EQ(top.At(640, nv::kMenuBarHeight + 5), 0x000000u);
}

}  // namespace

// The tray icon on the desktop's session bus: a game in an SDL window (Xvfb)
// under its own bus (dbus-run-session) shows its icon; a small watcher made
// of gdbus calls reads the item's properties and its exported menu and
// clicks a menu item, whose command reaches the script.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/game_run.h"
#include "support/process.h"

namespace fs = std::filesystem;

namespace {


TEST(TrayDbus, WatcherReadsTheIconAndClicksAMenuItem) {
    for (const char* p : {"xvfb-run", "dbus-run-session", "gdbus"})
        if (!nv::test::HaveProgram(p)) GTEST_SKIP() << p << " not installed";
    const fs::path dir = nv::test::MakeGameSource("traydbus", "sni", R"(
global int $got = -1
SYSTEM_START:
  MENU path="tray/" text="tray" priority=1
  MENU path="tray/show" text="Show" priority=1 command=21
  MENU path="tray/gap" text="" priority=2
  MENU path="tray/quit" text="Quit" priority=3 command=22
  LAYER path="icon" file="cg/none" priority=1 width=16 height=16 visible=0
  TRAY_ICON show=1 tooltip="nvrt tray" icon_layer="icon" menu="tray/"
  @menu_command = 0
  loop {
    WAIT frames=1
    if @menu_command != 0 {
      $got = @menu_command
      break
    }
  }
  END
)", "title = traydbus\nwidth = 320\nheight = 240\n");
    ASSERT_TRUE(nv::test::BuildGame(dir));
    const fs::path script = dir / "watch.sh";
    std::ofstream(script)
        << "#!/bin/bash\n"
           "cd '" + dir.string() + "'\n"
           "'" NV_BIN_DIR "/nvrun' --frames 3000 --dump-vars vars.json out >run.log 2>&1 &\n"
           "pid=$!\n"
           "name=\n"
           "for i in $(seq 300); do name=$(gdbus call --session --dest org.freedesktop.DBus --object-path "
           "/org/freedesktop/DBus --method org.freedesktop.DBus.ListNames | grep -o "
           "'org.kde.StatusNotifierItem-[0-9]*-1'); [ -n \"$name\" ] && break; sleep 0.1; done\n"
           "[ -z \"$name\" ] && { kill $pid; exit 3; }\n"
           "get() { gdbus call --session --dest $name --object-path /StatusNotifierItem --method "
           "org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem $1; }\n"
           "get Title >title.txt\nget IconPixmap >icon.txt\nget Menu >menu.txt\n"
           "gdbus call --session --dest $name --object-path /MenuBar --method com.canonical.dbusmenu.GetLayout 0 -- -1 "
           "'[]' >layout.txt\n"
           "gdbus call --session --dest $name --object-path /MenuBar --method com.canonical.dbusmenu.Event 3 clicked "
           "'<0>' 0 >event.txt\n"
           "wait $pid\n";
    fs::permissions(script, fs::perms::owner_all);
    const int rc = nv::test::Shell("timeout 120 dbus-run-session -- xvfb-run -a -s '-screen 0 1280x1024x24' '" +
                                   script.string() + "' >'" + (dir / "x.log").string() + "' 2>&1");
    ASSERT_EQ(0, rc) << nv::test::ReadAll(dir / "x.log") << nv::test::ReadAll(dir / "run.log");
    EXPECT_NE(nv::test::ReadAll(dir / "title.txt").find("'nvrt tray'"), std::string::npos)
        << nv::test::ReadAll(dir / "title.txt");
    // One 16 x 16 picture of 1024 bytes (A, R, G, B per pixel); the layer is
    // opaque black but for its first pixel.
    const std::string icon = nv::test::ReadAll(dir / "icon.txt");
    EXPECT_NE(icon.find("[(16, 16, [byte 0x"), std::string::npos) << icon;
    size_t bytes = 0;
    for (size_t at = icon.find("0x"); at != std::string::npos; at = icon.find("0x", at + 2)) ++bytes;
    EXPECT_EQ(bytes, 1024u);
    EXPECT_NE(icon.find("0xff, 0x00, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00"), std::string::npos);
    EXPECT_NE(nv::test::ReadAll(dir / "menu.txt").find("/MenuBar"), std::string::npos);
    // The menu: Show (id 1), a separator (2), Quit (3).
    const std::string layout = nv::test::ReadAll(dir / "layout.txt");
    EXPECT_NE(layout.find("(1, {'label': <'Show'>, 'enabled': <true>}"), std::string::npos) << layout;
    EXPECT_NE(layout.find("(2, {'type': <'separator'>}"), std::string::npos) << layout;
    EXPECT_NE(layout.find("(3, {'label': <'Quit'>"), std::string::npos) << layout;
    EXPECT_NE(nv::test::ReadAll(dir / "vars.json").find(R"("values": [22])"), std::string::npos)
        << nv::test::ReadAll(dir / "vars.json") << nv::test::ReadAll(dir / "run.log");
    fs::remove_all(dir);
}

}  // namespace

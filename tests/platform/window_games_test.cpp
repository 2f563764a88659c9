// WINDOW, WINDOW_HIDE and WINDOW_GET in games: a sub-window created and
// moved, every property of a created and a never-created window, the
// reports, and a client width wider than the desktop.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/game_run.h"

namespace fs = std::filesystem;

namespace {

nv::test::GameRun RunWindowGame(const std::string& tag, const std::string& body, const std::string& config) {
    const fs::path dir = nv::test::MakeGameSource("window", tag, body, config);
    return nv::test::BuildAndRunGame(dir, "--frames 4");
}

// Every numeric property in WINDOW_GET's order, into $n[OFFSET..OFFSET+13].
std::string GetAll(int window, int offset) {
    static const char* const kProps[] = {"exists", "opacity", "display_enabled", "active", "x", "y", "logical_width",
                                         "logical_height", "client_width", "client_height", "monitor", "fullscreen",
                                         "maximized", "minimized"};
    std::string s;
    int i = offset;
    for (const char* p : kProps)
        s += "  WINDOW_GET window=" + std::to_string(window) + " " + p + " result->$n[" + std::to_string(i++) + "]\n";
    return s;
}

TEST(WindowGames, SubWindowCreatedMovedAndRead) {
    const std::string body = "global int $n[28] = -9\nglobal text $t[2] = \"-\"\nglobal real $r[2] = -9.0\n"
                             "SYSTEM_START:\n"
                             "  WINDOW window=2 title=\"Sub\" logical_width=320 logical_height=240\n"
                             "  WINDOW window=2 x=100\n" +
                             GetAll(2, 0) + GetAll(3, 14) +
                             "  WINDOW_GET window=2 title result->$t[0]\n"
                             "  WINDOW_GET window=3 title result->$t[1]\n"
                             "  WINDOW_GET window=2 minimized result->$r[0]\n"
                             "  WINDOW_GET window=3 fullscreen result->$r[1]\n"
                             "  END\n";
    const nv::test::GameRun g = RunWindowGame("sub", body, "width = 320\nheight = 240\n");
    ASSERT_EQ(g.exitCode, 0) << g.err;
    // Created at (0, 0) with a 320 x 240 client, then moved to x = 100; the
    // opacity is the slot's start value; a sub-window is not the active one.
    // A window never created reads 0 everywhere.
    EXPECT_NE(g.vars.find(R"("values": [1, 256, 1, 0, 100, 0, 320, 240, 320, 240, 0, 0, 0, 0, )"
                          R"(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0])"),
              std::string::npos)
        << g.vars;
    EXPECT_NE(g.vars.find(R"("values": ["Sub", ""])"), std::string::npos) << g.vars;
    EXPECT_NE(g.vars.find(R"("values": [0.0, 0.0])"), std::string::npos) << g.vars;
}

TEST(WindowGames, ClientWidthIsCutToTheDesktop) {
    // The headless desktop is 1920 wide: 2400 asked gives 1920 and the
    // height of the 8:3 picture, 720.
    const std::string body = "global int $n[2] = -9\nSYSTEM_START:\n"
                             "  WINDOW window=0 client_width=2400\n  WAIT frames=1\n"
                             "  WINDOW_GET window=0 client_width result->$n[0]\n"
                             "  WINDOW_GET window=0 client_height result->$n[1]\n  END\n";
    const nv::test::GameRun g = RunWindowGame("wide", body, "width = 320\nheight = 120\n");
    ASSERT_EQ(g.exitCode, 0) << g.err;
    EXPECT_NE(g.vars.find(R"("values": [1920, 720])"), std::string::npos) << g.vars;
}

TEST(WindowGames, Reports) {
    struct Case {
        const char* line;
        const char* code;
    };
    const Case cases[] = {
        {"WINDOW window=1 x=5", "error 101320"},
        {"WINDOW window=0 z_order=3", "error 101310"},
        {"WINDOW window=0 close_mode=3", "error 101310"},
        {"WINDOW_HIDE window=0", "error 101330"},
        {"WINDOW window=0 root_layer=\"nothing\"", "error 101250"},
        {"WINDOW window=0 drag_layer=\"nothing\"", "error 101250"},
        {"WINDOW_GET window=0 title result->$n", "error 101140"},
        {"WINDOW_GET window=0 x result->$t", "error 101140"},
    };
    int i = 0;
    for (const Case& c : cases) {
        const nv::test::GameRun g = RunWindowGame(
            "err" + std::to_string(i++),
            std::string("global int $n = 0\nglobal text $t = \"\"\nSYSTEM_START:\n  ") + c.line + "\n  END\n", "");
        EXPECT_EQ(g.exitCode, 1) << c.line;
        EXPECT_NE(g.err.find(c.code), std::string::npos) << c.line << "\n" << g.err;
    }
}

}  // namespace

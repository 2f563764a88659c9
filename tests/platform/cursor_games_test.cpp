// CURSOR and INPUT_ENABLE in games under scripted mouse and keys: the system
// cursor's visibility as `--trace` logs it (hidden and shown by the modes,
// the auto-hide delay and its three "shows again" flags, the mouse switch),
// shapes and the layer cursor, and the keyboard and mouse switches on the
// key counters.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/game_run.h"
#include "support/process.h"

namespace fs = std::filesystem;

namespace {

struct CursorChange {
    int frame;
    std::string change;
};

// Runs a game with scripted input and --trace; the cursor lines of the trace.
std::vector<CursorChange> RunCursorGame(const std::string& tag, const std::string& body, const std::string& input,
                                        int frames, nv::test::GameRun* run = nullptr) {
    const fs::path dir =
        nv::test::MakeGameSource("cursor", tag, "global int $v[4] = -1\nSYSTEM_START:\n" + body + "\n  END\n",
                                 "width = 320\nheight = 240\n");
    std::ofstream(dir / "input.txt") << input;
    const nv::test::GameRun g =
        nv::test::BuildAndRunGame(dir, "--input input.txt --trace trace.txt --frames " + std::to_string(frames));
    EXPECT_EQ(g.exitCode, 0) << g.err;
    if (run) *run = g;
    std::vector<CursorChange> out;
    std::istringstream trace(nv::test::ReadAll(dir / "trace.txt"));
    std::string line;
    while (std::getline(trace, line)) {
        const size_t tab = line.find('\t');
        if (line.compare(tab + 1, 7, "cursor\t") == 0) out.push_back({std::stoi(line.substr(0, tab)), line.substr(tab + 8)});
    }
    return out;
}

std::string Describe(const std::vector<CursorChange>& changes) {
    std::string s;
    for (const CursorChange& c : changes) s += std::to_string(c.frame) + ":" + c.change + " ";
    return s;
}

TEST(CursorGames, AutoHideAndWhatShowsItAgain) {
    struct Case {
        const char* what;
        const char* cursor;   // CURSOR parameters
        const char* input;    // after the key that starts the timer
        int showFrame;        // frame the cursor shows again; 0 = stays hidden
    };
    const Case cases[] = {
        {"a move shows it", "", "60 mouse 10 10\n", 60},
        {"movement flag off: the move does not, the click does", "show_on_move=0", "60 mouse 10 10\n70 click 20 20\n", 70},
        {"button flag off: the click does not, the wheel does", "show_on_move=0 show_on_button=0",
         "60 click 20 20\n70 wheel +1\n", 70},
        {"all flags off: it stays hidden", "show_on_move=0 show_on_button=0 show_on_wheel=0",
         "60 click 20 20\n70 wheel +1\n80 mouse 5 5\n", 0},
        {"a move outside the screen does not", "", "60 mouse 10 -200\n", 0},
    };
    int i = 0;
    for (const Case& c : cases) {
        const std::string body = std::string("  CURSOR hide_delay_ms=500 ") + c.cursor + "\n  WAIT frames=200";
        const std::vector<CursorChange> ch =
            RunCursorGame("auto" + std::to_string(i++), body, std::string("5 A down\n6 A up\n") + c.input, 100);
        // A key starts the timer; 500 ms later (30 frames at 60 per second)
        // the cursor hides.
        ASSERT_GE(ch.size(), 1u) << c.what;
        EXPECT_EQ(ch[0].change, "visible 0") << c.what;
        EXPECT_GE(ch[0].frame, 35) << c.what;
        EXPECT_LE(ch[0].frame, 40) << c.what;
        if (c.showFrame == 0) {
            EXPECT_EQ(ch.size(), 1u) << c.what << ": " << Describe(ch);
        } else {
            ASSERT_EQ(ch.size(), 2u) << c.what << ": " << Describe(ch);
            EXPECT_EQ(ch[1].change, "visible 1") << c.what;
            EXPECT_GE(ch[1].frame, c.showFrame) << c.what;
            EXPECT_LE(ch[1].frame, c.showFrame + 1) << c.what;
        }
    }
}

TEST(CursorGames, ModesAndTheMouseSwitch) {
    struct Case {
        const char* what;
        const char* body;
        std::vector<std::string> changes;
    };
    const Case cases[] = {
        {"mode 0 hides it at the next frame and keeps it hidden (no auto-hide)",
         "  CURSOR mode=0\n  WAIT frames=80", {"visible 0"}},
        {"mode 2 shows it again and keeps it shown", "  CURSOR mode=0\n  WAIT frames=10\n  CURSOR mode=2\n  WAIT frames=80",
         {"visible 0", "visible 1"}},
        {"mouse off hides, on shows, on again changes nothing",
         "  INPUT_ENABLE mouse=0\n  WAIT frames=5\n  INPUT_ENABLE mouse=1\n  WAIT frames=5\n  INPUT_ENABLE mouse=1\n  WAIT frames=5",
         {"visible 0", "visible 1"}},
        {"mouse 2 while off stores 2 without showing; a later 0 stores 0 without hiding",
         "  INPUT_ENABLE mouse=0\n  WAIT frames=5\n  INPUT_ENABLE mouse=2\n  WAIT frames=5\n  INPUT_ENABLE mouse=0\n  WAIT frames=5",
         {"visible 0"}},
        {"shapes: a system shape by number, unknown numbers give the arrow",
         "  CURSOR shape=11\n  CURSOR shape=5\n  CURSOR shape=99", {"shape 1", "shape 8", "shape 0"}},
        {"a layer cursor with its hot spot",
         "  LAYER path=\"c\" file=\"cg/none\" priority=1 width=32 height=32\n  CURSOR layer=\"c\" hotspot_x=16 hotspot_y=16",
         {"picture 32x32 hot 16,16"}},
        {"a layer cursor of a missing layer does nothing", "  CURSOR layer=\"nothing\"", {}},
    };
    int i = 0;
    for (const Case& c : cases) {
        // Moves, keys and clicks meanwhile: with auto-hide off none of them
        // may show or hide the cursor.
        const std::vector<CursorChange> ch =
            RunCursorGame("mode" + std::to_string(i++), c.body, "3 A down\n4 A up\n20 mouse 30 30\n25 click 40 40\n", 60);
        std::vector<std::string> got;
        for (const CursorChange& x : ch) got.push_back(x.change);
        EXPECT_EQ(got, c.changes) << c.what << ": " << Describe(ch);
    }
}

TEST(CursorGames, KeyboardAndMouseSwitchesStopTheirCounters) {
    const std::string body = R"(
  INPUT_ENABLE keyboard=0 mouse=0
  WAIT frames=20
  $v[0] = @key_counter_9
  $v[1] = @key_counter_1
  INPUT_ENABLE keyboard=1 mouse=1
  WAIT frames=20
  $v[2] = @key_counter_9
  $v[3] = @key_counter_1)";
    // While both are off, Enter (down from frame 5) and a click at frame 8
    // leave their counters as the first frame left them (-1: released one
    // frame; the mouse codes are not stepped before the window is active).
    // Switched on, the held Enter has counted 20 frames when it is read
    // again and the click of frame 30 was released 11 frames before.
    nv::test::GameRun g;
    RunCursorGame("switches", body, "5 RETURN down\n8 click 10 10\n30 click 10 10\n", 50, &g);
    EXPECT_NE(g.vars.find(R"("values": [-1, 0, 20, -11])"), std::string::npos) << g.vars;
}

}  // namespace

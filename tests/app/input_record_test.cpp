// Session recording: `nvrun --record-input FILE` writes what the engine saw
// in the --input format, and that file replays headless to the same screens.
// Recorded headless from a scripted playthrough of the demo (the recording
// must hold the clicks, the cursor, the close box and the answer to the exit
// question), and in a real window under Xvfb with clicks sent by xdotool.
#include <gtest/gtest.h>

#include "support/process.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace nv::testing {
namespace {

namespace fs = std::filesystem;
using nv::test::ReadAll;
using nv::test::Shell;


class InputRecord : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("nvrt_record_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "a");
        fs::create_directories(dir / "b");
        game = (fs::path(NV_BIN_DIR).parent_path() / "demo").string();
        ASSERT_TRUE(fs::exists(fs::path(game) / "nvbin" / "nvt.nbn")) << "the demo game is not built";
    }
    void TearDown() override { fs::remove_all(dir); }
    // nvrun in the test's folder; its standard error in err.txt.
    int Nvrun(const std::string& options, std::string* err) {
        const int rc = Shell("cd " + dir.string() + " && " + NV_BIN_DIR + "/nvrun " + options + " " + game +
                             " 2>err.txt");
        *err = ReadAll(dir / "err.txt");
        return rc;
    }
    static int Lines(const std::string& text) {
        int n = 0;
        for (char c : text) n += c == '\n';
        return n;
    }
    fs::path dir;
    std::string game;
};

TEST_F(InputRecord, AHeadlessRecordingReplaysToTheSameScreens) {
    std::ofstream(dir / "play.txt") << ReadAll(NV_SOURCE_DIR "/examples/demo-screens/playthrough.txt");
    const std::string shots = "--screenshot 230:park.png --screenshot 330:aoi.png --screenshot 750:sunset.png";
    std::string err;
    ASSERT_EQ(0, Nvrun("--headless --input play.txt --record-input rec.txt --frames 760 --dump-vars a/vars.json " +
                           std::regex_replace(shots, std::regex(":"), ":a/"),
                       &err))
        << err;
    const std::string rec = ReadAll(dir / "rec.txt");
    // The cursor where the playthrough put it (client pixels: the demo's
    // menu bar is above the picture), and the clicks as presses and releases
    // on the frames the engine saw them.
    for (const char* line : {"\n50 mouse 320 318\n", "\n80 button left down\n", "\n81 button left up\n",
                             "\n240 mouse 600 320\n", "\n640 mouse 320 178\n", "\n641 button left up\n"})
        EXPECT_NE(std::string::npos, rec.find(line)) << line << " in\n" << rec;
    EXPECT_NE(std::string::npos, rec.find("# Replay: nvrun --headless --fixed-clock --input rec.txt ")) << rec;

    // Played back with nothing but the recording: the same screens and the
    // same variables.
    ASSERT_EQ(0, Nvrun("--headless --fixed-clock --input rec.txt --frames 760 --dump-vars b/vars.json --expect a " +
                           std::regex_replace(shots, std::regex(":"), ":b/"),
                       &err))
        << err;
    EXPECT_NE(std::string::npos, err.find("3 screenshots match a")) << err;
    EXPECT_EQ(ReadAll(dir / "a" / "vars.json"), ReadAll(dir / "b" / "vars.json"));
}

TEST_F(InputRecord, TheCloseBoxAndTheExitQuestionAreRecorded) {
    // The close box at frame 150, and "no" to "end the game?": the game goes
    // on to the frame limit. (A box without an answer takes its first
    // button: "yes" ends the game there.)
    std::ofstream(dir / "play.txt") << "80 click 320 318\n150 close\n";
    std::string err;
    ASSERT_EQ(0, Nvrun("--headless --input play.txt --answer no --record-input rec.txt --frames 400 "
                       "--frame-log a/frames.txt",
                       &err))
        << err;
    const std::string rec = ReadAll(dir / "rec.txt");
    EXPECT_NE(std::string::npos, rec.find("\n150 close\n")) << rec;
    EXPECT_NE(std::string::npos, rec.find("\nanswer no")) << rec;
    EXPECT_EQ(400, Lines(ReadAll(dir / "a" / "frames.txt")));
    // The recording alone answers the same; without its answer line the
    // game ends on the frame of the close box.
    ASSERT_EQ(0, Nvrun("--headless --fixed-clock --input rec.txt --frames 400 --frame-log b/frames.txt", &err)) << err;
    EXPECT_EQ(400, Lines(ReadAll(dir / "b" / "frames.txt")));
    std::ofstream(dir / "noanswer.txt") << std::regex_replace(rec, std::regex("answer no"), "");
    ASSERT_EQ(0, Nvrun("--headless --fixed-clock --input noanswer.txt --frames 400 --frame-log b/frames.txt", &err))
        << err;
    const int frames = Lines(ReadAll(dir / "b" / "frames.txt"));
    // The close arrives before frame 150 runs.
    EXPECT_EQ(149, frames);
}

// A session played in a real window (Xvfb; xdotool moves and clicks the
// mouse in real time while the window paces its frames), then replayed
// headless: the screenshots of the same frames are equal.
TEST_F(InputRecord, AWindowSessionReplaysHeadless) {
    if (!nv::test::HaveProgram("xvfb-run") || !nv::test::HaveProgram("xdotool")) GTEST_SKIP() << "xvfb-run or xdotool not installed";
    const std::string shots = "--screenshot 200:X/title.png --screenshot 420:X/story.png";
    const fs::path script = dir / "x.sh";
    std::ofstream(script) << "#!/bin/bash\n"
                             "cd '" + dir.string() + "'\n"
                             "'" NV_BIN_DIR "/nvrun' --record-input rec.txt --frames 420 " +
                                 std::regex_replace(shots, std::regex("X/"), "a/") + " '" + game +
                                 "' >run.log 2>&1 &\n"
                                 "pid=$!\n"
                                 "for i in $(seq 300); do w=$(xdotool search --name 'nvrt demo' 2>/dev/null | head -1); "
                                 "[ -n \"$w\" ] && break; sleep 0.1; done\n"
                                 "[ -z \"$w\" ] && { kill $pid; exit 3; }\n"
                                 "sleep 1.5\n"
                                 "xdotool mousemove --window $w 320 318\n"
                                 "sleep 0.5\n"
                                 "xdotool click 1\n"
                                 "sleep 2.5\n"
                                 "xdotool mousemove --window $w 600 320 click 1\n"
                                 "wait $pid\n";
    fs::permissions(script, fs::perms::owner_all);
    const int rc = Shell("timeout 120 xvfb-run -a -s '-screen 0 1280x1024x24' '" + script.string() + "' >'" +
                         (dir / "xvfb.log").string() + "' 2>&1");
    ASSERT_EQ(0, rc) << ReadAll(dir / "xvfb.log") << ReadAll(dir / "run.log");
    const std::string rec = ReadAll(dir / "rec.txt");
    EXPECT_NE(std::string::npos, rec.find(" button left down\n")) << rec << ReadAll(dir / "run.log");
    EXPECT_NE(std::string::npos, rec.find(" mouse 320 318\n")) << rec;
    EXPECT_NE(std::string::npos, rec.find(" mouse 600 320\n")) << rec;
    std::string err;
    ASSERT_EQ(0, Nvrun("--headless --fixed-clock --input rec.txt --frames 420 --expect a " +
                           std::regex_replace(shots, std::regex("X/"), "b/"),
                       &err))
        << err << rec;
    EXPECT_NE(std::string::npos, err.find("2 screenshots match a")) << err;
}

}  // namespace
}  // namespace nv::testing

// nvrun end to end with the host shell: a small game built with nvasm that
// counts left clicks and records where they landed, run headless with
// scripted input and answers, and on a real X display (Xvfb) with xdotool
// clicks and an ImageMagick screenshot.
#include <gtest/gtest.h>

#include "support/process.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Width and height from a PNG's IHDR chunk (0, 0 when it is not a PNG).
std::pair<int, int> PngSize(const fs::path& p) {
    const std::string b = Slurp(p);
    if (b.size() < 24 || b.compare(1, 3, "PNG") != 0) return {0, 0};
    auto be = [&](size_t o) {
        return (uint8_t(b[o]) << 24) | (uint8_t(b[o + 1]) << 16) | (uint8_t(b[o + 2]) << 8) | uint8_t(b[o + 3]);
    };
    return {int(be(16)), int(be(20))};
}


class NvrunHost : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("nv_nvrun_host_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "src");
        Write(dir / "src" / "project.cfg",
              "title = click test\nwidth = 320\nheight = 240\nshow_window = 1\nframe = 1\nresizable = 0\n");
        Write(dir / "src" / "main.nvs",
              "global int $clicks = 0\n"
              "global int $x = -1\n"
              "global int $y = -1\n"
              "global int $frames = 0\n"
              "SYSTEM_START:\n"
              "  loop {\n"
              "    $frames = $frames + 1\n"
              "    if @key_counter_1 == 1 {\n"
              "      $clicks = $clicks + 1\n"
              "      $x = @mouse_x\n"
              "      $y = @mouse_y\n"
              "    }\n"
              "    if $clicks >= 2 {\n"
              "      break\n"
              "    }\n"
              "    WAIT frames=1\n"
              "  }\n"
              "  END\n");
        const std::string build = std::string(NV_BIN_DIR) + "/nvasm build " + (dir / "src").string() + " " +
                                  (dir / "game").string() + " >" + (dir / "nvasm.log").string() + " 2>&1";
        ASSERT_EQ(std::system(build.c_str()), 0) << Slurp(dir / "nvasm.log");
    }
    void TearDown() override { fs::remove_all(dir); }
    int Nvrun(const std::string& args) {
        const std::string cmd = std::string(NV_BIN_DIR) + "/nvrun " + args + " " + (dir / "game").string() + " >" +
                                (dir / "run.log").string() + " 2>&1";
        const int r = std::system(cmd.c_str());
        return WIFEXITED(r) ? WEXITSTATUS(r) : -1;
    }
    // "[clicks, x, y, frames]" from the variable dump.
    std::string Values() {
        const std::string json = Slurp(dir / "vars.json");
        std::string out;
        for (size_t p = json.find("\"values\": ["); p != std::string::npos; p = json.find("\"values\": [", p + 1)) {
            const size_t s = p + 11, e = json.find(']', s);
            out += (out.empty() ? "" : " ") + json.substr(s, e - s);
        }
        return out;
    }
    fs::path dir;
};

TEST_F(NvrunHost, HeadlessClicksReachTheScriptsAndEndCloses) {
    Write(dir / "input.txt", "5 click 100 50\n9 click 30 40\n");
    ASSERT_EQ(Nvrun("--headless --fixed-clock --frames 100 --input " + (dir / "input.txt").string() +
                    " --dump-vars " + (dir / "vars.json").string() + " --screenshot " + (dir / "shot.png").string()),
              0)
        << Slurp(dir / "run.log");
    // Two clicks, the last at (30, 40); END came on frame 9, long before 100.
    EXPECT_EQ(Values(), "2 30 40 9");
    EXPECT_EQ(PngSize(dir / "shot.png"), (std::pair<int, int>{320, 240}));
}

TEST_F(NvrunHost, HeadlessCloseBoxIsAskedAndAnswered) {
    Write(dir / "input.txt", "3 close\n6 close\n");
    ASSERT_EQ(Nvrun("--headless --fixed-clock --frames 50 --answer no,yes --input " + (dir / "input.txt").string() +
                    " --dump-vars " + (dir / "vars.json").string()),
              0);
    const std::string log = Slurp(dir / "run.log");
    EXPECT_NE(log.find("message box: click test|終了します。よろしいですか？|no"), std::string::npos) << log;
    EXPECT_NE(log.find("message box: click test|終了します。よろしいですか？|yes"), std::string::npos) << log;
    // Answered No at frame 3: it kept running; Yes before frame 6 ran ended it.
    EXPECT_EQ(Values(), "0 -1 -1 5");
}

TEST_F(NvrunHost, BadInputFileIsACommandLineError) {
    Write(dir / "input.txt", "5 click 100\n");
    EXPECT_EQ(Nvrun("--headless --input " + (dir / "input.txt").string()), 1);
    EXPECT_NE(Slurp(dir / "run.log").find("input line 1"), std::string::npos);
}

// The frame log: one boundary per frame. On the fixed clock the boundaries
// are the pacing grid itself (16, 17, 16, 17, 17, 16 ... ms apart). On the
// real clock they depend on the machine (a late frame is followed by one
// that does not wait), so only their count and order are checked.
TEST_F(NvrunHost, FrameLogHasOneBoundaryPerFrame) {
    ASSERT_EQ(Nvrun("--headless --fixed-clock --frames 12 --frame-log " + (dir / "fixed.txt").string()), 0)
        << Slurp(dir / "run.log");
    const std::string fixed = Slurp(dir / "fixed.txt");
    EXPECT_EQ(fixed.substr(0, 66), "16.000\n33.000\n49.000\n66.000\n83.000\n99.000\n116.000\n133.000\n149.000\n");

    ASSERT_EQ(Nvrun("--headless --frames 12 --frame-log " + (dir / "real.txt").string()), 0) << Slurp(dir / "run.log");
    auto numbers = [](const std::string& text) {
        std::istringstream in(text);
        std::vector<double> v;
        for (double t; in >> t;) v.push_back(t);
        return v;
    };
    EXPECT_EQ(numbers(fixed).size(), 12u);
    const std::vector<double> real = numbers(Slurp(dir / "real.txt"));
    ASSERT_EQ(real.size(), 12u);
    // The first frame waits for its boundary at least (16 ms after the start).
    EXPECT_GE(real[0], 16.0);
    for (size_t i = 1; i < real.size(); ++i) EXPECT_GE(real[i], real[i - 1]) << "frame " << i + 1;

    EXPECT_EQ(Nvrun("--headless --frames 1 --frame-log " + (dir / "no/such/folder/log.txt").string()), 1);
    EXPECT_NE(Slurp(dir / "run.log").find("cannot write"), std::string::npos);
}

// A real window on Xvfb: xdotool finds it by its title, clicks twice inside
// it, and ImageMagick's import takes a picture of it.
TEST_F(NvrunHost, DesktopWindowOnXvfb) {
    if (!nv::test::HaveProgram("xvfb-run") || !nv::test::HaveProgram("xdotool")) GTEST_SKIP() << "xvfb-run or xdotool not installed";
    const std::string import = nv::test::HaveProgram("import-im6.q16") ? "import-im6.q16" : "import";
    const fs::path script = dir / "x.sh";
    Write(script,
          "#!/bin/bash\n"
          "'" NV_BIN_DIR "/nvrun' --frames 6000 --dump-vars '" + (dir / "vars.json").string() + "' '" +
              (dir / "game").string() + "' >'" + (dir / "run.log").string() + "' 2>&1 &\n"
          "pid=$!\n"
          "for i in $(seq 300); do w=$(xdotool search --name 'click test' 2>/dev/null | head -1); "
          "[ -n \"$w\" ] && break; sleep 0.1; done\n"
          "[ -z \"$w\" ] && { kill $pid; exit 3; }\n"
          "xdotool getwindowgeometry $w >'" + (dir / "geometry.txt").string() + "'\n"
          "sleep 0.3\n" + import + " -window \"$w\" '" + (dir / "window.png").string() + "'\n"
          "xdotool mousemove --window $w 100 50 click 1\n"
          "sleep 0.3\n"
          "xdotool mousemove --window $w 30 40 click 1\n"
          "wait $pid\n");
    fs::permissions(script, fs::perms::owner_all);
    const std::string cmd = "timeout 120 xvfb-run -a -s '-screen 0 1280x1024x24' '" + script.string() + "' >'" +
                            (dir / "xvfb.log").string() + "' 2>&1";
    const int r = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(r) && WEXITSTATUS(r) == 0) << Slurp(dir / "xvfb.log") << Slurp(dir / "run.log");
    EXPECT_NE(Slurp(dir / "geometry.txt").find("Geometry: 320x240"), std::string::npos) << Slurp(dir / "geometry.txt");
    EXPECT_EQ(PngSize(dir / "window.png"), (std::pair<int, int>{320, 240}));
    // Both clicks arrived, the last at (30, 40), and END ended the program
    // well before the frame limit.
    const std::string v = Values();
    EXPECT_EQ(v.substr(0, 7), "2 30 40") << v;
}

}  // namespace

// Screen-saver and packed builds: the switches a screen saver is started
// with, the preview picture carried after the program, the screen-saver
// permission of the scripts, and whole runs of nvrun with a game (and a
// preview) appended by `nvpack embed`.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/host_frame.h"
#include "app/screen_saver.h"
#include "core/report.h"
#include "core/run_flags.h"
#include "platform/windows.h"
#include "resource/embedded.h"
#include "script/interp.h"
#include "script/project_tables.h"
#include "support/bmp.h"
#include "support/process.h"
#include "sys/headless/headless_sys.h"

namespace nv {
namespace {

namespace fs = std::filesystem;

// A 24-bit BMP of w x h whose pixel (x, y) is blue 10x, green 10y, red 200.
std::vector<uint8_t> Bmp24(int w, int h) {
    return test::Bmp24(w, h, [](int x, int y) {
        return std::array<uint8_t, 3>{static_cast<uint8_t>(10 * x), static_cast<uint8_t>(10 * y), 200};
    });
}

void WriteBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
}

TEST(ScreenSaverSwitches, ArgumentsPickTheAction) {
    struct Case {
        std::vector<std::string> args;
        SaverAction action;
        uint64_t window;  // Preview: the window id, 0 when it is not a usable one
    };
    const Case cases[] = {
        {{"/p", "1234"}, SaverAction::Preview, 1234},
        {{"-P", "77"}, SaverAction::Preview, 77},
        {{"/preview", "5"}, SaverAction::Preview, 5},       // only the first letter counts
        {{"/p", "12ab"}, SaverAction::Preview, 0},
        {{"/p", "0"}, SaverAction::Preview, 0},
        {{"/p", "4294967296"}, SaverAction::Preview, 0},    // beyond 32 bits
        {{"/p", "-5"}, SaverAction::Preview, 0},
        {{"/p"}, SaverAction::Run, 0},                      // the handle is missing: run
        {{"/a", "1234"}, SaverAction::End, 0},
        {{"-A", "1"}, SaverAction::End, 0},
        {{"/a"}, SaverAction::Run, 0},
        {{"/c"}, SaverAction::About, 0},
        {{"-C:1234"}, SaverAction::About, 0},
        {{}, SaverAction::About, 0},
        {{"/c", "1"}, SaverAction::Run, 0},
        {{"/s"}, SaverAction::Run, 0},
        {{"/S"}, SaverAction::Run, 0},
        {{"p", "1"}, SaverAction::Run, 0},                  // no switch character
        {{"/", "1"}, SaverAction::Run, 0},                  // too short
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += "[" + a + "]";
        const SaverRequest r = ClassifySaverArguments(c.args);
        EXPECT_EQ(r.action, c.action) << shown;
        if (c.action == SaverAction::Preview) {
            EXPECT_EQ(r.windowValid, c.window != 0) << shown;
            if (c.window) {
                EXPECT_EQ(r.window, c.window) << shown;
            }
        }
    }
}

class PreviewPicture : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("nv_preview_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        fs::remove_all(dir);
        UseHeadlessSys(false);
    }
    // A program file of `program` bytes with a pack and a preview appended.
    AppendedData Build(const std::vector<uint8_t>& preview) {
        const std::vector<uint8_t> program(300, 0x7F), pack(100, 0x55);
        WriteBytes(dir / "prog", AppendGameData(program, pack, preview));
        auto d = FindAppendedData((dir / "prog").string());
        EXPECT_TRUE(d.has_value());
        return d.value_or(AppendedData{});
    }
    // Shows the preview of `d` inside system window `window` on the headless
    // system; RunSaverPreview's result.
    int PreviewIn(const AppendedData& d, uint32_t window) {
        UseHeadlessSys(true);
        g_headless.logBoxes = false;
        SaverRequest request;
        request.action = SaverAction::Preview;
        request.window = window;
        request.windowValid = true;
        return RunSaverPreview((dir / "prog").string(), d, request);
    }
    fs::path dir;
};

TEST_F(PreviewPicture, CarriedAfterTheBlockHeaderAndShownInTheSystemWindow) {
    const std::vector<uint8_t> bmp = Bmp24(5, 3);
    const AppendedData d = Build(bmp);
    EXPECT_EQ(d.previewSize, bmp.size());
    // The pack follows the picture; its bytes are untouched.
    EXPECT_EQ(d.packBase, 300 + kAppendedBlockHeaderSize + bmp.size());
    EXPECT_EQ(d.packEnd - d.packBase, 100u);
    std::vector<uint8_t> read;
    ASSERT_TRUE(ReadPreviewPicture((dir / "prog").string(), d, read));
    EXPECT_EQ(read, bmp);

    ASSERT_EQ(PreviewIn(d, 4242), 0);
    const auto& p = g_headless.preview;
    ASSERT_TRUE(p.shown);
    EXPECT_EQ(p.parent, 4242u);
    ASSERT_EQ(p.w, 5);
    ASSERT_EQ(p.h, 3);
    // Top row first, B G R A.
    const size_t at = (static_cast<size_t>(2) * 5 + 4) * 4;  // x 4, y 2
    EXPECT_EQ(p.pixels[at + 0], 40);
    EXPECT_EQ(p.pixels[at + 1], 20);
    EXPECT_EQ(p.pixels[at + 2], 200);
    // No game window was made for it.
    for (const HeadlessWindow& w : g_headless.windows) EXPECT_FALSE(w.exists);
}

TEST_F(PreviewPicture, SizesThatDoNotFitAreRefused) {
    AppendedData d = Build(Bmp24(2, 2));
    std::vector<uint8_t> read;
    AppendedData grown = d;
    grown.previewSize = static_cast<uint32_t>(d.packEnd - d.blockOffset - kAppendedBlockHeaderSize + 1);
    EXPECT_FALSE(ReadPreviewPicture((dir / "prog").string(), grown, read));
    grown.previewSize = 0xFFFFFFF0u;
    EXPECT_FALSE(ReadPreviewPicture((dir / "prog").string(), grown, read));
    // Up to the footer is still inside the file.
    grown.previewSize = static_cast<uint32_t>(d.packEnd - d.blockOffset - kAppendedBlockHeaderSize);
    EXPECT_TRUE(ReadPreviewPicture((dir / "prog").string(), grown, read));

    // A damaged picture leaves the preview black instead of failing it (the
    // picture reader's report is not shown here).
    const ReportPresenter shown = g_report.present;
    g_report.present = [](int, const std::string&) {};
    std::vector<uint8_t> broken = Bmp24(2, 2);
    broken[28] = 7;
    d = Build(broken);
    EXPECT_EQ(PreviewIn(d, 9), 0);
    EXPECT_TRUE(g_headless.preview.shown);
    EXPECT_EQ(g_headless.preview.w, 0);
    g_report.present = shown;
    g_run = RunFlags{};
    SaverRequest request;  // /p without a usable window id
    request.action = SaverAction::Preview;
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunSaverPreview((dir / "prog").string(), d, request), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("/p needs the decimal id"), std::string::npos);
}

TEST(ScreenSaverPermission, HeldOffOnlyWhileForbiddenAndActiveOutsideSaverBuilds) {
    struct Case {
        uint8_t saverBuild, permission;
        bool active, allowed;
    };
    const Case cases[] = {
        {0, 1, true, true},  {0, 0, true, false}, {0, 0, false, true},
        {1, 0, true, true},  {1, 1, true, true},  {0, 7, true, true},
    };
    for (const Case& c : cases) {
        UseHeadlessSys(true);
        g_headless.logBoxes = false;
        g_hostLoop = HostLoop{};
        g_windowHost = WindowHost{};
        g_windowHost.screenSaverBuild = c.saverBuild;
        g_interp.screensaver = c.permission;
        g_headless.active = c.active;
        ApplyScreenSaverPermission();
        EXPECT_EQ(g_headless.screenSaverAllowed, c.allowed)
            << int(c.saverBuild) << " " << int(c.permission) << " " << c.active;
    }
    // Only changes reach the system: a script that forbids it every frame
    // holds it off once; becoming inactive gives it back.
    UseHeadlessSys(true);
    g_headless.logBoxes = false;
    g_hostLoop = HostLoop{};
    g_windowHost = WindowHost{};
    g_interp.screensaver = 0;
    for (int i = 0; i < 5; ++i) ApplyScreenSaverPermission();
    EXPECT_EQ(g_headless.screenSaverChanges, 1);
    g_headless.active = false;
    ApplyScreenSaverPermission();
    EXPECT_TRUE(g_headless.screenSaverAllowed);
    EXPECT_EQ(g_headless.screenSaverChanges, 2);
    g_interp.screensaver = 1;
    g_hostLoop = HostLoop{};
    g_windowHost = WindowHost{};
    UseHeadlessSys(false);
}

TEST(ScreenSaverBuild, FramedWindowsStayOnTop) {
    g_project.config = ProjectConfig{};
    g_windowHost = WindowHost{};
    g_project.config.windowFrame = 1;
    EXPECT_EQ(SlotWindowStyle(0) & kWsTopmost, 0u);
    g_windowHost.screenSaverBuild = 1;
    EXPECT_NE(SlotWindowStyle(0) & kWsTopmost, 0u);
    EXPECT_NE(SlotWindowStyle(2) & kWsTopmost, 0u);
    // Without the frame the main window is a borderless tool window, as in
    // any build.
    g_project.config.windowFrame = 0;
    EXPECT_EQ(SlotWindowStyle(0), kWsPopup | kWsToolWindow);
    g_project.config = ProjectConfig{};
    g_windowHost = WindowHost{};
}

// ---- whole runs ------------------------------------------------------------

// One game, built into a pack and appended to copies of nvrun: a packed build
// and a screen-saver build with a 4 x 3 preview. The game forbids the screen
// saver on its first frame and allows it again on its third.
class PackedRuns : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = fs::temp_directory_path() / ("nv_packed_runs_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "src");
        std::ofstream(dir / "src" / "project.cfg") << "title = saver\nwidth = 320\nheight = 240\nshow_window = 1\n";
        std::ofstream(dir / "src" / "main.nvs") << "global int $frames = 0\n"
                                                    "global text $args[3]\n"
                                                    "SYSTEM_START:\n"
                                                    "  $args[0] = \"\" + @command_line_count\n"
                                                    "  $args[1] = @command_line[1]\n"
                                                    "  $args[2] = @command_line[2]\n"
                                                    "  TIMER_CONTROL screensaver=0\n"
                                                    "  loop {\n"
                                                    "    $frames = $frames + 1\n"
                                                    "    if $frames == 3 {\n"
                                                    "      TIMER_CONTROL screensaver=1\n"
                                                    "    }\n"
                                                    "    WAIT frames=1\n"
                                                    "  }\n";
        WriteBytes(dir / "preview.bmp", Bmp24(4, 3));
        const std::string bin = NV_BIN_DIR;
        const std::string log = " >>'" + (dir / "build.log").string() + "' 2>&1";
        ok = test::Shell(bin + "/nvasm build --pack '" + (dir / "src").string() + "' '" + (dir / "game").string() +
                         "'" + log) == 0 &&
             test::Shell(bin + "/nvpack embed '" + bin + "/nvrun' '" + (dir / "game/game.npf").string() + "' '" +
                         (dir / "packed").string() + "'" + log) == 0 &&
             test::Shell(bin + "/nvpack embed '" + bin + "/nvrun' '" + (dir / "game/game.npf").string() + "' '" +
                         (dir / "saver").string() + "' --preview '" + (dir / "preview.bmp").string() + "'" + log) == 0;
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }
    void SetUp() override {
        ASSERT_TRUE(ok) << test::ReadAll(dir / "build.log");
        fs::remove(dir / "vars.json");
        fs::remove(dir / "shot.png");
    }
    // Runs a built program headless with the game's arguments `args`; its
    // exit status. Output in run.log. (A packed program takes nvrun's
    // options only before "--".)
    static int Run(const std::string& program, const std::string& args) {
        return test::Shell("cd '" + dir.string() + "' && './" + program + "' --headless --fixed-clock --frames 5 " +
                           "--dump-vars vars.json --screenshot shot.png -- " + args + " >run.log 2>&1");
    }
    static std::string Log() { return test::ReadAll(dir / "run.log"); }
    // Width and height of the screenshot.
    static std::pair<int, int> ShotSize() {
        const std::string b = test::ReadAll(dir / "shot.png");
        if (b.size() < 24) return {0, 0};
        auto be = [&](size_t o) {
            return (uint8_t(b[o]) << 24) | (uint8_t(b[o + 1]) << 16) | (uint8_t(b[o + 2]) << 8) | uint8_t(b[o + 3]);
        };
        return {int(be(16)), int(be(20))};
    }
    static inline fs::path dir;
    static inline bool ok = false;
};

TEST_F(PackedRuns, PackedBuildPlaysItsOwnGame) {
    // No game folder: the game comes from the program file. Arguments are
    // the scripts' (even a screen-saver switch).
    ASSERT_EQ(Run("packed", "/p 1234"), 0) << Log();
    const std::string vars = test::ReadAll(dir / "vars.json");
    EXPECT_NE(vars.find("\"values\": [5]"), std::string::npos) << vars;
    // The scripts see the game's arguments, not nvrun's options before "--".
    EXPECT_NE(vars.find("\"values\": [\"2\", \"/p\", \"1234\"]"), std::string::npos) << vars;
    EXPECT_EQ(ShotSize(), (std::pair<int, int>{320, 240}));
    // Held off from the second frame (the first one forbade it) until the
    // third allowed it again.
    const std::string log = Log();
    const size_t off = log.find("screen saver: held off"), on = log.find("screen saver: allowed");
    ASSERT_NE(off, std::string::npos) << log;
    ASSERT_NE(on, std::string::npos) << log;
    EXPECT_LT(off, on);
    EXPECT_EQ(log.find("preview:"), std::string::npos) << log;
}

TEST_F(PackedRuns, ScreenSaverSwitches) {
    struct Case {
        std::string args;
        int status;
        std::string logged;  // a line the run writes ("" = nothing at all)
    };
    const Case cases[] = {
        {"/p 1234", 0, "preview: window 1234, picture 4x3"},
        {"-P 99", 0, "preview: window 99, picture 4x3"},
        {"/p 12ab", 1, "/p needs the decimal id"},
        {"/a 1234", 0, ""},
        {"/c", 0, "message box: 情報|スクリーンセーバー\n\nVersion 1.00|ok"},
        {"-c:8", 0, "message box: 情報|スクリーンセーバー\n\nVersion 1.00|ok"},
        {"", 0, "message box: 情報|スクリーンセーバー\n\nVersion 1.00|ok"},
    };
    for (const Case& c : cases) {
        fs::remove(dir / "vars.json");
        EXPECT_EQ(Run("saver", c.args), c.status) << c.args << "\n" << Log();
        if (c.logged.empty()) {
            EXPECT_EQ(Log(), "") << c.args;
        } else {
            EXPECT_NE(Log().find(c.logged), std::string::npos) << c.args << "\n" << Log();
        }
        // The game never started: no window, no scripts, no variable dump.
        EXPECT_FALSE(fs::exists(dir / "vars.json")) << c.args;
        EXPECT_FALSE(fs::exists(dir / "shot.png")) << c.args;
    }
}

TEST_F(PackedRuns, ScreenSaverRunCoversTheDesktopAndLeavesTheSaverAlone) {
    ASSERT_EQ(Run("saver", "/s"), 0) << Log();
    EXPECT_NE(test::ReadAll(dir / "vars.json").find("\"values\": [5]"), std::string::npos);
    // The logical size is the desktop's (headless: 1920 x 1080), not the
    // project's 320 x 240.
    EXPECT_EQ(ShotSize(), (std::pair<int, int>{1920, 1080}));
    // The program is the screen saver: the scripts' permission is not applied.
    EXPECT_EQ(Log().find("screen saver:"), std::string::npos) << Log();
}


// The preview on a real X display (Xvfb): the packed game's window stands in
// for the screen-saver settings' preview window; the picture appears at its
// top-left (the rest stays black), and the preview ends when that window goes.
TEST_F(PackedRuns, PreviewInsideAnotherProgramsWindowOnXvfb) {
    if (!test::HaveProgram("xvfb-run") || !test::HaveProgram("xdotool") || !test::HaveProgram("xwininfo"))
        GTEST_SKIP() << "xvfb-run, xdotool or xwininfo not installed";
    const std::string im = test::HaveProgram("convert-im6.q16") ? "-im6.q16" : "";
    if (!test::HaveProgram("import" + im) || !test::HaveProgram("convert" + im)) GTEST_SKIP() << "ImageMagick not installed";
    const fs::path script = dir / "x.sh";
    std::ofstream(script) << "#!/bin/bash\n"
                             "cd '" << dir.string() << "'\n"
                             "./packed --frames 100000 -- >parent.log 2>&1 &\n"
                             "parent=$!\n"
                             // Only the shown window: the desktop backend may replace the
                             // window it first made before showing one.
                             "for i in $(seq 300); do w=$(xdotool search --onlyvisible --name '^saver$' 2>/dev/null "
                             "| head -1); [ -n \"$w\" ] && break; sleep 0.1; done\n"
                             "[ -z \"$w\" ] && { kill -KILL $parent; exit 3; }\n"
                             "./saver /p $w >preview.log 2>&1 &\n"
                             "preview=$!\n"
                             // Until the preview's window is inside the game's (a busy
                             // machine may take a while), then a moment for its paint.
                             "for i in $(seq 100); do xwininfo -children -id $w 2>/dev/null | "
                             "grep -q '[1-9][0-9]* child' && break; sleep 0.1; done\n"
                             "sleep 0.5\n"
                             "import" << im << " -window $w window.png\n"
                             // Gone at once, without a close question.
                             "kill -KILL $parent; wait $parent 2>/dev/null\n"
                             "for i in $(seq 100); do kill -0 $preview 2>/dev/null || break; sleep 0.1; done\n"
                             "kill -0 $preview 2>/dev/null && { kill -KILL $preview; exit 4; }\n"
                             "wait $preview\n";
    fs::permissions(script, fs::perms::owner_all);
    const int r = test::Shell("timeout 120 xvfb-run -a -s '-screen 0 1280x1024x24' '" + script.string() + "' >'" +
                              (dir / "xvfb.log").string() + "' 2>&1");
    ASSERT_EQ(r, 0) << test::ReadAll(dir / "xvfb.log") << test::ReadAll(dir / "preview.log");
    // Pixel colours of the window picture as "r,g,b".
    auto pixel = [&](int x, int y) {
        const std::string out = (dir / "px.txt").string();
        test::Shell("convert" + im + " '" + (dir / "window.png").string() + "' -crop 1x1+" + std::to_string(x) + "+" +
                    std::to_string(y) + " -depth 8 txt:- >'" + out + "' 2>&1");
        const std::string t = test::ReadAll(out);
        const size_t open = t.find('(', t.find('\n')), close = t.find(')', open);
        return open == std::string::npos ? t : t.substr(open + 1, close - open - 1);
    };
    // The 4 x 3 preview: pixel (x, y) is red 200, green 10y, blue 10x.
    EXPECT_EQ(pixel(0, 0), "200,0,0");
    EXPECT_EQ(pixel(3, 2), "200,20,30");
    EXPECT_EQ(pixel(4, 0), "0,0,0");
    EXPECT_EQ(pixel(100, 100), "0,0,0");
}

}  // namespace
}  // namespace nv

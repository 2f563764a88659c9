// Message pages for outside readers: the text output's lines and blank
// lines and the clipboard copy, in-process through the page hook; then
// `nvrun --text-out` on a two-page Japanese game, the file read while the
// first page still waits, and standard output flushed page by page.
#include <gtest/gtest.h>

#include "support/process.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/page_output.h"
#include "base/textconv.h"
#include "graphics/image/image_test_util.h"
#include "graphics/text/message.h"
#include "sys/headless/headless_sys.h"
#include "sys/sys_ops.h"

namespace nv::testing {
namespace {

namespace fs = std::filesystem;
using nv::test::ReadAll;
using nv::test::Shell;

fs::path TempPath(const std::string& tag) {
    return fs::temp_directory_path() / ("nvrt_pages_" + std::to_string(::getpid()) + "_" + tag);
}

std::string Sjis(const char* utf8) { return Utf8ToSjis(utf8).value(); }

TEST(PageOutput, LinesBlankLinesAndTheClipboard) {
    struct Piece {
        const char* utf8;
        bool pageEnds;
    };
    struct Case {
        const char* name;
        std::vector<Piece> pieces;
        const char* file;       // the whole text output afterwards
        const char* clipboard;  // the clipboard afterwards
    } cases[] = {
        {"a page with its own line end", {{"駅のホーム\n", true}}, "駅のホーム\n\n", "駅のホーム"},
        {"a page without one gets it", {{"駅\nホーム", true}}, "駅\nホーム\n\n", "駅\nホーム"},
        {"two pages", {{"一\n", true}, {"二\n", true}}, "一\n\n二\n\n", "二"},
        {"a page in two pieces", {{"あ", false}, {"い\n", true}}, "あい\n\n", "あい"},
        {"an empty page clear writes nothing", {{"", true}, {"あ\n", true}, {"", true}}, "あ\n\n", "あ"},
        {"carriage returns are dropped", {{"A\r\nB", true}}, "A\nB\n\n", "A\r\nB"},
        {"a page left open is ended at close", {{"まだ", false}}, "まだ\n\n", "まだ"},
    };
    UseHeadlessSys(true, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = TempPath("unit");
        g_sys.clipboard.setText("");
        std::string error;
        ASSERT_TRUE(OpenPageOutput({out.string(), true}, &error)) << error;
        ASSERT_EQ(g_messagePageHook, TakePageText);
        for (const Piece& p : c.pieces) g_messagePageHook(Sjis(p.utf8), p.pageEnds);
        ClosePageOutput();
        EXPECT_EQ(g_messagePageHook, nullptr);
        EXPECT_EQ(c.file, ReadAll(out));
        std::string clip;
        EXPECT_TRUE(g_sys.clipboard.getText(clip));
        EXPECT_EQ(c.clipboard, SjisToUtf8(clip));
        fs::remove(out);
    }
    // Off by default: no hook, nothing copied.
    g_sys.clipboard.setText(Sjis("前"));
    std::string error;
    ASSERT_TRUE(OpenPageOutput({}, &error));
    EXPECT_EQ(g_messagePageHook, nullptr);
    ASSERT_TRUE(OpenPageOutput({"", true}, &error));
    ClosePageOutput();
    std::string clip;
    ASSERT_TRUE(g_sys.clipboard.getText(clip));
    EXPECT_EQ("前", SjisToUtf8(clip));
    EXPECT_FALSE(OpenPageOutput({"/nonexistent-folder/text.txt", false}, &error));
    EXPECT_NE(std::string::npos, error.find("cannot write")) << error;
}

// Two pages on a 256 x 96 screen with 16-pixel characters: the second line
// of the first page is 26 characters, wider than the layer, so the display
// wraps it; the text output keeps it one line.
const char* kTwoPages = R"(
SYSTEM_START:
  LAYER path="msg" file="cg/black" priority=10
  FONT size=16 line_height=16
  MESSAGE_SETUP layer="msg" char_delay=10
  | 駅のホームに、
  MESSAGE_SETUP newline=1
  | 夕日が差し込んでいた。ホームの向こうに電車が見える。
  MESSAGE_END
  | 「遅いよ」と彼女は笑った。
  MESSAGE_END
  END
)";

const char* kPage1 = "駅のホームに、\n夕日が差し込んでいた。ホームの向こうに電車が見える。\n\n";
const char* kPage2 = "「遅いよ」と彼女は笑った。\n\n";

fs::path BuildTwoPages(const std::string& tag) {
    const fs::path dir = TempPath(tag);
    fs::remove_all(dir);
    fs::create_directories(dir / "src" / "cg");
    std::ofstream(dir / "src" / "main.nvs") << kTwoPages;
    std::ofstream(dir / "src" / "project.cfg") << "width = 256\nheight = 96\n";
    BmpLayout black;
    black.width = 256;
    black.height = 96;
    black.rows.assign(256 * 3 * 96, 0);
    const std::vector<uint8_t> bmp = MakeBmp(black);
    std::ofstream(dir / "src" / "cg" / "black.bmp", std::ios::binary)
        .write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
    EXPECT_EQ(0, Shell(std::string(NV_BIN_DIR) + "/nvasm build " + (dir / "src").string() + " " +
                       (dir / "out").string() + " 2>" + (dir / "asm.txt").string()))
        << ReadAll(dir / "asm.txt");
    return dir;
}

TEST(PageOutput, NvrunWritesEachPageWhileItIsShown) {
    const fs::path dir = BuildTwoPages("run");
    const std::string nvrun = "cd " + dir.string() + " && " + NV_BIN_DIR + "/nvrun --headless --fixed-clock ";
    // Frame 50: the first page is typed out and waits for the click at 60.
    std::ofstream(dir / "input.txt") << "60 click 10 10\n120 click 10 10\n";
    ASSERT_EQ(0, Shell(nvrun + "--input input.txt --frames 50 --text-out text.txt out 2>err.txt"))
        << ReadAll(dir / "err.txt");
    EXPECT_EQ(kPage1, ReadAll(dir / "text.txt"));
    // To the end: both pages.
    ASSERT_EQ(0, Shell(nvrun + "--input input.txt --text-out text.txt out 2>err.txt")) << ReadAll(dir / "err.txt");
    EXPECT_EQ(std::string(kPage1) + kPage2, ReadAll(dir / "text.txt"));
    EXPECT_EQ(2, Shell(nvrun + "--text-out out 2>err.txt")) << "--text-out needs a value";
    EXPECT_EQ(1, Shell(nvrun + "--text-out " + (dir / "none" / "t.txt").string() + " out 2>err.txt"));
    EXPECT_NE(std::string::npos, ReadAll(dir / "err.txt").find("cannot write")) << ReadAll(dir / "err.txt");
    fs::remove_all(dir);
}

TEST(PageOutput, StandardOutputIsFlushedPageByPage) {
    // No clicks: the game waits on its first page for ever. A reader of
    // standard output (here a file, which stdio would buffer) sees the page
    // while nvrun still runs.
    const fs::path dir = BuildTwoPages("stdout");
    ASSERT_EQ(0, Shell("cd " + dir.string() + " && { " + NV_BIN_DIR +
                       "/nvrun --headless --fixed-clock --text-out - out >text.txt 2>err.txt & echo $! >pid; }"));
    std::string text;
    for (int i = 0; i < 300 && text != kPage1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        text = ReadAll(dir / "text.txt");
    }
    const pid_t pid = std::stoi(ReadAll(dir / "pid"));
    const bool running = ::kill(pid, 0) == 0;
    ::kill(pid, SIGKILL);
    EXPECT_TRUE(running) << "nvrun was still waiting on the page";
    EXPECT_EQ(kPage1, text) << ReadAll(dir / "err.txt");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace nv::testing

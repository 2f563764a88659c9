// Self-voicing: the V key turns it on and off, each new page goes to the
// speech service of the system layer as Japanese (the headless one records
// what it is handed and never speaks), a new page interrupts the one being
// read, the state is remembered for the next run, and without a speech
// service turning it on gives one line on stderr and nothing more.
#include <gtest/gtest.h>

#include "support/process.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/page_output.h"
#include "app/voicing.h"
#include "base/textconv.h"
#include "graphics/image/image_test_util.h"
#include "graphics/text/message.h"
#include "platform/input.h"
#include "platform/window_slots.h"
#include "sys/headless/headless_sys.h"
#include "sys/sys_ops.h"

namespace nv::testing {
namespace {

namespace fs = std::filesystem;
using nv::test::ReadAll;
using nv::test::Shell;

std::string Sjis(const char* utf8) { return Utf8ToSjis(utf8).value(); }

class Voicing : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("nvrt_voicing_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        const char* old = std::getenv("XDG_DATA_HOME");
        if (old) oldDataHome = old;
        hadDataHome = old != nullptr;
        ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        UseHeadlessSys(true, 0);
        g_headless.logBoxes = false;
        LoadVoicingSetting();
        std::string error;
        ASSERT_TRUE(OpenPageOutput({"", false, true}, &error)) << error;
    }
    void TearDown() override {
        ClosePageOutput();
        g_input.counter.fill(0);
        if (hadDataHome) ::setenv("XDG_DATA_HOME", oldDataHome.c_str(), 1);
        else ::unsetenv("XDG_DATA_HOME");
        UseHeadlessSys(false);
        fs::remove_all(dir);
    }
    // One frame in which V is pressed (counter 1) or held (counter > 1).
    static void PressV(int64_t counter = 1) {
        g_input.counter[kVoicingKey] = counter;
        VoicingFrameStep();
        g_input.counter[kVoicingKey] = 0;
    }
    // What the speech service was handed: "[interrupt ]LANG: TEXT" or "cancel".
    static std::vector<std::string> Spoken() {
        std::vector<std::string> out;
        for (const auto& s : g_headless.spoken)
            out.push_back(s.cancel ? "cancel"
                                   : (s.interrupt ? "interrupt " : "") + s.language + ": " + SjisToUtf8(s.sjis));
        return out;
    }
    fs::path dir;
    std::string oldDataHome;
    bool hadDataHome = false;
};

TEST_F(Voicing, TheKeyTurnsReadingOnAndPagesInterruptEachOther) {
    g_messagePageHook(Sjis("今のページ。\n"), true);  // off at first: not read
    EXPECT_TRUE(g_headless.spoken.empty());
    EXPECT_FALSE(VoicingOn());
    PressV();  // the page on screen is read at once
    EXPECT_TRUE(VoicingOn());
    PressV(5);  // still held: no second toggle
    EXPECT_TRUE(VoicingOn());
    g_messagePageHook(Sjis("駅のホームに、\n"), false);
    g_messagePageHook(Sjis("夕日が差し込んでいた。\n"), true);  // the same page, appended
    g_messagePageHook(Sjis("「遅いよ」\n"), true);             // the next page
    PressV();
    EXPECT_FALSE(VoicingOn());
    g_messagePageHook(Sjis("これも読まれない。\n"), true);
    const std::vector<std::string> want = {"interrupt ja: 今のページ。\n", "interrupt ja: 駅のホームに、\n", "ja: 夕日が差し込んでいた。\n",
                                           "interrupt ja: 「遅いよ」\n", "cancel"};
    EXPECT_EQ(want, Spoken());
}

TEST_F(Voicing, TheStateIsRememberedAndShownInTheTitle) {
    SysWindowDesc d;
    d.clientW = 320;
    d.clientH = 240;
    ASSERT_TRUE(g_sys.windows.createWindow(0, d));
    g_slots[0].hasWindow = 1;
    g_slots[0].title = Sjis("駅");
    PressV();
    EXPECT_EQ("on\n", ReadAll(VoicingSettingPath()));
    EXPECT_EQ("駅　［読み上げ：オン］", SjisToUtf8(g_headless.windows[0].title));
    for (int i = 0; i < kVoicingNoteFrames; ++i) VoicingFrameStep();
    EXPECT_EQ("駅", SjisToUtf8(g_headless.windows[0].title)) << "the note shows for a while only";
    // The next run starts with it on.
    LoadVoicingSetting();
    EXPECT_TRUE(VoicingOn());
    PressV();
    EXPECT_EQ("off\n", ReadAll(VoicingSettingPath()));
    EXPECT_EQ("駅　［読み上げ：オフ］", SjisToUtf8(g_headless.windows[0].title));
    LoadVoicingSetting();
    EXPECT_FALSE(VoicingOn());
    g_slots[0] = WindowSlot{};
}

TEST_F(Voicing, WithoutASpeechServiceOneNoteAndNoCrash) {
    g_sys.speech = nullptr;
    ::testing::internal::CaptureStderr();
    PressV();
    g_messagePageHook(Sjis("一\n"), true);
    g_messagePageHook(Sjis("二\n"), true);
    PressV();
    PressV();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ("nvrun: no speech service (speech-dispatcher or espeak-ng): pages are not read aloud\n", err);
    EXPECT_TRUE(VoicingOn());
}

// nvrun headless with V pressed on frame 5, while the first page is being
// typed: both pages handed to the speech service (logged on stderr), the
// second interrupting the first; the next run, without the key, reads from
// the start.
TEST_F(Voicing, NvrunReadsThePagesAfterTheKey) {
    fs::create_directories(dir / "src" / "cg");
    std::ofstream(dir / "src" / "main.nvs") << R"(
SYSTEM_START:
  LAYER path="msg" file="cg/black" priority=10
  MESSAGE_SETUP layer="msg" char_delay=10
  | 駅のホームに、夕日が差し込んでいた。
  MESSAGE_END
  | 「遅いよ」と彼女は笑った。
  MESSAGE_END
  END
)";
    std::ofstream(dir / "src" / "project.cfg") << "width = 256\nheight = 96\n";
    BmpLayout black;
    black.width = 256;
    black.height = 96;
    black.rows.assign(256 * 3 * 96, 0);
    const std::vector<uint8_t> bmp = MakeBmp(black);
    std::ofstream(dir / "src" / "cg" / "black.bmp", std::ios::binary)
        .write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
    ASSERT_EQ(0, Shell(std::string(NV_BIN_DIR) + "/nvasm build " + (dir / "src").string() + " " +
                       (dir / "out").string() + " 2>" + (dir / "asm.txt").string()))
        << ReadAll(dir / "asm.txt");
    const std::string run = "cd " + dir.string() + " && XDG_DATA_HOME=" + (dir / "home").string() + " " +
                            NV_BIN_DIR + "/nvrun --headless --fixed-clock --input input.txt out 2>err.txt";
    std::ofstream(dir / "input.txt") << "5 V down\n6 V up\n60 click 10 10\n120 click 10 10\n";
    ASSERT_EQ(0, Shell(run)) << ReadAll(dir / "err.txt");
    const std::string want =
        "speech (ja, interrupting): 駅のホームに、夕日が差し込んでいた。\\n\n"
        "speech (ja, interrupting): 「遅いよ」と彼女は笑った。\\n\n";
    EXPECT_EQ(want, ReadAll(dir / "err.txt"));
    std::ofstream(dir / "input.txt") << "60 click 10 10\n120 click 10 10\n";
    ASSERT_EQ(0, Shell(run)) << ReadAll(dir / "err.txt");
    EXPECT_EQ(want, ReadAll(dir / "err.txt")) << "remembered from the run before";
}

}  // namespace
}  // namespace nv::testing

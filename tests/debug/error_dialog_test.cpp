// The error dialog of a run: Exit alone outside debug mode; in debug mode
// Edit opens the script at the failing line in the editor ($VISUAL) and the
// dialog stays until Exit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/textconv.h"
#include "debug/error_dialog.h"
#include "support/game_run.h"
#include "sys/headless/headless_sys.h"

namespace fs = std::filesystem;

namespace {

// A game whose fourth line names a layer that does not exist (a report
// that stops the run).
const char* kFailing = R"(global int $n = 0

SYSTEM_START:
  LAYER path="missing" priority=1
  END
)";

// A fake editor named "vim" (so "+LINE FILE" is its form) that records its
// arguments beside itself.
fs::path WriteFakeEditor(const fs::path& dir) {
    fs::create_directories(dir / "editor");
    const fs::path vim = dir / "editor" / "vim";
    std::ofstream(vim) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$0.args\"\n";
    fs::permissions(vim, fs::perms::owner_all);
    return vim;
}

struct EditorEnv {
    explicit EditorEnv(const fs::path& editor) { ::setenv("VISUAL", editor.c_str(), 1); }
    ~EditorEnv() { ::unsetenv("VISUAL"); }
};

std::string Recorded(const fs::path& editor) {
    const fs::path args = editor.string() + ".args";
    for (int i = 0; i < 300 && !fs::exists(args); ++i) usleep(10000);
    return nv::test::ReadAll(args);
}

// In debug mode Edit opens the failing line and the dialog stays until
// Exit; with no answers left the default decides, Edit first and then Exit,
// so a run never keeps reopening the editor. Outside debug mode there is only
// Exit: an "edit" answer presses the default and no editor starts.
TEST(ErrorDialog, ButtonsAnswersAndTheEditor) {
    const struct {
        const char* tag;
        const char* config;
        const char* options;
        bool edited;
    } cases[] = {
        {"debug", "debug = 1\n", "--frames 3 --answer edit,exit", true},
        {"defaults", "debug = 1\n", "--frames 3", true},
        {"release", "debug = 0\n", "--frames 3 --answer edit", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        const fs::path dir = nv::test::MakeGameSource("error_dialog", c.tag, kFailing, c.config);
        const fs::path editor = WriteFakeEditor(dir);
        EditorEnv env(editor);
        const nv::test::GameRun g = nv::test::BuildAndRunGame(dir, c.options);
        EXPECT_EQ(g.exitCode, 1) << g.err;
        EXPECT_NE(g.err.find("nvrt: error"), std::string::npos) << g.err;  // the log line stays
        EXPECT_NE(g.err.find("message box: NARVEL Debug Info.|"), std::string::npos) << g.err;
        EXPECT_NE(g.err.find("|exit\n"), std::string::npos) << g.err;
        EXPECT_EQ(g.err.find("|edit\n") != std::string::npos, c.edited) << g.err;
        if (c.edited) {
            EXPECT_EQ(Recorded(editor), "+4\n" + (fs::canonical(dir / "out") / "main.nvs").string() + "\n");
        } else {
            usleep(200000);
            EXPECT_FALSE(fs::exists(editor.string() + ".args"));
        }
        fs::remove_all(dir);
    }
}

}  // namespace

namespace nv {
namespace {

// The dialog shows at most 2047 bytes of a report and never half of a
// double-byte character, whichever byte the limit falls on.
TEST(ErrorDialogText, LongReportsAreCutAtACharacter) {
    const std::string wide = "\x82\xA0";  // one double-byte character
    for (const std::string& head : {std::string("x"), std::string("xx")}) {
        std::string report = head;
        for (int i = 0; i < 1100; ++i) report += wide;
        UseHeadlessSys(true, 0);
        g_headless.logBoxes = false;
        ShowErrorDialog(101000, report);
        ASSERT_EQ(g_headless.boxLog.size(), 1u);
        std::string shown = head;
        for (size_t n = head.size(); n + 2 <= 2047; n += 2) shown += wide;
        EXPECT_EQ(g_headless.boxLog[0], "NARVEL Debug Info.|" + SjisToUtf8(shown) + "|exit") << head;
    }
}

}  // namespace
}  // namespace nv

// The development loop through the programs: nvrun with a fake compiler in
// the game folder, and with nvasm's own link mode set up by `nvasm dev`.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "debug/fake_compiler.h"
#include "support/process.h"

namespace nv {
namespace {

namespace fs = std::filesystem;
using test::ReadAll;
using test::Shell;

const std::string kBin = NV_BIN_DIR;

class DevLoop : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("nvrt_devloop_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A project whose SYSTEM_START sets $r to `value` (then `extra` lines).
    void WriteSource(const fs::path& src, int value, const std::string& extra = "") {
        fs::create_directories(src);
        std::ofstream(src / "main.nvs") << "global int $r = 0\nSYSTEM_START:\n  $r = " << value << "\n"
                                        << extra << "  END\n";
        std::ofstream(src / "project.cfg") << "sound = 0\nwidth = 128\nheight = 48\n";
    }
    void Build(const fs::path& src, const fs::path& out) {
        ASSERT_EQ(Shell(kBin + "/nvasm build " + src.string() + " " + out.string()), 0);
    }
    // Runs nvrun from dir_ (every output path absolute: the link changes
    // the current directory). The exit status; err and vars are read.
    int Run(const fs::path& game) {
        fs::remove(dir_ / "vars.json");
        const int rc = Shell("cd " + dir_.string() + " && " + kBin + "/nvrun --headless --fixed-clock --frames 10 " +
                             "--dump-vars " + (dir_ / "vars.json").string() + " " + game.string() + " 2>" +
                             (dir_ / "err.txt").string());
        err_ = ReadAll(dir_ / "err.txt");
        vars_ = ReadAll(dir_ / "vars.json");
        return rc;
    }
    bool RIs(int value) const {
        return vars_.find("\"number\": 1000, \"type\": \"int\", \"dims\": [], \"values\": [" + std::to_string(value) +
                          "]") != std::string::npos;
    }

    fs::path dir_;
    std::string err_, vars_;
};

TEST_F(DevLoop, TheCompilersFilesWinOverTheLooseOnes) {
    // The game folder holds a built project setting 1; the compiler hands
    // over one setting 2.
    WriteSource(dir_ / "old", 1);
    Build(dir_ / "old", dir_ / "game");
    WriteSource(dir_ / "new", 2);
    Build(dir_ / "new", dir_ / "compiled");
    test::WriteFakeCompiler(dir_ / "game", {{"mode", "ok"}, {"files", (dir_ / "compiled").string()},
                                            {"log", (dir_ / "log.txt").string()}});
    EXPECT_EQ(Run(dir_ / "game"), 0) << err_;
    EXPECT_TRUE(RIs(2)) << vars_;

    // Without the compiler the loose project runs as it is.
    fs::remove_all(dir_ / "game" / "system");
    EXPECT_EQ(Run(dir_ / "game"), 0) << err_;
    EXPECT_TRUE(RIs(1)) << vars_;
}

TEST_F(DevLoop, AFailedCompileEndsTheRunQuietly) {
    WriteSource(dir_ / "old", 1);
    Build(dir_ / "old", dir_ / "game");
    for (const char* mode : {"fail", "early"}) {
        SCOPED_TRACE(mode);
        test::WriteFakeCompiler(dir_ / "game", {{"mode", mode}, {"log", (dir_ / "log.txt").string()}});
        EXPECT_EQ(Run(dir_ / "game"), 1);
        EXPECT_EQ(err_, "");
        EXPECT_EQ(vars_, "{\"variables\": []}\n");  // nothing ran
    }
}

TEST_F(DevLoop, NvasmLinkModeRunsTheCurrentSources) {
    const fs::path src = dir_ / "src", game = dir_ / "game";
    WriteSource(src, 5, "  $r = $r +\n");
    ASSERT_EQ(Shell(kBin + "/nvasm dev " + src.string() + " " + game.string()), 0);
    const std::string launcher = ReadAll(game / "system" / "VOZiz" / "VOZiz");
    EXPECT_NE(launcher.find(" link '" + src.string() + "'"), std::string::npos) << launcher;

    // A syntax error: nvasm names the file and line, and the run ends.
    EXPECT_EQ(Run(game), 1);
    EXPECT_NE(err_.find("main.nvs:4:"), std::string::npos) << err_;
    EXPECT_EQ(err_.find("nvrt"), std::string::npos) << err_;

    // Fixed: the next run runs it, with nothing compiled into the game folder.
    WriteSource(src, 7);
    EXPECT_EQ(Run(game), 0) << err_;
    EXPECT_TRUE(RIs(7)) << vars_;
    EXPECT_FALSE(fs::exists(game / "nvbin"));
    EXPECT_FALSE(fs::exists(src / "nvbin"));
}

}  // namespace
}  // namespace nv

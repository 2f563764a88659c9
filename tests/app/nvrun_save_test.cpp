// SAVE_DATA and LOAD_DATA in a game built with nvasm and run with nvrun: a
// whole array, a text and an element saved into one file over two writes,
// then loaded back into other variables.
#include <gtest/gtest.h>

#include "support/process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

using nv::test::Shell;
using nv::test::ReadAll;

TEST(NvrunSave, ScriptSavesAndLoadsThroughItsSaveFile) {
    const fs::path dir = fs::temp_directory_path() / ("nvrt_save_game_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "src");
    std::ofstream(dir / "src" / "main.nvs") << R"(
global int $score[3]
global int $back[3]
global int $cell[5]
global text $name = ""
global text $name2 = ""

SYSTEM_START:
  $score[0] = 5
  $score[1] = -6
  $score[2] = 7
  $name = "セーブ"
  SAVE_DATA slot=1 variable->$score
  SAVE_DATA file="Slot01" slot=2 variable->$name
  SAVE_DATA file="slot01.sd" slot=3 variable->$score[2]
  LOAD_DATA file="SLOT01" slot=1 variable->$back
  LOAD_DATA file="slot01" slot=2 variable->$name2
  LOAD_DATA file="slot01" slot=3 variable->$cell[4]
  END
)";
    const std::string bin = NV_BIN_DIR;
    ASSERT_EQ(0, Shell(bin + "/nvasm build " + (dir / "src").string() + " " + (dir / "out").string() + " 2>" +
                       (dir / "asm.txt").string()))
        << ReadAll(dir / "asm.txt");
    const int rc = Shell(bin + "/nvrun --headless --fixed-clock --frames 60 --dump-vars " +
                         (dir / "vars.json").string() + " " + (dir / "out").string() + " 2>" +
                         (dir / "err.txt").string());
    EXPECT_EQ(0, rc) << ReadAll(dir / "err.txt");
    const std::string vars = ReadAll(dir / "vars.json");
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = vars.find(what); at != std::string::npos; at = vars.find(what, at + 1)) ++n;
        return n;
    };
    // $score and $back, $name and $name2 hold the same values; $cell got
    // the element in its last place.
    EXPECT_EQ(2u, count("\"dims\": [3], \"values\": [5, -6, 7]}")) << vars;
    EXPECT_EQ(2u, count("\"values\": [\"セーブ\"]")) << vars;
    EXPECT_EQ(1u, count("\"dims\": [5], \"values\": [0, 0, 0, 0, 7]}")) << vars;
    // One file in the game's save folder, with three records.
    const std::string file = ReadAll(dir / "out" / "save" / "slot01.sd");
    ASSERT_GE(file.size(), 4112u);
    EXPECT_EQ("NVSD", file.substr(0, 4));
    EXPECT_EQ(3, static_cast<unsigned char>(file[8]));
    fs::remove_all(dir);
}

}  // namespace

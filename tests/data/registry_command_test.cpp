// REG_READ in a game: values from the user's registry.ini and from the one
// beside the game (which wins), missing values, number outputs and paths
// without a known root.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/game_run.h"
#include "support/process.h"

namespace fs = std::filesystem;

namespace {

TEST(RegistryGames, ReadsTheFilesInOrder) {
    const fs::path dir = nv::test::MakeGameSource("registry", "read", R"(
global text $t[4] = "-"
global int $n[2] = 5

SYSTEM_START:
  REG_READ key="HKEY_CURRENT_USER/Software/Maker/Game" value_name="InstallPath" result->$t[0]
  REG_READ key="HKEY_CURRENT_USER/Software/Maker/Game" value_name="Nothing" result->$t[1]
  REG_READ key="HKEY_LOCAL_MACHINE" value_name="InstallPath" result->$t[2]
  REG_READ key="hkey_current_user/Software/Maker/Game" value_name="InstallPath" result->$t[3]
  REG_READ key="HKEY_CURRENT_USER/Software/Maker/Game" value_name="InstallPath" result->$n[0]
  REG_READ key="HKEY_CURRENT_USER/Software/Maker/Game" value_name="Nothing" result->$n[1]
  END
)", "");
    fs::create_directories(dir / "config" / "nvrt");
    std::ofstream(dir / "config" / "nvrt" / "registry.ini")
        << "; the user's values\n[HKEY_CURRENT_USER\\Software\\Maker\\Game]\nInstallPath = /home/user/game\n";
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string keep = saved ? saved : "";
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);

    const nv::test::GameRun g = nv::test::BuildAndRunGame(dir, "--frames 2");
    ASSERT_EQ(g.exitCode, 0) << g.err;
    // Found; missing gives the empty text; a path with no root backslash, or a
    // root not spelled as described, does nothing. A number output keeps its
    // value when the value is found and receives 0 when it is missing.
    EXPECT_NE(g.vars.find(R"("values": ["/home/user/game", "", "-", "-"])"), std::string::npos) << g.vars;
    EXPECT_NE(g.vars.find(R"("values": [5, 0])"), std::string::npos) << g.vars;

    // The file beside the game comes first.
    std::ofstream(dir / "out" / "registry.ini") << "[HKEY_CURRENT_USER/Software/Maker/Game]\r\ninstallpath=/opt/game\r\n";
    ASSERT_EQ(nv::test::Shell("cd " + dir.string() + " && " NV_BIN_DIR "/nvrun --headless --fixed-clock --dump-vars vars2.json --frames 2 out 2>err2.txt"), 0);
    const std::string vars = nv::test::ReadAll(dir / "vars2.json");
    EXPECT_NE(vars.find(R"("values": ["/opt/game", "", "-", "-"])"), std::string::npos) << vars;

    if (saved) ::setenv("XDG_CONFIG_HOME", keep.c_str(), 1); else ::unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(dir);
}

}  // namespace

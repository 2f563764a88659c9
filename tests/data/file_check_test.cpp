// FILE_CHECK in a game built with nvasm and run with nvrun: folders, loose
// and packed project files, pictures and sounds by their extensions, sizes,
// names outside the game folder, and the save file a game has written.
#include <gtest/gtest.h>

#include "support/game_run.h"
#include "support/process.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nv::test::ReadAll;
using nv::test::Shell;

// XDG folders of the test's own: the desktop's associations are the ones
// the test writes (none when it writes none).
struct XdgFolders {
    // Each of the four variables is saved first (nullopt if unset). The HOME variables are pointed
    // at folders under root and the DIRS variables at root/none, which is never created, so only
    // files the test writes under root are seen.
    explicit XdgFolders(const fs::path& root) {
        for (const char* var : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"}) {
            const char* v = std::getenv(var);
            saved.emplace_back(var, v ? std::optional<std::string>(v) : std::nullopt);
        }
        fs::create_directories(root / "data" / "mime");
        fs::create_directories(root / "data" / "applications");
        fs::create_directories(root / "config");
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (root / "none").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (root / "none").c_str(), 1);
    }
    // Restores each saved value, or unsets a variable that was unset before construction.
    ~XdgFolders() {
        for (const auto& [var, value] : saved) {
            if (value) ::setenv(var, value->c_str(), 1);
            else ::unsetenv(var);
        }
    }
    // Names are string literals, so the const char* pointers stay valid until restoration.
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
};

TEST(FileCheck, ExistenceAndSizeByMode) {
    // The process id keeps concurrent runs apart, and the removal clears a folder left by an
    // earlier run.
    const fs::path dir = fs::temp_directory_path() / ("nvrt_file_check_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "src" / "cg");
    fs::create_directories(dir / "src" / "se");
    fs::create_directories(dir / "src" / "data" / "sub");
    std::ofstream(dir / "src" / "data" / "sub" / "a.txt") << "a";
    std::ofstream(dir / "src" / "cg" / "room.png") << "not really a picture";
    std::ofstream(dir / "src" / "se" / "bell.wav") << "RIFF";
    std::ofstream(dir / "src" / "data" / "notes.txt") << "0123456789";
    std::ofstream(dir / "outside.txt") << "outside the game";
    // Lives to the end of the test, so both builds run with the overrides.
    const XdgFolders xdg(dir / "xdg");  // no associations: the program is ""
    std::ofstream(dir / "src" / "main.nvs") << R"(
global int $r[16] = -7
global real $size_real = -1.0
global text $program = "x"
global int $slot = 5

SYSTEM_START:
  FILE_CHECK image="cg/room" exists result->$r[0]
  FILE_CHECK image="CG/ROOM.PNG" exists result->$r[1]
  FILE_CHECK image="cg/hall" exists result->$r[2]
  FILE_CHECK sound="se/bell" exists result->$r[3]
  FILE_CHECK sound="cg/room" exists result->$r[4]
  FILE_CHECK file="data/notes.txt" exists result->$r[5]
  FILE_CHECK file="data/notes" exists result->$r[6]
  FILE_CHECK folder="DATA/Sub" exists result->$r[7]
  FILE_CHECK folder="data/notes.txt" exists result->$r[8]
  FILE_CHECK file="data/notes.txt" size result->$r[9]
  FILE_CHECK image="cg/room" size result->$r[10]
  FILE_CHECK file="../outside.txt" exists result->$r[11]
  FILE_CHECK file="save/game.sd" exists result->$r[12]
  SAVE_DATA file="game" slot=1 variable->$slot
  FILE_CHECK file="save/game.sd" exists result->$r[13]
  # Of two names the later parameter decides (image after folder), not the
  # order they are written in: the folder exists, the picture does not.
  FILE_CHECK image="cg/none" folder="data" exists result->$r[14]
  FILE_CHECK file="data/notes.txt" size result->$size_real
  FILE_CHECK file="data/notes.txt" program result->$program
  END
)";
    const std::string bin = NV_BIN_DIR;
    // Loose files, then everything in one pack: project files are found in
    // both, while folders and sizes are those of the file system.
    struct Case {
        const char* build;
        const char* ints;
        const char* real;
    };
    // Expected per slot: "CG/ROOM.PNG" is found despite case and extension, while a sound lookup
    // on the picture, a file name without its extension, a folder lookup on a file and
    // "../outside.txt" give 0. The save file appears only after SAVE_DATA (slots 12 and 13), and
    // $r[15] keeps -7. When packed, the folder check and both sizes read 0.
    const Case cases[] = {
        {"build", "[1, 1, 0, 1, 0, 1, 0, 1, 0, 10, 0, 0, 0, 1, 0, -7]", "[10.0]"},
        {"build --pack", "[1, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, -7]", "[0.0]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.build);
        fs::remove_all(dir / "out");
        // Compiler errors go to asm.txt and are printed if the build fails.
        ASSERT_EQ(0, Shell(bin + "/nvasm " + c.build + " " + (dir / "src").string() + " " + (dir / "out").string() +
                           " 2>" + (dir / "asm.txt").string()))
            << ReadAll(dir / "asm.txt");
        // Runs 30 fixed-clock frames without a window and dumps the variables to vars.json for the
        // checks below.
        ASSERT_EQ(0, Shell(bin + "/nvrun --headless --fixed-clock --frames 30 --dump-vars " +
                           (dir / "vars.json").string() + " " + (dir / "out").string() + " 2>" +
                           (dir / "err.txt").string()))
            << ReadAll(dir / "err.txt");
        const std::string vars = ReadAll(dir / "vars.json");
        EXPECT_NE(std::string::npos, vars.find(std::string("\"values\": ") + c.ints)) << vars;
        EXPECT_NE(std::string::npos, vars.find(std::string("\"type\": \"real\", \"dims\": [], \"values\": ") + c.real))
            << vars;
        // $program is "" because no association files exist under the test's folders.
        EXPECT_NE(std::string::npos, vars.find("\"type\": \"text\", \"dims\": [], \"values\": [\"\"]")) << vars;
    }
    fs::remove_all(dir);
}

// The associated program comes from the desktop's MIME globs and default
// applications; folders, missing files and number outputs get none.
TEST(FileCheck, AssociatedProgramFromTheDesktopDefaults) {
    const fs::path dir = nv::test::MakeGameSource("file_check", "program", R"(
global text $p[5] = "-"
global int $n = 7

SYSTEM_START:
  FILE_CHECK file="Data/Notes.TXT" program result->$p[0]
  FILE_CHECK file="data/picture.xyz" program result->$p[1]
  FILE_CHECK file="data/missing.txt" program result->$p[2]
  FILE_CHECK folder="data" program result->$p[3]
  FILE_CHECK file="data/notes.txt" program result->$p[4]
  FILE_CHECK file="data/notes.txt" program result->$n
  END
)", "");
    fs::create_directories(dir / "src" / "data");
    std::ofstream(dir / "src" / "data" / "notes.txt") << "notes";
    std::ofstream(dir / "src" / "data" / "picture.xyz") << "?";
    const XdgFolders xdg(dir / "xdg");
    // Format is weight:type:pattern. *.txt maps to text/plain at weight 50 over text/x-other at
    // 10.
    std::ofstream(dir / "xdg" / "data" / "mime" / "globs2")
        << "# weight:type:pattern\n50:text/plain:*.txt\n10:text/x-other:*.txt\n50:text/plain:*.text\n";
    // missing.desktop has no file, and the expected result is the notes program, so lookup moves
    // past the missing entry to notes.desktop.
    std::ofstream(dir / "xdg" / "config" / "mimeapps.list")
        << "[Default Applications]\ntext/plain=missing.desktop;notes.desktop;\n";
    const fs::path program = dir / "bin" / "notes-editor";
    fs::create_directories(program.parent_path());
    std::ofstream(program) << "#!/bin/sh\n";
    // owner_all includes execute permission for the owner.
    fs::permissions(program, fs::perms::owner_all);
    // The expected result is the program path alone, without "--new %F".
    std::ofstream(dir / "xdg" / "data" / "applications" / "notes.desktop")
        << "[Desktop Entry]\nName=Notes\nExec=" << program.string() << " --new %F\n";
    const nv::test::GameRun g = nv::test::BuildAndRunGame(dir, "--frames 3");
    ASSERT_EQ(g.exitCode, 0) << g.err;
    const std::string p = program.string();
    // "Data/Notes.TXT" resolves to the notes program. The .xyz file with no type, the missing file
    // and the folder give "".
    EXPECT_NE(g.vars.find("\"values\": [\"" + p + "\", \"\", \"\", \"\", \"" + p + "\"]"), std::string::npos) << g.vars;
    // The int output $n is set to 0 rather than keeping 7.
    EXPECT_NE(g.vars.find("\"values\": [0]"), std::string::npos) << g.vars;
    fs::remove_all(dir);
}

}  // namespace

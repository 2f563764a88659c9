// FILE_OP in games built with nvasm and run with nvrun: export names,
// formats and their clamps, folders, copies, save-data deletion, preloading,
// and paths that leave the game folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/bmp.h"
#include "support/game_run.h"
#include "support/recording_program.h"

namespace {

namespace fs = std::filesystem;
using nv::test::Bmp24;
using nv::test::BuildAndRunGame;
using nv::test::GameRun;
using nv::test::MakeGameSource;
using nv::test::ReadAll;
using nv::test::RecordedBy;
using nv::test::WriteRecordingProgram;

// The compression level class a zlib stream header records (FLEVEL: 0 for
// levels 0-1, 1 for 2-5, 2 for 6, 3 for 7-9), from a PNG's first IDAT.
int PngZlibLevelClass(const std::string& png) {
    const size_t idat = png.find("IDAT");
    if (idat == std::string::npos || idat + 6 > png.size()) return -1;
    return static_cast<uint8_t>(png[idat + 5]) >> 6;
}

// The first (DC) value of a JPEG's first quantisation table.
int JpegFirstQuantiser(const std::string& jpg) {
    const size_t dqt = jpg.find("\xFF\xDB");
    if (dqt == std::string::npos || dqt + 6 > jpg.size()) return -1;
    return static_cast<uint8_t>(jpg[dqt + 5]);
}

std::string Magic(const fs::path& p) { return ReadAll(p).substr(0, 2); }

TEST(FileOp, ExportNamesFormatsAndClamps) {
    const fs::path dir = MakeGameSource("file_op", "export", R"(
SYSTEM_START:
  LAYER path="pic" file="cg/pic" priority=1
  FILE_OP folder="Shot" make_folder
  FILE_OP path="Shot/Pic" export_layer="pic"
  FILE_OP path="a" export_layer="pic" format_bmp=1 format_jpeg=1
  FILE_OP path="b" export_layer="pic" format_bmp=0
  FILE_OP path="c" export_layer="pic" format_bmp=1
  FILE_OP path="d" export_layer="pic" format_bmp=1 format_png=1
  FILE_OP path="e.PNG" export_layer="pic"
  FILE_OP path="f" export_layer="pic" quality=12
  FILE_OP path="g" export_layer="pic" quality=-3
  FILE_OP path="h" export_layer="pic" format_jpeg=1 quality=0
  FILE_OP path="i" export_layer="pic" format_jpeg=1 quality=150
  FILE_OP path="j" export_layer="pic" format_jpeg=1
  END
)", "");
    nv::test::WriteBytes(dir / "src" / "cg" / "pic.bmp", Bmp24(8, 4, 10, 20, 30));
    const GameRun g = BuildAndRunGame(dir, "--frames 3");
    ASSERT_EQ(g.exitCode, 0) << g.err;
    const fs::path out = dir / "out";
    EXPECT_EQ(Magic(out / "shot" / "pic.png"), "\x89P");
    EXPECT_EQ(Magic(out / "a.jpg"), "\xFF\xD8");  // BMP, then JPEG: the last rule wins
    EXPECT_EQ(Magic(out / "b.png"), "\x89P");
    EXPECT_EQ(Magic(out / "c.bmp"), "BM");
    EXPECT_EQ(Magic(out / "d.png"), "\x89P");
    EXPECT_EQ(Magic(out / "e.png"), "\x89P");
    EXPECT_FALSE(fs::exists(out / "e.png.png"));
    EXPECT_FALSE(fs::exists(out / "a.bmp"));
    // PNG levels: default 5, 12 taken as 9, -3 as 0.
    EXPECT_EQ(PngZlibLevelClass(ReadAll(out / "b.png")), 1);
    EXPECT_EQ(PngZlibLevelClass(ReadAll(out / "f.png")), 3);
    EXPECT_EQ(PngZlibLevelClass(ReadAll(out / "g.png")), 0);
    // JPEG qualities: 0 taken as 1 (the coarsest baseline table), 150 as
    // 100 (all ones), default 90.
    EXPECT_EQ(JpegFirstQuantiser(ReadAll(out / "h.jpg")), 255);
    EXPECT_EQ(JpegFirstQuantiser(ReadAll(out / "i.jpg")), 1);
    EXPECT_EQ(JpegFirstQuantiser(ReadAll(out / "j.jpg")), 3);
    fs::remove_all(dir);
}

TEST(FileOp, FoldersCopiesAndSaveDataDeletion) {
    const fs::path dir = MakeGameSource("file_op", "files", R"(
SYSTEM_START:
  FILE_OP folder="New/Deep/Er" make_folder
  FILE_OP folder="KEEP/sub" make_folder
  FILE_OP path="data/notes.txt" copy_to="data/copy.txt" copy
  FILE_OP path="Data/Notes.txt" copy_to="data/old.txt" copy
  FILE_OP path="Save1" delete
  FILE_OP path="save2.sd" delete
  FILE_OP path="sdfolder" delete
  FILE_OP folder="keep" delete
  FILE_OP folder="new/deep/er/" delete
  END
)", "");
    const fs::path src = dir / "src";
    fs::create_directories(src / "keep");
    fs::create_directories(src / "data");
    fs::create_directories(src / "sdfolder.sd");
    std::ofstream(src / "keep" / "x.txt") << "x";
    std::ofstream(src / "sdfolder.sd" / "x.txt") << "x";
    std::ofstream(src / "data" / "notes.txt") << "notes";
    std::ofstream(src / "data" / "old.txt") << "an older and longer text";
    std::ofstream(src / "save1") << "not save data";
    std::ofstream(src / "save1.sd") << "save data";
    std::ofstream(src / "save2.sd") << "save data";
    const GameRun g = BuildAndRunGame(dir, "--frames 3");
    ASSERT_EQ(g.exitCode, 0) << g.err;
    const fs::path out = dir / "out";
    EXPECT_TRUE(fs::is_directory(out / "new" / "deep"));
    EXPECT_FALSE(fs::exists(out / "new" / "deep" / "er"));  // made, then removed while empty
    EXPECT_TRUE(fs::is_directory(out / "keep" / "sub"));    // the folder that was there, in any case
    EXPECT_TRUE(fs::exists(out / "keep" / "x.txt"));        // a folder with files stays
    EXPECT_EQ(ReadAll(out / "data" / "copy.txt"), "notes");
    EXPECT_EQ(ReadAll(out / "data" / "old.txt"), "notes");  // replaced
    EXPECT_FALSE(fs::exists(out / "save1.sd"));
    EXPECT_EQ(ReadAll(out / "save1"), "not save data");     // only save data goes
    EXPECT_FALSE(fs::exists(out / "save2.sd"));
    EXPECT_TRUE(fs::exists(out / "sdfolder.sd" / "x.txt"));  // a folder named like save data stays
    fs::remove_all(dir);
}

// A preloaded picture is what later loads get, even after the file on disk
// was replaced; a repeat keeps the first bytes.
TEST(FileOp, PreloadedPicturesServeLaterLoads) {
    const fs::path dir = MakeGameSource("file_op", "preload", R"(
global int $w[3]
SYSTEM_START:
  FILE_OP path="CG/Room" preload_image=2
  FILE_OP path="cg/wide.bmp" copy_to="cg/room.bmp" copy
  FILE_OP path="cg/room" preload_image=2
  FILE_OP path="cg/missing" preload_image=1 preload_sound=4
  LAYER path="a" file="cg/room" priority=1
  LAYER_GET path="a" width result->$w[0]
  LAYER path="b" file="cg/wide" priority=2
  LAYER_GET path="b" width result->$w[1]
  $w[2] = 1
  END
)", "");
    nv::test::WriteBytes(dir / "src" / "cg" / "room.bmp", Bmp24(4, 4, 0, 0, 255));
    nv::test::WriteBytes(dir / "src" / "cg" / "wide.bmp", Bmp24(9, 2, 255, 0, 0));
    const GameRun g = BuildAndRunGame(dir, "--frames 3");
    ASSERT_EQ(g.exitCode, 0) << g.err;
    EXPECT_NE(g.vars.find("\"values\": [4, 9, 1]"), std::string::npos) << g.vars;
    EXPECT_EQ(g.err.find("cg\\missing"), std::string::npos) << g.err;  // a name that finds no file is quiet
    fs::remove_all(dir);
}

// Paths that leave the game folder are refused with a report that stops the
// game; nothing outside is made, copied or deleted.
TEST(FileOp, PathsOutsideTheGameFolderAreRefused) {
    const fs::path root = fs::temp_directory_path() / ("nvrt_file_op_outside_" + std::to_string(::getpid()));
    struct Case {
        const char* tag;
        std::string line;
    } cases[] = {
        {"export", "FILE_OP path=\"../outside\" export_layer=\"pic\""},
        {"exportabs", "FILE_OP path=\"" + (root / "abs").string() + "\" export_layer=\"pic\""},
        {"folder", "FILE_OP folder=\"../made/\" make_folder"},
        {"folderabs", "FILE_OP folder=\"" + (root / "made").string() + "\" make_folder"},
        {"copyto", "FILE_OP path=\"inside.txt\" copy_to=\"..\\\\copied.txt\" copy"},
        {"copyfrom", "FILE_OP path=\"../victim.txt\" copy_to=\"stolen.txt\" copy"},
        {"delete", "FILE_OP path=\"../victim\" delete"},
        {"deleteabs", "FILE_OP path=\"" + (root / "victim").string() + "\" delete"},
        {"rmdir", "FILE_OP folder=\"sub/../../emptydir\" delete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        fs::remove_all(root);
        fs::create_directories(root);
        std::ofstream(root / "victim.sd") << "victim";
        const fs::path dir = MakeGameSource("file_op_outside", c.tag,
                                            "SYSTEM_START:\n  LAYER path=\"pic\" file=\"cg/pic\" priority=1\n  " +
                                                c.line + "\n  END\n",
                                            "");
        std::ofstream(dir / "src" / "inside.txt") << "inside";
        nv::test::WriteBytes(dir / "src" / "cg" / "pic.bmp", Bmp24(2, 2, 0, 0, 0));
        // Beside the game folder (dir/out): what "../" would reach.
        fs::create_directories(dir / "emptydir");
        std::ofstream(dir / "victim.txt") << "victim";
        std::ofstream(dir / "victim.sd") << "victim";
        const GameRun g = BuildAndRunGame(dir, "--frames 3");
        EXPECT_EQ(g.exitCode, 1) << g.err;
        EXPECT_NE(g.err.find("ゲームのフォルダの外"), std::string::npos) << g.err;
        EXPECT_FALSE(fs::exists(dir / "outside.png"));
        EXPECT_FALSE(fs::exists(root / "abs.png"));
        EXPECT_FALSE(fs::exists(dir / "made"));
        EXPECT_FALSE(fs::exists(root / "made"));
        EXPECT_FALSE(fs::exists(dir / "copied.txt"));
        EXPECT_FALSE(fs::exists(dir / "out" / "stolen.txt"));
        EXPECT_TRUE(fs::exists(root / "victim.sd"));
        EXPECT_TRUE(fs::exists(dir / "victim.sd"));
        EXPECT_TRUE(fs::exists(dir / "emptydir"));
        fs::remove_all(dir);
    }
    fs::remove_all(root);
}

// Opening: a program of the game starts in the game folder with its
// parameter text split into arguments; documents and addresses go to the
// opener (NV_OPENER here), a document as its absolute path, an address as
// written; open-and-wait holds the script until the program has ended; a
// name that finds nothing starts nothing.
TEST(FileOp, OpensProgramsDocumentsAndAddresses) {
    const fs::path dir = MakeGameSource("file_op", "open", R"(
SYSTEM_START:
  FILE_OP path="Tools/Record" open arguments="one  \"two three\" x"
  FILE_OP path="tools/slow" open_wait
  FILE_OP path="tools/slow.args" copy_to="after_wait.txt" copy
  FILE_OP path="Manual/Index.html" open
  FILE_OP path="missing.html" open
  END
)", "");
    const fs::path src = dir / "src";
    fs::create_directories(src / "tools");
    fs::create_directories(src / "manual");
    std::ofstream(src / "manual" / "index.html") << "<p>";
    const fs::path opener = dir / "opener";
    WriteRecordingProgram(opener);
    ::setenv("NV_OPENER", opener.c_str(), 1);
    WriteRecordingProgram(src / "tools" / "record");
    WriteRecordingProgram(src / "tools" / "slow", "0.3");
    const fs::path out = dir / "out";  // nvasm copies the loose files, modes too
    const GameRun g = BuildAndRunGame(dir, "--frames 3");
    ::unsetenv("NV_OPENER");
    ASSERT_EQ(g.exitCode, 0) << g.err;
    const std::string game = fs::canonical(out).string();
    EXPECT_EQ(RecordedBy(out / "tools" / "record"), game + "\none\ntwo three\nx\n");
    EXPECT_EQ(ReadAll(out / "after_wait.txt"), game + "\n\n");  // the script went on only once it had ended
    EXPECT_EQ(RecordedBy(opener), game + "\n" + game + "/manual/index.html\n");
    fs::remove_all(dir);
}

// An address keeps its case and separators; only the opener sees it.
TEST(FileOp, AddressesGoToTheOpenerAsWritten) {
    const fs::path dir = MakeGameSource("file_op", "address", R"(
SYSTEM_START:
  FILE_OP path="https://Example.com/Path/A?b=C" open_wait
  END
)", "");
    const fs::path opener = dir / "opener";
    WriteRecordingProgram(opener);
    ::setenv("NV_OPENER", opener.c_str(), 1);
    const GameRun g = BuildAndRunGame(dir, "--frames 3");
    ::unsetenv("NV_OPENER");
    ASSERT_EQ(g.exitCode, 0) << g.err;
    const std::string recorded = ReadAll(opener.string() + ".args");  // waited for: already written
    EXPECT_NE(recorded.find("\nhttps://Example.com/Path/A?b=C\n"), std::string::npos) << recorded;
    fs::remove_all(dir);
}

}  // namespace

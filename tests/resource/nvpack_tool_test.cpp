// The nvpack program end to end: what it writes, the runtime reads, and `cat`
// delivers exactly what LoadProjectFile would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "pack_test_util.h"
#include "resource_fixture.h"

namespace nv {
namespace {

using testing::GameFolderTest;
using testing::Noise;

// Runs the built nvpack binary from NV_BIN_DIR as a child process and inspects its exit code,
// captured output and the files it writes under the fixture folder.
class NvpackToolTest : public GameFolderTest {
protected:
    std::string out, err;

    // Output goes through files in dir rather than pipes; out and err are refreshed on every call.
    // The return value is the exit status, or -1 if the process did not exit normally.
    int Run(const std::string& args) {
        std::string cmd = std::string(NV_BIN_DIR) + "/nvpack " + args + " >" + (dir / "stdout").string() +
                          " 2>" + (dir / "stderr").string();
        int rc = std::system(cmd.c_str());
        out = ReadText(dir / "stdout");
        err = ReadText(dir / "stderr");
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    static std::string ReadText(const std::filesystem::path& p) {
        std::ifstream f(p, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // Single quotes keep paths containing spaces or backslashes as one shell argument.
    std::string Q(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

    // Packs src/ with --zlib --repair into game/data.npf; returns the image.
    std::vector<uint8_t> PackSource() {
        // EXPECT rather than ASSERT, because an ASSERT cannot be used in a helper that returns a
        // value; a failure still records the tool's stderr.
        EXPECT_EQ(Run("create " + Q(dir / "game/data.npf") + " " + Q(dir / "src") + " --zlib --repair"), 0) << err;
        std::ifstream f(dir / "game/data.npf", std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }
};

TEST_F(NvpackToolTest, CatRepairsOneCorruptByteAndRefusesTwoBlocks) {
    auto script = Noise(6000, 11);
    WriteFile("src/NVBIN/nvc.nbn", script);
    WriteFile("src/cg/bg.png", Noise(100, 12));
    std::filesystem::create_directories(dir / "game");
    auto pack = PackSource();
    // List lines are name, kind, storage, unpacked size and stored size, tab-separated. Names come
    // out lower-cased with backslashes, so "src/NVBIN/nvc.nbn" lists as "nvbin\nvc.nbn", and the
    // two entries appear sorted by name.
    ASSERT_EQ(Run("list " + Q(dir / "game/data.npf")), 0);
    EXPECT_EQ(out, "cg\\bg.png\tpng\tzlib\t100\t" + std::to_string(testing::FindEntry(pack, "cg\\bg.png").fields.storedSize) +
                       "\nnvbin\\nvc.nbn\tother\tzlib\t6000\t" +
                       std::to_string(testing::FindEntry(pack, "nvbin\\nvc.nbn").fields.storedSize) + "\n");

    auto spot = testing::FindEntry(pack, "nvbin\\nvc.nbn");
    auto damaged = pack;
    // One flipped bit inside the stored script is within what repair data mends: cat still
    // delivers the original with empty stderr, and verify marks the entry as repaired.
    damaged[spot.fields.dataOffset + 1500] ^= 0x01;
    WriteFile("game/data.npf", damaged);
    ASSERT_EQ(Run("cat " + Q(dir / "game") + " 'nvbin\\nvc.nbn'"), 0) << err;
    EXPECT_EQ(out, Str(script));
    EXPECT_EQ(err, "");
    ASSERT_EQ(Run("verify " + Q(dir / "game/data.npf")), 0);
    EXPECT_NE(out.find("nvbin\\nvc.nbn\trepaired"), std::string::npos);

    // A second flip at a distant offset puts damage in two places. Now cat exits 1 with empty
    // stdout and a damage message, verify exits 1, and the untouched cg entry is still reported
    // intact.
    damaged[spot.fields.dataOffset + 3000] ^= 0x01;
    WriteFile("game/data.npf", damaged);
    EXPECT_EQ(Run("cat " + Q(dir / "game") + " nvbin/nvc.nbn"), 1);
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find("パックファイル中に破損ファイルが見つかりました。"), std::string::npos) << err;
    EXPECT_NE(err.find("File = nvbin\\nvc.nbn"), std::string::npos) << err;
    EXPECT_EQ(Run("verify " + Q(dir / "game/data.npf")), 1);
    EXPECT_NE(out.find("nvbin\\nvc.nbn\tdamaged"), std::string::npos);
    EXPECT_NE(out.find("cg\\bg.png\tintact"), std::string::npos);
}

TEST_F(NvpackToolTest, ExtractAndEmbedRoundTrip) {
    auto a = Noise(2000, 21);
    WriteFile("src/a.bin", a);
    WriteFile("src/sub/b.txt", std::string("bee"));
    std::filesystem::create_directories(dir / "game");
    PackSource();
    ASSERT_EQ(Run("extract " + Q(dir / "game/data.npf") + " " + Q(dir / "x")), 0) << err;
    EXPECT_EQ(ReadText(dir / "x/a.bin"), Str(a));
    EXPECT_EQ(ReadText(dir / "x/sub/b.txt"), "bee");

    WriteFile("prog", std::string("#!/bin/sh\necho program\n"));
    // embed writes a new bundle from the program and the pack; the bundle is then usable wherever
    // a game folder is accepted.
    ASSERT_EQ(Run("embed " + Q(dir / "prog") + " " + Q(dir / "game/data.npf") + " " + Q(dir / "bundle")), 0) << err;
    // A loose file beside the program loses to the embedded pack.
    WriteFile("sub/b.txt", std::string("loose"));
    ASSERT_EQ(Run("cat " + Q(dir / "bundle") + " 'sub\\b.txt'"), 0) << err;
    EXPECT_EQ(out, "bee");
    ASSERT_EQ(Run("list " + Q(dir / "bundle")), 0) << err;
    EXPECT_NE(out.find("sub\\b.txt\tother"), std::string::npos);
    // The bare program has no appended pack, so the lookup fails with exit status 1.
    EXPECT_EQ(Run("cat " + Q(dir / "prog") + " a.bin"), 1);
}

TEST_F(NvpackToolTest, ExtractRefusesNamesThatLeaveTheFolder) {
    auto pack = testing::MakePack({{"..\\evil.txt", testing::Bytes("x")}, {"ok.txt", testing::Bytes("y")}});
    WriteFile("p.npf", pack);
    // Extraction exits 1 because of the escaping name, yet still writes the valid entry, and
    // nothing is created beside the target folder.
    EXPECT_EQ(Run("extract " + Q(dir / "p.npf") + " " + Q(dir / "x")), 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "evil.txt"));
    EXPECT_EQ(ReadText(dir / "x/ok.txt"), "y");
}

}  // namespace
}  // namespace nv

/*
 * Tests BuildPackIndex, which finds .npf packs in the game folder and its pac folder and merges
 * their directories into g_packIndex, along with the lookups that use that index. Update packs
 * replace entries in slot order. Header faults, duplicate entries and too many packs are reported
 * with distinct codes, and lookup confirms the hash by comparing names. Separate cases show loose
 * files beating packs in the normal mode, while a pack appended to the program file via
 * AppendGameData and UseAppendedData is asked first and hides the folder's packs. A final plain
 * test checks the footer rules of ParseAppendedData.
 */
#include <gtest/gtest.h>

#include "base/textconv.h"
#include "base/zutil.h"
#include "pack_test_util.h"
#include "resource/embedded.h"
#include "resource_fixture.h"

namespace nv {
namespace {

using testing::Bytes;
using testing::GameFolderTest;
using testing::MakePack;

class PackIndexTest : public GameFolderTest {
protected:
    // Returns the data, or "<rc N>" text, so a failed load shows its return code in the mismatch
    // message instead of an empty string.
    std::string Load(std::string_view name) {
        FileRef ref;
        int rc = LoadProjectFile(ref, name, true, true);
        return rc == 0 ? Str(ref.data) : "<rc " + std::to_string(rc) + ">";
    }
};

// update1 sits in pac while update2 sits at the top, yet slot numbers decide order: pack names are
// stored lower-cased with a ".\" prefix and listed data, update1, update2. The last writer of
// cg\a.png is update2.
TEST_F(PackIndexTest, UpdatePacksOverrideInSlotOrder) {
    WriteFile("data.npf", MakePack({{"cg\\a.png", Bytes("base")}, {"cg\\b.png", Bytes("keep")}}));
    WriteFile("update2.npf", MakePack({{"cg\\a.png", Bytes("second")}}));
    // Found later in the search (inside pac) but still added before slot 2.
    WriteFile("pac/Update1.NPF", MakePack({{"cg\\a.png", Bytes("first")}, {"cg\\c.png", Bytes("new")}}));
    ASSERT_EQ(BuildPackIndex(), 0);
    EXPECT_EQ(Load("cg\\a.png"), "second");
    EXPECT_EQ(Load("cg\\b.png"), "keep");
    EXPECT_EQ(Load("cg\\c.png"), "new");
    // The overridden entries are gone from the index, not merely shadowed.
    EXPECT_EQ(g_packIndex.entryCount(), 3u);
    ASSERT_EQ(g_packIndex.packs.size(), 3u);
    EXPECT_EQ(g_packIndex.packs[0].name, ".\\data.npf");
    EXPECT_EQ(g_packIndex.packs[1].name, ".\\pac\\update1.npf");
    EXPECT_EQ(g_packIndex.packs[2].name, ".\\update2.npf");
    EXPECT_EQ(g_report.reportCount, 0);
}

// The bad update pack is reported with 104120 and its name in brackets, and the stop flag is set.
// The build still returns 0, and update3 supplies the entry.
TEST_F(PackIndexTest, BadUpdatePackIsReportedButTheBuildGoesOn) {
    WriteFile("data.npf", MakePack({{"cg\\a.png", Bytes("base")}}));
    WriteFile("update1.npf", MakePack({{"cg\\a.png", Bytes("old format")}}, {.version = 233}));
    WriteFile("update3.npf", MakePack({{"cg\\a.png", Bytes("three")}}));
    EXPECT_EQ(BuildPackIndex(), 0);
    EXPECT_EQ(LastCode(), 104120);
    EXPECT_NE(g_report.buffer.find("[.\\update1.npf]"), std::string::npos);
    EXPECT_EQ(g_run.stop, 1);  // ends the program once start-up is over
    EXPECT_EQ(Load("cg\\a.png"), "three");
}

// An entry in two ordinary packs, one in the top folder and one in pac, fails the whole build with
// 104150 and names the entry.
TEST_F(PackIndexTest, SameEntryInTwoOrdinaryPacksStopsWith104150) {
    WriteFile("a.npf", MakePack({{"cg\\a.png", Bytes("1")}}));
    WriteFile("pac/b.npf", MakePack({{"cg\\x.png", Bytes("x")}, {"cg\\a.png", Bytes("2")}}));
    EXPECT_EQ(BuildPackIndex(), -1);
    EXPECT_EQ(LastCode(), 104150);
    EXPECT_NE(g_report.buffer.find("[cg\\a.png]"), std::string::npos);
    EXPECT_EQ(g_run.stop, 0);  // reported without the stop flag; the failed build ends start-up
}

// Patched offsets follow the test's own notes: the u32 at 8 is the record count and the u32 at 12
// is the directory size. Files without the signature, or shorter than it, are skipped with rc 0
// and no report. Every structural fault gives 104120, except an oversized count, which gives
// 104140.
TEST_F(PackIndexTest, HeaderProblemsAreReportedOrSkipped) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int rc;
        int code;  // 0: no report
    };
    auto old = MakePack({{"a.txt", Bytes("a")}}, {.version = 233});
    auto current = MakePack({{"a.txt", Bytes("a")}});
    auto truncated = std::vector<uint8_t>(current.begin(), current.begin() + 40);
    auto hugeDir = current;
    testing::PatchU32(hugeDir, 12, 0x7FFFFFFF);
    auto countPastDir = current;
    testing::PatchU32(countPastDir, 8, 50);  // 50 records cannot fit the directory
    auto tooMany = current;
    testing::PatchU32(tooMany, 8, 100000);
    auto recordPastDir = current;
    testing::PatchU32(recordPastDir, 12, 24);  // one record needs 23 + 5 bytes
    const Case cases[] = {
        {"version 233", old, -1, 104120},
        {"no signature", Bytes("MZ this is not a pack at all, just text...."), 0, 0},
        {"shorter than a header", Bytes("NPF"), 0, 0},
        {"directory past the end", truncated, -1, 104120},
        {"huge directory size", hugeDir, -1, 104120},
        {"count larger than directory", countPastDir, -1, 104120},
        {"record runs past directory", recordPastDir, -1, 104120},
        {"100000 entries", tooMany, -1, 104140},
    };
    // Reports, run state and the folder are wiped per case, so one case's code or stop flag cannot
    // leak into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetReports();
        g_run = {};
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        WriteFile("game.npf", c.bytes);
        EXPECT_EQ(BuildPackIndex(), c.rc);
        EXPECT_EQ(LastCode(), c.code);
        EXPECT_EQ(g_run.stop, c.code ? 1 : 0);
    }
}

// Only top-level packs and those in a folder named pac in any case are indexed; nested pac/pac and
// other folders are not, so those entries are not located.
TEST_F(PackIndexTest, OnlyTheGameFoldersPacFolderIsSearched) {
    WriteFile("PAC/one.npf", MakePack({{"one.txt", Bytes("1")}}));
    WriteFile("PAC/pac/two.npf", MakePack({{"two.txt", Bytes("2")}}));
    WriteFile("other/three.npf", MakePack({{"three.txt", Bytes("3")}}));
    WriteFile("four.NPF", MakePack({{"four.txt", Bytes("4")}}));
    ASSERT_EQ(BuildPackIndex(), 0);
    EXPECT_EQ(Load("one.txt"), "1");
    EXPECT_EQ(Load("four.txt"), "4");
    FileRef ref;
    EXPECT_EQ(LocateProjectFile(ref, "two.txt"), 0);
    EXPECT_EQ(LocateProjectFile(ref, "three.txt"), 0);
    EXPECT_FALSE(g_packIndex.packedBuild);
}

// Ninety-nine packs are accepted; adding one more fails the rebuild with 104130 and a report
// mentioning 100.
TEST_F(PackIndexTest, HundredthPackIsRefused) {
    for (int i = 0; i < 99; ++i) {
        WriteFile("pac/p" + std::to_string(100 + i) + ".npf",
                  MakePack({{"x" + std::to_string(i) + ".txt", Bytes("x")}}));
    }
    ASSERT_EQ(BuildPackIndex(), 0);
    EXPECT_EQ(g_packIndex.packs.size(), 99u);
    WriteFile("pac/p999.npf", MakePack({{"last.txt", Bytes("x")}}));
    EXPECT_EQ(BuildPackIndex(), -1);
    EXPECT_EQ(LastCode(), 104130);
    EXPECT_NE(g_report.buffer.find("100"), std::string::npos);
}

TEST_F(PackIndexTest, LookupComparesNamesNotJustHashes) {
    // Two names with one hash (the second record carries the first's hash):
    // each is found by its own name and no other.
    auto pack = MakePack({{"a.txt", Bytes("A")}, {"b.txt", Bytes("B")}});
    auto b = testing::FindEntry(pack, "b.txt");
    testing::PatchU32(pack, b.record, Crc32(std::string_view("a.txt")));
    WriteFile("data.npf", pack);
    ASSERT_EQ(BuildPackIndex(), 0);
    EXPECT_EQ(Load("a.txt"), "A");
    EXPECT_TRUE(FindPackEntry("a.txt").found());
    EXPECT_FALSE(FindPackEntry("b.txt").found());  // its hash is not b.txt's
    // Names compare ignoring ASCII case once the hash matches.
    auto upper = MakePack({{"NVBIN\\NVCFG.NBN", Bytes("cfg")}});
    testing::PatchU32(upper, testing::FindEntry(upper, "NVBIN\\NVCFG.NBN").record,
                      Crc32(std::string_view("nvbin\\nvcfg.nbn")));
    std::filesystem::remove(dir / "data.npf");
    WriteFile("cfg.npf", upper);
    ASSERT_EQ(BuildPackIndex(), 0);
    EXPECT_EQ(Load("nvbin\\nvcfg.nbn"), "cfg");
    EXPECT_TRUE(g_packIndex.packedBuild);
}

// In the normal mode the loose file shadows the packed copy.
TEST_F(PackIndexTest, LooseFileWinsInNormalModePackWinsEmbedded) {
    WriteFile("nvbin/nvc.nbn", "loose");
    auto pack = MakePack({{"nvbin\\nvc.nbn", Bytes("packed")}, {"only.txt", Bytes("o")}});
    WriteFile("data.npf", pack);
    ASSERT_EQ(BuildPackIndex(), 0);
    EXPECT_EQ(Load("nvbin\\nvc.nbn"), "loose");

    // The same pack appended to a program file: the pack is asked first, and
    // the folder's packs are not searched.
    std::filesystem::remove(dir / "data.npf");
    WriteFile("extra.npf", MakePack({{"extra.txt", Bytes("e")}}));
    auto program = AppendGameData(Bytes("\x7f" "ELF fake program body"), pack);
    WriteFile("game", program);
    // After UseAppendedData, the pack inside the program answers first: the packed copy beats the
    // loose file, extra.npf in the folder is ignored, and the entry is located as kSourcePack.
    ASSERT_TRUE(UseAppendedData((dir / "game").string()));
    ASSERT_EQ(BuildPackIndex(), 0);
    EXPECT_EQ(Load("nvbin\\nvc.nbn"), "packed");
    EXPECT_EQ(Load("only.txt"), "o");
    FileRef ref;
    EXPECT_EQ(LocateProjectFile(ref, "extra.txt"), 0);
    EXPECT_EQ(LocateProjectFile(ref, "nvbin\\nvc.nbn"), kSourcePack);
    EXPECT_EQ(g_report.reportCount, 0);
}

// Appending to an already-bundled program yields the same bytes, so earlier appended data is
// replaced. ParseAppendedData takes the footer, the 16 bytes at the block offset and the total
// size. Here blockOffset is 7, the length of "PROGRAM", and the pack follows the block header.
TEST(AppendedData, FooterRulesAndReembedding) {
    auto pack = MakePack({{"a.txt", Bytes("a")}});
    auto once = AppendGameData(Bytes("PROGRAM"), pack);
    auto twice = AppendGameData(once, pack);
    EXPECT_EQ(once, twice);  // the earlier data is replaced, not stacked
    auto footer = std::span<const uint8_t>(once).last(kProgramFooterSize);
    auto d = ParseAppendedData(footer, std::span<const uint8_t>(once).subspan(7, 16), once.size());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->blockOffset, 7u);
    EXPECT_EQ(d->packBase, 7u + kAppendedBlockHeaderSize);
    EXPECT_EQ(d->packEnd - d->packBase, pack.size());
    // Offsets 0 and 4 mean no data; so do a wrong magic and an offset past the footer.
    for (uint32_t bad : {0u, 4u, static_cast<uint32_t>(once.size()), static_cast<uint32_t>(once.size() - 20)}) {
        auto f = std::vector<uint8_t>(footer.begin(), footer.end());
        StoreU32(f.data() + 8, bad);
        EXPECT_FALSE(ParseAppendedData(f, std::span<const uint8_t>(once).subspan(7, 16), once.size())) << bad;
    }
    auto wrongMagic = once;
    wrongMagic[7] = 'X';
    EXPECT_FALSE(ParseAppendedData(footer, std::span<const uint8_t>(wrongMagic).subspan(7, 16), once.size()));
}

}  // namespace
}  // namespace nv

/*
 * Tests reading pack entries back out after BuildPackIndex. Every storage choice, with and without
 * repair data, round trips. Damage confined to one block is mended silently, while damage in two
 * blocks, or with no repair data, is reported. Corrupt record fields and a pack shortened or
 * removed after indexing must end in error codes rather than reads outside the pack. The LoadFrom
 * helper rebuilds the index from a single data.npf for each case.
 */
#include <gtest/gtest.h>

#include "pack_test_util.h"
#include "resource_fixture.h"

namespace nv {
namespace {

using testing::Bytes;
using testing::GameFolderTest;
using testing::MakePack;
using testing::Noise;

class PackReadTest : public GameFolderTest {
protected:
    // Resets reports and run state before indexing, so LastCode reflects only this load. It
    // returns 99 when the build itself fails, a value no load returns, and copies ref.data out
    // even on failure.
    int LoadFrom(const std::vector<uint8_t>& pack, std::string_view name, std::vector<uint8_t>* out = nullptr) {
        WriteFile("data.npf", pack);
        ResetReports();
        g_run = {};
        if (BuildPackIndex() != 0) return 99;
        FileRef ref;
        int rc = LoadProjectFile(ref, name, true, true);
        if (out) *out = ref.data;
        return rc;
    }
};

// The entries cover empty data, one byte, exactly 1024 bytes, 5000 bytes that are not a block
// multiple, 100000 highly compressible bytes and a .png name, whose kind must come back as
// kKindPng.
TEST_F(PackReadTest, EveryStorageRoundTrips) {
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> entries = {
        {"empty.dat", {}},
        {"one.dat", Bytes("x")},
        {"block.dat", Noise(1024, 1)},
        {"blocks.dat", Noise(5000, 2)},
        {"text.txt", Bytes(std::string(100000, 'a'))},
        {"cg\\bg.png", Noise(3000, 3)},
    };
    for (auto storage : {PackStorageChoice::Store, PackStorageChoice::Zlib, PackStorageChoice::Auto}) {
        for (bool repair : {false, true}) {
            // The trace value storage*2+repair identifies which of the six combinations failed.
            SCOPED_TRACE(static_cast<int>(storage) * 2 + repair);
            auto pack = MakePack(entries, {.storage = storage, .repair = repair});
            WriteFile("data.npf", pack);
            ASSERT_EQ(BuildPackIndex(), 0);
            for (const auto& [name, data] : entries) {
                FileRef ref;
                ASSERT_EQ(LoadProjectFile(ref, name), 0) << name;
                EXPECT_EQ(ref.data, data) << name;
                EXPECT_EQ(ref.source, kSourcePack);
                EXPECT_EQ(ref.kind, name == "cg\\bg.png" ? kKindPng : kKindOther);
            }
        }
    }
    EXPECT_EQ(g_report.reportCount, 0);
}

// Damage to stored bytes: one damaged block is mended silently, two are not.
TEST_F(PackReadTest, RepairMendsOneDamagedBlock) {
    struct Case {
        const char* what;
        PackStorageChoice storage;
        bool repair;
        std::vector<size_t> flips;  // offsets into the stored data
        int rc;
    };
    // Flip offsets index the stored bytes. 1024, 1500 and 2047 all lie in the second 1024-byte
    // span, while 10 and 3000 lie in different spans. Offset 5000 is the final byte of the
    // 5001-byte data.
    const Case cases[] = {
        {"stored, one byte", PackStorageChoice::Store, true, {2500}, 0},
        {"stored, whole block", PackStorageChoice::Store, true, {1024, 1500, 2047}, 0},
        {"stored, short last block", PackStorageChoice::Store, true, {5000}, 0},
        {"stored, two blocks", PackStorageChoice::Store, true, {10, 3000}, -2},
        {"stored, no repair data", PackStorageChoice::Store, false, {10}, -2},
        {"zlib, one byte", PackStorageChoice::Zlib, true, {700}, 0},
        {"zlib, two blocks", PackStorageChoice::Zlib, true, {100, 2100}, -2},
        {"zlib, no repair data", PackStorageChoice::Zlib, false, {700}, -2},
    };
    const auto data = Noise(5001, 9);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto pack = MakePack({{"nvbin\\nvc.nbn", data}}, {.storage = c.storage, .repair = c.repair});
        auto spot = testing::FindEntry(pack, "nvbin\\nvc.nbn");
        for (size_t f : c.flips) {
            ASSERT_LT(f, spot.fields.storedSize);
            // XOR with 0x5A changes four bits of each damaged byte, not just one.
            pack[spot.fields.dataOffset + f] ^= 0x5A;
        }
        std::vector<uint8_t> got;
        EXPECT_EQ(LoadFrom(pack, "nvbin\\nvc.nbn", &got), c.rc);
        // A mended load must return the exact data without any report. A failed one must report
        // 104100, naming the pack and the entry, and set the stop flag.
        if (c.rc == 0) {
            EXPECT_EQ(got, data);
            EXPECT_EQ(g_report.reportCount, 0);
        } else {
            EXPECT_EQ(LastCode(), 104100);
            EXPECT_NE(g_report.buffer.find("PacFile = .\\data.npf\nFile = nvbin\\nvc.nbn"), std::string::npos);
            EXPECT_EQ(g_run.stop, 1);
        }
    }
}

// Field offsets count from the record's storage byte: +1 is the unpacked size, +5 is the stored
// size and +9 is the data offset, as the cases patch them. An unknown storage byte fails with -3
// and 901040; a too-long stream fails with -2 and 900040; every other case fails with -2 and
// 104100.
TEST_F(PackReadTest, DamagedRecordsNeverReadOutsideThePack) {
    const auto data = Noise(3000, 4);
    struct Case {
        const char* what;
        PackStorageChoice storage;
        size_t field;  // offset from the storage byte
        uint32_t value;
        int rc;
        int code;
    };
    const Case cases[] = {
        {"unknown storage", PackStorageChoice::Store, 0, 7, -3, 901040},
        {"offset past the end", PackStorageChoice::Store, 9, 0xFFFFFF00u, -2, 104100},
        {"stored size past the end", PackStorageChoice::Zlib, 5, 0x7FFFFFFFu, -2, 104100},
        {"stored entry with sizes that differ", PackStorageChoice::Store, 1, 2000, -2, 104100},
        // An inflate bomb: far more than the stored bytes can hold; never allocated.
        {"unpacked size too large", PackStorageChoice::Zlib, 1, 0x7FFF0000u, -2, 104100},
        {"unpacked size above 2 GiB", PackStorageChoice::Store, 1, 0xFFFFFFF0u, -2, 104100},
        // Within the ratio but more than the stream gives: the stream ends early.
        {"unpacked size larger than the stream", PackStorageChoice::Zlib, 1, 3001, -2, 104100},
        // The stream holds more than the record says.
        {"unpacked size smaller than the stream", PackStorageChoice::Zlib, 1, 2999, -2, 900040},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto pack = MakePack({{"a.bin", data}}, {.storage = c.storage, .repair = true});
        auto spot = testing::FindEntry(pack, "a.bin");
        if (c.field == 0) {
            pack[spot.storage] = static_cast<uint8_t>(c.value);
        } else {
            testing::PatchU32(pack, spot.storage + c.field, c.value);
        }
        EXPECT_EQ(LoadFrom(pack, "a.bin"), c.rc);
        EXPECT_EQ(LastCode(), c.code);
    }
}

// Shrinking the file by 3000 bytes after indexing leaves the record pointing past the end, which
// reads as damage (-2, 104100). Deleting the pack instead yields -3 with 901040.
TEST_F(PackReadTest, PackShortenedAfterIndexingReadsAsDamage) {
    auto pack = MakePack({{"a.bin", Noise(4000, 5)}}, {.storage = PackStorageChoice::Store});
    WriteFile("data.npf", pack);
    ASSERT_EQ(BuildPackIndex(), 0);
    std::filesystem::resize_file(dir / "data.npf", pack.size() - 3000);
    FileRef ref;
    EXPECT_EQ(LoadProjectFile(ref, "a.bin"), -2);
    EXPECT_EQ(LastCode(), 104100);
    std::filesystem::remove(dir / "data.npf");
    EXPECT_EQ(LoadProjectFile(ref, "a.bin"), -3);
    EXPECT_EQ(LastCode(), 901040);
}

}  // namespace
}  // namespace nv

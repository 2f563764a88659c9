// Crash safety of save-file writes: every call that changes the disk is made
// to fail in turn, over a run of saves that create, append to and rewrite a
// file. After each failure the file must be exactly the old file (and load),
// the pending slots must be intact, and no temporary file may be left.
#include "save_test_util.h"

#include <cerrno>
#include <random>

namespace nv::test {
namespace {

struct Injector {
    static inline SaveFileOps real;
    static inline int calls = 0;
    static inline int failAt = -1;
    static inline bool triggered = false;
    static inline int writes = 0;

    static bool Fail() {
        if (calls++ != failAt) return false;
        triggered = true;
        return true;
    }
    static SaveFileOps Ops() {
        real = PosixSaveFileOps();
        SaveFileOps o = real;
        o.open = [](const char* p, int f, mode_t m) -> int {
            if (Fail()) {
                errno = EACCES;
                return -1;
            }
            return real.open(p, f, m);
        };
        o.write = [](int fd, const void* d, size_t n) -> ssize_t {
            ++writes;
            if (Fail()) {
                // A disk filling up: part of the piece lands, then the error.
                real.write(fd, d, n / 2);
                errno = ENOSPC;
                return -1;
            }
            return real.write(fd, d, n);
        };
        o.fsync = [](int fd) -> int {
            if (Fail()) {
                errno = EIO;
                return -1;
            }
            return real.fsync(fd);
        };
        o.close = [](int fd) -> int {
            if (Fail()) {
                real.close(fd);
                errno = EIO;
                return -1;
            }
            return real.close(fd);
        };
        o.rename = [](const char* a, const char* b) -> int {
            if (Fail()) {
                errno = EXDEV;
                return -1;
            }
            return real.rename(a, b);
        };
        return o;
    }
};

TEST_F(SaveTest, EveryFailingWriteCallLeavesTheOldFileWhole) {
    g_saveFileOps = Injector::Ops();
    DeclareInts(1000, {64});
    DeclareTexts(1001, {3});
    // Noise does not compress: this layer's record spans several write calls.
    NamedNode* big = MakeLayer("big", 600, 450, 11);
    std::mt19937 rng(5);
    for (size_t i = 0; i < LayerOf(big)->PictureBytes(); ++i) LayerOf(big)->pixels[i] = static_cast<uint8_t>(rng());

    const std::string path = SavePathOf("crash.sd");
    ExpectedFile model;
    int failures = 0, maxCalls = 0;
    bool sawCreate = false, sawAppend = false, sawRewrite = false;
    for (int step = 0; step < 14; ++step) {
        // Fill two or three slots out of 1..6; slot 6 is the big layer.
        std::vector<int> slots = {1 + static_cast<int>(rng() % 5), 6};
        if (step % 3 == 1) slots.pop_back();
        if (step % 4 == 2) slots.push_back(1 + static_cast<int>((slots[0] + 2) % 5));
        for (auto& v : g_vars.records[1000].ints) v = static_cast<int64_t>(rng());
        g_vars.records[1001].texts = {std::to_string(step), "", std::string(step * 50, 'x')};
        bool rewrite = false;
        for (int k : slots) {
            if (g_saveSlots.Filled(k)) continue;
            for (const auto& r : model.records) rewrite = rewrite || r.first == k;
            Code ref = Code{}.Ref(k % 2 ? 1000 : 1001);
            ASSERT_EQ(0, k == 6 ? Save("", k, nullptr, "big") : Save("", k, &ref));
        }
        const auto oldFile = ReadBytes(path);
        (oldFile ? (rewrite ? sawRewrite : sawAppend) : sawCreate) = true;
        const SaveSlots pending = g_saveSlots;
        std::vector<std::pair<int, std::vector<uint8_t>>> bodies;
        for (int k = 1; k <= kSaveSlotCount; ++k)
            if (pending.Filled(k)) bodies.emplace_back(k, pending.body[k - 1]);
        ExpectedFile next = model;
        next.Write(bodies);
        const std::vector<uint8_t> newFile = next.Bytes();

        SavePath sp;
        ASSERT_EQ(0, MakeSavePath(kOpSaveData, "crash", sp));
        for (int failAt = 0;; ++failAt) {
            ClearReports();
            Injector::calls = 0;
            Injector::failAt = failAt;
            Injector::triggered = false;
            const int rc = WriteSaveFile(kOpSaveData, sp);
            const auto now = ReadBytes(path);
            if (rc == 0) {
                ASSERT_TRUE(now);
                ASSERT_EQ(newFile, *now) << "step " << step << " call " << failAt;
                if (!Injector::triggered) {
                    maxCalls = std::max(maxCalls, Injector::calls);
                    break;
                }
                // Only the folder flush after the rename may fail harmlessly:
                // the new file is in place. Undo it to try the next call.
                g_saveSlots = pending;
                if (oldFile) WriteBytes(path, *oldFile);
                else std::filesystem::remove(path);
                continue;
            }
            ASSERT_TRUE(Injector::triggered) << "step " << step << ": failed with no failure injected";
            ++failures;
            ASSERT_EQ(-1, rc);
            EXPECT_EQ(102140, Reported()) << "step " << step << " call " << failAt;
            ASSERT_EQ(oldFile.has_value(), now.has_value()) << "step " << step << " call " << failAt;
            if (oldFile) {
                ASSERT_EQ(*oldFile, *now) << "step " << step << " call " << failAt;
                // The old file still loads.
                std::span<const uint8_t> bytes(*now);
                SaveSource src = MemorySaveSource(&bytes);
                uint8_t kind;
                std::vector<uint8_t> payload;
                EXPECT_EQ(SaveReadStatus::Ok, ReadSaveRecord(src, model.records.front().first, &kind, payload));
            }
            EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
            for (int k = 0; k < kSaveSlotCount; ++k) ASSERT_EQ(pending.body[k], g_saveSlots.body[k]);
        }
        model = next;
        EXPECT_EQ(0, g_saveSlots.FilledCount());
        CheckIndex(*ReadBytes(path));
    }
    EXPECT_TRUE(sawCreate && sawAppend && sawRewrite);
    // open, several writes of the big record, fsync, close, rename, folder.
    EXPECT_GE(maxCalls, 8);
    EXPECT_GE(failures, 14 * 5);
}

}  // namespace
}  // namespace nv::test

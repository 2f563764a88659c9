// Test helpers for the save data commands: a fixture with a scratch game
// folder, a layer tree and the headless system layer; instructions for the
// three commands; and a small straightforward writer of expected save files
// that shares no code with the runtime's.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../script/vm_test_util.h"
#include "data/save_commands.h"
#include "data/save_data.h"
#include "data/save_format.h"
#include "data/save_io.h"
#include "graphics/layer/layer_tree.h"
#include "resource/file_access.h"
#include "script/opcodes.h"
#include "sys/headless/headless_sys.h"

namespace nv::test {

// ---- an independent writer ----------------------------------------------------

inline void Le32(std::vector<uint8_t>& o, int32_t v) {
    for (int i = 0; i < 4; ++i) o.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}
inline void Le64(std::vector<uint8_t>& o, int64_t v) {
    for (int i = 0; i < 8; ++i) o.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i)));
}
inline void LeF64(std::vector<uint8_t>& o, double d) {
    int64_t bits;
    std::memcpy(&bits, &d, 8);
    Le64(o, bits);
}
inline int32_t Rd32(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
    return static_cast<int32_t>(v);
}

// Record body: kind, 1, 0, 0, C, U, then compress2 at level 1.
inline std::vector<uint8_t> ExpectedBody(uint8_t kind, const std::vector<uint8_t>& payload) {
    uLongf bound = compressBound(payload.size());
    std::vector<uint8_t> z(bound);
    EXPECT_EQ(Z_OK, compress2(z.data(), &bound, payload.data(), payload.size(), 1));
    z.resize(bound);
    std::vector<uint8_t> b{kind, 1, 0, 0};
    Le32(b, static_cast<int32_t>(z.size()));
    Le32(b, static_cast<int32_t>(payload.size()));
    b.insert(b.end(), z.begin(), z.end());
    return b;
}

// Payloads, written out field by field.
inline std::vector<uint8_t> IntElementPayload(int64_t v) {
    std::vector<uint8_t> p;
    Le32(p, 1), Le32(p, 0), Le32(p, 8), Le64(p, v);
    return p;
}
inline std::vector<uint8_t> RealElementPayload(double v) {
    std::vector<uint8_t> p;
    Le32(p, 2), Le32(p, 0), Le32(p, 8), LeF64(p, v);
    return p;
}
inline std::vector<uint8_t> TextPayload(const std::vector<int32_t>& dims, const std::vector<std::string>& texts,
                                        int32_t kind = 3) {
    std::vector<uint8_t> p;
    Le32(p, kind), Le32(p, static_cast<int32_t>(dims.size()));
    for (int32_t d : dims) Le32(p, d);
    int32_t d = 0;
    for (const auto& t : texts) d += 4 + static_cast<int32_t>(t.size());
    Le32(p, d);
    for (const auto& t : texts) {
        Le32(p, static_cast<int32_t>(t.size()));
        p.insert(p.end(), t.begin(), t.end());
    }
    return p;
}
inline std::vector<uint8_t> IntArrayPayload(const std::vector<int32_t>& dims, const std::vector<int64_t>& values) {
    std::vector<uint8_t> p;
    Le32(p, 1), Le32(p, static_cast<int32_t>(dims.size()));
    for (int32_t d : dims) Le32(p, d);
    Le32(p, static_cast<int32_t>(8 * values.size()));
    for (int64_t v : values) Le64(p, v);
    return p;
}

// A save file as a list of records in file order; Bytes() lays them out from
// 4112 with every index entry pointing at its record.
struct ExpectedFile {
    std::vector<std::pair<int, std::vector<uint8_t>>> records;  // slot, body

    // One write: pending slots already in the file are replaced where they
    // are (the rest keep their order), new ones go to the end in slot order.
    void Write(std::vector<std::pair<int, std::vector<uint8_t>>> pending) {
        std::sort(pending.begin(), pending.end(), [](auto& a, auto& b) { return a.first < b.first; });
        for (auto it = pending.begin(); it != pending.end();) {
            bool replaced = false;
            for (auto& r : records)
                if (r.first == it->first) r.second = it->second, replaced = true;
            it = replaced ? pending.erase(it) : it + 1;
        }
        for (auto& p : pending) records.push_back(p);
    }

    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> f{'N', 'V', 'S', 'D'};
        Le32(f, 312);
        Le32(f, static_cast<int32_t>(records.size()));
        Le32(f, 1024);
        f.resize(4112, 0);
        for (const auto& [slot, body] : records) {
            int32_t at = static_cast<int32_t>(f.size());
            for (int i = 0; i < 4; ++i) f[16 + 4 * (slot - 1) + i] = static_cast<uint8_t>(at >> (8 * i));
            Le32(f, slot);
            f.insert(f.end(), body.begin(), body.end());
        }
        return f;
    }
};

// Checks that every nonzero index entry points at a record of its own slot,
// that the count matches, and that the records lie back to back from 4112.
inline void CheckIndex(const std::vector<uint8_t>& f) {
    ASSERT_GE(f.size(), 4112u);
    int entries = 0;
    for (int k = 1; k <= 1024; ++k) {
        int32_t at = Rd32(f, 16 + 4 * (k - 1));
        if (!at) continue;
        ++entries;
        ASSERT_GE(at, 4112) << k;
        ASSERT_LE(static_cast<size_t>(at) + 16, f.size()) << k;
        EXPECT_EQ(k, Rd32(f, at)) << "index entry of slot " << k;
    }
    EXPECT_EQ(Rd32(f, 8), entries);
    size_t pos = 4112;
    for (int r = 0; r < Rd32(f, 8); ++r) {
        ASSERT_LE(pos + 16, f.size());
        pos += 16 + static_cast<size_t>(Rd32(f, pos + 8));
    }
    EXPECT_EQ(pos, f.size());
}

inline std::optional<std::vector<uint8_t>> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& b) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// ---- fixture -------------------------------------------------------------------

class SaveTest : public VmTest {
protected:
    std::string folder;

    void SetUp() override {
        VmTest::SetUp();
        for (int op : {kOpLoadData, kOpSaveData}) {
            TestVm::params[{op, 0}] = {1, 0};
            TestVm::params[{op, 1}] = {0, 15};
            TestVm::params[{op, 2}] = {0, 0};
            TestVm::params[{op, 3}] = {1, 0};
        }
        char tmpl[] = "/tmp/nvsave_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(tmpl));
        folder = tmpl;
        g_files.gameFolder = folder;
        UseHeadlessSys(true);
        g_headless.logBoxes = false;
        ASSERT_EQ(0, InitLayerTree(640, 480));
        g_saveSlots.Clear();
        g_saveFileOps = PosixSaveFileOps();
    }
    void TearDown() override {
        g_saveSlots.Clear();
        g_saveFileOps = PosixSaveFileOps();
        ShutdownLayerTree();
        g_files.gameFolder = ".";
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        VmTest::TearDown();
    }

    std::string SavePathOf(const std::string& name) const { return folder + "/save/" + name; }

    // SAVE_DATA / LOAD_DATA instructions; an empty name or slot 0 leaves the
    // parameter out.
    static Instr SaveInstr(std::string_view file, int64_t slot, const Code* var = nullptr,
                           std::string_view layer = {}) {
        Instr in;
        if (!file.empty()) in.Arg(0, Code{}.M(file));
        if (slot) in.Arg(1, Code{}.L(slot));
        if (var) in.Arg(2, *var);
        if (!layer.empty()) in.Arg(3, Code{}.M(layer));
        return in;
    }
    static int Save(std::string_view file, int64_t slot, const Code* var = nullptr, std::string_view layer = {}) {
        return Run(HandleSaveData, SaveInstr(file, slot, var, layer));
    }
    static int Load(std::string_view file, int64_t slot, const Code* var = nullptr, std::string_view layer = {}) {
        return Run(HandleLoadData, SaveInstr(file, slot, var, layer));
    }
    static int Clear() { return Run(HandleClearSaveSlots, Instr{}); }

    static std::string LastBox() { return g_headless.boxLog.empty() ? "" : g_headless.boxLog.back(); }

    // An image layer W0/<name> of w x h with a fill pattern that has alpha.
    static NamedNode* MakeLayer(const std::string& name, int32_t w, int32_t h, uint32_t seed) {
        NamedNode* n = CreateLayerNode("W0/" + name, false, 5);
        EXPECT_NE(nullptr, n);
        LayerRecord* r = AttachNewRecord(n);
        EXPECT_EQ(0, ResizeLayerPixels(*r, w, h));
        for (size_t i = 0; i < r->PictureBytes(); ++i)
            r->pixels[i] = static_cast<uint8_t>((i * 2654435761u + seed) >> 13);
        return n;
    }
};

}  // namespace nv::test

// Pack building helpers for tests: small packs from {name, bytes} lists and
// byte-level access to an entry's record for damaging it on purpose.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "nvpack/pack_writer.h"
#include "resource/pack_format.h"

namespace nv::testing {

inline std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Deterministic, poorly compressible bytes.
inline std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    return v;
}

inline std::vector<uint8_t> MakePack(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries,
                                     PackWriteOptions options = {}) {
    std::vector<PackSourceFile> files;
    for (const auto& [name, data] : entries) {
        PackSourceFile f;
        f.name = name;
        f.kind = PackKindFromName(name);
        f.data = data;
        files.push_back(std::move(f));
    }
    std::string error;
    auto image = BuildPackImage(files, options, &error);
    EXPECT_TRUE(image.has_value()) << error;
    return image.value_or(std::vector<uint8_t>{});
}

// Where an entry's record fields are in a pack image.
struct EntrySpot {
    size_t record = 0;   // record start
    size_t storage = 0;  // storage byte
    PackEntryFields fields;
};

inline EntrySpot FindEntry(const std::vector<uint8_t>& pack, std::string_view name) {
    PackHeader h;
    EXPECT_EQ(ParsePackHeader(pack, h), PackHeaderStatus::Ok);
    EntrySpot spot;
    bool found = false;
    ForEachPackDirEntry(std::span<const uint8_t>(pack).subspan(kPackHeaderSize, h.directorySize), h.count,
                        [&](const PackDirEntry& e) {
                            if (e.name != name) return true;
                            spot.record = e.position - 4;
                            spot.storage = e.position + e.name.size() + 2;
                            spot.fields = e.fields;
                            found = true;
                            return false;
                        });
    EXPECT_TRUE(found) << name;
    return spot;
}

inline void PatchU32(std::vector<uint8_t>& pack, size_t at, uint32_t v) { StoreU32(pack.data() + at, v); }

}  // namespace nv::testing

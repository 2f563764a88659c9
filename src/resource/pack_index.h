// The pack index: every entry of every pack archive of the game, built once at
// start-up and read-only afterwards (readers on any thread open their own file
// handles).
//
// Packs are the ".npf" files of the game folder and of its "pac" folder; the
// override packs "update1.npf" … "update9.npf" are added last, in slot order,
// and an entry of theirs disables every earlier entry with the same name. In
// embedded mode the one pack is the one appended to the program file.
//
// The decoded entry names are kept in memory, so a lookup costs one CRC-32 and
// a binary search over the sorted hashes; no pack is opened to compare names.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nv {

inline constexpr size_t kMaxPacks = 99;          // the 100th pack is refused
inline constexpr uint32_t kMaxPackEntries = 100000;  // the total stays below this
inline constexpr int kUpdateSlotCount = 9;
inline constexpr int kMaxSearchFolders = 1000;
inline constexpr int kMaxFolderDepth = 31;

struct PackArchive {
    std::string hostPath;     // opened on disk
    std::string name;         // Shift-JIS, lower-case, `\` form (".\pac\data.npf"): reports
    uint64_t base = 0;        // where pack position 0 is in the file (embedded base)
    uint64_t size = 0;        // length of the pack region, taken when the index was built
};

struct PackIndex {
    std::vector<PackArchive> packs;  // pack number = position
    // Per entry, sorted by ascending hash (ties keep pack and directory order).
    std::vector<uint32_t> hashes;
    std::vector<uint8_t> packNumbers;
    std::vector<uint32_t> positions;   // pack position of the encoded-length byte
    std::vector<uint8_t> kinds;
    std::vector<uint32_t> nameStarts;  // entry i's decoded name: names.substr(nameStarts[i], nameLengths[i])
    std::vector<uint8_t> nameLengths;
    std::string names;
    // Host paths and report names of "update1.npf" … "update9.npf" (empty when absent).
    std::array<std::string, kUpdateSlotCount> updateHostPaths;
    std::array<std::string, kUpdateSlotCount> updateNames;
    // A pack holds "nvbin\nvcfg.nbn": the game is a packed build (start-up
    // skips the compiler link).
    bool packedBuild = false;

    size_t entryCount() const { return hashes.size(); }
    std::string_view entryName(size_t i) const {
        return std::string_view(names).substr(nameStarts[i], nameLengths[i]);
    }
};

inline PackIndex g_packIndex;

// Builds g_packIndex from g_files (game folder, or the program file in
// embedded mode). 0, or -1 after a reported error (104110, 104111, 104120,
// 104130, 104140, 104150, 901040). Errors in the update packs are reported
// (setting the stop flag) but the build goes on.
int BuildPackIndex();

// Empties the index (tests, tools).
void ClearPackIndex();

struct PackEntryRef {
    int32_t entry = -1;     // entry number in the index; -1 when not found
    int32_t pack = -1;
    uint32_t locator = 0;   // pack position of the entry's storage byte
    uint8_t kind = 0;
    bool found() const { return entry >= 0; }
};

// Finds a name (hash of its bytes as given, then the names compared ignoring
// ASCII case).
PackEntryRef FindPackEntry(std::string_view name);

}  // namespace nv

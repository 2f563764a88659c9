// Game data appended to the program file (embedded mode).
//
// The program file ends with a 16-byte footer: "NV_RES", two zero bytes, the
// u32 offset of the appended block, a u32 zero. The block starts with "NVER",
// a u32 giving where the pack starts (relative to the block), a u32 preview
// picture size (nonzero in screen-saver builds) and an unread u32. The pack
// itself ends where the footer starts.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace nv {

inline constexpr size_t kAppendedBlockHeaderSize = 16;

struct AppendedData {
    uint64_t blockOffset = 0;  // also the length of the program proper
    uint64_t packBase = 0;     // file position of the pack's first byte
    uint64_t packEnd = 0;      // file position just past the pack (the footer)
    uint32_t previewSize = 0;
};

// Checks a footer and the block it points at. `footer` is the last 16 bytes of
// a file of `fileSize` bytes, `block` the 16 bytes at the footer's offset (may
// be shorter when the offset is near the end).
std::optional<AppendedData> ParseAppendedData(std::span<const uint8_t> footer,
                                              std::span<const uint8_t> block, uint64_t fileSize);

// Reads the footer of a program file. nullopt: no appended game data.
std::optional<AppendedData> FindAppendedData(const std::string& programPath);

// Sets g_files for embedded mode when the program file carries game data
// (programFile, embedded, embeddedBase, embeddedEnd). True when it does.
bool UseAppendedData(const std::string& programPath);

// A copy of `program` (without any data appended earlier) followed by `pack`
// as appended game data. A non-empty `preview` (a whole BMP file) makes it a
// screen-saver build: the picture follows the block header and the pack
// follows the picture.
std::vector<uint8_t> AppendGameData(std::span<const uint8_t> program, std::span<const uint8_t> pack,
                                    std::span<const uint8_t> preview = {});

// Largest preview picture a program file may carry (a preview is a few
// hundred pixels wide).
inline constexpr uint32_t kMaxPreviewBytes = 16u << 20;

// Where the preview picture lies in the program file: true with its first
// byte's position when the stored size fits between the block header and
// the footer (and is at most kMaxPreviewBytes).
bool PreviewPosition(const AppendedData& d, uint64_t* start);

// Reads the screen-saver preview picture (the bytes after the block header)
// of a program file described by `d`. false when it has none or the stored
// size does not fit between the block header and the footer.
bool ReadPreviewPicture(const std::string& programPath, const AppendedData& d, std::vector<uint8_t>& out);

}  // namespace nv

// Writes pack archives (".npf"): used by the nvpack tool, the tests and the
// benchmarks. The layout is the runtime's (resource/pack_format.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "resource/pack_format.h"

namespace nv {

enum class PackStorageChoice : uint8_t {
    Store,  // every entry stored as is
    Zlib,   // every entry zlib-compressed
    Auto,   // compressed when that makes it smaller
};

struct PackWriteOptions {
    PackStorageChoice storage = PackStorageChoice::Auto;
    bool repair = false;  // write repair data (block checks and parity) after every entry
    uint32_t version = kPackWriteVersion;
    int zlibLevel = 6;
};

// One file to pack. When `hostPath` is set the bytes are read from it while
// writing (so a large folder is never held in memory); otherwise `data`.
struct PackSourceFile {
    std::string name;  // entry name: Shift-JIS, lower-case ASCII, `\` separators
    uint8_t kind = 0;
    std::string hostPath;
    std::vector<uint8_t> data;
};

// Kind code from a file name's extension (bmp 1, png 2, jpg/jpeg 3, gif 4,
// wav 5, ogg 6, psd 7, else 0).
uint8_t PackKindFromName(std::string_view name);

// The entry name for a path relative to the packed folder (UTF-8, `/`):
// ASCII letters lower-cased, `\` separators, Shift-JIS. nullopt when the name
// has no Shift-JIS form or is longer than 255 bytes.
std::optional<std::string> PackEntryNameFromHost(std::string_view relativeUtf8);

// Every regular file below `folder`, named relative to it, sorted by entry
// name. Fails (error set) on a name that cannot be stored or on two files
// that fold to the same entry name.
std::optional<std::vector<PackSourceFile>> CollectPackFiles(const std::string& folder,
                                                            std::string* error);

using PackProgress = std::function<void(size_t done, size_t total)>;

// Builds a pack image in memory. nullopt (error set) on a bad name,
// duplicate names or an unreadable source file.
std::optional<std::vector<uint8_t>> BuildPackImage(std::span<const PackSourceFile> files,
                                                   const PackWriteOptions& options,
                                                   std::string* error);

// Writes a pack file, reading sources one at a time.
bool WritePackFile(const std::string& outPath, std::span<const PackSourceFile> files,
                   const PackWriteOptions& options, std::string* error,
                   const PackProgress& progress = nullptr);

}  // namespace nv

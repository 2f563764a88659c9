// Opens a pack file for the nvpack tool with the runtime's reading code: the
// header and directory parser and the entry reader (checks, repair, inflate).
// A program file carrying an appended pack is read as that pack.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "resource/pack_format.h"

namespace nv {

struct PackListing {
    std::string name;  // Shift-JIS, as stored
    uint32_t hash = 0;
    uint32_t locator = 0;  // position of the storage byte
    PackEntryFields fields;
};

struct OpenedPack {
    PackFileRegion region;  // fd owned: closed by the destructor
    PackHeader header;
    std::vector<PackListing> entries;

    OpenedPack() = default;
    OpenedPack(const OpenedPack&) = delete;
    OpenedPack& operator=(const OpenedPack&) = delete;
    ~OpenedPack();
};

// Reads the header and directory. false with `error` set when the file cannot
// be opened, is no pack, has an old version or a damaged directory.
bool OpenPackForReading(const std::string& path, OpenedPack& pack, std::string* error);

const char* PackKindText(uint8_t kind);
const char* EntryStatusText(EntryReadStatus status);

}  // namespace nv

// Pack archive (".npf") layout: header, directory records, entry data and the
// repair trailer. Shared by the runtime's reader and the nvpack tool.
//
// Header (32 bytes): "NPF\0", u32 version (>= 234), u32 entry count,
// u32 directory size, 16 unread bytes. Directory: entry records back to back,
// each u32 CRC-32 of the name, u8 encoded name length, the name complemented,
// u8 kind, u8 storage (0 stored, 1 zlib), u32 unpacked size, u32 stored size,
// u32 data offset, u32 Adler-32 (start 1) of the stored data. Each entry's
// data is followed by its repair trailer: u32 parity length P (0: no repair
// data, else 1024), u32 block count B, B u16 block checks (low 16 bits of each
// 1024-byte block's CRC-32), P parity bytes (XOR of all blocks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "base/formats.h"

namespace nv {

inline constexpr uint32_t kPackMinVersion = 234;
inline constexpr uint32_t kPackWriteVersion = 234;
inline constexpr size_t kPackHeaderSize = 32;
inline constexpr size_t kPackEntryFixedSize = 23;  // record size = name length + 23
inline constexpr uint32_t kPackRepairBlock = 1024;
inline constexpr uint8_t kPackStored = 0;
inline constexpr uint8_t kPackZlib = 1;
// Deflate cannot expand data by more than about 1032:1; an entry claiming a
// larger unpacked size is damaged (and must not make us allocate it).
inline constexpr uint64_t kMaxInflateRatio = 1032;

struct PackHeader {
    uint32_t version = 0;
    uint32_t count = 0;
    uint32_t directorySize = 0;
};

enum class PackHeaderStatus : uint8_t { Ok, NotPack, OldVersion };

// Reads the 32-byte header. NotPack when the bytes are short or the signature
// differs (such files are skipped silently).
PackHeaderStatus ParsePackHeader(std::span<const uint8_t> bytes, PackHeader& header);

// Fields an entry record holds after its name (from the kind byte on).
struct PackEntryFields {
    uint8_t kind = 0;
    uint8_t storage = 0;
    uint32_t unpackedSize = 0;
    uint32_t storedSize = 0;
    uint32_t dataOffset = 0;
    uint32_t adler = 0;
};

struct PackDirEntry {
    uint32_t hash = 0;
    uint32_t position = 0;  // pack position of the encoded-length byte (record start + 4)
    std::string_view name;  // decoded; valid only during the visit
    PackEntryFields fields;
};

// Walks `count` records of a directory image that starts at pack position 32.
// Calls visit(const PackDirEntry&) per record; returns false when a record
// runs past the directory (damaged pack). A visit returning false stops the
// walk (the walk then returns true).
template <typename Visit>
bool ForEachPackDirEntry(std::span<const uint8_t> directory, uint32_t count, Visit&& visit) {
    ByteReader r(directory);
    char name[256];
    for (uint32_t i = 0; i < count; ++i) {
        size_t start = r.pos;
        PackDirEntry e;
        e.hash = r.u32();
        uint8_t len = PackNameLengthFromByte(r.u8());
        std::span<const uint8_t> stored = r.bytes(len);
        e.fields.kind = r.u8();
        e.fields.storage = r.u8();
        e.fields.unpackedSize = r.u32();
        e.fields.storedSize = r.u32();
        e.fields.dataOffset = r.u32();
        e.fields.adler = r.u32();
        if (r.failed) return false;
        for (size_t k = 0; k < len; ++k) name[k] = static_cast<char>(~stored[k]);
        e.name = std::string_view(name, len);
        e.position = static_cast<uint32_t>(kPackHeaderSize + start + 4);
        if (!visit(static_cast<const PackDirEntry&>(e))) return true;
    }
    return true;
}

// Checks the sizes a directory header claims against the pack's length:
// the directory must lie inside the pack and hold at least `count` minimal
// records.
bool PackDirectoryFits(const PackHeader& header, uint64_t packSize);

// Mends one damaged 1024-byte block of `data` from the parity block: blocks
// whose check differs are rebuilt from the parity and the other blocks. The
// caller checks the Adler-32 afterwards. `checks` holds B little-endian u16,
// `parity` 1024 bytes.
void RepairBlocks(std::span<uint8_t> data, std::span<const uint8_t> checks,
                  std::span<const uint8_t> parity);

// The repair trailer for `data` (with or without repair data).
void AppendRepairTrailer(ByteWriter& w, std::span<const uint8_t> data, bool withRepair);

// A pack file region opened for reading: positions are relative to `base`
// (the embedded base when the pack is appended to the program file) and must
// stay below `size`.
struct PackFileRegion {
    int fd = -1;
    uint64_t base = 0;
    uint64_t size = 0;
};

enum class EntryReadStatus : uint8_t {
    Intact,
    Repaired,
    Damaged,         // check failed and could not be mended, or fields out of range
    BufferTooSmall,  // the stream inflates to more than the unpacked size
    InflateFailed,   // zlib failed for another reason
    ReadFailed,      // I/O error
    OutOfMemory,
    BadStorage,      // unknown storage byte
};

// Reads the entry whose storage byte is at `locator`: checks, mends and
// inflates it into `out` (unpacked size bytes).
EntryReadStatus ReadPackEntry(const PackFileRegion& pack, uint32_t locator,
                              std::vector<uint8_t>& out);

// Reads the fields at `locator` (the storage byte onwards) without the data.
bool ReadPackEntryFields(const PackFileRegion& pack, uint32_t locator, PackEntryFields& fields);

// Reads exactly `n` bytes at region position `pos`; false on I/O error or
// when the range leaves the region.
bool ReadPackBytes(const PackFileRegion& pack, uint64_t pos, void* out, size_t n);

}  // namespace nv

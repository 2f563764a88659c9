// Save data files: the record and file layouts, the pending slots, and the
// pure routines that build record bodies, merge pending slots into a file
// image and read one record back. No file is opened here (save_io.h does
// that) and nothing is reported here (save_commands.cpp does that), so the
// whole format can be tested and fuzzed in memory.
//
// File ("save\" + name + ".sd"), integers little-endian:
//   0 "NVSD", 4 i32 version 312, 8 i32 record count, 12 i32 index length 1024,
//   16 index: 1024 i32 file offsets (entry k-1 belongs to slot k, 0 = absent),
//   4112 records back to back.
// Record: i32 slot number, then the body:
//   u8 kind (0 variable, 1 layer), u8 1, u16 0, i32 C, i32 U, C bytes of a
//   zlib stream (level 1) of a U-byte payload.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace nv {

struct LayerRecord;

inline constexpr int kSaveSlotCount = 1024;
inline constexpr int32_t kSaveVersion = 312;
inline constexpr size_t kSaveIndexOffset = 16;
inline constexpr size_t kSaveRecordsOffset = kSaveIndexOffset + 4 * kSaveSlotCount;  // 4112
inline constexpr size_t kRecordBodyHeader = 12;   // kind, 1, 0, 0, C, U
inline constexpr size_t kRecordHeader = 4 + kRecordBodyHeader;
inline constexpr int32_t kLayerBlockSize = 1536;
inline constexpr size_t kLayerPayloadHeader = 8 + kLayerBlockSize;  // 1544
inline constexpr int64_t kMaxStoredDataLength = 40000000;  // D limit of variable payloads

enum SaveRecordKind : uint8_t { kSdVariable = 0, kSdLayer = 1 };

// Offsets inside the 1536-byte layer block. Readers use only width and height.
namespace layer_block {
inline constexpr size_t kRefCount = 80;      // i64
inline constexpr size_t kUserValue = 88;     // i64
inline constexpr size_t kX = 96;             // i64
inline constexpr size_t kY = 104;            // i64
inline constexpr size_t kWidth = 112;        // i32
inline constexpr size_t kHeight = 116;       // i32
inline constexpr size_t kOpacity = 120;      // i16
inline constexpr size_t kRuleProgress = 122; // i16
inline constexpr size_t kRuleSoftness = 124; // i16
inline constexpr size_t kBlendMode = 127;    // i8
inline constexpr size_t kVisible = 129;      // i8
}  // namespace layer_block

// ---- pending slots ----------------------------------------------------------

// Slots 1..1024 waiting for the next file write. A slot's vector holds one
// record body (the record without its slot number); empty = free.
struct SaveSlots {
    std::array<std::vector<uint8_t>, kSaveSlotCount> body;

    bool Filled(int slot) const { return slot >= 1 && slot <= kSaveSlotCount && !body[slot - 1].empty(); }
    int FilledCount() const;
    void Clear();
};

inline SaveSlots g_saveSlots;

// ---- payloads and bodies --------------------------------------------------------

// The 1536-byte block of a layer: width at 112, height at 116 and the other
// known fields from the record; everything else zero (the program-side
// references at 76 and 144 included: they mean nothing in a file).
void BuildLayerBlock(const LayerRecord& record, uint8_t* block);

// Compresses the payload given as consecutive pieces (level 1) into a record
// body. Returns the zlib result: Z_OK (0) with `body` filled, or an error
// (Z_MEM_ERROR when memory ran out) with `body` left empty.
int CompressRecordBody(uint8_t kind, std::span<const std::span<const uint8_t>> pieces,
                       std::vector<uint8_t>& body);

// ---- writing a file image -----------------------------------------------------

enum class SaveMergeStatus : uint8_t {
    Ok,
    BadMagic,    // not "NVSD", or too short to hold the header and index
    BadVersion,  // version is not 312
    Damaged,     // a record header runs outside the file or names no slot
    TooLarge,    // the result would need offsets beyond 2 GiB
};

// Merges every pending slot into a file image:
//  - no old image: magic and version, then every pending slot in slot order
//    from 4112, then count, 1024 and the index at 8;
//  - old image and no pending slot already in its index: the old bytes with
//    the pending slots appended in slot order, count, 1024 and index updated;
//  - otherwise the old file rewritten: its first 16 bytes, its records in
//    file order (a pending slot's record replaced by the pending body, any
//    other copied unchanged), then the other pending slots appended; the count
//    grows by the appended ones and every walked record's index entry points
//    at its new place (entries that named no walked record are cleared).
// `out` receives the new image; the slots are not changed.
SaveMergeStatus MergeSaveFile(const std::vector<uint8_t>* old, const SaveSlots& slots,
                              std::vector<uint8_t>& out);

// ---- reading one record ---------------------------------------------------------

// Where a loader reads a save file from: its size and a positioned read.
struct SaveSource {
    uint64_t size = 0;
    // Reads exactly n bytes at off; false on a short read or an error.
    bool (*read)(const void* context, uint64_t off, void* dst, size_t n) = nullptr;
    const void* context = nullptr;
};

// A source over bytes in memory (tests, the fuzz target).
SaveSource MemorySaveSource(const std::span<const uint8_t>* bytes);

enum class SaveReadStatus : uint8_t {
    Ok,
    BadMagic,       // 108030 (also a file too short for its index)
    BadVersion,     // 108040
    NoSlot,         // 102110: index entry 0 (or a slot outside 1..1024)
    Damaged,        // the record header lies outside the file, C or U are out of bounds
    NoMemory,       // the buffers for the record could not be had
    InflateFailed,  // the stream does not inflate to exactly U bytes
};

// Reads slot k's record: its kind and the inflated payload (exactly U bytes).
SaveReadStatus ReadSaveRecord(const SaveSource& source, int slot, uint8_t* kind,
                              std::vector<uint8_t>& payload);

}  // namespace nv

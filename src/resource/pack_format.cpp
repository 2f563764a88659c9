/*
 * Reads pack entries from a byte region of an open file and checks them against an Adler-32 sum,
 * with an optional repair trailer that can mend one damaged block. ReadRegion is the single
 * bounded read: positions are relative to the region, checked against its size, and read with
 * pread at base plus position. ReadPackEntry reads a 17-byte record at a locator, holding the
 * storage byte, unpacked size, stored size, data offset and Adler-32 sum. It then reads the stored
 * bytes, inflating them when zlib-compressed. The trailer right after the stored bytes is what
 * AppendRepairTrailer writes and what CheckEntryData and RepairBlocks consume.
 */
#include "resource/pack_format.h"

#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <climits>
#include <new>

#include "base/zutil.h"

namespace nv {

namespace {

enum class RegionRead : uint8_t { Ok, OutOfRange, IoError };

// pos is tested first so pack.size - pos cannot wrap. With size 100, pos 90 and n 20, the 20 bytes
// exceed the 10 left, and the read is OutOfRange.
RegionRead ReadRegion(const PackFileRegion& pack, uint64_t pos, void* out, size_t n) {
    if (pos > pack.size || n > pack.size - pos) return RegionRead::OutOfRange;
    auto* dst = static_cast<uint8_t*>(out);
    size_t done = 0;
    while (done < n) {
        ssize_t got = ::pread(pack.fd, dst + done, n - done,
                              static_cast<off_t>(pack.base + pos + done));
        if (got < 0 && errno == EINTR) continue;
        // A file shorter than its region (truncated after the index was built)
        // reads as damage, like any other position outside the data.
        if (got == 0) return RegionRead::OutOfRange;
        if (got < 0) return RegionRead::IoError;
        done += static_cast<size_t>(got);
    }
    return RegionRead::Ok;
}

enum class CheckStatus : uint8_t { Intact, Repaired, Failed, IoError };

// The repair check: Adler-32 first; on a mismatch mend one damaged block from
// the trailer at `trailerPos` and check again.
CheckStatus CheckEntryData(const PackFileRegion& pack, uint64_t trailerPos,
                           std::span<uint8_t> data, uint32_t adler) {
    if (Adler32(data, 1) == adler) return CheckStatus::Intact;
    // Trailer layout: u32 block length, u32 block count, one 16-bit CRC per block, then one parity
    // block. The header is read in two 4-byte steps, so a trailer of a lone u32 0 fails on its
    // length without reading further.
    uint8_t head[8];
    switch (ReadRegion(pack, trailerPos, head, 4)) {
        case RegionRead::Ok: break;
        case RegionRead::OutOfRange: return CheckStatus::Failed;
        case RegionRead::IoError: return CheckStatus::IoError;
    }
    uint32_t parityLength = LoadU32(head);
    if (parityLength != kPackRepairBlock) return CheckStatus::Failed;
    switch (ReadRegion(pack, trailerPos + 4, head + 4, 4)) {
        case RegionRead::Ok: break;
        case RegionRead::OutOfRange: return CheckStatus::Failed;
        case RegionRead::IoError: return CheckStatus::IoError;
    }
    uint64_t blocks = LoadU32(head + 4);
    // The count must match the data, ceil(size / kPackRepairBlock), so two and a half blocks of
    // data need 3. Empty data needs no checks but still has a parity block.
    if (blocks != (data.size() + kPackRepairBlock - 1) / kPackRepairBlock) return CheckStatus::Failed;
    std::vector<uint8_t> tail;
    try {
        tail.resize(static_cast<size_t>(blocks * 2 + kPackRepairBlock));
    } catch (const std::bad_alloc&) {
        return CheckStatus::Failed;
    }
    switch (ReadRegion(pack, trailerPos + 8, tail.data(), tail.size())) {
        case RegionRead::Ok: break;
        case RegionRead::OutOfRange: return CheckStatus::Failed;
        case RegionRead::IoError: return CheckStatus::IoError;
    }
    std::span<const uint8_t> all(tail);
    RepairBlocks(data, all.first(static_cast<size_t>(blocks * 2)),
                 all.subspan(static_cast<size_t>(blocks * 2)));
    return Adler32(data, 1) == adler ? CheckStatus::Repaired : CheckStatus::Failed;
}

enum class InflateStatus : uint8_t { Ok, DataError, BufferError, Other };

// Inflates a whole zlib stream into exactly out.size() bytes.
InflateStatus InflateInto(std::span<const uint8_t> in, std::span<uint8_t> out) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return InflateStatus::Other;
    uint8_t none = 0;
    z.next_in = const_cast<Bytef*>(in.empty() ? &none : in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.empty() ? &none : out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // One call with Z_FINISH is enough, since all input and the whole output buffer are given up
    // front. avail_out is saved before inflateEnd.
    int rc = inflate(&z, Z_FINISH);
    uInt outLeft = z.avail_out;
    inflateEnd(&z);
    switch (rc) {
        case Z_STREAM_END:
            // A stream that ends early leaves part of the entry unwritten.
            return outLeft == 0 ? InflateStatus::Ok : InflateStatus::DataError;
        case Z_NEED_DICT:
        case Z_DATA_ERROR:
            return InflateStatus::DataError;
        case Z_MEM_ERROR:
            return InflateStatus::Other;
        default:
            // Stopped without the end of the stream: the output is full (the
            // entry holds more than its unpacked size) or the input ran out.
            return outLeft == 0 && !out.empty() ? InflateStatus::BufferError
                                                : InflateStatus::DataError;
    }
}

template <typename T>
bool TryResize(std::vector<T>& v, size_t n) {
    try {
        v.resize(n);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace

// Fields are filled before the checks, so after NotPack the header holds whatever was read. A
// short buffer is NotPack, while a matching signature with too low a version is OldVersion, so
// callers can tell an old pack from a foreign file.
PackHeaderStatus ParsePackHeader(std::span<const uint8_t> bytes, PackHeader& header) {
    ByteReader r(bytes);
    auto sig = r.bytes(4);
    header.version = r.u32();
    header.count = r.u32();
    header.directorySize = r.u32();
    if (r.failed || bytes.size() < kPackHeaderSize) return PackHeaderStatus::NotPack;
    if (sig[0] != 'N' || sig[1] != 'P' || sig[2] != 'F' || sig[3] != 0) {
        return PackHeaderStatus::NotPack;
    }
    if (header.version < kPackMinVersion) return PackHeaderStatus::OldVersion;
    return PackHeaderStatus::Ok;
}

bool PackDirectoryFits(const PackHeader& header, uint64_t packSize) {
    if (packSize < kPackHeaderSize) return false;
    if (header.directorySize > packSize - kPackHeaderSize) return false;
    // Record positions (and the locators after them) are 32-bit.
    if (header.directorySize > UINT32_MAX - kPackHeaderSize - 512) return false;
    // count is widened to 64 bits so a huge count cannot wrap. Each entry needs at least
    // kPackEntryFixedSize bytes of the directory.
    return static_cast<uint64_t>(header.count) * kPackEntryFixedSize <= header.directorySize;
}

// Every block is XORed into x, with the last short block padded with zeros, so x equals parity
// when the data is whole. Example at one byte position: blocks holding 1, 2 and 4 give parity 7.
// If the 2 became 6, x is 3, others is 3^6 = 5, and rebuilt is 7^5 = 2.
void RepairBlocks(std::span<uint8_t> data, std::span<const uint8_t> checks,
                  std::span<const uint8_t> parity) {
    if (parity.size() < kPackRepairBlock) return;
    const size_t n = data.size();
    std::array<uint8_t, kPackRepairBlock> x{};
    for (size_t at = 0; at < n; at += kPackRepairBlock) {
        size_t len = std::min<size_t>(kPackRepairBlock, n - at);
        for (size_t k = 0; k < len; ++k) x[k] ^= data[at + k];
    }
    const size_t blocks = checks.size() / 2;
    for (size_t j = 0; j < blocks; ++j) {
        size_t at = j * kPackRepairBlock;
        if (at >= n) break;
        size_t len = std::min<size_t>(kPackRepairBlock, n - at);
        uint16_t want = LoadU16(checks.data() + 2 * j);
        // Only blocks whose CRC low 16 bits disagree are mended; a damaged block whose low bits
        // still match is left alone.
        if (static_cast<uint16_t>(Crc32(data.subspan(at, len))) == want) continue;
        for (size_t k = 0; k < kPackRepairBlock; ++k) {
            if (parity[k] == x[k]) continue;
            uint8_t mine = k < len ? data[at + k] : 0;
            uint8_t others = static_cast<uint8_t>(x[k] ^ mine);
            uint8_t rebuilt = static_cast<uint8_t>(parity[k] ^ others);
            if (k < len) {
                data[at + k] = rebuilt;
                // x takes the mended value and now equals parity, so a second damaged block finds
                // no differing byte and stays as it is. This limits repair to one block.
                x[k] = static_cast<uint8_t>(others ^ rebuilt);
            }
        }
    }
}

// Writes the layout CheckEntryData reads. Without repair, the bare u32 0 fills the block-length
// slot, so the reader finds no usable trailer.
void AppendRepairTrailer(ByteWriter& w, std::span<const uint8_t> data, bool withRepair) {
    if (!withRepair) {
        w.u32(0);
        return;
    }
    const size_t n = data.size();
    const size_t blocks = (n + kPackRepairBlock - 1) / kPackRepairBlock;
    std::array<uint8_t, kPackRepairBlock> parity{};
    w.u32(kPackRepairBlock);
    w.u32(static_cast<uint32_t>(blocks));
    for (size_t j = 0; j < blocks; ++j) {
        size_t at = j * kPackRepairBlock;
        size_t len = std::min<size_t>(kPackRepairBlock, n - at);
        auto block = data.subspan(at, len);
        w.u16(static_cast<uint16_t>(Crc32(block)));
        for (size_t k = 0; k < len; ++k) parity[k] ^= block[k];
    }
    w.bytes(std::span<const uint8_t>(parity));
}

bool ReadPackBytes(const PackFileRegion& pack, uint64_t pos, void* out, size_t n) {
    return ReadRegion(pack, pos, out, n) == RegionRead::Ok;
}

bool ReadPackEntryFields(const PackFileRegion& pack, uint32_t locator, PackEntryFields& f) {
    uint8_t raw[17];
    if (!ReadPackBytes(pack, locator, raw, sizeof raw)) return false;
    f.storage = raw[0];
    f.unpackedSize = LoadU32(raw + 1);
    f.storedSize = LoadU32(raw + 5);
    f.dataOffset = LoadU32(raw + 9);
    f.adler = LoadU32(raw + 13);
    return true;
}

EntryReadStatus ReadPackEntry(const PackFileRegion& pack, uint32_t locator,
                              std::vector<uint8_t>& out) {
    out.clear();
    uint8_t raw[17];
    switch (ReadRegion(pack, locator, raw, sizeof raw)) {
        case RegionRead::Ok: break;
        case RegionRead::OutOfRange: return EntryReadStatus::Damaged;
        case RegionRead::IoError: return EntryReadStatus::ReadFailed;
    }
    const uint8_t storage = raw[0];
    const uint32_t unpacked = LoadU32(raw + 1);
    const uint32_t stored = LoadU32(raw + 5);
    const uint64_t offset = LoadU32(raw + 9);
    const uint32_t adler = LoadU32(raw + 13);
    if (storage != kPackStored && storage != kPackZlib) return EntryReadStatus::BadStorage;
    // Sizes are 32-bit signed for callers; the stored bytes must lie in the pack.
    if (unpacked > INT32_MAX || offset > pack.size || stored > pack.size - offset) {
        return EntryReadStatus::Damaged;
    }
    const uint64_t trailerPos = offset + stored;

    if (storage == kPackStored) {
        // Uncompressed entries must record equal sizes, and the Adler-32 sum covers the entry's
        // own bytes.
        if (stored != unpacked) return EntryReadStatus::Damaged;
        if (!TryResize(out, unpacked)) return EntryReadStatus::OutOfMemory;
        switch (ReadRegion(pack, offset, out.data(), out.size())) {
            case RegionRead::Ok: break;
            case RegionRead::OutOfRange: out.clear(); return EntryReadStatus::Damaged;
            case RegionRead::IoError: out.clear(); return EntryReadStatus::ReadFailed;
        }
        switch (CheckEntryData(pack, trailerPos, out, adler)) {
            case CheckStatus::Intact: return EntryReadStatus::Intact;
            case CheckStatus::Repaired: return EntryReadStatus::Repaired;
            case CheckStatus::Failed: out.clear(); return EntryReadStatus::Damaged;
            case CheckStatus::IoError: out.clear(); return EntryReadStatus::ReadFailed;
        }
    }

    // Caps the buffer a small record can demand. With stored 0 the unpacked size may be at most
    // 64; with stored 1000 it may be at most 1000 times kMaxInflateRatio plus 64.
    if (static_cast<uint64_t>(unpacked) > static_cast<uint64_t>(stored) * kMaxInflateRatio + 64) {
        return EntryReadStatus::Damaged;
    }
    std::vector<uint8_t> packed;
    if (!TryResize(packed, stored) || !TryResize(out, unpacked)) {
        out.clear();
        return EntryReadStatus::OutOfMemory;
    }
    switch (ReadRegion(pack, offset, packed.data(), packed.size())) {
        case RegionRead::Ok: break;
        case RegionRead::OutOfRange: out.clear(); return EntryReadStatus::Damaged;
        case RegionRead::IoError: out.clear(); return EntryReadStatus::ReadFailed;
    }
    // The stored bytes are checked only when inflating fails (zlib's own
    // check catches nearly all damage); then one repair is tried, whatever
    // the failure, and a stream that was intact keeps its error.
    bool repaired = false;
    // Here the Adler-32 sum and the trailer cover the packed bytes, not the unpacked ones. A
    // Failed check turns any inflate error into Damaged. After one repair, a second inflate
    // failure returns that failure.
    for (;;) {
        InflateStatus rc = InflateInto(packed, out);
        if (rc == InflateStatus::Ok) {
            return repaired ? EntryReadStatus::Repaired : EntryReadStatus::Intact;
        }
        // Other means zlib could not start or ran out of memory. No repair is tried, and the
        // result is InflateFailed.
        if (rc == InflateStatus::Other) break;
        EntryReadStatus failure =
            rc == InflateStatus::BufferError ? EntryReadStatus::BufferTooSmall : EntryReadStatus::Damaged;
        if (repaired) {
            out.clear();
            return failure;
        }
        switch (CheckEntryData(pack, trailerPos, packed, adler)) {
            case CheckStatus::Repaired: repaired = true; continue;
            case CheckStatus::Intact: out.clear(); return failure;
            case CheckStatus::Failed: out.clear(); return EntryReadStatus::Damaged;
            case CheckStatus::IoError: out.clear(); return EntryReadStatus::ReadFailed;
        }
    }
    out.clear();
    return EntryReadStatus::InflateFailed;
}

}  // namespace nv

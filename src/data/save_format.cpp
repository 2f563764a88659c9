/*
 * Writes and reads the save file. The file starts with a header (magic, version, record count,
 * slot count), then an index of kSaveSlotCount 32-bit offsets, then records of a slot number and a
 * compressed body. CompressRecordBody turns a payload into a body held in SaveSlots until the file
 * is written. MergeSaveFile combines an existing file image with the filled slots into a new
 * image. ReadSaveRecord finds one slot through the index and inflates it from a SaveSource, which
 * reads at offsets through a callback and its context. An index entry of 0 means the slot has no
 * record.
 */
#include "data/save_format.h"

#include <zlib.h>

#include <climits>
#include <cstring>
#include <new>

#include "base/bytes.h"
#include "base/zutil.h"
#include "graphics/layer/layer_record.h"

namespace nv {

namespace {

constexpr uint8_t kMagic[4] = {'N', 'V', 'S', 'D'};

void Put32(uint8_t* p, int32_t v) { StoreU32(p, static_cast<uint32_t>(v)); }
// Put16 and Put64 write low byte first, like StoreU32 in Put32.
void Put16(uint8_t* p, int16_t v) {
    p[0] = static_cast<uint8_t>(static_cast<uint16_t>(v));
    p[1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
}
void Put64(uint8_t* p, int64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
}
int32_t Get32(const uint8_t* p) { return static_cast<int32_t>(LoadU32(p)); }
// The stored count may be anything in a damaged file; it wraps like the field.
int32_t AddCount(int32_t count, int32_t added) {
    // Adding as uint32 avoids signed overflow, which would be undefined.
    return static_cast<int32_t>(static_cast<uint32_t>(count) + static_cast<uint32_t>(added));
}

// The largest payload a record can legitimately hold: a layer of the largest
// pixel buffer the layer model allows. Anything above is a damaged header.
constexpr uint64_t kMaxPayload = kLayerPayloadHeader + kMaxLayerPixelBytes;

// Deflate cannot expand more than about 1032:1, so a stream of C bytes that
// claims more than this many payload bytes cannot be genuine; refusing it up
// front keeps a tiny damaged file from asking for a huge buffer.
uint64_t MaxInflatedSize(uint64_t c) { return c * 1040 + 1024; }

// Appends slot number + body at the end of `out`; false when the record's
// offset would not fit the index's 32-bit entries.
bool AppendRecord(std::vector<uint8_t>& out, int slot, const std::vector<uint8_t>& body,
                  int32_t* offset) {
    // The check comes before the append, so the offset stored in the index always fits. The record
    // itself may still push the image past the limit, which finishAppend checks afterwards.
    if (out.size() > static_cast<size_t>(INT32_MAX)) return false;
    *offset = static_cast<int32_t>(out.size());
    uint8_t head[4];
    Put32(head, slot);
    out.insert(out.end(), head, head + 4);
    out.insert(out.end(), body.begin(), body.end());
    return true;
}

}  // namespace

int SaveSlots::FilledCount() const {
    int n = 0;
    // A slot counts as filled when its body is non-empty.
    for (const auto& b : body) n += b.empty() ? 0 : 1;
    return n;
}

void SaveSlots::Clear() {
    // Swapping releases each body's memory, not just its contents.
    for (auto& b : body) std::vector<uint8_t>().swap(b);
}

void BuildLayerBlock(const LayerRecord& r, uint8_t* block) {
    namespace lb = layer_block;
    // The block is zeroed first, so bytes no field covers are always 0.
    std::memset(block, 0, kLayerBlockSize);
    Put64(block + lb::kRefCount, r.refCount);
    Put64(block + lb::kUserValue, r.userValue);
    Put64(block + lb::kX, r.x);
    Put64(block + lb::kY, r.y);
    Put32(block + lb::kWidth, r.width);
    Put32(block + lb::kHeight, r.height);
    Put16(block + lb::kOpacity, r.opacity);
    Put16(block + lb::kRuleProgress, r.ruleProgress);
    Put16(block + lb::kRuleSoftness, r.ruleSoftness);
    block[lb::kBlendMode] = r.blendMode;
    block[lb::kVisible] = r.visible;
}

int CompressRecordBody(uint8_t kind, std::span<const std::span<const uint8_t>> pieces,
                       std::vector<uint8_t>& body) {
    body.clear();
    uint64_t u = 0;
    for (auto p : pieces) u += p.size();
    // The total U must fit the 32-bit field at offset 8 of the body. A larger total fails before
    // anything is allocated.
    if (u > static_cast<uint64_t>(INT32_MAX)) return Z_DATA_ERROR;

    z_stream z{};
    // deflateInit with the defaults compress2 uses, so the stream is the one
    // compress2 would give for the whole payload at level 1.
    if (deflateInit(&z, 1) != Z_OK) return Z_MEM_ERROR;
    try {
        // compressBound is the largest output deflate can give for u bytes, so the whole stream
        // fits in one buffer.
        body.resize(kRecordBodyHeader + compressBound(static_cast<uLong>(u)));
    } catch (const std::bad_alloc&) {
        deflateEnd(&z);
        std::vector<uint8_t>().swap(body);
        return Z_MEM_ERROR;
    }
    z.next_out = body.data() + kRecordBodyHeader;
    z.avail_out = static_cast<uInt>(body.size() - kRecordBodyHeader);
    int rc = Z_OK;
    // Each piece is fed in turn with Z_NO_FLUSH and the last with Z_FINISH. The result is one
    // stream, as if the pieces were a single buffer.
    for (size_t i = 0; i < pieces.size() && rc == Z_OK; ++i) {
        z.next_in = const_cast<Bytef*>(pieces[i].data());
        z.avail_in = static_cast<uInt>(pieces[i].size());
        rc = deflate(&z, i + 1 == pieces.size() ? Z_FINISH : Z_NO_FLUSH);
        if (rc == Z_BUF_ERROR && z.avail_in == 0) rc = Z_OK;  // empty piece
    }
    // With no pieces the loop never finishes the stream, so it is finished here.
    if (pieces.empty()) rc = deflate(&z, Z_FINISH);
    const uint64_t c = z.total_out;
    deflateEnd(&z);
    // Anything but Z_STREAM_END empties the body. A Z_OK that never reached the end is returned as
    // Z_BUF_ERROR, so the caller never sees success.
    if (rc != Z_STREAM_END) {
        std::vector<uint8_t>().swap(body);
        return rc == Z_OK ? Z_BUF_ERROR : rc;
    }
    // Body header: the kind, a 1, two zero bytes, C at offset 4 and U at offset 8, then the
    // stream.
    body[0] = kind;
    body[1] = 1;
    body[2] = 0;
    body[3] = 0;
    Put32(body.data() + 4, static_cast<int32_t>(c));
    Put32(body.data() + 8, static_cast<int32_t>(u));
    body.resize(kRecordBodyHeader + c);
    // The worst-case room is only needed while compressing; a slot that
    // stays pending keeps just its record.
    if (body.capacity() > body.size() + body.size() / 4 + 4096) body.shrink_to_fit();
    return Z_OK;
}

SaveMergeStatus MergeSaveFile(const std::vector<uint8_t>* old, const SaveSlots& slots,
                              std::vector<uint8_t>& out) {
    out.clear();
    // index[k-1] holds slot k's offset, or 0 when the slot has none.
    std::array<int32_t, kSaveSlotCount> index{};

    // Appends every filled slot not yet written, in slot order, and records its offset. It fails
    // once the image passes INT32_MAX.
    auto finishAppend = [&](std::vector<bool>& done, int32_t* appended) {
        for (int k = 1; k <= kSaveSlotCount; ++k) {
            if (!slots.Filled(k) || done[k - 1]) continue;
            if (!AppendRecord(out, k, slots.body[k - 1], &index[k - 1])) return false;
            ++*appended;
        }
        return out.size() <= static_cast<size_t>(INT32_MAX);
    };
    auto storeIndex = [&]() {
        for (int k = 0; k < kSaveSlotCount; ++k) Put32(out.data() + kSaveIndexOffset + 4 * k, index[k]);
    };

    // With no old file, the image is a fresh header, a zeroed index and all filled slots. The
    // stored count is the number appended.
    if (!old) {
        out.assign(kSaveRecordsOffset, 0);
        std::memcpy(out.data(), kMagic, 4);
        Put32(out.data() + 4, kSaveVersion);
        std::vector<bool> done(kSaveSlotCount, false);
        int32_t appended = 0;
        if (!finishAppend(done, &appended)) return SaveMergeStatus::TooLarge;
        Put32(out.data() + 8, appended);
        Put32(out.data() + 12, kSaveSlotCount);
        storeIndex();
        return SaveMergeStatus::Ok;
    }

    const std::vector<uint8_t>& in = *old;
    // Too short or the wrong magic gives BadMagic. The right magic with another version gives
    // BadVersion. A file too short to hold the index is also BadMagic.
    if (in.size() < 8 || std::memcmp(in.data(), kMagic, 4) != 0) return SaveMergeStatus::BadMagic;
    if (Get32(in.data() + 4) != kSaveVersion) return SaveMergeStatus::BadVersion;
    if (in.size() < kSaveRecordsOffset) return SaveMergeStatus::BadMagic;
    if (in.size() > static_cast<size_t>(INT32_MAX)) return SaveMergeStatus::TooLarge;
    const int32_t count = Get32(in.data() + 8);
    for (int k = 0; k < kSaveSlotCount; ++k) index[k] = Get32(in.data() + kSaveIndexOffset + 4 * k);

    bool present = false;
    // The file is rewritten only if some filled slot already has a record in it.
    for (int k = 1; k <= kSaveSlotCount && !present; ++k) present = slots.Filled(k) && index[k - 1] != 0;

    std::vector<bool> done(kSaveSlotCount, false);
    int32_t appended = 0;
    // Otherwise the old image is kept as it is, the new records are appended, and the count grows
    // by the number appended.
    if (!present) {
        out = in;
        if (!finishAppend(done, &appended)) return SaveMergeStatus::TooLarge;
        Put32(out.data() + 8, AddCount(count, appended));
        Put32(out.data() + 12, kSaveSlotCount);
        storeIndex();
        return SaveMergeStatus::Ok;
    }

    // Rewrite: walk the old records in file order.
    if (count < 0) return SaveMergeStatus::Damaged;
    out.reserve(in.size() + 4096);
    // The header is copied up to the index. The index area is zeroed and rebuilt from the walk.
    out.assign(in.begin(), in.begin() + kSaveIndexOffset);
    out.resize(kSaveRecordsOffset, 0);
    std::array<int32_t, kSaveSlotCount> fresh{};
    size_t pos = kSaveRecordsOffset;
    for (int32_t r = 0; r < count; ++r) {
        // Each record's size is checked against the bytes left before it is read. For example, C =
        // 100 needs kRecordHeader + 100 bytes from pos onward.
        if (in.size() - pos < kRecordHeader) return SaveMergeStatus::Damaged;
        const int32_t slot = Get32(in.data() + pos);
        const int32_t c = Get32(in.data() + pos + 8);
        if (slot < 1 || slot > kSaveSlotCount || c < 0 ||
            static_cast<uint64_t>(c) > in.size() - pos - kRecordHeader)
            return SaveMergeStatus::Damaged;
        const size_t length = kRecordHeader + static_cast<size_t>(c);
        // The first record of a replaced slot is swapped for the pending body at the same place in
        // file order.
        if (slots.Filled(slot) && !done[slot - 1]) {
            if (!AppendRecord(out, slot, slots.body[slot - 1], &fresh[slot - 1]))
                return SaveMergeStatus::TooLarge;
            done[slot - 1] = true;
        } else {
            if (out.size() > static_cast<size_t>(INT32_MAX)) return SaveMergeStatus::TooLarge;
            // A second record of a slot just replaced (only a damaged file has
            // one) is kept, but the index stays on the new record.
            if (!done[slot - 1]) fresh[slot - 1] = static_cast<int32_t>(out.size());
            out.insert(out.end(), in.begin() + pos, in.begin() + pos + length);
        }
        pos += length;
    }
    // Entries that named no walked record would point into the new file at
    // random; they are dropped.
    index = fresh;
    if (!finishAppend(done, &appended)) return SaveMergeStatus::TooLarge;
    // Replaced records take the place of old ones, so the count changes only when new slots were
    // appended.
    if (appended > 0) Put32(out.data() + 8, AddCount(count, appended));
    storeIndex();
    return SaveMergeStatus::Ok;
}

SaveSource MemorySaveSource(const std::span<const uint8_t>* bytes) {
    SaveSource s;
    s.size = bytes->size();
    // The source keeps a pointer to the span, so the span must outlive the source.
    s.context = bytes;
    s.read = [](const void* ctx, uint64_t off, void* dst, size_t n) {
        const auto* b = static_cast<const std::span<const uint8_t>*>(ctx);
        // The bounds are checked without adding off and n, so the check itself cannot overflow.
        if (off > b->size() || n > b->size() - off) return false;
        if (n) std::memcpy(dst, b->data() + off, n);
        return true;
    };
    return s;
}

SaveReadStatus ReadSaveRecord(const SaveSource& src, int slot, uint8_t* kind,
                              std::vector<uint8_t>& payload) {
    payload.clear();
    uint8_t head[16];
    if (src.size < 8 || !src.read(src.context, 0, head, 8) || std::memcmp(head, kMagic, 4) != 0)
        return SaveReadStatus::BadMagic;
    if (Get32(head + 4) != kSaveVersion) return SaveReadStatus::BadVersion;
    if (src.size < kSaveRecordsOffset) return SaveReadStatus::BadMagic;
    if (slot < 1 || slot > kSaveSlotCount) return SaveReadStatus::NoSlot;
    uint8_t entry[4];
    // Reads the slot's index entry, at 12 + 4*slot.
    if (!src.read(src.context, 12 + 4 * static_cast<uint64_t>(slot), entry, 4)) return SaveReadStatus::Damaged;
    const int32_t at = Get32(entry);
    if (at == 0) return SaveReadStatus::NoSlot;
    // The offset must lie past the index and leave room for a full record header.
    if (at < static_cast<int32_t>(kSaveRecordsOffset) || static_cast<uint64_t>(at) + kRecordHeader > src.size)
        return SaveReadStatus::Damaged;
    if (!src.read(src.context, static_cast<uint64_t>(at), head, kRecordHeader)) return SaveReadStatus::Damaged;
    const int32_t storedSlot = Get32(head);
    const int32_t c = Get32(head + 8);
    const int32_t u = Get32(head + 12);
    const uint64_t streamAt = static_cast<uint64_t>(at) + kRecordHeader;
    // The record must name the same slot, C must fit inside the file, and U must not exceed
    // kMaxPayload.
    if (storedSlot != slot || c < 0 || u < 0 || static_cast<uint64_t>(c) > src.size - streamAt ||
        static_cast<uint64_t>(u) > kMaxPayload)
        return SaveReadStatus::Damaged;
    // A claimed size beyond what C bytes can inflate to is refused before any buffer is allocated.
    if (static_cast<uint64_t>(u) > MaxInflatedSize(static_cast<uint64_t>(c))) return SaveReadStatus::InflateFailed;
    *kind = head[4];
    std::vector<uint8_t> stream;
    try {
        stream.resize(static_cast<size_t>(c));
    } catch (const std::bad_alloc&) {
        return SaveReadStatus::NoMemory;
    }
    if (!src.read(src.context, streamAt, stream.data(), stream.size())) return SaveReadStatus::Damaged;
    try {
        auto inflated = UncompressExact(stream, static_cast<size_t>(u));
        // An inflate that fails, or that does not give exactly u bytes, is reported as
        // InflateFailed.
        if (!inflated) return SaveReadStatus::InflateFailed;
        payload = std::move(*inflated);
    } catch (const std::bad_alloc&) {
        return SaveReadStatus::NoMemory;
    }
    return SaveReadStatus::Ok;
}

}  // namespace nv

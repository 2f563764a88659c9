#include "compiled/label_table.h"

#include <algorithm>

#include "base/bytes.h"
#include "base/zutil.h"

namespace nv::compiled {

std::vector<uint8_t> WriteLabelTable(std::span<const LabelDef> labels) {
    std::vector<uint32_t> hashes;
    hashes.reserve(labels.size());
    for (const LabelDef& l : labels) hashes.push_back(Crc32(l.name));
    return WriteLabelTable(labels, hashes);
}

std::vector<uint8_t> WriteLabelTable(std::span<const LabelDef> labels, std::span<const uint32_t> hashes) {
    struct Entry {
        const LabelDef* label;
        uint32_t hash;
    };
    std::vector<Entry> sorted;
    for (size_t i = 0; i < labels.size(); ++i) sorted.push_back({&labels[i], hashes[i]});
    // Equal hashes keep their definition order, so the output never depends
    // on the sort's whims.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) { return a.hash < b.hash; });
    ByteWriter w;
    w.zeros(8);
    w.u32(static_cast<uint32_t>(sorted.size()));
    size_t next = 0;
    for (uint32_t b = 0; b < 256; ++b) {
        // First label whose top hash byte is b, or (for an empty bucket) the
        // first one above it: a lookup scans upward from here.
        while (next < sorted.size() && (sorted[next].hash >> 24) < b) ++next;
        w.u32(static_cast<uint32_t>(next));
    }
    for (const Entry& e : sorted) {
        w.u8(static_cast<uint8_t>(e.label->name.size()));
        w.bytes(e.label->name);
        w.u32(e.hash);
        w.u32(e.label->instruction);
        w.u16(e.label->file);
        w.u8(e.label->ifDepth);
        w.u8(e.label->loopDepth);
    }
    return std::move(w.out);
}

}  // namespace nv::compiled

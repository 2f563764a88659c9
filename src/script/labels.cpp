#include "script/labels.h"

#include <climits>
#include <cstring>

#include "base/bytes.h"
#include "base/zutil.h"
#include "core/report.h"

namespace nv {

namespace {

int Malformed() { return SystemError(Msg::FileUnreadable, Then::Stop, {kLabelFile}); }

}  // namespace

int ParseLabelTable(std::span<const uint8_t> image, LabelTable* out) {
    ByteReader r(image, 8);
    uint32_t count = r.u32();
    LabelTable table;
    for (auto& entry : table.bucket) entry = r.u32();
    if (r.failed) return Malformed();
    // Refuse a count the records cannot fill before allocating for it; this
    // also keeps every index within the int that FindLabel returns.
    if (count > r.remaining() / kLabelRecordFixed || count > INT_MAX) return Malformed();
    table.bucket[0] = 0;
    for (uint32_t entry : table.bucket) {
        if (entry > count) return Malformed();
    }

    table.labels.resize(count);
    for (Label& label : table.labels) {
        uint8_t length = r.u8();
        auto name = r.bytes(length);
        label.hash = r.u32();
        label.instruction = r.u32();
        label.file = r.u16();
        label.ifDepth = r.u8();
        label.loopDepth = r.u8();
        if (r.failed) return Malformed();
        label.name.assign(reinterpret_cast<const char*>(name.data()), name.size());
    }
    *out = std::move(table);
    return 0;
}

int FindLabel(const LabelTable& table, std::string_view name) {
    uint32_t hash = Crc32(name);
    const auto& labels = table.labels;
    // Scan to the end of the table, not only to the end of the bucket: the
    // labels are sorted by hash, so a start that is too early still finds it.
    for (size_t i = table.bucket[hash >> 24]; i < labels.size(); ++i) {
        if (labels[i].hash == hash && labels[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace nv

/*
 * Lays out a compiled script by writing instruction records, argument records, expression data and
 * line numbers into four separate buffers in one pass. It then emits a header with their lengths,
 * followed by each area XOR-scrambled. Because the XOR step is its own inverse,
 * ScrambleScriptAreas both scrambles and unscrambles a file image, using the lengths in its
 * header.
 */
#include "compiled/script_image.h"

#include "base/bytes.h"
#include "base/formats.h"

namespace nv::compiled {

std::vector<uint8_t> WriteScriptImage(std::span<const Instruction> instructions) {
    ByteWriter instr, args, data, lines;
    for (const Instruction& in : instructions) {
        instr.u8(in.opcode);
        instr.u8(static_cast<uint8_t>(in.args.size()));
        instr.u16(0);
        for (const ArgRecord& a : in.args) {
            args.u8(a.param);
            args.u8(0);
            args.u8(a.type);
            args.u8(a.op);
            if (a.fixed) {
                args.u32(a.value);
                args.u32(0);
                continue;
            }
            args.u32(static_cast<uint32_t>(a.data.size()));
            // The offset is the data area's size before this record's bytes are appended, so it
            // points at their start.
            args.u32(static_cast<uint32_t>(data.size()));
            data.bytes(std::span<const uint8_t>(a.data));
        }
        lines.u32(in.line);
    }
    ByteWriter w;
    w.zeros(8);
    w.u32(static_cast<uint32_t>(instructions.size()));
    // The header comes to 8 zero bytes, a 4-byte count, four 4-byte lengths and 4 zero bytes,
    // which is 32 bytes and matches kScriptHeaderBytes.
    for (ByteWriter* area : {&instr, &args, &data, &lines}) w.u32(static_cast<uint32_t>(area->size()));
    w.zeros(4);
    for (ByteWriter* area : {&instr, &args, &data, &lines}) {
        ScrambleArea(area->out);
        w.bytes(std::span<const uint8_t>(area->out));
    }
    return std::move(w.out);
}

void ScrambleArea(std::span<uint8_t> area) {
    const auto key = ComputeScriptKey();
    // Indexing with j & 3 repeats a four-byte key that restarts at the first byte of each area.
    for (size_t j = 0; j < area.size(); ++j) area[j] ^= key[j & 3];
}

void ScrambleScriptAreas(std::span<uint8_t> image) {
    ByteReader r(image);
    // Offset 12 is the first area length, after the 8 zero bytes and the instruction count.
    r.seek(12);
    uint64_t start = kScriptHeaderBytes;
    for (int area = 0; area < 4; ++area) {
        const uint64_t len = r.u32();
        if (r.failed || start >= image.size()) break;
        // The span is clamped to the image's end. For example, in a 40-byte image whose first area
        // claims 20 bytes, only bytes 32 to 39 are processed.
        ScrambleArea(image.subspan(start, std::min<uint64_t>(len, image.size() - start)));
        start += len;
    }
}

}  // namespace nv::compiled

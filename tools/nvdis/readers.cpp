/*
 * Parses three kinds of compiled file from byte spans into plain records, checking each size
 * before reading so that damaged input gives an error message rather than a read outside the span.
 * A script file is split by its header into four areas, and each area is copied and passed through
 * the scramble step. The instruction and line areas give one opcode and one line per instruction,
 * the argument area gives 12-byte records taken in sequence, and the data area is kept whole for
 * ScriptImage::Code to slice. Declaration and message files are read record by record from a
 * ByteReader and stop at the first record that runs short.
 */
#include "nvdis/readers.h"

#include "base/bytes.h"
#include "compiled/script_image.h"

namespace nv {

std::span<const uint8_t> ScriptImage::Code(const ScriptArg& a, bool* ok) const {
    // Length is compared with the room left after offset, not offset + length with the size, so
    // the test cannot wrap around: with 100 data bytes, offset 90 and length 20 fail because 20
    // exceeds the 10 bytes left.
    if (a.offset > data.size() || a.length > data.size() - a.offset) {
        *ok = false;
        return {};
    }
    *ok = true;
    return std::span<const uint8_t>(data).subspan(a.offset, a.length);
}

std::optional<ScriptImage> ReadScriptImage(std::span<const uint8_t> file, std::string* error) {
    ByteReader r(file);
    // The first 8 header bytes are skipped unread, and the six reads after them are checked
    // together through r.failed.
    r.skip(8);
    uint32_t count = r.u32(), a1 = r.u32(), a2 = r.u32(), a3 = r.u32(), a4 = r.u32();
    r.skip(4);
    if (r.failed) {
        *error = "the script file is shorter than its 32-byte header";
        return std::nullopt;
    }
    // Summed in 64 bits because four 32-bit sizes can add up past 32 bits. The areas follow the
    // 32-byte header in this order: instructions, arguments, data, lines.
    uint64_t total = 32ull + a1 + a2 + a3 + a4;
    if (total > file.size()) {
        *error = "the areas (" + std::to_string(a1) + " + " + std::to_string(a2) + " + " + std::to_string(a3) + " + " +
                 std::to_string(a4) + " bytes) run past the end of the file (" + std::to_string(file.size()) + " bytes)";
        return std::nullopt;
    }
    // Each instruction takes 4 bytes of the instruction area and 4 of the line table, so 3
    // instructions need at least 12 bytes in each. This keeps the indexing by i * 4 below inside
    // both vectors.
    if (static_cast<uint64_t>(count) * 4 > a1 || static_cast<uint64_t>(count) * 4 > a4) {
        *error = std::to_string(count) + " instructions do not fit the instruction area (" + std::to_string(a1) +
                 " bytes) or the line table (" + std::to_string(a4) + " bytes)";
        return std::nullopt;
    }
    auto area = [&](size_t at, size_t len) {
        std::vector<uint8_t> v(file.begin() + at, file.begin() + at + len);
        compiled::ScrambleArea(v);  // the same step unscrambles
        return v;
    };
    std::vector<uint8_t> instr = area(32, a1), args = area(32 + a1, a2), lines = area(32ull + a1 + a2 + a3, a4);
    ScriptImage img;
    img.data = area(32ull + a1 + a2, a3);
    size_t argPos = 0;
    for (uint32_t i = 0; i < count; ++i) {
        ScriptInstr in;
        in.opcode = instr[i * 4];
        uint8_t n = instr[i * 4 + 1];
        in.line = LoadU32(lines.data() + i * 4);
        // Argument records are 12 bytes each and are consumed in order, so an instruction with 2
        // arguments starting at argPos 24 needs the area to reach 48 bytes.
        if (argPos + 12ull * n > args.size()) {
            *error = "instruction " + std::to_string(i) + " has " + std::to_string(n) +
                     " arguments but the argument area ends before them";
            return std::nullopt;
        }
        for (uint8_t k = 0; k < n; ++k) {
            const uint8_t* p = args.data() + argPos;
            ScriptArg a;
            // The whole record is kept in raw besides the decoded fields; byte 1 is not decoded.
            std::copy(p, p + 12, a.raw.begin());
            a.param = p[0];
            a.type = p[2];
            a.op = p[3];
            a.length = LoadU32(p + 4);
            a.offset = LoadU32(p + 8);
            in.args.push_back(a);
            argPos += 12;
        }
        img.instructions.push_back(std::move(in));
    }
    return img;
}

std::optional<std::vector<DeclRecord>> ReadDeclarationFile(std::span<const uint8_t> file, std::string* error) {
    ByteReader r(file);
    r.skip(8);
    // The record count is 16 bits and follows 8 skipped header bytes.
    uint16_t count = r.u16();
    if (r.failed) {
        *error = "the declaration file is shorter than its 10-byte header";
        return std::nullopt;
    }
    std::vector<DeclRecord> out;
    for (uint16_t i = 0; i < count; ++i) {
        DeclRecord d;
        d.scope = r.u8();
        d.file = r.u16();
        d.number = r.u16();
        uint8_t type = r.u8();
        uint8_t n = r.u8();
        // A short read ends the loop, and the error after it names the record that ran out.
        if (r.failed) break;
        if (type < 1 || type > 3) {
            *error = "declaration " + std::to_string(i) + " has type " + std::to_string(type) + " (not 1..3)";
            return std::nullopt;
        }
        if (n > 8) {
            *error = "declaration " + std::to_string(i) + " has " + std::to_string(n) + " dimensions (at most 8)";
            return std::nullopt;
        }
        d.type = static_cast<ValueType>(type);
        for (uint8_t k = 0; k < n; ++k) d.dims.push_back(r.u32());
        // The initial value follows the dimensions: 8 bytes for Int or Real, otherwise (type 3) a
        // 16-bit length and that many bytes of code.
        if (d.type == ValueType::Int) d.intValue = r.i64();
        else if (d.type == ValueType::Real) d.realValue = r.f64();
        else {
            uint16_t len = r.u16();
            auto code = r.bytes(len);
            d.textCode.assign(code.begin(), code.end());
        }
        if (r.failed) break;
        out.push_back(std::move(d));
    }
    if (r.failed) {
        *error = "declaration " + std::to_string(out.size()) + " of " + std::to_string(count) +
                 " runs past the end of the file";
        return std::nullopt;
    }
    return out;
}

std::optional<std::vector<std::pair<uint32_t, std::string>>> ReadMessageFile(std::span<const uint8_t> file,
                                                                            std::string* error) {
    ByteReader r(file);
    r.skip(8);
    uint32_t count = r.u32();
    r.skip(4);
    if (r.failed) {
        *error = "the message table is shorter than its 16-byte header";
        return std::nullopt;
    }
    // Each entry needs at least 5 bytes, a 4-byte code and the text's terminator, so 50 remaining
    // bytes allow at most 10 entries. This bounds the loop before anything is read.
    if (count > r.remaining() / 5) {
        *error = "the message table claims " + std::to_string(count) + " entries, more than it can hold";
        return std::nullopt;
    }
    std::vector<std::pair<uint32_t, std::string>> out;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t code = r.u32();
        std::string_view text = r.cstr();
        if (r.failed) {
            *error = "message entry " + std::to_string(i) + " runs past the end of the table";
            return std::nullopt;
        }
        out.emplace_back(code, std::string(text));
    }
    return out;
}

}  // namespace nv

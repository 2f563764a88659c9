/*
 * Serializes the small project tables with ByteWriter, each starting with a run of zero bytes
 * followed by counts and fixed-order records. The order of writes in each function is the file
 * format itself, so moving a write changes what a reader finds. Each function is independent and
 * returns its finished buffer.
 */
#include "compiled/project_tables.h"

#include "base/bytes.h"

namespace nv::compiled {

std::vector<uint8_t> WriteProjectHeader(uint32_t highestVariable, uint32_t projectNumber, uint32_t version) {
    ByteWriter w;
    w.zeros(4);
    w.u32(version);
    w.u32(highestVariable);
    w.u32(projectNumber);
    return std::move(w.out);
}

std::vector<uint8_t> WriteScriptList(std::span<const std::string> sjisNames) {
    ByteWriter w;
    w.zeros(8);
    w.u32(static_cast<uint32_t>(sjisNames.size()));
    for (size_t i = 0; i < sjisNames.size(); ++i) {
        // The index written is the position in the span, so the caller's order sets each script's
        // file number.
        w.u32(static_cast<uint32_t>(i));
        w.u32(static_cast<uint32_t>(sjisNames[i].size()));
        w.bytes(sjisNames[i]);
        w.zeros(16);
    }
    return std::move(w.out);
}

std::vector<uint8_t> WriteDeclarations(std::span<const Declaration> decls) {
    ByteWriter w;
    w.zeros(8);
    w.u16(static_cast<uint16_t>(decls.size()));
    for (const Declaration& d : decls) {
        w.u8(d.scope);
        w.u16(d.file);
        w.u16(d.number);
        w.u8(static_cast<uint8_t>(d.type));
        w.u8(static_cast<uint8_t>(d.dims.size()));
        for (uint32_t dim : d.dims) w.u32(dim);
        // Exactly one initial value follows, chosen by type: Int writes i64 and Real writes f64.
        // Text and None both take the last branch, which writes a u16 length and textCode (length
        // 0 when it is empty).
        if (d.type == ValueType::Int) w.i64(d.intValue);
        else if (d.type == ValueType::Real) w.f64(d.realValue);
        else {
            w.u16(static_cast<uint16_t>(d.textCode.size()));
            w.bytes(std::span<const uint8_t>(d.textCode));
        }
    }
    return std::move(w.out);
}

std::vector<uint8_t> WriteMessageTable(std::span<const std::pair<uint32_t, std::string>> entries) {
    ByteWriter w;
    w.zeros(8);
    w.u32(static_cast<uint32_t>(entries.size()));
    w.zeros(4);
    for (const auto& [code, text] : entries) {
        w.u32(code);
        w.cstr(text);
    }
    return std::move(w.out);
}

std::vector<uint8_t> WriteProjectConfig(const ProjectSettings& s) {
    ByteWriter w;
    w.zeros(16);
    w.u32(s.width);
    w.u32(s.height);
    w.u32(s.showWindow);
    // imageOrder always holds four bytes and soundOrder two; the zero runs after them are the
    // padding the layout expects.
    for (uint8_t c : s.imageOrder) w.u8(c);
    w.zeros(4);
    for (uint8_t c : s.soundOrder) w.u8(c);
    w.zeros(2);
    w.u32(s.frameThread);
    w.u32(s.debug);
    w.u32(s.sound);
    w.u32(s.frame);
    w.u32(s.resizable);
    w.zeros(4);
    // The title is written as a u16 byte count followed by its raw bytes, with no terminator.
    w.u16(static_cast<uint16_t>(s.title.size()));
    w.bytes(s.title);
    return std::move(w.out);
}

std::vector<uint8_t> WriteCommandTableImage(std::span<const CommandRecord> commands,
                                            std::span<const std::string, 37> libraryErrors,
                                            std::span<const uint8_t, 256> keyTable) {
    ByteWriter w;
    w.zeros(8);
    w.u32(static_cast<uint32_t>(commands.size()));
    w.zeros(4);
    for (const CommandRecord& c : commands) {
        w.cstr(c.name);
        // The parameter count is a single byte, and each parameter record follows its command
        // directly.
        w.u8(static_cast<uint8_t>(c.params.size()));
        for (const CommandParamRecord& p : c.params) {
            w.cstr(p.name);
            w.u8(p.kind);
            w.u8(p.range);
        }
    }
    // The fixed span extents guarantee exactly 37 error texts and 256 key bytes at the end of the
    // table.
    for (const std::string& t : libraryErrors) w.cstr(t);
    w.bytes(keyTable);
    return std::move(w.out);
}

}  // namespace nv::compiled

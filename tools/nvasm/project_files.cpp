#include "nvasm/project_files.h"

#include <algorithm>
#include <cstdio>

#include "base/bytes.h"
#include "base/textconv.h"
#include "base/zutil.h"

namespace nv {

std::vector<uint8_t> WriteProjectHeader(uint32_t highestVariable, uint32_t projectNumber) {
    ByteWriter w;
    w.zeros(4);
    w.u32(kProjectFormatVersion);
    w.u32(highestVariable);
    w.u32(projectNumber);
    return std::move(w.out);
}

std::vector<uint8_t> WriteScriptList(const std::vector<std::string>& sjisNames) {
    ByteWriter w;
    w.zeros(8);
    w.u32(static_cast<uint32_t>(sjisNames.size()));
    for (size_t i = 0; i < sjisNames.size(); ++i) {
        w.u32(static_cast<uint32_t>(i));
        w.u32(static_cast<uint32_t>(sjisNames[i].size()));
        w.bytes(sjisNames[i]);
        w.zeros(16);
    }
    return std::move(w.out);
}

std::vector<uint8_t> WriteDeclarations(const std::vector<Declaration>& decls) {
    ByteWriter w;
    w.zeros(8);
    w.u16(static_cast<uint16_t>(decls.size()));
    for (const auto& d : decls) {
        w.u8(d.scope);
        w.u16(d.file);
        w.u16(d.number);
        w.u8(static_cast<uint8_t>(d.type));
        w.u8(static_cast<uint8_t>(d.dims.size()));
        for (uint32_t dim : d.dims) w.u32(dim);
        if (d.type == ValueType::Int) w.i64(d.intValue);
        else if (d.type == ValueType::Real) w.f64(d.realValue);
        else {
            w.u16(static_cast<uint16_t>(d.textCode.size()));
            w.bytes(std::span<const uint8_t>(d.textCode));
        }
    }
    return std::move(w.out);
}

std::vector<uint8_t> WriteLabelTable(const std::vector<LabelDef>& labels) {
    struct Entry {
        const LabelDef* label;
        uint32_t hash;
    };
    std::vector<Entry> sorted;
    for (const auto& l : labels) sorted.push_back({&l, Crc32(l.name)});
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
    for (const auto& e : sorted) {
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

std::vector<uint8_t> WriteMessageTable(const MessageEntries& entries) {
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
    w.u16(static_cast<uint16_t>(s.title.size()));
    w.bytes(s.title);
    return std::move(w.out);
}

std::vector<uint8_t> WriteSymbolFile(const std::vector<std::pair<uint16_t, std::string>>& names) {
    ByteWriter w;
    w.bytes(std::string_view("nvsym\0\0\1", 8));
    w.u32(static_cast<uint32_t>(names.size()));
    for (const auto& [number, name] : names) {
        w.u16(number);
        std::string_view n = std::string_view(name).substr(0, 255);
        w.u8(static_cast<uint8_t>(n.size()));
        w.bytes(n);
    }
    return std::move(w.out);
}

ProjectFiles WriteProjectFiles(const CompileResult& compiled, const std::vector<SourceFile>& sources,
                               const CommandTableSpec& commands, const ProjectSettings& settings,
                               const MessageEntries& messageOverrides) {
    ProjectFiles files;
    std::vector<std::string> names;
    for (const auto& s : sources) names.push_back(Utf8ToSjis(s.name).value_or(s.name));
    files.emplace_back("nvbin\\nve.nbn", WriteMessageTable(MergeMessages(messageOverrides)));
    files.emplace_back("nvbin\\nvc.nbn", WriteCommandTableFile(commands));
    files.emplace_back("nvbin\\nvt.nbn", WriteProjectHeader(compiled.highestVariable, settings.projectNumber));
    files.emplace_back("nvbin\\nvt_list.nbn", WriteScriptList(names));
    files.emplace_back("nvbin\\nvv.nbn", WriteDeclarations(compiled.declarations));
    files.emplace_back("nvbin\\nvl.nbn", WriteLabelTable(compiled.labels));
    files.emplace_back("nvbin\\nvcfg.nbn", WriteProjectConfig(settings));
    for (size_t i = 0; i < compiled.scripts.size(); ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "nvbin\\nvt%05zu.nbn", i);
        files.emplace_back(name, WriteScriptFile(compiled.scripts[i]));
    }
    files.emplace_back(kSymbolFile, WriteSymbolFile(compiled.variableNames));
    return files;
}

}  // namespace nv

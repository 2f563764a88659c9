// Shared by the interpreter's fuzz targets: the fixed compiled files of a
// small project kept as memory files, so that a fuzzed script file can be
// loaded and run headless without touching the disk.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/formats.h"
#include "base/zutil.h"
#include "resource/file_access.h"

namespace nvfuzz {

// Scrambles the four areas of a plain script file image, as the compiler does,
// so the fuzzer works on the plain structure. Short or inconsistent headers
// are left as they are (the loader must refuse them).
inline std::vector<uint8_t> Scramble(std::span<const uint8_t> plain) {
    std::vector<uint8_t> out(plain.begin(), plain.end());
    nv::ByteReader r(plain);
    r.seek(12);
    uint64_t start = 32;
    const auto key = nv::ComputeScriptKey();
    for (int area = 0; area < 4; ++area) {
        const uint64_t len = r.u32();
        if (r.failed) break;
        for (uint64_t j = 0; j < len && start + j < out.size(); ++j) out[start + j] ^= key[j & 3];
        start += len;
    }
    return out;
}

inline uint8_t ParamKind(int op, int k) {
    if ((op == 28 || op == 29 || op == 38 || op == 78 || op == 79) && k == 0) return 1;
    if (op == 77 && (k == 0 || k == 34 || k == 35)) return 1;
    if (op == 29 && k >= 21 && k <= 30) return 1;
    if (op == 62 && k >= 20 && k <= 29) return 1;
    if ((op == 30 && (k == 1 || k == 2)) || ((op == 11 || op == 41) && k == 1)) return 2;
    return 0;
}

inline void AddMemoryFile(const char* name, std::vector<uint8_t> data) {
    nv::g_fileSources.memoryFiles.push_back({name, std::move(data)});
}

// Every compiled file but the script file: commands (40 parameters each),
// no messages, 1101 variables (ints 1000..1009, text 1010), one source file,
// labels SYSTEM_START, A, B at instructions 0, 1, 2 of file 0, debug mode on.
inline void InstallFixedFiles() {
    nv::g_fileSources.memoryFiles.clear();
    nv::ByteWriter c;
    c.zeros(8);
    c.u32(100);
    c.zeros(4);
    for (int op = 0; op < 100; ++op) {
        c.cstr("C" + std::to_string(op));
        c.u8(40);
        for (int k = 0; k < 40; ++k) {
            c.cstr("p");
            c.u8(ParamKind(op, k));
            c.u8(0);
        }
    }
    for (int i = 0; i < 37; ++i) c.cstr("e");
    c.zeros(256);
    AddMemoryFile("nvbin\\nvc.nbn", c.out);

    nv::ByteWriter e;
    e.zeros(16);
    AddMemoryFile("nvbin\\nve.nbn", e.out);

    nv::ByteWriter h;
    h.zeros(4);
    h.u32(470);
    h.u32(1100);
    h.u32(0);
    AddMemoryFile("nvbin\\nvt.nbn", h.out);

    nv::ByteWriter l;
    l.zeros(8);
    l.u32(1);
    l.u32(0);
    l.u32(8);
    l.bytes("main.nvs");
    l.zeros(16);
    AddMemoryFile("nvbin\\nvt_list.nbn", l.out);

    nv::ByteWriter v;
    v.zeros(8);
    v.u16(11);
    for (int n = 0; n < 11; ++n) {
        v.u8(1);
        v.u16(0);
        v.u16(static_cast<uint16_t>(1000 + n));
        v.u8(n == 10 ? 3 : 1);
        v.u8(0);
        if (n == 10) v.u16(0);
        else v.i64(0);
    }
    AddMemoryFile("nvbin\\nvv.nbn", v.out);

    struct L { const char* name; uint32_t at; };
    std::vector<std::pair<uint32_t, L>> labels;
    for (L x : {L{"SYSTEM_START", 0}, L{"A", 1}, L{"B", 2}})
        labels.push_back({nv::Crc32({reinterpret_cast<const uint8_t*>(x.name), std::string(x.name).size()}), x});
    std::sort(labels.begin(), labels.end(), [](auto& a, auto& b) { return a.first < b.first; });
    nv::ByteWriter t;
    t.zeros(8);
    t.u32(static_cast<uint32_t>(labels.size()));
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t first = 0;
        while (first < labels.size() && (labels[first].first >> 24) < b) ++first;
        t.u32(first);
    }
    for (auto& [hash, x] : labels) {
        const std::string name = x.name;
        t.u8(static_cast<uint8_t>(name.size()));
        t.bytes(name);
        t.u32(hash);
        t.u32(x.at);
        t.u16(0);
        t.u8(0);
        t.u8(0);
    }
    AddMemoryFile("nvbin\\nvl.nbn", t.out);

    nv::ByteWriter g;
    g.zeros(16);
    g.u32(640);
    g.u32(480);
    g.u32(1);
    g.zeros(12);
    g.u32(0);
    g.u32(1);  // debug mode: the corner check bounds a run (see the targets)
    g.u32(0);
    g.u32(1);
    g.u32(0);
    g.zeros(4);
    g.u16(1);
    g.bytes("f");
    AddMemoryFile("nvbin\\nvcfg.nbn", g.out);
}

}  // namespace nvfuzz

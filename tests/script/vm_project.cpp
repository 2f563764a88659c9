#include "script/vm_project.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <set>

#include "app/frame_driver.h"
#include "app/nvrun.h"
#include "base/bytes.h"
#include "base/formats.h"
#include "base/textconv.h"
#include "base/zutil.h"
#include "core/report.h"
#include "core/run_flags.h"
#include "resource/file_access.h"
#include "script/interp.h"
#include "script/startup.h"
#include "script/sysvars.h"
#include "sys/headless/headless_sys.h"

namespace nv::vmtest {

Code Int(int64_t v) {
    ByteWriter w;
    w.u8('L');
    w.u16(8);
    w.i64(v);
    return w.out;
}
Code Real(double v) {
    ByteWriter w;
    w.u8('F');
    w.u16(8);
    w.f64(v);
    return w.out;
}
Code Text(const std::string& s) {
    ByteWriter w;
    w.u8('M');
    w.u16(static_cast<uint16_t>(s.size() + 2));
    w.u8('"');
    w.bytes(s);
    w.u8('"');
    return w.out;
}
static Code VarToken(char op, uint16_t n) {
    ByteWriter w;
    w.u8(static_cast<uint8_t>(op));
    w.u16(3);
    w.u8('`');
    w.u16(n);
    return w.out;
}
Code Var(uint16_t n) { return VarToken('H', n); }
Code Ref(uint16_t n) { return VarToken('v', n); }
Code Elem(uint16_t n, const Code& subscript) { return Cat({VarToken('V', n), subscript, Tok(')')}); }
Code Tok(char op) { return {static_cast<uint8_t>(op), 0, 0}; }
Code Cat(std::initializer_list<Code> parts) {
    Code out;
    for (const Code& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

static Arg Fixed(uint8_t param, uint32_t value) {
    Arg a;
    a.param = param;
    a.fixed = true;
    a.value = value;
    return a;
}

uint32_t ScriptBuilder::Emit(uint8_t opcode, std::vector<Arg> args) {
    code_.push_back(Instr{opcode, std::move(args), static_cast<uint32_t>(code_.size() + 1)});
    return static_cast<uint32_t>(code_.size() - 1);
}

void ScriptBuilder::Label(const std::string& name) {
    labels_.push_back(LabelDef{name, Size(), file_, static_cast<uint8_t>(ifs_.size()),
                               static_cast<uint8_t>(loops_.size())});
}

void ScriptBuilder::Let(uint16_t var, Code value, uint8_t op, uint8_t type) {
    Arg target{0, 1, op, Ref(var)};
    Emit(39, {target, A(1, std::move(value), type)});
}

void ScriptBuilder::Int(uint16_t var, int64_t init) { Emit(36, {A(0, Ref(var)), A(1, vmtest::Int(init))}); }

void ScriptBuilder::SetFixed(uint32_t i, size_t arg, uint32_t value) {
    code_[i].args[arg].fixed = true;
    code_[i].args[arg].value = value;
}

void ScriptBuilder::If(Code cond) {
    const uint32_t i = Emit(30, {A(0, std::move(cond)), Fixed(1, 0), Fixed(2, 0)});
    ifs_.push_back({i, i});
}

void ScriptBuilder::ElseIf(Code cond) {
    Emit(31);
    OpenIf& top = ifs_.back();
    SetFixed(top.lastFalse, 1, Size());
    top.lastFalse = Emit(11, {A(0, std::move(cond)), Fixed(1, 0)});
}

void ScriptBuilder::Else() {
    Emit(31);
    OpenIf& top = ifs_.back();
    SetFixed(top.lastFalse, 1, Size());
    Emit(11);
    top.lastFalse = UINT32_MAX;
}

void ScriptBuilder::IfEnd() {
    const uint32_t end = Emit(34);
    SetFixed(ifs_.back().ifIndex, 2, end);
    ifs_.pop_back();
}

void ScriptBuilder::Loop(Code count) { loops_.push_back(Emit(41, {A(0, std::move(count)), Fixed(1, 0)})); }

void ScriptBuilder::LoopEnd() {
    const uint32_t end = Emit(44);
    SetFixed(loops_.back(), 1, end);
    loops_.pop_back();
}

void ScriptBuilder::Jump(const std::string& label) { Emit(28, {AT(0, label)}); }

std::vector<uint8_t> ScriptImage(const std::vector<Instr>& code) {
    ByteWriter ins, args, data, lines;
    for (const Instr& i : code) {
        ins.u8(i.opcode);
        ins.u8(static_cast<uint8_t>(i.args.size()));
        ins.u16(0);
        for (const Arg& a : i.args) {
            args.u8(a.param);
            args.u8(0);
            args.u8(a.type);
            args.u8(a.op);
            if (a.fixed) {
                args.u32(a.value);
                args.u32(0);
            } else {
                args.u32(static_cast<uint32_t>(a.code.size()));
                args.u32(static_cast<uint32_t>(data.size()));
                data.bytes(a.code);
            }
        }
        lines.u32(i.line);
    }
    ByteWriter out;
    out.zeros(8);
    out.u32(static_cast<uint32_t>(code.size()));
    out.u32(static_cast<uint32_t>(ins.size()));
    out.u32(static_cast<uint32_t>(args.size()));
    out.u32(static_cast<uint32_t>(data.size()));
    out.u32(static_cast<uint32_t>(lines.size()));
    out.zeros(4);
    const auto key = ComputeScriptKey();
    for (ByteWriter* area : {&ins, &args, &data, &lines}) {
        for (size_t j = 0; j < area->out.size(); ++j) area->out[j] ^= key[j & 3];
        out.bytes(area->out);
    }
    return out.out;
}

void Project::Add(const ScriptBuilder& b, uint16_t file) {
    scripts[file] = const_cast<ScriptBuilder&>(b).Code_();
    for (const LabelDef& l : b.Labels()) labels.push_back(l);
}

namespace {

// Parameter kinds the tests' command table gives, where not numeric.
uint8_t ParamKind(int op, int k) {
    static const std::set<std::pair<int, int>> strings = {
        {28, 0}, {29, 0}, {38, 0}, {77, 0}, {77, 34}, {77, 35}, {78, 0}, {79, 0}, {75, 1}};
    static const std::set<std::pair<int, int>> raws = {{30, 1}, {30, 2}, {11, 1}, {41, 1}};
    if (strings.count({op, k})) return 1;
    if (raws.count({op, k})) return 2;
    if (op == 29 && k >= 21 && k <= 30) return 1;
    if (op == 62 && k >= 20 && k <= 29) return 1;
    return 0;
}

std::vector<uint8_t> CommandTableImage() {
    ByteWriter w;
    w.zeros(8);
    w.u32(100);
    w.zeros(4);
    for (int op = 0; op < 100; ++op) {
        w.cstr("CMD" + std::to_string(op));
        w.u8(40);
        for (int k = 0; k < 40; ++k) {
            w.cstr("p" + std::to_string(k));
            w.u8(ParamKind(op, k));
            w.u8(0);
        }
    }
    for (int i = 0; i < 37; ++i) w.cstr("lib" + std::to_string(i));
    for (int i = 0; i < 256; ++i) w.u8(static_cast<uint8_t>(i));
    return w.out;
}

void WriteFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

std::string WriteProject(const Project& p) {
    static int serial = 0;
    const auto dir = std::filesystem::temp_directory_path() /
                     ("nvrt_vm_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    std::filesystem::remove_all(dir);
    const auto bin = dir / "nvbin";

    ByteWriter msg;
    msg.zeros(8);
    msg.u32(static_cast<uint32_t>(p.messages.size()));
    msg.zeros(4);
    for (const auto& [code, text] : p.messages) {
        msg.u32(static_cast<uint32_t>(code));
        msg.cstr(Utf8ToSjis(text).value_or(""));
    }
    WriteFile(bin / "nve.nbn", msg.out);
    WriteFile(bin / "nvc.nbn", CommandTableImage());

    ByteWriter header;
    header.zeros(4);
    header.u32(p.version);
    header.u32(p.highestVariable);
    header.u32(7);
    WriteFile(bin / "nvt.nbn", header.out);

    ByteWriter list;
    list.zeros(8);
    list.u32(static_cast<uint32_t>(p.sourceNames.size()));
    for (size_t i = 0; i < p.sourceNames.size(); ++i) {
        list.u32(static_cast<uint32_t>(i));
        list.u32(static_cast<uint32_t>(p.sourceNames[i].size()));
        list.bytes(p.sourceNames[i]);
        list.zeros(16);
    }
    WriteFile(bin / "nvt_list.nbn", list.out);

    ByteWriter decl;
    decl.zeros(8);
    decl.u16(static_cast<uint16_t>(p.decls.size()));
    for (const Decl& d : p.decls) {
        decl.u8(d.scope);
        decl.u16(d.file);
        decl.u16(d.number);
        decl.u8(d.type);
        decl.u8(static_cast<uint8_t>(d.dims.size()));
        for (uint32_t dim : d.dims) decl.u32(dim);
        if (d.type == 1) decl.i64(d.ival);
        else if (d.type == 2) decl.f64(d.rval);
        else {
            decl.u16(static_cast<uint16_t>(d.text.size()));
            decl.bytes(d.text);
        }
    }
    WriteFile(bin / "nvv.nbn", decl.out);

    // Labels sorted by the CRC-32 of their names, with the bucket table.
    std::vector<std::pair<uint32_t, LabelDef>> sorted;
    for (const LabelDef& l : p.labels)
        sorted.push_back({Crc32({reinterpret_cast<const uint8_t*>(l.name.data()), l.name.size()}), l});
    std::stable_sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.first < b.first; });
    ByteWriter labels;
    labels.zeros(8);
    labels.u32(static_cast<uint32_t>(sorted.size()));
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t first = 0;
        while (first < sorted.size() && (sorted[first].first >> 24) < b) ++first;
        labels.u32(first);
    }
    for (const auto& [hash, l] : sorted) {
        labels.u8(static_cast<uint8_t>(l.name.size()));
        labels.bytes(l.name);
        labels.u32(hash);
        labels.u32(l.instruction);
        labels.u16(l.file);
        labels.u8(l.ifDepth);
        labels.u8(l.loopDepth);
    }
    WriteFile(bin / "nvl.nbn", labels.out);

    ByteWriter cfg;
    cfg.zeros(16);
    cfg.u32(640);
    cfg.u32(480);
    cfg.u32(1);
    cfg.bytes(std::string("\1\2\3\4\0\0\0\0", 8));
    cfg.bytes(std::string("\1\2\0\0", 4));
    cfg.u32(0);
    cfg.u32(p.debugMode);
    cfg.u32(0);
    cfg.u32(1);
    cfg.u32(0);
    cfg.zeros(4);
    cfg.u16(4);
    cfg.bytes("test");
    WriteFile(bin / "nvcfg.nbn", cfg.out);

    for (const auto& [f, code] : p.scripts) {
        char name[32];
        std::snprintf(name, sizeof name, "nvt%05u.nbn", f);
        WriteFile(bin / name, ScriptImage(code));
    }
    if (!p.rawScript.empty()) WriteFile(bin / "nvt00000.nbn", p.rawScript);
    return dir.string();
}

int StartProject(const std::string& folder) {
    RunOptions options;
    options.gameDir = folder;
    options.fixedClock = true;
    return StartHeadlessGame(options);
}

int RunFrames(int maxFrames) {
    int frames = 0;
    while (frames < maxFrames) {
        ++frames;
        if (RunFrame()) break;
    }
    return frames;
}

}  // namespace nv::vmtest

/*
 * Builds and runs compiled test projects. `ScriptBuilder` appends instructions and keeps stacks of
 * open IF and LOOP blocks, so placeholder jump fields can be patched with later instruction
 * indices. `Project::Add` copies a builder's code and labels into the project. `WriteProject`
 * writes every table and script image into a fresh temporary folder. Then `StartProject` starts
 * the engine headless on that folder, and `RunFrames` steps it until it stops.
 */
#include "script/vm_project.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <array>
#include <set>

#include "app/frame_driver.h"
#include "app/nvrun.h"
#include "base/textconv.h"
#include "script/opcodes.h"

namespace nv::vmtest {

Code Int(int64_t v) { return compiled::Int64Literal(v); }
Code Real(double v) { return compiled::RealLiteral(v); }
Code Text(const std::string& s) { return compiled::TextToken("\"" + s + "\""); }
Code Var(uint16_t n) { return compiled::Variable('H', n); }
Code Ref(uint16_t n) { return compiled::Variable('v', n); }
Code Elem(uint16_t n, const Code& subscript) { return Cat({compiled::Variable('V', n), subscript, Tok(')')}); }
Code Tok(char op) { return compiled::Token(op); }
Code Cat(std::initializer_list<Code> parts) {
    Code out;
    for (const Code& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

static Arg Fixed(uint8_t param, uint32_t value) {
    Arg a{param, 1, 0, {}};
    a.fixed = true;
    a.value = value;
    return a;
}

uint32_t ScriptBuilder::Emit(uint8_t opcode, std::vector<Arg> args) {
    // The third field is the index of the following instruction, taken after the push. The return
    // value is the new instruction's own index.
    code_.push_back(Instr{opcode, std::move(args), static_cast<uint32_t>(code_.size() + 1)});
    return static_cast<uint32_t>(code_.size() - 1);
}

void ScriptBuilder::Label(const std::string& name) {
    // A label points at the next instruction to be emitted and records the current IF and LOOP
    // nesting depths.
    labels_.push_back(LabelDef{name, Size(), file_, static_cast<uint8_t>(ifs_.size()),
                               static_cast<uint8_t>(loops_.size())});
}

void ScriptBuilder::Let(uint16_t var, Code value, uint8_t op, uint8_t type) {
    Arg target{0, 1, op, Ref(var)};
    Emit(kOpLet, {target, A(1, std::move(value), type)});
}

void ScriptBuilder::Int(uint16_t var, int64_t init) { Emit(kOpInt, {A(0, Ref(var)), A(1, vmtest::Int(init))}); }

void ScriptBuilder::SetFixed(uint32_t i, size_t arg, uint32_t value) {
    code_[i].args[arg].fixed = true;
    code_[i].args[arg].value = value;
}

void ScriptBuilder::If(Code cond) {
    // Both jump fields start at 0. Field 1 is patched with the next ELSE's index and field 2 with
    // the IF END's index.
    const uint32_t i = Emit(kOpIf, {A(0, std::move(cond)), Fixed(1, 0), Fixed(2, 0)});
    ifs_.push_back({i, i});
}

void ScriptBuilder::ElseIf(Code cond) {
    // An ELSE JUMP first closes the previous branch. Then the pending false target is set to
    // `Size()`, which is exactly the index the ELSE instruction is about to get.
    Emit(kOpElseJump);
    OpenIf& top = ifs_.back();
    SetFixed(top.lastFalse, 1, Size());
    top.lastFalse = Emit(kOpElse, {A(0, std::move(cond)), Fixed(1, 0)});
}

void ScriptBuilder::Else() {
    Emit(kOpElseJump);
    OpenIf& top = ifs_.back();
    SetFixed(top.lastFalse, 1, Size());
    Emit(kOpElse);
    // UINT32_MAX marks that no branch is left waiting for a false target.
    top.lastFalse = UINT32_MAX;
}

void ScriptBuilder::IfEnd() {
    const uint32_t end = Emit(kOpIfEnd);
    // Field 2 of the opening IF gets the IF END's index. Popping afterwards lets nested blocks
    // patch their own IF.
    SetFixed(ifs_.back().ifIndex, 2, end);
    ifs_.pop_back();
}

void ScriptBuilder::Loop(Code count) { loops_.push_back(Emit(kOpLoop, {A(0, std::move(count)), Fixed(1, 0)})); }

void ScriptBuilder::LoopEnd() {
    const uint32_t end = Emit(kOpLoopEnd);
    // The LOOP's field 1 gets the index of its matching LOOP END, with the innermost open loop
    // matched first.
    SetFixed(loops_.back(), 1, end);
    loops_.pop_back();
}

void ScriptBuilder::Jump(const std::string& label) { Emit(kOpJump, {AT(0, label)}); }

uint8_t UnassignedOpcode() {
    std::array<bool, 100> named{};
    // Marks every opcode that `kStandardCommands` names, so the scan returns the lowest opcode
    // left unmarked.
    for (const StandardCommand& c : kStandardCommands) named[c.op] = true;
    uint8_t op = 0;
    while (named[op]) ++op;
    return op;
}

void Project::Add(const ScriptBuilder& b, uint16_t file) {
    // `Code_()` is non-const, hence the cast. The instruction vector is copied into the file's
    // slot, so a second `Add` for the same file replaces the first.
    scripts[file] = const_cast<ScriptBuilder&>(b).Code_();
    for (const LabelDef& l : b.Labels()) labels.push_back(l);
}

namespace {

// Parameter kinds the tests' command table gives, where not numeric.
uint8_t ParamKind(int op, int k) {
    // Kind 1 marks text parameters and kind 2 marks fixed-value parameters, such as the IF, ELSE
    // and LOOP jump targets. Every other parameter gets 0.
    static const std::set<std::pair<int, int>> strings = {
        {kOpJump, 0}, {kOpCall, 0}, {kOpLabelTest, 0}, {kOpTask, 0}, {kOpTask, 34},
        {kOpTask, 35}, {kOpTaskDelete, 0}, {kOpTaskInfo, 0}, {kOpStr, 1}};
    static const std::set<std::pair<int, int>> raws = {{kOpIf, 1}, {kOpIf, 2}, {kOpElse, 1}, {kOpLoop, 1}};
    if (strings.count({op, k})) return 1;
    if (raws.count({op, k})) return 2;
    if (op == kOpCall && k >= 21 && k <= 30) return 1;
    if (op == kOpReturn && k >= 20 && k <= 29) return 1;
    return 0;
}

// Every opcode is "CMD<op>" with 40 parameters "p<k>", all without range.
std::vector<uint8_t> CommandTableImage() {
    // Every opcode below 100 gets 40 parameters, so any parameter number a builder uses resolves.
    // The key table maps each byte to itself.
    std::vector<compiled::CommandRecord> commands(100);
    for (int op = 0; op < 100; ++op) {
        commands[op].name = "CMD" + std::to_string(op);
        for (int k = 0; k < 40; ++k) commands[op].params.push_back({"p" + std::to_string(k), ParamKind(op, k), 0});
    }
    std::array<std::string, 37> errors;
    for (int i = 0; i < 37; ++i) errors[i] = "lib" + std::to_string(i);
    std::array<uint8_t, 256> keys;
    for (int i = 0; i < 256; ++i) keys[i] = static_cast<uint8_t>(i);
    return compiled::WriteCommandTableImage(commands, errors, keys);
}

void WriteFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

std::string WriteProject(const Project& p) {
    // The process id plus a per-process counter give each call its own folder. `remove_all` clears
    // any leftovers with the same name.
    static int serial = 0;
    const auto dir = std::filesystem::temp_directory_path() /
                     ("nvrt_vm_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    std::filesystem::remove_all(dir);
    const auto bin = dir / "nvbin";

    compiled::MessageEntries messages;
    // A text that can't be converted is written as an empty string.
    for (const auto& [code, text] : p.messages) messages.push_back({static_cast<uint32_t>(code), Utf8ToSjis(text).value_or("")});
    WriteFile(bin / "nve.nbn", compiled::WriteMessageTable(messages));
    WriteFile(bin / "nvc.nbn", CommandTableImage());
    WriteFile(bin / "nvt.nbn", compiled::WriteProjectHeader(p.highestVariable, 7, p.version));
    WriteFile(bin / "nvt_list.nbn", compiled::WriteScriptList(p.sourceNames));
    WriteFile(bin / "nvv.nbn", compiled::WriteDeclarations(p.decls));
    WriteFile(bin / "nvl.nbn", compiled::WriteLabelTable(p.labels));

    compiled::ProjectSettings config;
    config.title = "test";
    config.imageOrder = {1, 2, 3, 4};
    config.debug = p.debugMode;
    config.sound = 0;
    WriteFile(bin / "nvcfg.nbn", compiled::WriteProjectConfig(config));

    for (const auto& [f, code] : p.scripts) {
        char name[32];
        // File numbers are zero-padded to five digits; for example, file 3 becomes "nvt00003.nbn".
        std::snprintf(name, sizeof name, "nvt%05u.nbn", f);
        WriteFile(bin / name, compiled::WriteScriptImage(code));
    }
    // Written after the built scripts, so it replaces any image of file 0.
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
    // The frame that sets the stop flag is counted. If `RunFrame` first returns true on the third
    // call, the result is 3.
    while (frames < maxFrames) {
        ++frames;
        if (RunFrame()) break;
    }
    return frames;
}

}  // namespace nv::vmtest

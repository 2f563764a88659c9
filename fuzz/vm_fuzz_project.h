// Shared by the interpreter's fuzz targets: the fixed compiled files of a
// small project kept as memory files, so that a fuzzed script file can be
// loaded and run headless without touching the disk.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "compiled/label_table.h"
#include "compiled/project_tables.h"
#include "compiled/script_image.h"
#include "resource/file_access.h"
#include "script/opcodes.h"

namespace nvfuzz {

// Scrambles the four areas of a plain script file image, as the compiler does,
// so the fuzzer works on the plain structure. Short or inconsistent headers
// are left as they are (the loader must refuse them).
inline std::vector<uint8_t> Scramble(std::span<const uint8_t> plain) {
    std::vector<uint8_t> out(plain.begin(), plain.end());
    nv::compiled::ScrambleScriptAreas(out);
    return out;
}

inline uint8_t ParamKind(int op, int k) {
    using namespace nv;
    if ((op == kOpJump || op == kOpCall || op == kOpLabelTest || op == kOpTaskDelete || op == kOpTaskInfo) && k == 0)
        return 1;
    if (op == kOpTask && (k == 0 || k == 34 || k == 35)) return 1;
    if (op == kOpCall && k >= 21 && k <= 30) return 1;
    if (op == kOpReturn && k >= 20 && k <= 29) return 1;
    if ((op == kOpIf && (k == 1 || k == 2)) || ((op == kOpElse || op == kOpLoop) && k == 1)) return 2;
    return 0;
}

inline void AddMemoryFile(const char* name, std::vector<uint8_t> data) {
    nv::g_fileSources.memoryFiles.push_back({name, std::move(data)});
}

// Every compiled file but the script file: commands (40 parameters each),
// no messages, 1101 variables (ints 1000..1009, text 1010), one source file,
// labels SYSTEM_START, A, B at instructions 0, 1, 2 of file 0, debug mode on.
inline void InstallFixedFiles() {
    namespace compiled = nv::compiled;
    nv::g_fileSources.memoryFiles.clear();

    std::vector<compiled::CommandRecord> commands(100);
    for (int op = 0; op < 100; ++op) {
        commands[op].name = "C" + std::to_string(op);
        for (int k = 0; k < 40; ++k) commands[op].params.push_back({"p", ParamKind(op, k), 0});
    }
    std::array<std::string, 37> errors;
    errors.fill("e");
    const std::array<uint8_t, 256> keys{};
    AddMemoryFile("nvbin\\nvc.nbn", compiled::WriteCommandTableImage(commands, errors, keys));
    AddMemoryFile("nvbin\\nve.nbn", compiled::WriteMessageTable({}));
    AddMemoryFile("nvbin\\nvt.nbn", compiled::WriteProjectHeader(1100, 0));
    const std::string sources[] = {"main.nvs"};
    AddMemoryFile("nvbin\\nvt_list.nbn", compiled::WriteScriptList(sources));

    std::vector<compiled::Declaration> decls(11);
    for (int n = 0; n < 11; ++n) {
        decls[n].number = static_cast<uint16_t>(1000 + n);
        decls[n].type = n == 10 ? compiled::ValueType::Text : compiled::ValueType::Int;
    }
    AddMemoryFile("nvbin\\nvv.nbn", compiled::WriteDeclarations(decls));

    const compiled::LabelDef labels[] = {{"SYSTEM_START", 0}, {"A", 1}, {"B", 2}};
    AddMemoryFile("nvbin\\nvl.nbn", compiled::WriteLabelTable(labels));

    compiled::ProjectSettings config;
    config.title = "f";
    config.imageOrder = {};
    config.soundOrder = {};
    config.debug = 1;  // the corner check bounds a run (see the targets)
    config.sound = 0;
    AddMemoryFile("nvbin\\nvcfg.nbn", compiled::WriteProjectConfig(config));
}

}  // namespace nvfuzz

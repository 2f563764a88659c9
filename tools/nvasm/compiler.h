// The source-language compiler: turns the project's source files into the
// compiled scripts, the label table entries and the variable declarations.
// Writing the compiled files is project_files.h; the folder-level build
// (settings, resources, temp folder) is build.h.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "compiled/label_table.h"
#include "compiled/project_tables.h"
#include "compiled/script_image.h"
#include "nvasm/command_file.h"
// The language writes the opcodes of blocks, labels, assignment and message
// text itself (kOpIf, kOpLet …); every other command is written by its name.
#include "script/opcodes.h"

namespace nv {

struct SourceFile {
    std::string name;  // as the author knows it: path below the source folder, '/' separated, UTF-8
    std::string text;  // UTF-8
};

struct Diagnostic {
    std::string file;
    int line = 0;
    int col = 0;
    std::string message;
    std::string Format() const;  // "file:line:col: error: message"
};

// The records of the compiled files come from the compiled-format library.
using compiled::ArgRecord;
using compiled::Declaration;
using compiled::Instruction;
using compiled::LabelDef;

struct CompiledScript {
    std::vector<Instruction> instructions;
};

struct CompileResult {
    std::vector<CompiledScript> scripts;       // by file index
    std::vector<LabelDef> labels;              // in definition order
    std::vector<Declaration> declarations;     // system variables first, then by number
    uint32_t highestVariable = 999;
    // Script variable names by number (UTF-8, without '$'), for the
    // disassembler's symbol file; the runtime never needs them.
    std::vector<std::pair<uint16_t, std::string>> variableNames;
};

// Compiles every file (index = position in `files`). Returns false when any
// error was found; all errors found go to `diags` (at most a screenful).
bool CompileSources(const std::vector<SourceFile>& files, const CommandTableDef& commands, const SysVarTable& sysvars,
                    CompileResult* out, std::vector<Diagnostic>* diags);

// Expression code limits shared with the disassembler.
inline constexpr size_t kMaxTextBytes = 4095;     // a text value must fit the evaluator's 4096-byte buffers
inline constexpr size_t kMaxMessageText = 8190;   // one literal message text
inline constexpr int kMaxVariables = 65536;       // variable numbers are 16-bit in the code
inline constexpr int kFirstScriptVariable = 1000;

}  // namespace nv

// The standard command table (tools/commands.tsv) and the system-variable list
// (tools/sysvars.tsv): the authoring tools' source for command names,
// parameter names, kinds and range codes, and for the names of system
// variables.
//
// commands.tsv: UTF-8, tab-separated, '#' comment lines and blank lines
// ignored. One row per parameter: opcode, command, param, name, kind, range.
// A command without parameters has a single row whose param, name, kind and
// range are '-'. Parameter numbers run from 0 without gaps in row order;
// numbers a command does not use are unused_K rows (kind num, range 0).
//
// sysvars.tsv: number, name, type (int/real/text), note.
//
// The parsers check the shape of every row and the rules above and stop at
// the first fault with a message naming the line, so a damaged table never
// reaches the compiled command table.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nv {

inline constexpr int kCommandSlots = 100;    // opcodes 0..99
inline constexpr int kMaxParameters = 100;   // the argument decoder maps numbers 0..99
inline constexpr int kMaxRangeCode = 27;

enum class ParamKind : uint8_t { Numeric = 0, String = 1, Raw = 2 };

struct ParamDef {
    std::string name;  // snake_case, unique within its command
    ParamKind kind = ParamKind::Numeric;
    uint8_t range = 0;  // range code 0..27
};

struct CommandDef {
    int opcode = -1;
    std::string name;               // upper-case with underscores
    std::vector<ParamDef> params;  // index = parameter number
};

struct CommandTableDef {
    // Slot i describes opcode i; an empty slot has no command.
    std::array<std::optional<CommandDef>, kCommandSlots> commands;

    const CommandDef* Find(std::string_view commandName) const;
};

enum class SysVarType : uint8_t { Int, Real, Text };

struct SysVarRow {
    int number = 0;  // 0..999
    std::string name;
    SysVarType type = SysVarType::Int;
    std::string note;
};

// Parse the text of commands.tsv / sysvars.tsv. On failure return false and
// set *error to "line N: what is wrong".
bool ParseCommandTsv(std::string_view text, CommandTableDef* out, std::string* error);
bool ParseSysVarTsv(std::string_view text, std::vector<SysVarRow>* out, std::string* error);

// Read a file whole and parse it; a file that cannot be read fails with a
// message naming it.
bool ReadCommandTsv(const std::string& path, CommandTableDef* out, std::string* error);
bool ReadSysVarTsv(const std::string& path, std::vector<SysVarRow>* out, std::string* error);

const char* ParamKindName(ParamKind kind);  // "num", "str", "raw"

}  // namespace nv

// The compiled command table "nvbin\nvc.nbn" (written from the standard
// command table, read back by the disassembler), the texts and key table it
// carries, and the system-variable table the compiler works with.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compiled/project_tables.h"
#include "nvasm/command_table.h"

namespace nv {

using compiled::ValueType;  // variable types as the compiled files number them

struct SysVarDef {
    int number = 0;
    std::string name;
    ValueType type = ValueType::Int;
    std::vector<uint32_t> dims;  // empty: a scalar
};

// System variables by name and number, with the element counts the compiler
// declares for them (so that subscripts such as @date_time[4] are in range).
struct SysVarTable {
    std::vector<SysVarDef> vars;  // ascending by number
    const SysVarDef* Find(std::string_view name) const;
    const SysVarDef* FindNumber(int number) const;
};
SysVarTable MakeSysVarTable(const std::vector<SysVarRow>& rows);

// Element count of system variable `number` when it is an array (its element
// index selects a date field, a call position, a key code …), else 0.
uint32_t SystemVariableElements(int number);

// Parameter number of `name` in `cmd`, or -1.
int FindParam(const CommandDef& cmd, std::string_view name);

// The 37 run-time library error texts (numbers 0..36, UTF-8) and the
// named-key table: entry i is the key code read by the named-key system
// variables 115 + i, 249 + i and 383 + i.
const std::array<std::string_view, 37>& LibraryErrorTexts();
const std::array<uint8_t, 256>& StandardKeyTable();

// The compiled command table image: 100 command records in opcode order, the
// 37 error texts and the key table.
std::vector<uint8_t> WriteCommandTableFile(const CommandTableDef& table);

// Reading a compiled command table back. Bounds-checked; nullopt with
// `*error` when the image is malformed. Records beyond opcode 99 are ignored.
struct CompiledCommandTable {
    CommandTableDef table;                  // names converted to UTF-8
    std::vector<std::string> libraryErrors;  // Shift-JIS as stored
    std::array<uint8_t, 256> keyTable{};
};
std::optional<CompiledCommandTable> ReadCommandTableFile(std::span<const uint8_t> image, std::string* error);

// commands.tsv text for a table (the disassembler hands back a project's own
// table when it differs from the standard one).
std::string FormatCommandsTsv(const CommandTableDef& table);

// Where the standard tables live: `override` when given, else
// $NVRT_TOOLS_DIR, else the tools folder of the source tree the program was
// built in (build/bin/../../tools, or the source folder recorded at build time
// for a build folder elsewhere).
std::string StandardTablesDir(std::string_view override = {});

std::optional<std::string> ReadTextFile(const std::string& path);

}  // namespace nv

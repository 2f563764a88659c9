// Bounds-checked readers of the compiled files the disassembler shows:
// script files (descrambled), variable declarations and message tables.
// Every reader reports what is wrong instead of failing silently; none reads
// outside its image.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "nvasm/command_file.h"

namespace nv {

struct ScriptArg {
    uint8_t param = 0;
    uint8_t type = 0;
    uint8_t op = 0;
    uint32_t length = 0;  // expression length, or a jump target / position
    uint32_t offset = 0;
    std::array<uint8_t, 12> raw{};
};

struct ScriptInstr {
    uint8_t opcode = 0;
    std::vector<ScriptArg> args;
    uint32_t line = 0;
};

struct ScriptImage {
    std::vector<ScriptInstr> instructions;
    std::vector<uint8_t> data;  // descrambled expression data area
    // The bytes of an argument's expression, or empty with `ok` false when the
    // record points outside the data area.
    std::span<const uint8_t> Code(const ScriptArg& a, bool* ok) const;
};

std::optional<ScriptImage> ReadScriptImage(std::span<const uint8_t> file, std::string* error);

struct DeclRecord {
    uint8_t scope = 0;
    uint16_t file = 0;
    uint16_t number = 0;
    ValueType type = ValueType::None;
    std::vector<uint32_t> dims;
    int64_t intValue = 0;
    double realValue = 0;
    std::vector<uint8_t> textCode;
};

std::optional<std::vector<DeclRecord>> ReadDeclarationFile(std::span<const uint8_t> file, std::string* error);

std::optional<std::vector<std::pair<uint32_t, std::string>>> ReadMessageFile(std::span<const uint8_t> file,
                                                                            std::string* error);

}  // namespace nv

// The compiled project files under nvbin (names as the runtime looks them up,
// with a backslash), written with the compiled-format library.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "nvasm/command_file.h"
#include "nvasm/compiler.h"
#include "nvasm/settings.h"

namespace nv {

using ProjectFiles = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// "nvbin\nvsym.nbn": the names of the script variables, read only by the
// disassembler (the runtime knows variables by number). Layout: 8 bytes
// "nvsym\0\0\1", u32 count, then per variable u16 number, u8 name length and
// the UTF-8 name.
inline constexpr const char* kSymbolFile = "nvbin\\nvsym.nbn";
std::vector<uint8_t> WriteSymbolFile(const std::vector<std::pair<uint16_t, std::string>>& names);

// Every compiled file of a project, in a fixed order: nve, nvc, nvt,
// nvt_list, nvv, nvl, nvcfg, then nvt00000… Names are "nvbin\…".
ProjectFiles WriteProjectFiles(const CompileResult& result, const std::vector<SourceFile>& sources,
                               const CommandTableDef& commands, const ProjectSettings& settings,
                               const MessageEntries& messageOverrides);

}  // namespace nv

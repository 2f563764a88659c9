// The disassembler: prints a compiled project back as source-language text.
//
// The output is valid source: compiled again with the same tables it gives
// the same compiled files byte for byte (labels, blocks, line numbers through
// blank lines or `.line` directives, message block numbers). The
// disassembler checks that itself by compiling its output and comparing; a
// project it cannot reproduce (written by another tool, or damaged) is still
// shown, with the differences listed as problems.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "nvasm/build.h"
#include "nvasm/expr.h"
#include "nvdis/expr_print.h"
#include "nvdis/readers.h"

namespace nv {

// Reads a compiled file by its project name ("nvbin\…"); nullopt when absent.
using ProjectFileReader = std::function<std::optional<std::vector<uint8_t>>(const std::string& name)>;

struct DisasmOptions {
    bool listing = true;  // trailing comments with instruction numbers and lines, table summaries
};

struct Disassembly {
    ProjectSource source;       // the regenerated sources, settings and messages
    std::string commandsTsv;    // the project's own command table when it is not the standard one
    std::string listing;        // everything as one readable text
    std::vector<std::string> problems;  // what could not be read or reproduced
};

// False when a file the project cannot do without is missing or unreadable
// (the reason is in problems); otherwise true, with reproduction problems, if
// any, listed.
bool DisassembleProject(const ProjectFileReader& read, const LanguageTables& standard, const DisasmOptions& options,
                        Disassembly* out);

}  // namespace nv

// Fuzzes the source-language compiler (lexer, parser, type checks, block
// lowering, script file layout) with a small built-in command table, and the
// settings and message-override parsers. The tool sources are compiled into
// this target, since fuzz targets link the engine library only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "../tools/nvasm/command_file.cpp"
#include "../tools/nvasm/command_table.cpp"
#include "../tools/nvasm/compiler.cpp"
#include "../tools/nvasm/expr.cpp"
#include "../tools/nvasm/lexer.cpp"
#include "../tools/nvasm/messages.cpp"
#include "../tools/nvasm/settings.cpp"

namespace {

const char kCommands[] =
    "1\tLAYER\t0\tpath\tstr\t0\n1\tLAYER\t1\tvisible\tnum\t3\n1\tLAYER\t2\topacity\tnum\t11\n"
    "12\tEND\t0\trestart\tnum\t0\n"
    "28\tJUMP\t0\tlabel\tstr\t0\n"
    "29\tCALL\t0\tlabel\tstr\t0\n29\tCALL\t1\tint_1\tnum\t0\n"
    "46\tMATH\t0\tresult\tnum\t0\n46\tMATH\t1\toperand_1\traw\t0\n46\tMATH\t2\tsin\tnum\t0\n"
    "64\tMESSAGE_END\t0\tposition\traw\t0\n"
    "86\tWAIT\t0\tframes\tnum\t1\n86\tWAIT\t1\tmilliseconds\tnum\t1\n";
const char kSysvars[] =
    "0\tdate_time\tint\tdate\n10\tpi\treal\tpi\n50\tcall_int\tint\tcall\n96\tlayer_path\ttext\tpath\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const nv::CommandTableDef commands = [] {
        nv::CommandTableDef t;
        std::string error;
        if (!nv::ParseCommandTsv(kCommands, &t, &error)) __builtin_trap();
        return t;
    }();
    static const nv::SysVarTable sysvars = [] {
        std::vector<nv::SysVarRow> rows;
        std::string error;
        if (!nv::ParseSysVarTsv(kSysvars, &rows, &error)) __builtin_trap();
        return nv::MakeSysVarTable(rows);
    }();
    std::string text(reinterpret_cast<const char*>(data), size);
    // Two files, split at the first NUL, so that cross-file names are tried.
    std::vector<nv::SourceFile> files;
    size_t nul = text.find('\0');
    files.push_back({"a.nvs", text.substr(0, nul)});
    if (nul != std::string::npos) files.push_back({"b.nvs", text.substr(nul + 1)});
    nv::CompileResult result;
    std::vector<nv::Diagnostic> diags;
    if (nv::CompileSources(files, commands, sysvars, &result, &diags)) {
        for (const auto& s : result.scripts) nv::compiled::WriteScriptImage(s.instructions);
    } else if (diags.empty()) {
        __builtin_trap();  // a failed build always says why
    }
    nv::ProjectSettings settings;
    nv::SettingsError serr;
    nv::ParseProjectSettings(text, &settings, &serr);
    nv::MessageEntries entries;
    nv::ParseMessageOverrides(text, &entries, &serr);
    return 0;
}

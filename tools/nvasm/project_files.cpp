/*
 * Builds the bytes of every compiled project file as name and content pairs for the caller to
 * write out. Most tables are encoded by the compiled-format library. WriteSymbolFile encodes the
 * variable names here. Message overrides are merged with the default texts first. Source names are
 * converted to Shift-JIS first. Script images are numbered in the order of result.scripts.
 */
#include "nvasm/project_files.h"

#include <cstdio>

#include "base/bytes.h"
#include "base/textconv.h"
#include "compiled/label_table.h"
#include "compiled/project_tables.h"
#include "compiled/script_image.h"

namespace nv {

// Each name's length goes into one byte, so a name is cut to its first 255 bytes. A 300-byte name
// is stored as 255 bytes with length 255. The count is the full number of entries, and duplicates
// are written as given.
std::vector<uint8_t> WriteSymbolFile(const std::vector<std::pair<uint16_t, std::string>>& names) {
    ByteWriter w;
    w.bytes(std::string_view("nvsym\0\0\1", 8));
    w.u32(static_cast<uint32_t>(names.size()));
    for (const auto& [number, name] : names) {
        w.u16(number);
        std::string_view n = std::string_view(name).substr(0, 255);
        w.u8(static_cast<uint8_t>(n.size()));
        w.bytes(n);
    }
    return std::move(w.out);
}

// Source names go into the script list in Shift-JIS, or unchanged when Utf8ToSjis fails. The
// message table always holds the default texts, with the overrides replacing or adding codes, so
// an empty override list still yields a full table.
ProjectFiles WriteProjectFiles(const CompileResult& result, const std::vector<SourceFile>& sources,
                               const CommandTableDef& commands, const ProjectSettings& settings,
                               const MessageEntries& messageOverrides) {
    ProjectFiles files;
    std::vector<std::string> names;
    for (const auto& s : sources) names.push_back(Utf8ToSjis(s.name).value_or(s.name));
    files.emplace_back("nvbin\\nve.nbn", compiled::WriteMessageTable(MergeMessages(messageOverrides)));
    files.emplace_back("nvbin\\nvc.nbn", WriteCommandTableFile(commands));
    files.emplace_back("nvbin\\nvt.nbn", compiled::WriteProjectHeader(result.highestVariable, settings.projectNumber));
    files.emplace_back("nvbin\\nvt_list.nbn", compiled::WriteScriptList(names));
    files.emplace_back("nvbin\\nvv.nbn", compiled::WriteDeclarations(result.declarations));
    files.emplace_back("nvbin\\nvl.nbn", compiled::WriteLabelTable(result.labels));
    files.emplace_back("nvbin\\nvcfg.nbn", compiled::WriteProjectConfig(settings));
    for (size_t i = 0; i < result.scripts.size(); ++i) {
        char name[64];
        // The index is zero-padded to five digits, so script 3 becomes "nvbin\nvt00003.nbn". The
        // disassembler's NbnName builds the same names to find the images again.
        std::snprintf(name, sizeof name, "nvbin\\nvt%05zu.nbn", i);
        files.emplace_back(name, compiled::WriteScriptImage(result.scripts[i].instructions));
    }
    files.emplace_back(kSymbolFile, WriteSymbolFile(result.variableNames));
    return files;
}

}  // namespace nv

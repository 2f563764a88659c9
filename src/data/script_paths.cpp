#include "data/script_paths.h"

#include "base/sjis.h"
#include "resource/file_access.h"
#include "resource/loose_file.h"

namespace nv {
namespace {

// The name without trailing '\' (a folder named with its separator). A
// trailing 0x5C that is the trail byte of a double-byte character stays.
std::string_view WithoutTrailingSeparator(std::string_view name) {
    size_t keep = 0;  // length up to the end of the last character that is not a separator
    for (size_t i = 0; i < name.size();) {
        const size_t len = SjisCharLen(name, i);
        if (!(len == 1 && (name[i] == '\\' || name[i] == '/'))) keep = i + len;
        i += len;
    }
    return name.substr(0, keep);
}

// Position of the last single-byte '\' (a trail byte 0x5C is not one).
size_t LastSeparator(std::string_view name) {
    size_t last = std::string_view::npos;
    for (size_t i = 0; i < name.size(); i += SjisCharLen(name, i))
        if (SjisCharLen(name, i) == 1 && (name[i] == '\\' || name[i] == '/')) last = i;
    return last;
}

}  // namespace

std::string NormaliseScriptPath(std::string_view name) {
    std::string out(name);
    for (size_t i = 0; i < out.size(); i += SjisCharLen(out, i)) {
        if (SjisCharLen(out, i) != 1) continue;
        out[i] = out[i] == '/' ? '\\' : AsciiLower(out[i]);
    }
    return out;
}

std::string ExistingGamePath(std::string_view name) {
    const std::string_view trimmed = WithoutTrailingSeparator(name);
    if (trimmed.empty()) return {};
    return FindLooseFile(g_files.gameFolder, trimmed);
}

std::string NewGamePath(std::string_view name) {
    const std::string_view trimmed = WithoutTrailingSeparator(name);
    if (trimmed.empty() || LooseFileHostPath(g_files.gameFolder, trimmed).empty()) return {};
    const size_t cut = LastSeparator(trimmed);
    if (cut == std::string_view::npos) return LooseFileHostPath(g_files.gameFolder, trimmed);
    const std::string folder = FindLooseFile(g_files.gameFolder, trimmed.substr(0, cut));
    const std::string leaf = LooseFileHostPath(".", trimmed.substr(cut + 1));
    if (folder.empty() || leaf.empty()) return {};
    return folder + "/" + leaf;
}

}  // namespace nv

// Layer and task paths come from compiled scripts. Input: a base path and a
// name separated by the first NUL byte. Checks that normalisation is stable
// (normalising the result again gives the same path), and that a node
// created for a normalised path is found by it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/named_tree.h"
#include "core/report.h"

using namespace nv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_report.present = [](int, const std::string&) {};
    std::string_view in(reinterpret_cast<const char*>(data), size);
    size_t cut = in.find('\0');
    std::string_view rawBase = cut == std::string_view::npos ? std::string_view() : in.substr(0, cut);
    std::string_view name = cut == std::string_view::npos ? in : in.substr(cut + 1);
    const bool spaces = !name.empty() && (static_cast<uint8_t>(name[0]) & 1);

    // Bases are themselves normalised paths in the engine.
    std::string base;
    if (NormalizePath(std::string(":") + std::string(rawBase), "", true, base) == kPathError) std::abort();

    std::string out;
    int kind = NormalizePath(name, base, spaces, out);
    if (kind == kPathError) {
        if (spaces) std::abort();  // only a refused space reports
        return 0;
    }
    if (kind != kPathLeaf && kind != kPathGroup) std::abort();
    if (out.empty() || out.back() == '/') return 0;  // names nothing (empty name or top)

    std::string again;
    std::string abs = ":" + out + (kind == kPathGroup ? "/" : "");
    if (NormalizePath(abs, "unused", true, again) != kind || again != out) std::abort();

    NamedNode* root = NewNamedNode("", true, 0);
    // Create every folder on the way, then the node, then look it up.
    size_t pos = 0;
    for (;;) {
        size_t slash = out.find('/', pos);
        std::string_view folder = std::string_view(out).substr(0, slash);
        if (slash == std::string::npos) break;
        if (!FindNamedNode(root, folder, NodeKind::Group) && !CreateLeafNode(root, folder, true, 0)) break;
        pos = slash + 1;
    }
    NamedNode* made = CreateLeafNode(root, out, kind == kPathGroup, 1);
    if (made && FindNamedNode(root, out, static_cast<NodeKind>(kind)) != made) std::abort();
    DeleteNamedSubtree(root, nullptr, nullptr);
    return 0;
}

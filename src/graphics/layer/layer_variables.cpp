// System variable 96: the current layer path, the base of relative layer names.
#include <string>
#include <string_view>

#include "graphics/layer/layer_tree.h"
#include "script/sysvars.h"

namespace nv {

namespace {

void ReadCurrentLayerPath(int64_t, std::string& out) { out = g_layers.currentPath; }

// The written path is a path from the root: ':' in front, '.', '..' and a
// trailing '/' are resolved once here, so that a relative name is always
// the base, one '/', then the name.
void WriteCurrentLayerPath(int64_t, std::string_view value) {
    std::string path;
    NormalizePath(value.substr(0, value.find('\0')), "", true, path);
    g_layers.currentPath = std::move(path);
}

}  // namespace

void RegisterLayerSystemVariables() { RegisterSystemText(96, ReadCurrentLayerPath, WriteCurrentLayerPath); }

}  // namespace nv

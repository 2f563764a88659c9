// REG_READ looks the value up in registry.ini beside the game, then in the
// user's configuration folder ($XDG_CONFIG_HOME/nvrt, else ~/.config/nvrt);
// the first file that holds it wins. The runtime never writes these files.
#include "data/registry_command.h"

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "data/registry_file.h"
#include "resource/file_access.h"
#include "script/arguments.h"
#include "script/opcodes.h"
#include "script/variables.h"

namespace nv {
namespace {

constexpr std::array<std::string_view, 7> kRoots = {
    "HKEY_CLASSES_ROOT\\", "HKEY_CURRENT_USER\\",     "HKEY_LOCAL_MACHINE\\", "HKEY_USERS\\",
    "HKEY_PERFORMANCE_DATA\\", "HKEY_CURRENT_CONFIG\\", "HKEY_DYN_DATA\\",
};

std::string UserRegistryFile() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return std::string(xdg) + "/nvrt/registry.ini";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.config/nvrt/registry.ini";
    return {};
}

bool LookUp(const std::string& file, std::string_view key, std::string_view name, std::string* value) {
    if (file.empty()) return false;
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return FindRegistryValue(text, key, name, value);
}

}  // namespace

int HandleRegRead() {
    if (DecodeArgs(kOpRegRead) != 0) return -1;
    if (!ArgGiven(0) || !ArgGiven(2)) return 0;
    std::string key(ArgText(0));
    for (char& c : key)
        if (c == '/') c = '\\';
    bool rooted = false;
    for (std::string_view root : kRoots) rooted = rooted || key.starts_with(root);
    if (!rooted) return 0;
    const std::string name = ArgGiven(1) ? std::string(ArgText(1)) : std::string();

    std::string value;
    const bool found = LookUp(g_files.gameFolder + "/registry.ini", key, name, &value) ||
                       LookUp(UserRegistryFile(), key, name, &value);
    const ArgSlot& out = ArgOf(2);
    if (VariableType(out.varNumber) == kVarText) return SetText(out.varNumber, out.element, found ? value : "") != 0 ? -1 : 0;
    // A number output receives 0 when the value is missing and is left alone
    // when it is found (the value is text).
    if (found) return 0;
    return SetInteger(out.varNumber, out.element, 0) != 0 ? -1 : 0;
}

}  // namespace nv

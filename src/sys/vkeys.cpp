/*
 * Turns a key name or number into a virtual-key code. VkFromName tries, in order: a number
 * (leading digit and more than one character), a single letter or digit, the kNames table compared
 * without case, then F1..F24 and NUMPAD0..NUMPAD9 built from their base codes. Anything else gives
 * -1.
 */
#include "sys/vkeys.h"

#include <cctype>
#include <charconv>
#include <string>

namespace nv {

namespace {

struct NamedKey {
    const char* name;
    int vk;
};

// Several names share a code ("ESC" and "ESCAPE"); the loop returns the first match.
constexpr NamedKey kNames[] = {
    {"LBUTTON", kVkLButton}, {"RBUTTON", kVkRButton}, {"MBUTTON", kVkMButton},
    {"BACK", kVkBack}, {"BACKSPACE", kVkBack}, {"TAB", kVkTab}, {"RETURN", kVkReturn},
    {"ENTER", kVkReturn}, {"SHIFT", kVkShift}, {"CONTROL", kVkControl}, {"CTRL", kVkControl},
    {"MENU", kVkMenu}, {"ALT", kVkMenu}, {"PAUSE", kVkPause}, {"CAPITAL", kVkCapital},
    {"ESCAPE", kVkEscape}, {"ESC", kVkEscape}, {"SPACE", kVkSpace}, {"PRIOR", kVkPrior},
    {"PAGEUP", kVkPrior}, {"NEXT", kVkNext}, {"PAGEDOWN", kVkNext}, {"END", kVkEnd},
    {"HOME", kVkHome}, {"LEFT", kVkLeft}, {"UP", kVkUp}, {"RIGHT", kVkRight},
    {"DOWN", kVkDown}, {"SNAPSHOT", kVkSnapshot}, {"INSERT", kVkInsert},
    {"DELETE", kVkDelete}, {"NUMLOCK", kVkNumLock}, {"SCROLL", kVkScroll},
    {"LSHIFT", kVkLShift}, {"RSHIFT", kVkRShift}, {"LCONTROL", kVkLControl},
    {"RCONTROL", kVkRControl}, {"LMENU", kVkLMenu}, {"RMENU", kVkRMenu},
    {"MULTIPLY", kVkMultiply}, {"ADD", kVkAdd}, {"SUBTRACT", kVkSubtract},
    {"DECIMAL", kVkDecimal}, {"DIVIDE", kVkDivide},
};

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Parses a decimal or 0x-prefixed number that makes up the whole text.
int ParseNumber(std::string_view s) {
    int base = 10;
    // A bare "0x" is too short for hex, so it is parsed in base 10 and fails at the 'x'.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        base = 16;
    }
    int v = -1;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    // Trailing characters or an overflowing value give -1: "12a" fails even though "12" parses.
    if (ec != std::errc() || p != s.data() + s.size()) return -1;
    return v;
}

}  // namespace

int VkFromName(std::string_view name) {
    if (name.empty()) return -1;
    // A lone digit skips this branch, so "5" gives its character code 0x35, while "13" gives 13.
    if (std::isdigit(static_cast<unsigned char>(name[0])) && name.size() > 1) {
        const int v = ParseNumber(name);
        return v >= 1 && v <= 255 ? v : -1;
    }
    if (name.size() == 1) {
        const int c = std::toupper(static_cast<unsigned char>(name[0]));
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
        return -1;
    }
    for (const NamedKey& k : kNames) {
        if (EqualNoCase(name, k.name)) return k.vk;
    }
    // F1..F24 and NUMPAD0..NUMPAD9.
    const char c0 = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    // "F5" parses "5" and gives kVkF1 + 4 = 0x74. Longer names such as "F100" never reach the
    // parse.
    if (c0 == 'F' && name.size() <= 3) {
        const int n = ParseNumber(name.substr(1));
        if (n >= 1 && n <= 24) return kVkF1 + n - 1;
    }
    if (name.size() == 7 && EqualNoCase(name.substr(0, 6), "NUMPAD") &&
        std::isdigit(static_cast<unsigned char>(name[6]))) {
        // "NUMPAD3" gives 0x60 + 3 = 0x63.
        return kVkNumpad0 + (name[6] - '0');
    }
    return -1;
}

}  // namespace nv

// Small helpers on integers and ASCII text shared by several subsystems.
#pragma once

#include <cstdint>
#include <string_view>

namespace nv {

// a / b rounded toward negative infinity (b != 0); picture grids and fixed
// point positions extend to negative coordinates.
constexpr int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// `s` ends with `tail`, ignoring ASCII case in s (tail is lower case). File
// names from scripts carry their extension in any case.
constexpr bool EndsWithNoCase(std::string_view s, std::string_view tail) {
    if (s.size() < tail.size()) return false;
    for (size_t i = 0; i < tail.size(); ++i) {
        char c = s[s.size() - tail.size() + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != tail[i]) return false;
    }
    return true;
}

}  // namespace nv

// registry.ini files are written by players and installers. Input: a key
// path, a NUL, a value name, a NUL, then the file. Checks that a found value
// fits the limit, does not split a double-byte character, and is found again
// when the key path is written with '/' and a trailing separator.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/sjis.h"
#include "data/registry_file.h"

using namespace nv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    const size_t a = in.find('\0');
    if (a == std::string_view::npos) return 0;
    const size_t b = in.find('\0', a + 1);
    if (b == std::string_view::npos) return 0;
    const std::string_view key = in.substr(0, a), name = in.substr(a + 1, b - a - 1), file = in.substr(b + 1);

    std::string value;
    if (!FindRegistryValue(file, key, name, &value)) return 0;
    if (value.size() > kRegistryValueLimit) std::abort();
    if (SjisTruncate(value, value.size()).size() != value.size()) std::abort();

    // The same key written with '/' for every single-byte '\' and a trailing
    // '/' (unless a lone lead byte at the end would pair with it).
    if (!key.empty() && SjisCharLen(key, key.size() - 1) == 1 && IsSjisLead(key.back())) {
        size_t i = 0;
        while (i + SjisCharLen(key, i) < key.size()) i += SjisCharLen(key, i);
        if (i == key.size() - 1) return 0;
    }
    std::string slashed(key);
    for (size_t i = 0; i < slashed.size(); i += SjisCharLen(slashed, i))
        if (SjisCharLen(slashed, i) == 1 && slashed[i] == '\\') slashed[i] = '/';
    slashed += '/';
    std::string again;
    if (!FindRegistryValue(file, slashed, name, &again) || again != value) std::abort();
    return 0;
}

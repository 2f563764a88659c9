#include "nvasm/settings.h"

#include "base/textconv.h"

namespace nv {

namespace {

struct DefaultText {
    uint32_t code;
    const char* text;  // UTF-8
};

// Texts for every code the engine reports. Each conversion matches the
// arguments the code is reported with.
constexpr DefaultText kDefaults[] = {
    {100010, "メモリ不足です。"},
};

}  // namespace

const MessageEntries& DefaultMessages() {
    static const MessageEntries kTable = [] {
        MessageEntries t;
        for (const auto& d : kDefaults) t.emplace_back(d.code, Utf8ToSjis(d.text).value_or(d.text));
        return t;
    }();
    return kTable;
}

}  // namespace nv

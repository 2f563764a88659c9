#include "script/command_table.h"

#include "base/bytes.h"
#include "core/report.h"

namespace nv {

int ParseCommandTable(std::vector<uint8_t> image) {
    CommandTable table;
    table.image = std::move(image);
    ByteReader r(table.image);
    r.seek(8);
    const uint32_t count = r.u32();
    r.seek(16);
    if (r.failed) return -1;
    // Each command takes at least two bytes (NUL + parameter count): a count
    // beyond that is a damaged file, not a reason to allocate.
    if (count > r.remaining() / 2) return -1;
    table.commands.resize(count);
    for (auto& cmd : table.commands) {
        cmd.name = r.cstr();
        const uint8_t params = r.u8();
        if (r.failed) return -1;
        cmd.params.resize(params);
        for (auto& p : cmd.params) {
            p.name = r.cstr();
            p.kind = r.u8();
            p.range = r.u8();
        }
        if (r.failed) return -1;
    }
    for (auto& text : table.libraryErrors) text = r.cstr();
    auto keys = r.bytes(kKeyTableSize);
    if (r.failed) return -1;
    std::copy(keys.begin(), keys.end(), table.keyTable.begin());
    // The views point into the image's heap buffer, which moving the vector
    // keeps in place.
    g_commands = std::move(table);
    return 0;
}

std::string_view CommandName(int op) {
    if (op < 0 || static_cast<size_t>(op) >= g_commands.commands.size()) return {};
    return g_commands.commands[op].name;
}

const CommandParam* FindCommandParam(int op, int param) {
    if (op < 0 || static_cast<size_t>(op) >= g_commands.commands.size()) return nullptr;
    const auto& params = g_commands.commands[op].params;
    if (param < 0 || static_cast<size_t>(param) >= params.size()) return nullptr;
    return &params[param];
}

int DefaultHandler() { return SystemError(Msg::NoSuchCommand, Then::Stop); }

int DoNothingHandler() { return 0; }

}  // namespace nv

#include "data/clipboard_commands.h"

#include <string>
#include <string_view>

#include "base/sjis.h"
#include "script/arguments.h"
#include "script/opcodes.h"
#include "script/variables.h"
#include "sys/sys_ops.h"

namespace nv {
namespace {

// What a script gets from the clipboard: its first 1024 bytes (a double-byte
// character that starts at the last of them stays whole) without control
// codes, so line breaks and tabs vanish and a one-line field can take it.
std::string ScriptClipboardText(std::string_view text) {
    constexpr size_t kLimit = 1024;
    std::string out;
    for (size_t i = 0; i < text.size() && i < kLimit;) {
        const size_t len = SjisCharLen(text, i);
        if (len == 2) out.append(text.substr(i, 2));
        else if (static_cast<uint8_t>(text[i]) > 31) out += text[i];
        i += len;
    }
    return out;
}

}  // namespace

int HandleClipboardSet() {
    if (DecodeArgs(kOpClipboardSet) != 0) return -1;
    if (!ArgGiven(0) || !ArgGiven(1)) return 0;
    g_sys.clipboard.setText(ArgText(1));
    return 0;
}

int HandleClipboardGet() {
    if (DecodeArgs(kOpClipboardGet) != 0) return -1;
    if (!ArgGiven(0)) return 0;
    std::string text;
    if (!g_sys.clipboard.getText(text)) return -1;  // no text: the variable keeps its value
    if (!ArgGiven(1)) return 0;
    return SetText(ArgOf(1).varNumber, ArgOf(1).element, ScriptClipboardText(text)) != 0 ? -1 : 0;
}

}  // namespace nv

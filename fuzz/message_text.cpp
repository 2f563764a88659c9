// Message text comes from compiled scripts: literal bytes, computed texts and
// control codes in any order. Input: layer width, height, text size, line
// height and style flags (5 bytes), then operations: append literal or
// sanitised bytes, append a control code (any byte, unknown ones included),
// run the display at a later time. Checks that the display never leaves the
// text or the command list and that a block always comes to its end.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/named_tree.h"
#include "core/report.h"
#include "core/run_flags.h"
#include "graphics/layer/layer_record.h"
#include "graphics/text/message.h"
#include "graphics/text/text_fonts.h"

using namespace nv;

namespace {

void CheckRecord() {
    const MessageRecord& m = g_message;
    if (m.textPos < 0 || m.textPos > m.textLength || m.textLength >= kMessageCapacity) std::abort();
    if (m.commandIndex < 0 || m.commandIndex > m.commandCount || m.commandCount >= kMessageCapacity) std::abort();
    if (m.text[static_cast<size_t>(m.textLength)] != '\0') std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool fontsReady = false;
    if (!fontsReady) {
        InitFonts();
        fontsReady = true;
    }
    g_report.present = [](int, const std::string&) {};
    if (size < 5) return 0;
    ResetReports();
    g_run = RunFlags{};
    InitMessageDisplay();
    LayerRecord* rec = NewLayerRecord();
    if (!rec || ResizeLayerPixels(*rec, 8 + data[0], 8 + data[1]) != 0) std::abort();
    NamedNode node;
    node.payloadKind = PayloadKind::Layer;
    node.payload = rec;
    SetMessageLayer(&node);
    g_fonts.slots[0].size = g_message.size = data[2] % 40;
    g_fonts.slots[0].lineHeight = g_message.lineHeight = data[3] % 40;
    g_message.antialias = data[4] & 1;
    g_message.blend = (data[4] >> 1) & 1;
    g_message.bold = (data[4] >> 2) & 1;
    g_message.charDelay = (data[4] >> 3) * 7;

    uint32_t now = 1000;
    size_t i = 5;
    while (i < size && !g_run.stop) {
        const uint8_t op = data[i++];
        switch (op % 4) {
            case 0:
            case 1: {
                const size_t n = i < size ? data[i++] : 0;
                const std::string_view bytes(reinterpret_cast<const char*>(data + i), std::min(n, size - i));
                i += bytes.size();
                // The commands' own limits.
                if (static_cast<size_t>(g_message.textLength) + bytes.size() < static_cast<size_t>(kMessageLiteralLimit))
                    AppendMessageChars(bytes, op % 4 == 1);
                break;
            }
            case 2: AppendMessageCode(static_cast<char>(i < size ? data[i++] : 'E')); break;
            default:
                now += (op >> 2) * 9u;
                RunMessageDisplay(now);
                break;
        }
        CheckRecord();
    }
    // Shown to the end (waits left as a click would): the block finishes.
    for (int guard = 0; guard < 2 * kMessageCapacity && !g_run.stop; ++guard) {
        if (g_message.commandIndex >= g_message.commandCount) break;
        if (g_message.waiting) {
            g_message.waiting = 0;
            ++g_message.commandIndex;
        }
        g_messageDisplay.instant = 1;
        RunMessageDisplay(now);
        CheckRecord();
    }
    if (!g_run.stop && g_message.commandIndex != g_message.commandCount) std::abort();
    SetMessageLayer(nullptr);
    node.payload = nullptr;
    ReleaseRecordRef(rec);
    return 0;
}

// The message record: appending text and control codes, clearing a block,
// the message layer reference.
#include "base/sjis.h"
#include "graphics/layer/layer_tree.h"
#include "graphics/text/message.h"
#include "graphics/text/message_glyphs.h"
#include "script/interp.h"

namespace nv {

MessageRecord g_message;
MessageDisplay g_messageDisplay;

namespace {

MessageCommand CurrentStyle(char code, int32_t delay) {
    const MessageRecord& m = g_message;
    MessageCommand c;
    c.code = code;
    c.bold = m.bold;
    c.advance = m.size;
    c.lineAdvance = m.lineHeight;
    c.delay = delay;
    c.colour1 = m.colour1;
    c.colour2 = m.colour2;
    return c;
}

// Keeps one free entry for the terminating NUL code.
bool PushCommand(const MessageCommand& c) {
    MessageRecord& m = g_message;
    if (m.commandCount >= kMessageCapacity - 1) return false;
    m.commands[static_cast<size_t>(m.commandCount++)] = c;
    m.commands[static_cast<size_t>(m.commandCount)].code = 0;
    return true;
}

void ForgetDeletedLayer(NamedNode* node) {
    if (g_message.layer == node) g_message.layer = nullptr;
}

}  // namespace

void ClearMessageBlock() {
    MessageRecord& m = g_message;
    // Only the used parts carry anything; the rest is already zero.
    std::fill_n(m.text.begin(), m.textLength + 1, '\0');
    std::fill_n(m.commands.begin(), m.commandCount + 1, MessageCommand{});
    m.textLength = 0;
    m.commandCount = 0;
    m.textPos = 0;
    m.commandIndex = 0;
    m.waiting = 0;
    m.restartTimer = 1;
}

void InitMessageDisplay() {
    g_message.text.fill('\0');
    g_message.commands.fill(MessageCommand{});
    MessageRecord& m = g_message;
    const MessageRecord defaults{};
    m.layer = nullptr;
    m.charDelay = defaults.charDelay;
    m.autoNewline = defaults.autoNewline;
    m.autoPage = defaults.autoPage;
    m.autoWait = defaults.autoWait;
    m.cursorX = m.cursorY = 0;
    m.mode = defaults.mode;
    m.size = defaults.size;
    m.lineHeight = defaults.lineHeight;
    m.colour1 = defaults.colour1;
    m.colour2 = defaults.colour2;
    m.bold = defaults.bold;
    m.blend = defaults.blend;
    m.antialias = defaults.antialias;
    m.finished = 1;
    m.advanceKeys = defaults.advanceKeys;
    m.skipKeys = defaults.skipKeys;
    m.textLength = m.commandCount = 0;
    // The first block starts its delay clock with its first character, like
    // every block after it.
    ClearMessageBlock();
    g_messageDisplay = MessageDisplay{};
    ClearMessageGlyphs();
    g_messageUpdate = MessageFrameUpdate;
    g_layerDeleteHooks.forgetMessageLayer = ForgetDeletedLayer;
}

bool AppendMessageCode(char code) { return PushCommand(CurrentStyle(code, 0)); }

void AppendMessageChars(std::string_view bytes, bool sanitise) {
    MessageRecord& m = g_message;
    const int32_t full = m.charDelay, half = m.charDelay / 2;
    for (size_t i = 0; i < bytes.size();) {
        if (m.textLength + 2 >= kMessageCapacity) break;  // callers check; never past the array
        const char c = bytes[i];
        if (IsSjisLead(c) && i + 1 < bytes.size()) {
            m.text[static_cast<size_t>(m.textLength++)] = c;
            m.text[static_cast<size_t>(m.textLength++)] = bytes[i + 1];
            PushCommand(CurrentStyle(kMsgDouble, full));
            i += 2;
            continue;
        }
        const auto u = static_cast<uint8_t>(c);
        m.text[static_cast<size_t>(m.textLength++)] = (sanitise && (u < 32 || u > 126)) ? ' ' : c;
        PushCommand(CurrentStyle(kMsgSingle, half));
        ++i;
    }
    m.text[static_cast<size_t>(m.textLength)] = '\0';
}

void SetMessageLayer(NamedNode* node) {
    if (LayerRecord* old = LayerOf(g_message.layer)) old->messageLayer = 0;
    g_message.layer = node;
    if (LayerRecord* rec = LayerOf(node)) rec->messageLayer = 1;
}

}  // namespace nv

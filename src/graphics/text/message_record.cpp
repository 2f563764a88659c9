// The message record: appending text and control codes, clearing a block,
// the message layer reference, system variables 90 and 91.
#include <algorithm>
#include <string>

#include "base/sjis.h"
#include "graphics/layer/layer_tree.h"
#include "graphics/text/message.h"
#include "graphics/text/message_glyphs.h"
#include "script/interp.h"
#include "script/sysvars.h"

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

// The written text up to its first NUL, cut to what the record can hold
// with its terminator.
std::string_view RecordText(std::string_view v) {
    v = v.substr(0, v.find('\0'));
    return v.substr(0, kMessageCapacity - 1);
}

void ReadMessageText(int64_t, std::string& out) {  // 90
    out.assign(g_message.text.data(), static_cast<size_t>(g_message.textLength));
}

// Replaces the text. The display positions stay inside it, and the bytes
// after it are zero again, as everywhere beyond the used part.
void WriteMessageText(int64_t, std::string_view value) {
    MessageRecord& m = g_message;
    const std::string_view v = RecordText(value);
    const auto len = static_cast<int32_t>(v.size());
    std::copy(v.begin(), v.end(), m.text.begin());
    if (m.textLength > len) std::fill(m.text.begin() + len, m.text.begin() + m.textLength + 1, '\0');
    m.text[static_cast<size_t>(len)] = '\0';
    m.textLength = len;
    m.textPos = std::min(m.textPos, len);
}

void ReadMessageCodes(int64_t, std::string& out) {  // 91
    const MessageRecord& m = g_message;
    out.resize(static_cast<size_t>(m.commandCount));
    for (int32_t i = 0; i < m.commandCount; ++i) out[static_cast<size_t>(i)] = m.commands[static_cast<size_t>(i)].code;
}

// Replaces the command codes, one byte per command. Commands that already
// existed keep their style and delay; new ones take the current style, with
// the delay a character of their kind would get. A code the display does not
// know is reported when the display meets it.
void WriteMessageCodes(int64_t, std::string_view value) {
    MessageRecord& m = g_message;
    const std::string_view v = RecordText(value);
    const auto len = static_cast<int32_t>(v.size());
    for (int32_t i = 0; i < len; ++i) {
        const char code = v[static_cast<size_t>(i)];
        MessageCommand& c = m.commands[static_cast<size_t>(i)];
        if (i < m.commandCount) {
            c.code = code;
        } else {
            const int32_t delay = code == kMsgDouble ? m.charDelay : code == kMsgSingle ? m.charDelay / 2 : 0;
            c = CurrentStyle(code, delay);
        }
    }
    if (m.commandCount > len)
        std::fill(m.commands.begin() + len, m.commands.begin() + m.commandCount + 1, MessageCommand{});
    m.commands[static_cast<size_t>(len)].code = 0;
    m.commandCount = len;
    m.commandIndex = std::min(m.commandIndex, len);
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
    m.announcedTo = 0;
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

void RegisterMessageSystemVariables() {
    RegisterSystemText(90, ReadMessageText, WriteMessageText);
    RegisterSystemText(91, ReadMessageCodes, WriteMessageCodes);
}

void SetMessageLayer(NamedNode* node) {
    if (LayerRecord* old = LayerOf(g_message.layer)) old->messageLayer = 0;
    g_message.layer = node;
    if (LayerRecord* rec = LayerOf(node)) rec->messageLayer = 1;
}

}  // namespace nv

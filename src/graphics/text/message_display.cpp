// The typewriter: the per-frame update of a blocked task, the display step
// and the Japanese line-break check.
#include <algorithm>
#include <cstring>
#include <string>

#include "base/sjis.h"
#include "base/textconv.h"
#include "core/report.h"
#include "core/run_flags.h"
#include "graphics/layer/layer_tree.h"
#include "graphics/text/glyph_draw.h"
#include "graphics/text/message.h"
#include "graphics/text/message_glyphs.h"
#include "graphics/text/text_fonts.h"
#include "platform/input.h"
#include "script/task.h"
#include "sys/sys_ops.h"

namespace nv {

namespace {

// Double-byte codes of a UTF-8 list of full-width characters, sorted.
template <size_t N>
std::array<uint16_t, N> CodesOf(const char* utf8) {
    std::array<uint16_t, N> out{};
    const std::string s = Utf8ToSjis(utf8).value_or("");
    for (size_t i = 0; i + 1 < s.size() && i / 2 < N; i += 2)
        out[i / 2] = static_cast<uint16_t>((static_cast<uint8_t>(s[i]) << 8) | static_cast<uint8_t>(s[i + 1]));
    std::sort(out.begin(), out.end());
    return out;
}

const std::array<uint16_t, 23>& NoBreakBefore() {
    static const auto codes = CodesOf<23>("ぁぃぅぇぉゃゅょっァィゥェォャュョッ。、」』）");
    return codes;
}

const std::array<uint16_t, 3>& OpeningBrackets() {
    static const auto codes = CodesOf<3>("「『（");
    return codes;
}

uint16_t CodeAt(const MessageRecord& m, int32_t pos) {
    return static_cast<uint16_t>((static_cast<uint8_t>(m.text[static_cast<size_t>(pos)]) << 8) |
                                 static_cast<uint8_t>(m.text[static_cast<size_t>(pos) + 1]));
}

// Layer size for the line-break check: none means nothing fits.
void LayerSize(const MessageRecord& m, int64_t* w, int64_t* h) {
    const LayerRecord* rec = LayerOf(m.layer);
    *w = rec ? rec->width : 0;
    *h = rec ? rec->height : 0;
}

struct StepState {
    bool drawn = false;  // something was drawn or cleared: mark the layer dirty
};

// Draws the character at the text position with the command's style and
// moves the cursor by its advance and the text position past it.
void DrawCharacter(MessageRecord& m, const MessageCommand& c, StepState& st) {
    const int len = c.code == kMsgDouble ? 2 : 1;
    if (m.textPos + len > m.textLength) {
        m.textPos = m.textLength;
        return;
    }
    // Slot 0's family and flags with the command's size, colours and bold.
    // Kept for the run: assigning an equal family reuses its buffer, so a
    // frame of text allocates nothing.
    static TextStyle style;
    const TextStyle& s0 = g_fonts.slots[0];
    if (style.family != s0.family) style.family = s0.family;
    style.proportional = s0.proportional;
    style.size = c.advance;
    style.lineHeight = c.lineAdvance;
    style.colour1 = c.colour1;
    style.colour2 = c.colour2;
    style.bold = c.bold;
    style.antialias = m.antialias;
    style.blend = m.blend;
    const std::string_view ch(m.text.data() + m.textPos, static_cast<size_t>(len));
    const GlyphBitmap* bitmap = nullptr;
    const GlyphMetrics gm = MessageGlyph(ch, style, &bitmap);
    m.textPos += len;
    if (!bitmap) return;
    bool inside = false;
    if (LayerRecord* rec = LayerOf(m.layer)) inside = DrawGlyphBitmap(*bitmap, style, m.cursorX, m.cursorY, 0, *rec);
    if (inside) st.drawn = true;
    if (g_messageDrawHook) g_messageDrawHook(ch, m.cursorX, m.cursorY, inside);
    m.cursorX += gm.advance;
}

// The rest of the block's characters are consumed without being drawn.
bool DropRest(MessageRecord& m) {
    m.textPos = m.textLength;
    return true;
}

// Newlines without a page clear may pile up for a long time: the cursor
// stops at the largest value instead of wrapping.
int32_t LineBelow(int32_t y, int32_t lineAdvance) {
    return static_cast<int32_t>(std::min<int64_t>(int64_t{y} + lineAdvance, INT32_MAX));
}

// x = 0 on the next line; false when that line still fits, true after
// dropping the rest when it does not.
bool NewLine(MessageRecord& m, const MessageCommand& c, int32_t nextLine, int64_t h) {
    m.cursorX = 0;
    m.cursorY = LineBelow(m.cursorY, c.lineAdvance);
    if (int64_t{m.cursorY} + nextLine + 2 >= h) return DropRest(m);
    return false;
}

// The line-break check for the character command at the command index.
// True when it handled the character (drawn, or dropped).
bool LineBreakCheck(MessageRecord& m, const MessageCommand& c, StepState& st) {
    int64_t w = 0, h = 0;
    LayerSize(m, &w, &h);
    const int32_t next = m.commandIndex + 1 < m.commandCount
                             ? m.commands[static_cast<size_t>(m.commandIndex) + 1].lineAdvance
                             : c.lineAdvance;
    const int64_t x = m.cursorX, y = m.cursorY, a = c.advance;
    if (y + next + 2 >= h) return DropRest(m);
    const bool dbl = c.code == kMsgDouble && m.textPos + 2 <= m.textLength;
    const uint16_t code = dbl ? CodeAt(m, m.textPos) : 0;
    if (x + a + 2 >= w) return NewLine(m, c, next, h);
    if (x + 2 * a + 2 >= w) {
        // The last column of a line is kept for characters that must not
        // begin a line.
        if (dbl && IsNoBreakBefore(code)) {
            DrawCharacter(m, c, st);
            return true;
        }
        return NewLine(m, c, next, h);
    }
    if (x + 4 * a + 2 >= w && dbl) {
        static const uint16_t kExclamation = CodesOf<1>("！")[0], kQuestion = CodesOf<1>("？")[0];
        const size_t ni = static_cast<size_t>(m.commandIndex) + 1;
        if (code == kExclamation && ni < static_cast<size_t>(m.commandCount) &&
            m.commands[ni].code == kMsgDouble && m.textPos + 4 <= m.textLength &&
            CodeAt(m, m.textPos + 2) == kQuestion) {
            // ！？ stays together: both are drawn here and both commands are
            // consumed, so the characters after the pair keep their own
            // style and delay.
            DrawCharacter(m, c, st);
            m.commandIndex += 1;
            DrawCharacter(m, m.commands[ni], st);
            return true;
        }
        if (IsOpeningBracket(code)) return NewLine(m, c, next, h);
    }
    return false;
}

void ClearLayerPixels(MessageRecord& m, StepState& st) {
    LayerRecord* rec = LayerOf(m.layer);
    if (rec && rec->pixels) {
        std::memset(rec->pixels, 0, rec->PictureBytes());
        st.drawn = true;
    }
}

void LeaveWait(MessageRecord& m) {
    m.waiting = 0;
    m.restartTimer = 1;
    if (m.commandIndex < m.commandCount) ++m.commandIndex;
}

bool AnyKey(const std::array<int32_t, 4>& keys, bool held) {
    for (int32_t k : keys) {
        if (k < 0 || k >= kKeyCodeCount || k == kNoKey) continue;
        const int64_t counter = g_input.counter[static_cast<size_t>(k)];
        if (held ? counter >= 1 : counter == 1) return true;
    }
    return false;
}

// Hands the text from the command index up to the next page clear (or the
// end of the block) to the page hook. The characters are taken from the text
// position on, as the display would draw them; text dropped past the bottom
// of the layer (the position at the end) is not shown, so it is not handed
// over either.
void AnnouncePage(MessageRecord& m) {
    // Kept for the run: a page costs no allocation once one as long was seen.
    static std::string piece;
    piece.clear();
    int32_t i = m.commandIndex, pos = m.textPos;
    bool pageEnds = false;
    for (; i < m.commandCount; ++i) {
        const char code = m.commands[static_cast<size_t>(i)].code;
        if (code == kMsgPage || code == kMsgPage2) {
            pageEnds = true;
            break;
        }
        if (code == kMsgSingle || code == kMsgDouble) {
            const int32_t len = code == kMsgDouble ? 2 : 1;
            if (pos + len > m.textLength) {
                pos = m.textLength;
                continue;
            }
            piece.append(m.text.data() + pos, static_cast<size_t>(len));
            pos += len;
        } else if (code == kMsgNewline || code == kMsgNewline2) {
            piece.push_back('\n');
        }
    }
    // Past the page clear, so the page after it is announced when the
    // display gets there; at the end of the block, text appended later is.
    m.announcedTo = pageEnds ? i + 1 : i;
    if (!piece.empty() || pageEnds) g_messagePageHook(piece, pageEnds);
}

}  // namespace

bool IsNoBreakBefore(uint16_t code) {
    const auto& set = NoBreakBefore();
    return std::binary_search(set.begin(), set.end(), code);
}

bool IsOpeningBracket(uint16_t code) {
    const auto& set = OpeningBrackets();
    return std::binary_search(set.begin(), set.end(), code);
}

void RunMessageDisplay(uint32_t now) {
    MessageRecord& m = g_message;
    MessageDisplay& d = g_messageDisplay;
    StepState st;
    while (m.commandIndex < m.commandCount) {
        if (g_messagePageHook && m.commandIndex >= m.announcedTo) AnnouncePage(m);
        if (m.restartTimer) {
            m.restartTimer = 0;
            d.clock = now;
        }
        const MessageCommand& c = m.commands[static_cast<size_t>(m.commandIndex)];
        switch (c.code) {
            case kMsgSingle:
            case kMsgDouble:
                if (!d.instant && m.textPos != 0) {
                    // The clock moves by the delay, not to now, so a frame that
                    // comes late shows every character that was due.
                    if (static_cast<int64_t>(now - d.clock) < c.delay) goto done;
                    d.clock += static_cast<uint32_t>(c.delay);
                }
                if (m.textPos >= m.textLength) break;  // dropped text: consumed, not drawn
                if (!LineBreakCheck(m, c, st)) DrawCharacter(m, c, st);
                break;
            case kMsgWait:
                m.waiting = 1;
                d.instant = 0;
                goto done;
            case kMsgEnd:
                break;
            case kMsgPage:
            case kMsgPage2:
                ClearLayerPixels(m, st);
                m.cursorX = m.cursorY = 0;
                break;
            case kMsgNewline:
            case kMsgNewline2:
                m.cursorX = 0;
                m.cursorY = LineBelow(m.cursorY, c.lineAdvance);
                break;
            default:
                SystemError(Msg::UnknownDisplayCode, Then::Stop);
                m.commandIndex = m.commandCount;  // nothing more of this block is shown
                goto done;
        }
        ++m.commandIndex;
    }
    d.instant = 0;
done:
    if (st.drawn && m.layer) MarkAreaDirty(m.layer);
}

void MessageFrameUpdate(ScriptTask* task) {
    MessageRecord& m = g_message;
    MessageDisplay& d = g_messageDisplay;
    if (m.mode != 1) {
        if (m.finished) ClearMessageBlock();
        task->messageWait = 0;
        return;
    }
    const bool skip = AnyKey(m.skipKeys, true);
    if (skip) {
        if (m.waiting) LeaveWait(m);
        else d.instant = 1;
    }
    RunMessageDisplay(g_sys.clock.nowMs());
    if (g_run.stop) return;
    const bool advance = AnyKey(m.advanceKeys, false);
    if (advance || skip) {
        if (m.waiting) LeaveWait(m);
        else if (m.commandIndex < m.commandCount) d.instant = 1;
    }
    if (m.commandIndex < m.commandCount) return;
    // The whole block has been shown.
    if (m.commandIndex > 0) m.finished = 1;
    ClearMessageBlock();
    task->messageWait = 0;
}

}  // namespace nv

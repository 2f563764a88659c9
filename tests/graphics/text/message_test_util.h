// Shared pieces of the message display tests: a message layer of known size
// with 16-pixel cells in the installed fixed-pitch gothic, and a typesetter
// that records where every character was put down.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/textconv.h"
#include "core/named_tree.h"
#include "graphics/layer/layer_record.h"
#include "graphics/text/message.h"
#include "graphics/text/text_fonts.h"
#include "platform/input.h"
#include "sys/sys_ops.h"

namespace nv::message_test {

inline std::string Sjis(const char* utf8) { return Utf8ToSjis(utf8).value(); }

inline uint16_t Code(const char* utf8) {
    const std::string s = Sjis(utf8);
    if (s.size() != 2) return 0;
    return static_cast<uint16_t>((static_cast<uint8_t>(s[0]) << 8) | static_cast<uint8_t>(s[1]));
}

constexpr int kCell = 16;

class MessageLayerFixture : public ::testing::Test {
protected:
    LayerRecord* rec = nullptr;
    NamedNode node;

    void SetUp() override {
        ASSERT_NE(g_sys.glyph, nullptr);
        InitFonts();
        ASSERT_EQ(g_fonts.slots[0].proportional, 0) << "a fixed-pitch Japanese family is needed";
        InitMessageDisplay();
        Attach();
    }
    void TearDown() override {
        SetMessageLayer(nullptr);
        g_messageDrawHook = nullptr;
        node.payload = nullptr;
        ReleaseRecordRef(rec);
        rec = nullptr;
        g_input.counter.fill(0);
        InitMessageDisplay();
    }
    // (Re)makes the message layer w x h (transparent) with 16-pixel cells and
    // a 2 ms character delay (1 ms for single-byte characters).
    void Attach(int32_t w = 176, int32_t h = 200) {
        if (!rec) rec = NewLayerRecord();
        ASSERT_NE(rec, nullptr);
        ASSERT_EQ(ResizeLayerPixels(*rec, w, h), 0);
        node.payloadKind = PayloadKind::Layer;
        node.payload = rec;
        SetMessageLayer(&node);
        g_message.size = g_message.lineHeight = kCell;
        g_fonts.slots[0].size = g_fonts.slots[0].lineHeight = kCell;
        g_message.charDelay = 2;
    }

public:
    // Pixels with nonzero alpha in the rectangle (clipped to the layer).
    int InkIn(int x, int y, int w, int h) const {
        int n = 0;
        for (int j = std::max(0, y); j < std::min(rec->height, y + h); ++j)
            for (int i = std::max(0, x); i < std::min(rec->width, x + w); ++i)
                if (rec->Row(j)[4 * i + 3]) ++n;
        return n;
    }
};

struct Placed {
    std::string ch;  // Shift-JIS
    int32_t x = 0;
};

struct Line {
    int32_t y = 0;
    std::string text;           // Shift-JIS
    std::vector<Placed> chars;
};

struct Layout {
    std::vector<Line> lines;
    bool allInked = true;       // every cell inside the layer; visible glyphs left ink
    std::string problem;
    uint32_t firstNow = 0, lastNow = 0;
};

namespace detail {
inline Layout* g_layout = nullptr;
inline const MessageLayerFixture* g_fixture = nullptr;

inline void Record(std::string_view ch, int32_t x, int32_t y, bool inside) {
    Layout& l = *g_layout;
    if (l.lines.empty() || l.lines.back().y != y) l.lines.push_back(Line{y, {}, {}});
    l.lines.back().text.append(ch);
    l.lines.back().chars.push_back(Placed{std::string(ch), x});
    const std::string u = SjisToUtf8(ch);
    if (!inside) {
        l.allInked = false;
        l.problem += "cell of " + u + " at " + std::to_string(x) + "," + std::to_string(y) + " outside; ";
    } else if (ch.size() == 2 && u != "　" && g_fixture->InkIn(x, y, kCell, kCell) == 0) {
        l.allInked = false;
        l.problem += "no ink for " + u + " at " + std::to_string(x) + "," + std::to_string(y) + "; ";
    }
}
}  // namespace detail

// Runs the display one millisecond at a time from 1000 ms until the block has
// been shown or stops at a wait, recording every character put down.
inline Layout TypesetStepwise(const MessageLayerFixture& fixture) {
    Layout lay;
    detail::g_layout = &lay;
    detail::g_fixture = &fixture;
    g_messageDrawHook = detail::Record;
    uint32_t now = 1000;
    lay.firstNow = now;
    for (int guard = 0; guard < 10'000'000; ++guard, ++now) {
        RunMessageDisplay(now);
        if (g_message.commandIndex >= g_message.commandCount || g_message.waiting) break;
    }
    lay.lastNow = now;
    g_messageDrawHook = nullptr;
    detail::g_layout = nullptr;
    return lay;
}

}  // namespace nv::message_test

// The message display in-process: the delay clock, the line-break rules, the
// keys of the per-frame update and the command records, on a layer of known
// size with the installed fixed-pitch Japanese gothic (16-pixel cells).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/sjis.h"
#include "base/textconv.h"
#include "core/report.h"
#include "core/run_flags.h"
#include "graphics/layer/layer_record.h"
#include "graphics/text/glyph_draw.h"
#include "graphics/text/message.h"
#include "graphics/text/text_fonts.h"
#include "message_test_util.h"
#include "platform/input.h"
#include "script/sysvars.h"
#include "script/task.h"
#include "sys/headless/headless_sys.h"

namespace nv::message_test {
namespace {

class MessageDisplay : public MessageLayerFixture {};

TEST_F(MessageDisplay, DelayClockAdvancesByTheDelayNotToTheFrameTime) {
    g_message.charDelay = 100;
    AppendMessageChars(Sjis("あいうえおかきくけこ"), true);
    // 250 ms frames: the first character at once, then every character
    // whose time has come, the clock keeping the remainder.
    const int32_t shown[] = {1, 3, 6, 8, 10};
    for (int f = 0; f < 5; ++f) {
        RunMessageDisplay(1000 + 250 * static_cast<uint32_t>(f));
        EXPECT_EQ(g_message.textPos, 2 * shown[f]) << "frame " << f;
    }
    // Single-byte characters wait half the delay.
    InitMessageDisplay();
    Attach();
    g_message.charDelay = 100;
    AppendMessageChars("abcdef", true);
    RunMessageDisplay(5000);
    EXPECT_EQ(g_message.textPos, 1);
    RunMessageDisplay(5100);
    EXPECT_EQ(g_message.textPos, 3);
    // The instant flag shows the rest without delays.
    g_messageDisplay.instant = 1;
    RunMessageDisplay(5100);
    EXPECT_EQ(g_message.textPos, 6);
    EXPECT_EQ(g_messageDisplay.instant, 0);
}

// Layer 176 x 200 with 16-pixel cells: columns 0..8 take any character,
// column 9 only characters that must not begin a line.
TEST_F(MessageDisplay, LineBreakRules) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<const char*> lines;
    };
    const Case cases[] = {
        {"nine ordinary characters per line", "あいうえおかきくけこさ", {"あいうえおかきくけ", "こさ"}},
        {"。 in the last column stays", "あいうえおかきくけ。こ", {"あいうえおかきくけ。", "こ"}},
        {"small kana in the last column stays", "あいうえおかきくけっこ", {"あいうえおかきくけっ", "こ"}},
        {"a second no-break character is forced down", "あいうえおかきくけ。」", {"あいうえおかきくけ。", "」"}},
        {"ordinary character never takes the last column", "あいうえおかきくけこ。", {"あいうえおかきくけ", "こ。"}},
        {"「 with three columns left moves down", "あいうえおかき「くけ」", {"あいうえおかき", "「くけ」"}},
        {"（ with two columns left moves down", "あいうえおかきく（け）", {"あいうえおかきく", "（け）"}},
        {"「 with four columns left stays", "あいうえおか「きく」", {"あいうえおか「きく」"}},
        {"！？ stays together at the line end", "あいうえおかきく！？こ", {"あいうえおかきく！？", "こ"}},
        {"！ alone is an ordinary character", "あいうえおかきく！こ", {"あいうえおかきく！", "こ"}},
        {"single-byte characters keep the wide-cell rule", "abcdefghijklmnopqrstu",
         {"abcdefghijklmnopqr", "stu"}},
        {"a single-byte period may not take the last column", "あいうえおかきくけ.", {"あいうえおかきくけ", "."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InitMessageDisplay();
        Attach();
        AppendMessageChars(Sjis(c.text), true);
        const Layout lay = TypesetStepwise(*this);
        std::vector<std::string> got;
        for (const auto& line : lay.lines) got.push_back(SjisToUtf8(line.text));
        std::vector<std::string> want(c.lines.begin(), c.lines.end());
        EXPECT_EQ(got, want);
        EXPECT_TRUE(lay.allInked) << lay.problem;
    }
}

TEST_F(MessageDisplay, TextPastTheBottomIsDroppedForTheRestOfTheBlock) {
    Attach(176, 40);  // two lines: the third would end at 32 + 16 + 2 >= 40
    g_message.charDelay = 10;
    AppendMessageChars(Sjis("あいうえおかきくけこさしすせそたちつてとなに"), true);
    AppendMessageCode(kMsgEnd);
    const Layout lay = TypesetStepwise(*this);
    ASSERT_EQ(lay.lines.size(), 2u);
    EXPECT_EQ(SjisToUtf8(lay.lines[1].text), "こさしすせそたちつ");
    EXPECT_EQ(g_message.textPos, g_message.textLength);
    EXPECT_EQ(g_message.commandIndex, g_message.commandCount);
    EXPECT_EQ(g_message.cursorY, 32);
    // The dropped characters still took their delays: the display ran
    // until the last one was due.
    EXPECT_GE(lay.lastNow - lay.firstNow, 10u * 20);
}

TEST_F(MessageDisplay, CommandsRecordStyleAndDelay) {
    g_message.charDelay = 40;
    g_message.size = 24;
    g_message.lineHeight = 30;
    g_message.colour1 = 0x123456;
    g_message.bold = 1;
    const std::string lit = Sjis("あい") + "\t";
    AppendMessageChars(lit, false);
    AppendMessageChars("\n\x7F~", true);
    AppendMessageChars("\x82", true);  // a lead byte without its trail byte
    EXPECT_EQ(std::string(g_message.text.data()), lit + "  ~ ");
    ASSERT_EQ(g_message.commandCount, 7);
    const char codes[] = {'2', '2', '1', '1', '1', '1', '1'};
    const int32_t delays[] = {40, 40, 20, 20, 20, 20, 20};
    for (int i = 0; i < 7; ++i) {
        const MessageCommand& c = g_message.commands[static_cast<size_t>(i)];
        EXPECT_EQ(c.code, codes[i]) << i;
        EXPECT_EQ(c.delay, delays[i]) << i;
        EXPECT_EQ(c.advance, 24);
        EXPECT_EQ(c.lineAdvance, 30);
        EXPECT_EQ(c.colour1, 0x123456);
        EXPECT_EQ(c.colour2, -1);
        EXPECT_EQ(c.bold, 1);
    }
    EXPECT_EQ(g_message.commands[7].code, 0);
}

// One frame of the blocked task's update with the given key counters.
void Frame(ScriptTask& task, int64_t left, int64_t ctrl) {
    g_input.counter[kKeyMouseLeft] = left;
    g_input.counter[17] = ctrl;
    MessageFrameUpdate(&task);
}

TEST_F(MessageDisplay, WaitNewlinePageAndFinish) {
    g_message.charDelay = 0;
    AppendMessageChars(Sjis("あい"), true);
    for (char c : {kMsgWait, kMsgNewline, kMsgPage, kMsgEnd}) AppendMessageCode(c);
    ScriptTask task;
    task.messageWait = 1;
    Frame(task, 0, 0);
    EXPECT_EQ(g_message.waiting, 1);
    EXPECT_EQ(g_message.cursorX, 32);
    EXPECT_GT(InkIn(0, 0, 32, 16), 0);
    Frame(task, 5, 0);  // held since earlier: not a press in this frame
    EXPECT_EQ(task.messageWait, 1);
    EXPECT_EQ(g_message.waiting, 1);
    Frame(task, 1, 0);  // the click leaves the wait
    EXPECT_EQ(task.messageWait, 1);
    EXPECT_EQ(g_message.waiting, 0);
    Frame(task, 2, 0);  // newline, then page clear, then the end
    EXPECT_EQ(task.messageWait, 0);
    EXPECT_EQ(g_message.cursorX, 0);
    EXPECT_EQ(g_message.cursorY, 0);
    EXPECT_EQ(InkIn(0, 0, 176, 200), 0);
    EXPECT_EQ(g_message.commandCount, 0);
    EXPECT_EQ(g_message.textLength, 0);
    EXPECT_EQ(g_message.finished, 1);
}

// What the page hook saw: each call as its UTF-8 text, with "|end" when a
// page clear ends it.
std::vector<std::string> g_pageCalls;
void RecordPage(std::string_view sjis, bool pageEnds) {
    g_pageCalls.push_back(SjisToUtf8(sjis) + (pageEnds ? "|end" : ""));
}

TEST_F(MessageDisplay, PageHookGetsEachPageOnceAsItStarts) {
    // A block is a list of pieces: text, or one control code.
    using Block = std::vector<std::string>;
    const std::string wait(1, kMsgWait), nl(1, kMsgNewline), page(1, kMsgPage), end(1, kMsgEnd);
    struct Case {
        const char* name;
        std::vector<Block> blocks;
        std::vector<std::string> afterFirstFrame, atTheEnd;
    } cases[] = {
        {"one page, as MESSAGE_END closes it",
         {{"駅のホーム", wait, nl, page, end}},
         {"駅のホーム\n|end"},
         {"駅のホーム\n|end"}},
        {"newline codes are line breaks, waits are not",
         {{"あ", nl, "いう", wait, "え", wait, nl, page, end}},
         {"あ\nいうえ\n|end"},
         {"あ\nいうえ\n|end"}},
        {"two pages in one block: the second when the display reaches it",
         {{"あ", page, "いう", wait, nl, page, end}},
         {"あ|end", "いう\n|end"},
         {"あ|end", "いう\n|end"}},
        {"a page that goes on into the next block",
         {{"あ", wait, end}, {"い", wait, nl, page, end}},
         {"あ"},
         {"あ", "い\n|end"}},
        {"a page clear alone ends the page before it",
         {{"あ", wait, end}, {page, "い", wait, end}},
         {"あ"},
         {"あ", "|end", "い"}},
    };
    g_messagePageHook = RecordPage;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_pageCalls.clear();
        g_message.charDelay = 0;
        bool first = true;
        for (const Block& block : c.blocks) {
            for (const std::string& piece : block) {
                if (piece.size() == 1 && std::string_view("CRPE").find(piece[0]) != std::string_view::npos) {
                    AppendMessageCode(piece[0]);
                } else {
                    AppendMessageChars(Sjis(piece.c_str()), true);
                }
            }
            ScriptTask task;
            task.messageWait = 1;
            // The first frame stops at the first wait; each later one clicks.
            Frame(task, 0, 0);
            if (first) {
                EXPECT_EQ(c.afterFirstFrame, g_pageCalls);
            }
            first = false;
            for (int i = 0; i < 20 && task.messageWait; ++i) Frame(task, 1, 0);
            EXPECT_EQ(0, task.messageWait);
        }
        EXPECT_EQ(c.atTheEnd, g_pageCalls);
    }
    g_messagePageHook = nullptr;
}

TEST_F(MessageDisplay, AdvanceKeyShowsTheRestAndSkipKeyPassesWaits) {
    g_message.charDelay = 1000;
    AppendMessageChars(Sjis("あいうえお"), true);
    AppendMessageCode(kMsgWait);
    AppendMessageChars(Sjis("かき"), true);
    AppendMessageCode(kMsgWait);
    AppendMessageCode(kMsgEnd);
    ScriptTask task;
    task.messageWait = 1;
    Frame(task, 0, 0);
    EXPECT_EQ(g_message.textPos, 2);
    Frame(task, 1, 0);  // a click while typing: the rest up to the wait at once
    EXPECT_EQ(g_messageDisplay.instant, 1);
    Frame(task, 2, 0);
    EXPECT_EQ(g_message.textPos, 10);
    EXPECT_EQ(g_message.waiting, 1);
    // Ctrl held: the wait is left, the next piece appears in the next frame
    // whatever its delays, its wait is passed too and the block ends
    // without a click.
    Frame(task, -1, 1);
    EXPECT_EQ(g_message.waiting, 0);
    EXPECT_EQ(g_message.textPos, 10);
    Frame(task, -2, 2);
    EXPECT_EQ(g_message.textPos, 14);
    EXPECT_EQ(g_message.waiting, 0);
    EXPECT_EQ(task.messageWait, 1);
    Frame(task, -3, 3);
    EXPECT_EQ(task.messageWait, 0);
    EXPECT_EQ(g_message.commandCount, 0);
}

TEST_F(MessageDisplay, ModeZeroDiscardsTheBlock) {
    g_message.mode = 0;
    AppendMessageChars(Sjis("あい"), true);
    g_message.finished = 1;  // as MESSAGE_END marks it in mode 0
    AppendMessageCode(kMsgEnd);
    ScriptTask task;
    task.messageWait = 1;
    Frame(task, 0, 0);
    EXPECT_EQ(task.messageWait, 0);
    EXPECT_EQ(g_message.textLength, 0);
    EXPECT_EQ(InkIn(0, 0, 176, 200), 0);
}

TEST_F(MessageDisplay, UnknownCodeIsAnInternalError) {
    ResetReports();
    g_run = RunFlags{};
    AppendMessageCode('Z');
    AppendMessageCode(kMsgEnd);
    RunMessageDisplay(1);
    EXPECT_EQ(g_report.lastCode, 900010);
    EXPECT_EQ(g_run.stop, 1);
    EXPECT_EQ(g_message.commandIndex, g_message.commandCount);
    g_run = RunFlags{};
    ResetReports();
}

// System variables 90 and 91: the record's text and its command codes, one
// byte per command. A written text or code list is what the display shows;
// the display never reads past a shortened text.
TEST_F(MessageDisplay, TextAndCodeVariablesReplaceTheRecord) {
    ResetSystemVariables();
    RegisterMessageSystemVariables();
    AppendMessageChars(Sjis("あb"), true);
    AppendMessageCode(kMsgNewline);
    std::string s;
    ReadSystemText(90, 0, s);
    EXPECT_EQ(s, Sjis("あb"));
    ReadSystemText(91, 0, s);
    EXPECT_EQ(s, "21R");

    // Three single-byte characters over the old commands, a fourth new one
    // with the current style and half the character delay.
    WriteSystemText(90, 0, std::string("wxyz\0tail", 9));
    WriteSystemText(91, 0, "1111");
    EXPECT_EQ(g_message.textLength, 4);
    EXPECT_EQ(g_message.commandCount, 4);
    EXPECT_EQ(g_message.commands[3].advance, kCell);
    EXPECT_EQ(g_message.commands[3].delay, 1);
    EXPECT_EQ(g_message.commands[4].code, 0);
    Layout lay = TypesetStepwise(*this);
    ASSERT_EQ(lay.lines.size(), 1u);
    EXPECT_EQ(lay.lines[0].text, "wxyz");

    // Shortening the text under a display that has passed its end: the
    // position moves back inside, the bytes after it are zero again, and the
    // remaining character commands draw nothing.
    InitMessageDisplay();
    Attach();
    AppendMessageChars("abcdef", true);
    g_messageDisplay.instant = 1;
    RunMessageDisplay(1000);
    EXPECT_EQ(g_message.textPos, 6);
    WriteSystemText(90, 0, "ab");
    EXPECT_EQ(g_message.textPos, 2);
    EXPECT_EQ(std::string(g_message.text.data(), 8), std::string("ab\0\0\0\0\0\0", 8));
    WriteSystemText(91, 0, "111111");
    g_message.commandIndex = 2;
    lay = TypesetStepwise(*this);
    EXPECT_TRUE(lay.lines.empty());
    EXPECT_EQ(g_message.commandIndex, 6);

    // Shorter codes drop the commands after them; an unknown code is
    // reported when the display meets it.
    ResetReports();
    g_run = RunFlags{};
    g_message.commandIndex = 0;
    WriteSystemText(91, 0, "Z");
    EXPECT_EQ(g_message.commandCount, 1);
    EXPECT_EQ(g_message.commands[1].code, 0);
    RunMessageDisplay(2000);
    EXPECT_EQ(g_report.lastCode, 900010);
    g_run = RunFlags{};
    ResetReports();
    ResetSystemVariables();
}

TEST_F(MessageDisplay, CharacterSetsMatchTheirGlyphs) {
    for (const char* c : {"ぁ", "ぃ", "ぅ", "ぇ", "ぉ", "ゃ", "ゅ", "ょ", "っ", "ァ", "ィ", "ゥ", "ェ", "ォ", "ャ", "ュ",
                          "ョ", "ッ", "。", "、", "」", "』", "）"})
        EXPECT_TRUE(IsNoBreakBefore(Code(c))) << c;
    for (const char* c : {"あ", "ア", "「", "（", "！", "？", "ー", "・"}) EXPECT_FALSE(IsNoBreakBefore(Code(c))) << c;
    for (const char* c : {"「", "『", "（"}) EXPECT_TRUE(IsOpeningBracket(Code(c))) << c;
    for (const char* c : {"」", "(", "［"}) EXPECT_FALSE(IsOpeningBracket(Code(c))) << c;
}

// Kept glyphs must draw exactly what the rasteriser draws: the same text,
// with repeated characters, typeset and compared pixel for pixel with a
// layer drawn character by character straight from the rasteriser.
TEST_F(MessageDisplay, KeptGlyphsDrawExactlyAsTheRasteriser) {
    struct Config {
        const char* name;
        const char* family;  // null: the default fixed-pitch family
        int size, lineHeight, bold, antialias, blend;
    };
    const Config configs[] = {
        {"fixed pitch, antialiased", nullptr, 16, 16, 0, 1, 0},
        {"proportional, bold, composited", "IPAPGothic", 20, 24, 1, 1, 1},
        {"aliased", nullptr, 18, 20, 0, 0, 0},
        {"too large to keep", nullptr, 72, 72, 0, 1, 0},
    };
    const std::string text = Sjis("ああいいあ。「かか」！？ab Wiあ");
    for (const Config& c : configs) {
        SCOPED_TRACE(c.name);
        InitMessageDisplay();
        Attach(800, 600);
        TextStyle& s0 = g_fonts.slots[0];
        if (c.family) {
            bool found = false;
            for (const SysFontFamily& f : g_fonts.families)
                if (f.name == c.family) {
                    s0.family = f.name;
                    s0.proportional = f.pitch == 0 ? 0 : 1;
                    found = true;
                }
            ASSERT_TRUE(found) << c.family;
        }
        g_message.size = s0.size = c.size;
        g_message.lineHeight = s0.lineHeight = c.lineHeight;
        g_message.bold = s0.bold = static_cast<uint8_t>(c.bold);
        g_message.antialias = s0.antialias = static_cast<uint8_t>(c.antialias);
        g_message.blend = s0.blend = static_cast<uint8_t>(c.blend);
        g_message.colour1 = s0.colour1 = 0xFF8040;
        g_message.colour2 = s0.colour2 = 0x2080FF;
        // The same text again in a second style: kept glyphs must not be
        // taken for another size or weight.
        std::vector<TextStyle> styles(3, s0);
        styles[1].bold = static_cast<uint8_t>(!c.bold);
        styles[2].size = c.size + 4;
        for (const TextStyle& st : styles) {
            g_message.size = st.size;
            g_message.bold = st.bold;
            AppendMessageChars(text, true);
            AppendMessageCode(kMsgNewline);
        }
        const Layout lay = TypesetStepwise(*this);
        LayerRecord* ref = NewLayerRecord();
        ASSERT_NE(ref, nullptr);
        ASSERT_EQ(ResizeLayerPixels(*ref, 800, 600), 0);
        GlyphRaster raster;
        int placed = 0;
        for (const Line& l : lay.lines)
            for (const Placed& p : l.chars) {
                const TextStyle& style = styles[static_cast<size_t>(placed) / SjisCharCount(text)];
                const GlyphMetrics m = RasteriseGlyph(raster, p.ch, style);
                ASSERT_TRUE(m.drawn);
                DrawGlyphBitmap(raster.bitmap, style, p.x, l.y, 0, *ref);
                ++placed;
            }
        EXPECT_EQ(placed, 3 * static_cast<int>(SjisCharCount(text)));
        EXPECT_EQ(std::memcmp(ref->pixels, rec->pixels, rec->PictureBytes()), 0);
        ReleaseRecordRef(ref);
        InitFonts();
    }
}

}  // namespace
}  // namespace nv::message_test

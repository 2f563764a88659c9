/*
 * Checks the text form of a script task's state. EncodeTaskState writes an eight-byte signature,
 * the stack depths and entries, the reserved and message fields, the index, the name length and
 * the source name, with each number written as letters 'a'..'p', one per nibble, most significant
 * first. DecodeTaskState parses that text into a TaskStateSnapshot, and ApplyTaskState copies the
 * snapshot into a ScriptTask. Encoding the result must give the same text again.
 */
#include <gtest/gtest.h>

#include <memory>

#include "script/task_state_text.h"

namespace nv {
namespace {

// Fills three IF levels, two calls and two loops with values at the ends of their fields
// (0xFFFFFFF0 + a, 0xFFFF, 0x7FFFFFFF, negative counters), so field width and sign handling show
// in the round trip.
std::unique_ptr<ScriptTask> DeepTask() {
    auto t = std::make_unique<ScriptTask>();
    t->ifDepth = 3;
    for (int a = 0; a < 3; ++a) t->ifs[a] = {static_cast<uint8_t>(a), 100u + a, 0xFFFFFFF0u + a};
    t->callDepth = 2;
    t->calls[0] = {1, 2, 77, 3, 555};
    t->calls[1] = {4, 0, 0x12345678, 0xFFFF, 9};
    t->loopDepth = 2;
    t->loops[0] = {0, 10, 20, 3, -1};
    t->loops[1] = {2, 30, 40, -5, 0x7FFFFFFF};
    t->reserved = {0xAB, 0x01};
    t->messagePos = {0xCAFEBABE, 7};
    t->index = 4242;
    return t;
}

TEST(TaskStateText, LayoutAndLetters) {
    ScriptTask t;
    t.index = 0x1F;
    std::string text;
    EncodeTaskState(t, "a.txt", text);
    // 8 + A(2) + reserved(2) + D(2) + B(2) + reserved(2) + message(8) + index(8) + length(8) + name.
    ASSERT_EQ(text.size(), 8u + 2 + 2 + 2 + 2 + 2 + 8 + 8 + 8 + 5);
    EXPECT_EQ(text.substr(0, 8), std::string("\1\2\3\4\5\6\7\10", 8));
    EXPECT_EQ(text.substr(8, 10), "aaaaaaaaaa");
    // Letters run from 'a' for 0 to 'p' for 15, so 0x1F gives 'b' then 'p', padded in front with
    // 'a'.
    EXPECT_EQ(text.substr(26, 8), "aaaaaabp");      // 0x1F, most significant nibble first
    EXPECT_EQ(text.substr(34, 8), "aaaaaaaf");      // name length 5
    EXPECT_EQ(text.substr(42), "a.txt");

    auto deep = DeepTask();
    text.clear();
    EncodeTaskState(*deep, "scene.nvs", text);
    // Each IF entry takes 18 letters, each call 20 and each loop 34, so depths of 3, 2 and 2 add
    // 54, 40 and 68.
    EXPECT_EQ(text.size(), 8u + 2 + 18 * 3 + 4 + 20 * 2 + 2 + 34 * 2 + 2 + 8 + 8 + 8 + 9);
}

TEST(TaskStateText, RoundTripKeepsEveryCarriedField) {
    auto t = DeepTask();
    std::string text;
    EncodeTaskState(*t, "scene.nvs", text);
    TaskStateSnapshot s;
    ASSERT_EQ(DecodeTaskState(text, &s), 0);
    EXPECT_EQ(s.sourceName, "scene.nvs");
    ScriptTask back;
    ApplyTaskState(s, &back);
    EXPECT_EQ(back.ifDepth, 3);
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(back.ifs[a].loopDepth, t->ifs[a].loopDepth);
        EXPECT_EQ(back.ifs[a].ifIndex, t->ifs[a].ifIndex);
        EXPECT_EQ(back.ifs[a].endTarget, t->ifs[a].endTarget);
    }
    EXPECT_EQ(back.callDepth, 2);
    EXPECT_EQ(back.calls[1].returnIndex, 0x12345678u);
    EXPECT_EQ(back.calls[1].returnFile, 0xFFFF);
    EXPECT_EQ(back.calls[0].ifDepth, 1);
    EXPECT_EQ(back.calls[0].loopDepth, 2);
    EXPECT_EQ(back.loopDepth, 2);
    EXPECT_EQ(back.loops[0].count, -1);           // sign-extended from 32 bits
    EXPECT_EQ(back.loops[1].counter, -5);
    EXPECT_EQ(back.loops[1].count, 0x7FFFFFFF);
    EXPECT_EQ(back.reserved, t->reserved);
    EXPECT_EQ(back.messagePos[0], 0xCAFEBABEu);
    EXPECT_EQ(back.index, 4242);

    std::string again;
    EncodeTaskState(back, "scene.nvs", again);
    // Encoding the applied task gives the original text byte for byte, so every encoded field
    // survives decoding and applying.
    EXPECT_EQ(again, text);
}

TEST(TaskStateText, RejectsDamagedTexts) {
    auto t = DeepTask();
    std::string good;
    EncodeTaskState(*t, "scene.nvs", good);
    TaskStateSnapshot s;
    std::string bad = good;
    bad[3] = 9;  // signature
    EXPECT_EQ(DecodeTaskState(bad, &s), -1);
    bad = good;
    bad[20] = 'q';  // not a letter a..p
    EXPECT_EQ(DecodeTaskState(bad, &s), -1);
    // The cuts land inside the signature, inside the IF depth, in the tail and one byte before the
    // end.
    for (size_t cut : {size_t{0}, size_t{7}, size_t{9}, good.size() - 10, good.size() - 1})
        EXPECT_EQ(DecodeTaskState(std::string_view(good).substr(0, cut), &s), -1) << cut;
    // Depths beyond the stacks.
    ScriptTask plain;
    std::string text;
    EncodeTaskState(plain, "x", text);
    text[8] = 'e';  // IF depth 0x4? -> 'e','a' = 64 is still a level the stack holds
    text[9] = 'b';  // 0x41 = 65
    EXPECT_EQ(DecodeTaskState(text, &s), -1);
    // A name longer than 262 bytes is cut to 262.
    text.clear();
    EncodeTaskState(plain, std::string(300, 'n'), text);
    ASSERT_EQ(DecodeTaskState(text, &s), 0);
    EXPECT_EQ(s.sourceName.size(), 262u);
}

}  // namespace
}  // namespace nv

/*
 * Tests the VAR_OP and VAR_INFO handlers by calling them directly. Each test builds an Instr with
 * a source reference in argument 0, an optional destination in argument 1 and numbered selector
 * parameters, runs it through Run, and then checks the variable store and the reported code.
 * Before each test, the fixture declares 1000 and 1001 as texts, 1002 as a three-element int array
 * and 1003 as a real, and replaces the message box with a recorder. Handlers return 0 on success
 * and -1 on failure; a failure either reports a numbered code or shows a message.
 */
#include "base/textconv.h"
#include "script/variable_commands.h"
#include "sys/sys_ops.h"
#include "vm_test_util.h"

namespace nv::test {
namespace {

// The handlers work on Shift-JIS bytes, so each UTF-8 literal is converted first; every literal
// used here is expected to convert.
std::string S(std::string_view utf8) { return Utf8ToSjis(utf8).value(); }

class VarOpTest : public VmTest {
protected:
    // This is static so that the captureless lambda in SetUp can reach it, since that lambda must
    // convert to a plain function pointer.
    static inline std::vector<std::string> boxes;
    SysAnswer (*savedBox)(std::string_view, std::string_view, SysButtons, SysIcon, int) = nullptr;

    void SetUp() override {
        VmTest::SetUp();
        // These reset the TestVm parameter entries for groups 84 and 85 to {0, 0}, with 85/17 set
        // to {1, 0}, so each test starts from the same values.
        for (int k = 0; k <= 15; ++k) TestVm::params[{84, k}] = {0, 0};
        for (int k = 0; k <= 18; ++k) TestVm::params[{85, k}] = {0, 0};
        TestVm::params[{85, 17}] = {1, 0};
        boxes.clear();
        savedBox = g_sys.dialogs.messageBox;
        // The recorder keeps each message text and answers Ok, so a handler that shows a message
        // carries on without a dialog.
        g_sys.dialogs.messageBox = [](std::string_view text, std::string_view, SysButtons, SysIcon, int) {
            boxes.emplace_back(text);
            return SysAnswer::Ok;
        };
        DeclareTexts(1000, {});  // source text
        DeclareTexts(1001, {});  // destination text
        DeclareInts(1002, {3});
        DeclareReals(1003, {});
    }
    void TearDown() override {
        g_sys.dialogs.messageBox = savedBox;
        VmTest::TearDown();
    }

    // VAR_OP with source (and destination) references and extra parameters.
    static Instr Op(int src, int dst, std::vector<std::pair<int, int64_t>> params) {
        Instr in;
        in.Arg(0, Code{}.Ref(static_cast<uint16_t>(src)));
        // A destination of 0 leaves argument 1 out, and the handler then writes its result back
        // into the source.
        if (dst) in.Arg(1, Code{}.Ref(static_cast<uint16_t>(dst)));
        for (auto [k, v] : params) in.Arg(static_cast<uint8_t>(k), Code{}.L(v));
        return in;
    }
    static std::vector<int64_t> Ints(int v) {
        // Returns a copy of the raw int storage, so tests compare whole arrays, trailing zeros
        // included.
        const VariableRecord& r = g_vars.records[v];
        return r.ints;
    }
};

TEST_F(VarOpTest, SubstringsCountDoubleByteCharactersOnce) {
    SetText(1000, 0, S("あいうえお"));
    // Selector 3 takes `count` characters from a 1-based start: start 2, count 3 over five kana
    // gives いうえ.
    EXPECT_EQ(0, Run(HandleVarOp, Op(1000, 1001, {{3, 1}, {4, 2}, {5, 3}})));
    EXPECT_EQ(S("いうえ"), GetText(1001, 0));
    // A start of 0 behaves like 1.
    EXPECT_EQ(0, Run(HandleVarOp, Op(1000, 1001, {{3, 1}, {4, 0}, {5, 1}})));
    EXPECT_EQ(S("あ"), GetText(1001, 0));
    EXPECT_EQ(0, Run(HandleVarOp, Op(1000, 1001, {{3, 1}, {4, 5}, {5, 1}})));
    EXPECT_EQ(S("お"), GetText(1001, 0));
    EXPECT_EQ(0, Run(HandleVarOp, Op(1000, 1001, {{3, 1}, {4, 2}})));  // no count: empty
    EXPECT_EQ("", GetText(1001, 0));
    // Selector 2 removes instead: start 2, count 2 drops いう and leaves あえお.
    EXPECT_EQ(0, Run(HandleVarOp, Op(1000, 1001, {{2, 1}, {4, 2}, {5, 2}})));
    EXPECT_EQ(S("あえお"), GetText(1001, 0));
    // Without a destination the source is replaced.
    EXPECT_EQ(0, Run(HandleVarOp, Op(1000, 0, {{2, 1}, {4, 1}, {5, 4}})));
    EXPECT_EQ(S("お"), GetText(1000, 0));
    EXPECT_EQ(0, Reported());
}

TEST_F(VarOpTest, SubstringErrors) {
    SetText(1000, 0, S("あいうえお"));
    struct Case {
        int selector;
        int64_t start, count;
        int want;
    } cases[] = {
        {3, 6, 0, 120010}, {3, 5, 2, 120020}, {2, 6, 1, 120110}, {2, 4, 3, 120120},
    };
    for (const Case& c : cases) {
        ClearReports();
        EXPECT_EQ(-1, Run(HandleVarOp, Op(1000, 1001, {{c.selector, 1}, {4, c.start}, {5, c.count}})));
        EXPECT_EQ(c.want, Reported());
    }
    ClearReports();
    // An int source given to a text selector reports 108220.
    EXPECT_EQ(-1, Run(HandleVarOp, Op(1002, 1001, {{3, 1}, {4, 1}, {5, 1}})));
    EXPECT_EQ(108220, Reported());
}

TEST_F(VarOpTest, NumberTextConversion) {
    SetInteger(1002, 0, -12);
    // Selector 6 picks its direction from the two types. An int or real becomes text, with reals
    // shown to six decimals. A text becomes an int (truncated, so "1.5" gives 1) or a real, and a
    // 0x prefix is read as hex.
    EXPECT_EQ(0, Run(HandleVarOp, Op(1002, 1001, {{6, 1}})));
    EXPECT_EQ("-12", GetText(1001, 0));
    SetReal(1003, 0, 2.5);
    EXPECT_EQ(0, Run(HandleVarOp, Op(1003, 1001, {{6, 1}})));
    EXPECT_EQ("2.500000", GetText(1001, 0));
    SetText(1000, 0, "1.5");
    EXPECT_EQ(0, Run(HandleVarOp, Op(1000, 1002, {{6, 1}})));
    EXPECT_EQ(1, GetInteger(1002, 0));
    EXPECT_EQ(0, Run(HandleVarOp, Op(1000, 1003, {{6, 1}})));
    EXPECT_EQ(1.5, GetReal(1003, 0));
    SetText(1000, 0, "0xff");
    EXPECT_EQ(0, Run(HandleVarOp, Op(1000, 1002, {{6, 1}})));
    EXPECT_EQ(255, GetInteger(1002, 0));
    EXPECT_EQ(0, Reported());

    SetText(1000, 0, S("12円"));  // unlike the evaluator's 'i', no double-byte end
    EXPECT_EQ(-1, Run(HandleVarOp, Op(1000, 1002, {{6, 1}})));
    EXPECT_EQ(108210, Reported());
    ClearReports();
    SetText(1000, 0, "12a");
    EXPECT_EQ(-1, Run(HandleVarOp, Op(1000, 1002, {{6, 1}})));
    EXPECT_EQ(108210, Reported());
    ClearReports();
    // If neither side is a text, or both are, the conversion reports 108200.
    EXPECT_EQ(-1, Run(HandleVarOp, Op(1002, 1003, {{6, 1}})));  // no text side
    EXPECT_EQ(108200, Reported());
    ClearReports();
    EXPECT_EQ(-1, Run(HandleVarOp, Op(1000, 1001, {{6, 1}})));  // both texts
    EXPECT_EQ(108200, Reported());
}

TEST_F(VarOpTest, CaseConversionLeavesTrailBytesAlone) {
    // ア is 0x83 0x41: its trail byte looks like 'A' and must stay.
    SetText(1000, 0, S("aBアｂＣ"));
    struct Case {
        int selector;
        const char* want;
    } cases[] = {{7, "ABアｂＣ"}, {8, "ABアＢＣ"}, {9, "abアｂＣ"}, {10, "abアｂｃ"}};
    for (const Case& c : cases) {
        // Selectors 7 and 9 change only single-byte letters. Selectors 8 and 10 also change
        // full-width ones.
        EXPECT_EQ(0, Run(HandleVarOp, Op(1000, 1001, {{c.selector, 1}})));
        EXPECT_EQ(S(c.want), GetText(1001, 0)) << c.selector;
    }
    SetText(1000, 0, S("яЖωΣ"));
    // Cyrillic and Greek letters in Shift-JIS follow selectors 8 and 10 as well.
    EXPECT_EQ(0, Run(HandleVarOp, Op(1000, 1001, {{8, 1}})));
    EXPECT_EQ(S("ЯЖΩΣ"), GetText(1001, 0));
    EXPECT_EQ(0, Run(HandleVarOp, Op(1000, 1001, {{10, 1}})));
    EXPECT_EQ(S("яжωσ"), GetText(1001, 0));
    EXPECT_EQ(0, Reported());
}

TEST_F(VarOpTest, WidthConversion) {
    SetText(1000, 0, S("A1 ~ｶﾞｷﾊﾟｰ漢"));
    // Selector 11 widens the text, and a half-width kana followed by its voicing mark becomes one
    // character: ｶﾞ gives ガ.
    EXPECT_EQ(0, Run(HandleVarOp, Op(1000, 1001, {{11, 1}})));
    EXPECT_EQ(S("Ａ１　～ガキパー漢"), GetText(1001, 0));
    SetText(1000, 0, S("Ａ１　ガキパー漢ヶ"));
    EXPECT_EQ(0, Run(HandleVarOp, Op(1000, 1001, {{12, 1}})));
    // Selector 12 narrows the text; 漢 and ヶ have no narrow form and stay as they are.
    EXPECT_EQ(S("A1 ｶﾞｷﾊﾟｰ漢ヶ"), GetText(1001, 0));
    // The result is cut to 4095 bytes without splitting a character.
    SetText(1000, 0, std::string(3000, 'a'));
    EXPECT_EQ(0, Run(HandleVarOp, Op(1000, 1001, {{11, 1}})));
    // 3000 single-byte characters widen to 6000 bytes. 2047 two-byte characters fill 4094 bytes,
    // and a 2048th would need 4096.
    EXPECT_EQ(4094u, GetText(1001, 0).size());
    EXPECT_EQ(0, Reported());
    EXPECT_EQ(-1, Run(HandleVarOp, Op(1002, 1001, {{11, 1}})));
    EXPECT_EQ(108220, Reported());
}

TEST_F(VarOpTest, ArrayResizeInsertDelete) {
    auto set = [](std::vector<int64_t> v) {
        for (size_t i = 0; i < v.size(); ++i) SetInteger(1002, static_cast<int64_t>(i), v[i]);
    };
    set({10, 20, 30});
    // Selector 14 inserts a zero at the index while the size stays fixed, so 30 falls off the end.
    EXPECT_EQ(0, Run(HandleVarOp, Op(1002, 0, {{14, 1}})));
    EXPECT_EQ((std::vector<int64_t>{10, 0, 20}), Ints(1002));
    set({10, 20, 30});
    EXPECT_EQ(0, Run(HandleVarOp, Op(1002, 0, {{15, 0}})));
    // Selector 15 deletes at the index and fills the freed last slot with zero.
    EXPECT_EQ((std::vector<int64_t>{20, 30, 0}), Ints(1002));
    set({10, 20, 30});
    // An insert index past the end acts on the last slot: 30 becomes 0.
    EXPECT_EQ(0, Run(HandleVarOp, Op(1002, 0, {{14, 7}})));
    EXPECT_EQ((std::vector<int64_t>{10, 20, 0}), Ints(1002));
    set({10, 20, 30});
    EXPECT_EQ(0, Run(HandleVarOp, Op(1002, 0, {{15, 3}})));
    // A delete at index 3 and an insert at -1 both leave the array untouched.
    EXPECT_EQ(0, Run(HandleVarOp, Op(1002, 0, {{14, -1}})));
    EXPECT_EQ((std::vector<int64_t>{10, 20, 30}), Ints(1002));

    // Selector 13 sets the size: 3 grows to 5 with new zeros, and dims[0] follows.
    EXPECT_EQ(0, Run(HandleVarOp, Op(1002, 0, {{13, 5}})));
    EXPECT_EQ((std::vector<int64_t>{10, 20, 30, 0, 0}), Ints(1002));
    EXPECT_EQ(5, g_vars.records[1002].dims[0]);
    Instr rel;  // size -= 3
    rel.Arg(0, Code{}.Ref(1002)).Arg(13, Code{}.B(3), 1, 2);
    EXPECT_EQ(0, Run(HandleVarOp, rel));
    EXPECT_EQ((std::vector<int64_t>{10, 20}), Ints(1002));
    Instr div0;  // size /= 0 keeps the size
    div0.Arg(0, Code{}.Ref(1002)).Arg(13, Code{}.B(0), 1, 4);
    // Dividing the size by zero keeps 2 elements instead of failing.
    EXPECT_EQ(0, Run(HandleVarOp, div0));
    EXPECT_EQ(2, g_vars.records[1002].count);
    EXPECT_EQ(0, Reported());
    EXPECT_TRUE(boxes.empty());

    // Text arrays move their texts.
    DeclareTexts(1004, {3});
    SetText(1004, 0, "a");
    SetText(1004, 1, "b");
    SetText(1004, 2, "c");
    // Deleting from a text array shifts the later texts down and leaves the last one empty.
    EXPECT_EQ(0, Run(HandleVarOp, Op(1004, 0, {{15, 1}})));
    EXPECT_EQ("a", GetText(1004, 0));
    EXPECT_EQ("c", GetText(1004, 1));
    EXPECT_EQ("", GetText(1004, 2));
}

TEST_F(VarOpTest, ArrayMessagesYieldWithoutStopping) {
    DeclareInts(1004, {2, 2});
    g_vars.records[1004].ints = {1, 2, 3, 4};
    for (int sel : {13, 14, 15}) {
        // A two-dimensional array is refused by selectors 13 to 15, each with a message, and its
        // contents stay unchanged.
        EXPECT_EQ(-1, Run(HandleVarOp, Op(1004, 0, {{sel, 1}})));
    }
    ASSERT_EQ(3u, boxes.size());
    EXPECT_EQ(S("配列サイズを変更しようとしましたが、この変数は１次元配列ではありません。"), boxes[0]);
    EXPECT_EQ((std::vector<int64_t>{1, 2, 3, 4}), Ints(1004));
    EXPECT_EQ(0, Run(HandleVarOp, Op(1002, 0, {{13, 3}})));
    // A new size of 0 shows a message rather than reporting a code.
    EXPECT_EQ(-1, Run(HandleVarOp, Op(1002, 0, {{13, 0}})));
    EXPECT_EQ(S("変更後の配列サイズが不正です。"), boxes.back());
    // After a message, stop stays clear and no code is reported, so the script can go on.
    EXPECT_EQ(0, g_run.stop);
    EXPECT_EQ(0, Reported());
    // A size above the limit is a reported error (101100), not a message.
    EXPECT_EQ(-1, Run(HandleVarOp, Op(1002, 0, {{13, 4000001}})));
    EXPECT_EQ(101100, Reported());
}

Instr Info(int src, int dst, std::vector<std::pair<int, int64_t>> params, std::string find = {}) {
    Instr in;
    in.Arg(0, Code{}.Ref(static_cast<uint16_t>(src)));
    in.Arg(1, Code{}.Ref(static_cast<uint16_t>(dst)));
    for (auto [k, v] : params) in.Arg(static_cast<uint8_t>(k), Code{}.L(v));
    // The search text goes in as argument 17 only when one is given.
    if (!find.empty()) in.Arg(17, Code{}.M(find), 3);
    return in;
}

TEST_F(VarOpTest, VarInfoFacts) {
    DeclareInts(1005, {});
    DeclareTexts(1004, {2, 5});
    SetText(1000, 0, S("漢a字"));
    struct Case {
        int src;
        int selector;
        int64_t want;
    } cases[] = {
        {1000, 2, 3}, {1002, 2, 1}, {1003, 2, 2}, {1100, 2, 0}, {1000, 3, 2}, {1004, 4, 2},
        {1004, 5, 2}, {1004, 6, 5}, {1004, 7, 0}, {1000, 13, 3}, {1002, 4, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(0, Run(HandleVarInfo, Info(c.src, 1005, {{c.selector, 1}})));
        EXPECT_EQ(c.want, GetInteger(1005, 0)) << c.src << " selector " << c.selector;
    }
    EXPECT_EQ(0, Reported());
    SetText(1000, 0, "");
    // An empty text has no first character, so selector 3 reports 101450.
    EXPECT_EQ(-1, Run(HandleVarInfo, Info(1000, 1005, {{3, 1}})));
    EXPECT_EQ(101450, Reported());
    ClearReports();
    EXPECT_EQ(-1, Run(HandleVarInfo, Info(1002, 1005, {{13, 1}})));
    EXPECT_EQ(108220, Reported());
}

TEST_F(VarOpTest, VarInfoSearch) {
    DeclareInts(1005, {});
    SetInteger(1002, 0, 5);
    SetInteger(1002, 1, 7);
    SetInteger(1002, 2, 7);
    // Selector 14 searches for the value in 15 and returns the first match, index 1.
    EXPECT_EQ(0, Run(HandleVarInfo, Info(1002, 1005, {{14, 1}, {15, 7}})));
    EXPECT_EQ(1, GetInteger(1005, 0));
    // Parameter 18 starts the search at index 2, so the second 7 is found there.
    EXPECT_EQ(0, Run(HandleVarInfo, Info(1002, 1005, {{14, 1}, {15, 7}, {18, 2}})));
    EXPECT_EQ(2, GetInteger(1005, 0));
    EXPECT_EQ(0, Run(HandleVarInfo, Info(1002, 1005, {{14, 1}, {15, 9}})));
    // A value that is not found gives -1.
    EXPECT_EQ(-1, GetInteger(1005, 0));
    DeclareReals(1006, {3}, 0.0);
    SetReal(1006, 2, 4.0);
    // Reals are matched through parameter 16, and texts through the search text.
    EXPECT_EQ(0, Run(HandleVarInfo, Info(1006, 1005, {{14, 1}, {16, 4}})));
    EXPECT_EQ(2, GetInteger(1005, 0));
    DeclareTexts(1007, {3});
    SetText(1007, 1, "b");
    EXPECT_EQ(0, Run(HandleVarInfo, Info(1007, 1005, {{14, 1}}, "b")));
    EXPECT_EQ(1, GetInteger(1005, 0));
    EXPECT_EQ(0, Reported());
}

}  // namespace
}  // namespace nv::test

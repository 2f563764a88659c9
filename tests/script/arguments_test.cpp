/*
 * Tests script argument decoding and the random generator. Each test builds an instruction from
 * parameter records with Instr and Code. TestVm::params maps an {opcode, parameter} pair to a slot
 * and range code. DecodeArgsFrom then fills the globals that ArgGiven, ArgInt, ArgText and ArgOf
 * read. It returns 0, or -1 after reporting at the first bad value or malformed record. The random
 * tests compare SeedRandom and NextRandom draw for draw against std::mt19937.
 */
#include "script/arguments.h"

#include <random>

#include "core/report_codes.h"
#include "script/random.h"
#include "vm_test_util.h"

namespace nv::test {
namespace {

class ArgsTest : public VmTest {
protected:
    // The one opcode number used as the key for every params entry in these tests.
    static constexpr int kOp = 50;
    // Decodes one numeric value against a range code.
    int Check(int range, int64_t value) {
        // Earlier reports are cleared so that Reported() shows only this decode's code.
        ClearReports();
        // Parameter 0 goes to slot 0 with the given range code. The result is 0 if the value
        // passes, or -1 with a report.
        TestVm::params[{kOp, 0}] = {0, static_cast<uint8_t>(range)};
        Instr in;
        in.Arg(0, Code{}.L(value));
        return DecodeArgsFrom(kOp, in.View(), false);
    }
};

TEST_F(ArgsTest, ParametersMapToSlotsInAnyOrder) {
    TestVm::params[{kOp, 0}] = {0, 0};
    TestVm::params[{kOp, 2}] = {1, 0};
    TestVm::params[{kOp, 5}] = {2, 0};
    DeclareInts(1000, {4});
    Instr in;
    // Records are given in the order 5, 2, 0. Each one still lands in its own mapped slot.
    in.Arg(5, Code{}.B(1)).Arg(2, Code{}.M("txt"), 3).Arg(0, Code{}.Elem(1000, {3}), 1, 2);
    ASSERT_EQ(0, DecodeArgsFrom(kOp, in.View(), false));
    EXPECT_EQ(3u, g_args.count);
    EXPECT_TRUE(ArgGiven(0));
    EXPECT_FALSE(ArgGiven(3));
    EXPECT_EQ(0, ArgInt(3, 0));
    EXPECT_EQ(77, ArgInt(3, 77));
    EXPECT_EQ("txt", ArgText(2));
    EXPECT_EQ(1000, ArgOf(0).varNumber);
    EXPECT_EQ(3, ArgOf(0).element);
    EXPECT_EQ(2, ArgOf(0).op);
    // The raw pointer points into the instruction's own data at the record's offset.
    EXPECT_EQ(in.data.data() + ArgOf(5).offset, ArgOf(5).raw);
    EXPECT_EQ(4u, ArgOf(5).code.size());  // 'B', length, operand

    // The next instruction starts from a clean map: with fewer parameters,
    // with none, and after a decode that stopped at a bad record.
    Instr some;
    some.Arg(2, Code{}.M("b"), 3);
    ASSERT_EQ(0, DecodeArgsFrom(kOp, some.View(), false));
    EXPECT_FALSE(ArgGiven(0));
    EXPECT_TRUE(ArgGiven(2));
    EXPECT_FALSE(ArgGiven(5));
    Instr none;
    ASSERT_EQ(0, DecodeArgsFrom(kOp, none.View(), false));
    EXPECT_FALSE(ArgGiven(0));
    EXPECT_FALSE(ArgGiven(2));
    Instr bad;
    // Parameter 120 comes after two valid records and fails the decode. The empty decode that
    // follows must still show 5 and 0 as not given.
    bad.Arg(5, Code{}.B(1)).Arg(0, Code{}.B(1)).Arg(120, Code{}.B(1));
    EXPECT_EQ(-1, DecodeArgsFrom(kOp, bad.View(), false));
    ASSERT_EQ(0, DecodeArgsFrom(kOp, none.View(), false));
    EXPECT_FALSE(ArgGiven(5));
    EXPECT_FALSE(ArgGiven(0));
}

TEST_F(ArgsTest, RangeCodes) {
    // Range codes 25 and 26 are checked against these sizes. With a width of 640, the value 639
    // passes and 640 reports, and likewise 479 and 480 against the height of 480.
    g_argSources.screenWidth = 640;
    g_argSources.screenHeight = 480;
    struct Case {
        int range;
        int64_t value;
        int want;
    } cases[] = {
        {0, INT64_MIN, 0},       {1, 0, 0},          {1, -1, 101010},     {2, 1, 0},
        {2, 0, 101010},          {1, INT64_MIN, 101010},
        {3, 1, 0},               {3, 2, 101000},     {3, -1, 101000},     {3, 4294967297LL, 0},
        {6, 0, 101000},          {6, 3, 0},          {8, 9, 101000},      {11, 256, 0},
        {11, 257, 101000},       {16, 127, 101000},  {16, 128, 0},        {22, 8192, 0},
        {23, -1, 0},             {23, 16777215, 0},  {23, -2, 101020},    {23, 16777216, 101020},
        {24, -1, 101030},        {24, 16777215, 0},  {25, 639, 0},        {25, 640, 101000},
        {26, 479, 0},            {26, 480, 101000},  {27, 3, 0},          {27, -1, 101220},
        {27, 4, 101210},         {27, 1LL << 40, 101210},
    };
    // A nonzero expected code means that exact report plus a return of -1. Zero means no report
    // and a return of 0.
    for (const Case& c : cases) {
        int r = Check(c.range, c.value);
        EXPECT_EQ(c.want, Reported()) << "code " << c.range << " value " << c.value;
        EXPECT_EQ(c.want ? -1 : 0, r);
    }
}

TEST_F(ArgsTest, RangeMessagesNameCommandAndParameter) {
    // The arguments in the order the project's text expects them.
    ByteWriter w;
    // The table is built so that the text for report 101000 takes two strings, a 64-bit value and
    // two ints. The decode below must fill them as "CMD50 P0 0 1 256".
    w.zeros(8);
    w.u32(1);
    w.zeros(4);
    w.u32(101000);
    w.cstr("%s %s %I64d %d %d");
    ASSERT_EQ(0, ParseMessageTable(w.out));
    // With the silent presenter, the formatted report text is checked only through
    // g_report.buffer.
    g_report.present = &TestVm::Silent;
    TestVm::params[{kOp, 0}] = {0, 12};
    Instr in;
    in.Arg(0, Code{}.L(0));
    DecodeArgsFrom(kOp, in.View(), false);
    EXPECT_EQ("CMD50 P0 0 1 256", g_report.buffer);
}

TEST_F(ArgsTest, DecodingStopsAtTheFirstError) {
    TestVm::params[{kOp, 0}] = {0, 3};
    TestVm::params[{kOp, 1}] = {0, 0};
    DeclareInts(1000, {});
    Instr in;
    in.Arg(0, Code{}.B(5)).Arg(1, Code{}.H(1000));
    EXPECT_EQ(-1, DecodeArgsFrom(kOp, in.View(), false));
    EXPECT_EQ(101000, Reported());
    EXPECT_EQ(0, ArgOf(0).varNumber);  // the second argument was never evaluated
    EXPECT_FALSE(ArgGiven(1));
}

TEST_F(ArgsTest, StringArgumentsHonourTheirTypeExceptForCallVariant) {
    TestVm::params[{kOp, 0}] = {1, 5};  // a range code on a text is ignored
    Instr in;
    in.Arg(0, Code{}.F(1.5).Op('s'), 4);
    ASSERT_EQ(0, DecodeArgsFrom(kOp, in.View(), false));
    EXPECT_EQ("1.500000", ArgText(0));
    ASSERT_EQ(0, DecodeArgsFrom(kOp, in.View(), true));  // fixed string evaluator: integer mode
    EXPECT_EQ("1", ArgText(0));
    // CALL keeps a label index in bytes 2-3: any byte 2 still decodes.
    Instr call;
    call.Arg(0, Code{}.M("LABEL"), 0x2A);
    ASSERT_EQ(0, DecodeArgsFrom(kOp, call.View(), true));
    EXPECT_EQ("LABEL", ArgText(0));
}

TEST_F(ArgsTest, MalformedRecordsAreRejected) {
    TestVm::params[{kOp, 0}] = {0, 0};
    Instr outside;
    outside.Arg(0, Code{}.B(1));
    outside.records[8] = 0xF0;  // offset beyond the data area
    EXPECT_EQ(-1, DecodeArgsFrom(kOp, outside.View(), false));
    EXPECT_EQ(MsgNumber(Msg::MalformedArguments), Reported());

    ClearReports();
    Instr param;
    // There is no params entry for parameter 100, and the decode treats that as a malformed record
    // rather than skipping it.
    param.Arg(100, Code{}.B(1));
    EXPECT_EQ(-1, DecodeArgsFrom(kOp, param.View(), false));
    EXPECT_EQ(MsgNumber(Msg::MalformedArguments), Reported());

    ClearReports();
    Instr many;
    // One hundred records, each for a distinct parameter, exceed what a single instruction may
    // carry.
    for (int i = 0; i < 100; ++i) many.Arg(static_cast<uint8_t>(i), Code{}.B(1));
    EXPECT_EQ(-1, DecodeArgsFrom(kOp, many.View(), false));
    EXPECT_EQ(MsgNumber(Msg::MalformedArguments), Reported());
}

TEST_F(ArgsTest, RelativeOperators) {
    // Operators 0 to 4 replace, add, subtract, multiply and divide. A divisor of 0 leaves the left
    // value unchanged, and INT64_MIN divided by -1 gives INT64_MIN. Reals follow the same zero
    // rule.
    EXPECT_EQ(7, ApplyRelative(0, int64_t{3}, int64_t{7}));
    EXPECT_EQ(10, ApplyRelative(1, int64_t{3}, int64_t{7}));
    EXPECT_EQ(-4, ApplyRelative(2, int64_t{3}, int64_t{7}));
    EXPECT_EQ(21, ApplyRelative(3, int64_t{3}, int64_t{7}));
    EXPECT_EQ(3, ApplyRelative(4, int64_t{7}, int64_t{2}));
    EXPECT_EQ(7, ApplyRelative(4, int64_t{7}, int64_t{0}));
    EXPECT_EQ(INT64_MIN, ApplyRelative(4, INT64_MIN, int64_t{-1}));
    EXPECT_EQ(1.5, ApplyRelative(4, 1.5, 0.0));
}

TEST(RandomTest, MatchesTheReferenceGenerator) {
    // Seed 0 is included along with the others; every one of the 2000 outputs must match.
    for (uint32_t seed : {5489u, 0u, 123456789u}) {
        SeedRandom(seed);
        std::mt19937 ref(seed);
        for (int i = 0; i < 2000; ++i) ASSERT_EQ(ref(), NextRandom()) << seed << " " << i;
    }
    SeedRandom(5489u);
    EXPECT_EQ(3499211612u, NextRandom());  // the published first output
}

TEST(RandomTest, RangesSwapAndCover) {
    SeedRandom(1);
    // Equal bounds always give that single value.
    for (int i = 0; i < 200; ++i) EXPECT_EQ(5, RandomInRange(5, 5));
    bool seen[10] = {};
    for (int i = 0; i < 2000; ++i) {
        // Bounds given high first are swapped. In 2000 draws, each value from 1 to 10 must appear.
        int64_t r = RandomInRange(10, 1);
        ASSERT_GE(r, 1);
        ASSERT_LE(r, 10);
        seen[r - 1] = true;
    }
    for (bool s : seen) EXPECT_TRUE(s);
    // One draw per request: the result is low + draw mod width.
    SeedRandom(77);
    std::mt19937 ref(77);
    // For the bounds 3 and -3, the width is 3 - (-3) + 1 = 7, so one draw r gives -3 + r % 7, a
    // value from -3 to 3.
    EXPECT_EQ(-3 + static_cast<int64_t>(ref() % 7), RandomInRange(3, -3));
    // The full 64-bit range gives the draw itself.
    EXPECT_EQ(static_cast<int64_t>(ref()), RandomInRange(INT64_MIN, INT64_MAX));
}

}  // namespace
}  // namespace nv::test

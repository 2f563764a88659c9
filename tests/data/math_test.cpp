/*
 * Drives HandleMath and HandlePerspectiveCalc through the test VM with hand-built instructions and
 * checks what they store in declared variables. MathTest fills the parameter table for commands 46
 * and 47 and declares two scalar outputs, real 1000 and integer 1001. Its Math helper puts the
 * output reference in argument 0, the operands in arguments 1 and 2, and turns each flag into an
 * argument at that index, so the flag number picks the function. PerspectiveTest adds an integer
 * input array 1010 and a real array 1011, whose elements 31 to 34 receive the results.
 */
#include "data/math_commands.h"

#include <cmath>
#include <random>

#include "script/random.h"
#include "../script/vm_test_util.h"

namespace nv::test {
namespace {

class MathTest : public VmTest {
protected:
    void SetUp() override {
        VmTest::SetUp();
        // Indices 0 to 21 cover every flag the tests pass, up to 21 for the CRC. All start at {0,
        // 0}, and then only operand slots 1, 2 and 3 get other entries.
        for (int k = 0; k <= 21; ++k) TestVm::params[{46, k}] = {0, 0};
        TestVm::params[{46, 1}] = {2, 0};
        TestVm::params[{46, 2}] = {2, 0};
        TestVm::params[{46, 3}] = {1, 0};
        TestVm::params[{47, 0}] = {0, 0};
        TestVm::params[{47, 1}] = {0, 0};
        // An empty dimension list declares a scalar, so the tests read and write element 0 only.
        DeclareReals(1000, {});
        DeclareInts(1001, {});
    }

    // MATH into variable `out` with operands (code, expression type) and flags.
    static Instr Math(int out, std::vector<int> flags, const Code* a = nullptr, uint8_t ta = 1,
                      const Code* b = nullptr, uint8_t tb = 1) {
        Instr in;
        in.Arg(0, Code{}.Ref(static_cast<uint16_t>(out)));
        if (a) in.Arg(1, *a, ta);
        if (b) in.Arg(2, *b, tb);
        for (int f : flags) in.Arg(static_cast<uint8_t>(f), Code{}.B(1));
        return in;
    }
};

TEST_F(MathTest, FunctionChoiceAndOperandModes) {
    // With expression type 1 this divides as integers and gives 0, unless the function evaluates
    // its operand in real mode, where it gives 0.5.
    Code half = Code{}.B(1).B(2).Op('/');  // 1 / 2 with expression type 1
    // Sine and cosine always use real mode; the others follow the type.
    EXPECT_EQ(0, Run(HandleMath, Math(1000, {4, 5}, &half)));
    // Flags 4 and 5 were both set and the sine was stored, so flag 4 wins over 5.
    EXPECT_DOUBLE_EQ(std::sin(0.5), GetReal(1000, 0));
    EXPECT_EQ(0, Run(HandleMath, Math(1000, {7}, &half)));
    EXPECT_DOUBLE_EQ(std::cos(0.5), GetReal(1000, 0));
    EXPECT_EQ(0, Run(HandleMath, Math(1000, {5}, &half)));
    EXPECT_EQ(0.0, GetReal(1000, 0));  // asin(0)
    // Type 2 evaluates the same code as real, so 1 / 2 = 0.5 reaches asin.
    EXPECT_EQ(0, Run(HandleMath, Math(1000, {5}, &half, 2)));
    EXPECT_DOUBLE_EQ(std::asin(0.5), GetReal(1000, 0));

    Code y = Code{}.B(1), x = Code{}.B(-1);
    // Flag 12 wins over 19 and gives atan2(first operand, second), here atan2(1, -1).
    EXPECT_EQ(0, Run(HandleMath, Math(1000, {19, 12}, &y, 1, &x)));
    EXPECT_DOUBLE_EQ(std::atan2(1.0, -1.0), GetReal(1000, 0));
    Code two = Code{}.B(2), ten = Code{}.B(10);
    // Flag 19 raises the first operand to the second: 2^10 = 1024, which is exact in a double.
    EXPECT_EQ(0, Run(HandleMath, Math(1000, {19}, &two, 1, &ten)));
    EXPECT_EQ(1024.0, GetReal(1000, 0));

    // Each case feeds one real operand (type 2) to one flag. Flag 18 is the base-10 logarithm, so
    // log10(1000) = 3.
    struct Case {
        int flag;
        double x;
        double want;
    } cases[] = {
        {6, 1.0, std::sinh(1.0)},  {8, 0.5, std::acos(0.5)},   {9, 1.0, std::cosh(1.0)},
        {10, 1.0, std::tan(1.0)},  {11, 1.0, std::atan(1.0)},  {13, 1.0, std::tanh(1.0)},
        {14, 2.0, std::sqrt(2.0)}, {16, 1.0, std::exp(1.0)},   {17, 10.0, std::log(10.0)},
        {18, 1000.0, 3.0},
    };
    for (const Case& c : cases) {
        Code op = Code{}.F(c.x);
        EXPECT_EQ(0, Run(HandleMath, Math(1000, {c.flag}, &op, 2)));
        EXPECT_DOUBLE_EQ(c.want, GetReal(1000, 0)) << c.flag;
    }
    // Outside a function's domain the IEEE result is stored as it is.
    Code neg = Code{}.F(-1.0);
    EXPECT_EQ(0, Run(HandleMath, Math(1000, {14}, &neg, 2)));
    // NaN never compares equal to itself, so isnan is used here and EXPECT_EQ is not.
    EXPECT_TRUE(std::isnan(GetReal(1000, 0)));
    // An integer variable receives the value truncated.
    Code pi = Code{}.F(3.9);
    // sqrt(3.9) ≈ 1.975 is truncated toward zero to 1. It is not rounded to 2.
    EXPECT_EQ(0, Run(HandleMath, Math(1001, {14}, &pi, 2)));
    EXPECT_EQ(1, GetInteger(1001, 0));
    EXPECT_EQ(0, Reported());
}

TEST_F(MathTest, AbsoluteValueByOperandType) {
    Code m5 = Code{}.B(-5);
    EXPECT_EQ(0, Run(HandleMath, Math(1001, {15}, &m5, 1)));
    EXPECT_EQ(5, GetInteger(1001, 0));
    Code m25 = Code{}.F(-2.5);
    EXPECT_EQ(0, Run(HandleMath, Math(1000, {15}, &m25, 2)));
    EXPECT_EQ(2.5, GetReal(1000, 0));
    // A real result stored in an integer variable is truncated, so 2.5 becomes 2.
    EXPECT_EQ(0, Run(HandleMath, Math(1001, {15}, &m25, 2)));
    EXPECT_EQ(2, GetInteger(1001, 0));
    // This known value shows that the type-3 call below leaves the output untouched.
    SetInteger(1001, 0, 77);
    EXPECT_EQ(0, Run(HandleMath, Math(1001, {15}, &m5, 3)));  // other types store nothing
    EXPECT_EQ(77, GetInteger(1001, 0));
}

TEST_F(MathTest, RandomAndCrc) {
    Code ten = Code{}.B(10), one = Code{}.B(1), five = Code{}.B(5);
    SeedRandom(42);
    // The expectation below holds only if HandleMath draws from the same sequence as std::mt19937
    // seeded with 42.
    std::mt19937 ref(42);
    // The operands are the upper and lower bounds, so the result is 1 + draw % 10, which lies in
    // 1..10.
    EXPECT_EQ(0, Run(HandleMath, Math(1001, {20}, &ten, 1, &one)));
    EXPECT_EQ(1 + static_cast<int64_t>(ref() % 10), GetInteger(1001, 0));
    for (int i = 0; i < 20; ++i) {
        // With both bounds at 5 the range holds one value, so every draw gives 5 whatever the
        // generator returns.
        EXPECT_EQ(0, Run(HandleMath, Math(1001, {20}, &five, 1, &five)));
        EXPECT_EQ(5, GetInteger(1001, 0));
    }
    Instr crc;
    // The text goes in argument 3 with type 3, and flag 21 stores its CRC in the integer output.
    crc.Arg(0, Code{}.Ref(1001)).Arg(3, Code{}.M("abc"), 3).Arg(21, Code{}.B(1));
    EXPECT_EQ(0, Run(HandleMath, crc));
    EXPECT_EQ(891568578, GetInteger(1001, 0));
    Instr empty;
    empty.Arg(0, Code{}.Ref(1001)).Arg(3, Code{}.M(""), 3).Arg(21, Code{}.B(1));
    EXPECT_EQ(0, Run(HandleMath, empty));
    EXPECT_EQ(0, GetInteger(1001, 0));
    // A CRC above 2^31 stays unsigned.
    Instr high;
    high.Arg(0, Code{}.Ref(1001)).Arg(3, Code{}.M("a"), 3).Arg(21, Code{}.B(1));
    EXPECT_EQ(0, Run(HandleMath, high));
    // The expected value exceeds INT32_MAX. A result sign-extended from 32 bits would be negative
    // and fail this check.
    EXPECT_EQ(0xE8B7BE43LL, GetInteger(1001, 0));
}

TEST_F(MathTest, MissingPiecesStoreNothing) {
    // A known value in the output lets each call below show that it stored nothing.
    SetReal(1000, 0, 9.0);
    Code x = Code{}.B(1);
    EXPECT_EQ(0, Run(HandleMath, Math(1000, {}, &x)));       // no function
    EXPECT_EQ(0, Run(HandleMath, Math(1000, {4})));          // no operand
    EXPECT_EQ(0, Run(HandleMath, Math(1000, {19}, &x)));     // second operand missing
    EXPECT_EQ(0, Run(HandleMath, Math(1000, {21})));         // no text
    EXPECT_EQ(9.0, GetReal(1000, 0));
    EXPECT_EQ(0, Reported());
    // An out-of-range output element is left alone.
    DeclareReals(1002, {2}, 1.0);
    Instr in;
    in.Arg(0, Code{}.Elem(1002, {1})).Arg(1, x, 1).Arg(4, Code{}.B(1));
    EXPECT_EQ(0, Run(HandleMath, in));
    EXPECT_DOUBLE_EQ(std::sin(1.0), GetReal(1002, 1));
}

class PerspectiveTest : public MathTest {
protected:
    void SetUp() override {
        MathTest::SetUp();
        DeclareInts(1010, {8});
        DeclareReals(1011, {35});
    }
    static void I(int k, int64_t v) { SetInteger(1010, k, v); }
    static void F(int k, double v) { SetReal(1011, k, v); }
    static int Calc(int iv = 1010, int fv = 1011) {
        Instr in;
        in.Arg(0, Code{}.Ref(static_cast<uint16_t>(iv))).Arg(1, Code{}.Ref(static_cast<uint16_t>(fv)));
        return Run(HandlePerspectiveCalc, in);
    }
};

TEST_F(PerspectiveTest, FlatCase) {
    I(7, 1);
    F(13, 100);
    F(18, 50);
    F(16, 200);
    ASSERT_EQ(0, Calc());
    EXPECT_EQ(0.0, GetReal(1011, 31));
    EXPECT_EQ(200.0, GetReal(1011, 33));
}

TEST_F(PerspectiveTest, DepthCase) {
    // With every real input at 0, X and Y are half of I[5] and I[6] (640 / 2 = 320, 480 / 2 =
    // 240), and both sizes are 0.
    I(5, 640);
    I(6, 480);
    ASSERT_EQ(0, Calc());
    EXPECT_EQ(320.0, GetReal(1011, 31));
    EXPECT_EQ(240.0, GetReal(1011, 32));
    EXPECT_EQ(0.0, GetReal(1011, 33));
    EXPECT_EQ(0.0, GetReal(1011, 34));
    // A depth difference of 100 draws at twice the size.
    F(5, 100);
    F(8, 100);  // S1 stays 100
    F(16, 100);
    F(17, 50);
    ASSERT_EQ(0, Calc());
    EXPECT_DOUBLE_EQ(200.0, GetReal(1011, 33));
    EXPECT_DOUBLE_EQ(100.0, GetReal(1011, 34));
}

TEST_F(PerspectiveTest, AnchorAndOffsetTerms) {
    // Every term of the depth formula with distinct inputs, worked by hand.
    I(1, 1);
    I(2, 2);
    I(4, 0);
    I(5, 100);
    I(6, 51);  // 51 / 2 = 25
    // Every real input is zeroed first, so only the terms set below add to the hand-worked sums.
    for (int k = 3; k <= 27; ++k) F(k, 0);
    F(3, 10);
    F(4, 20);
    F(5, 100);
    F(6, 5);
    F(7, 6);
    F(8, 0);    // S1 = 200
    F(9, 1);
    F(10, 2);
    F(11, 3);
    F(12, 4);
    F(13, 7);
    F(14, 8);
    F(15, 100);  // S = 100
    F(16, 50);
    F(17, 100);
    F(18, 2);
    F(19, 3);
    F(20, 200);  // c = 2
    F(21, 100);  // d = 1
    ASSERT_EQ(0, Calc());
    // X = 50 + 3*2 + (5 - 1 - 2*10)*2 = 24; + 1*2 = 26; + (7*2 - 2)*1 = 38; + 50*2*100/10000 = 39
    EXPECT_DOUBLE_EQ(39.0, GetReal(1011, 31));
    // Y = 25 + 4*1 + (6 - 2 - 1*20)*2 = -3; + 2*2 = 1; + (8*1 - 3)*1 = 6; + 0 = 6
    EXPECT_DOUBLE_EQ(6.0, GetReal(1011, 32));
    EXPECT_DOUBLE_EQ(50.0, GetReal(1011, 33));
    EXPECT_DOUBLE_EQ(100.0, GetReal(1011, 34));
    // With I[4] set, the second anchor uses F[22..26] and the scale of F[24].
    I(4, 1);
    F(22, 1);
    F(23, 1);
    F(24, 0);  // S = 200
    F(25, 1);
    F(26, 1);
    ASSERT_EQ(0, Calc());
    // X = 26 + ((7+1)*2 - 2 - 1)*2 = 52; + 50*2*200/10000 = 54
    EXPECT_DOUBLE_EQ(54.0, GetReal(1011, 31));
    // Y = 1 + ((8+1)*1 - 3 - 1)*2 = 11
    EXPECT_DOUBLE_EQ(11.0, GetReal(1011, 32));
    EXPECT_DOUBLE_EQ(100.0, GetReal(1011, 33));
}

TEST_F(PerspectiveTest, ResultsOnlyWhereElementsExist) {
    I(5, 640);
    DeclareReals(1012, {32}, 0.0);
    ASSERT_EQ(0, Calc(1010, 1012));
    EXPECT_EQ(320.0, GetReal(1012, 31));
    // Dimension 31 stops short of element 31, so element 30 keeps its initial 7.0.
    DeclareReals(1013, {31}, 7.0);
    ASSERT_EQ(0, Calc(1010, 1013));
    EXPECT_EQ(7.0, GetReal(1013, 30));
    // An integer array receives truncated values.
    DeclareInts(1014, {35});
    ASSERT_EQ(0, Calc(1010, 1014));
    EXPECT_EQ(320, GetInteger(1014, 31));
    EXPECT_EQ(0, Reported());
    // A text array reports 101140 for each of the four results.
    DeclareTexts(1015, {35});
    ASSERT_EQ(0, Calc(1010, 1015));
    EXPECT_EQ(101140, Reported());
    EXPECT_EQ(4, g_report.reportCount);
    // Without one of the parameters nothing is computed.
    ClearReports();
    // Only argument 0 is given. With argument 1 missing, the handler returns 0 and reports
    // nothing.
    Instr one;
    one.Arg(0, Code{}.Ref(1010));
    EXPECT_EQ(0, Run(HandlePerspectiveCalc, one));
    EXPECT_EQ(0, Reported());
}

}  // namespace
}  // namespace nv::test

/*
 * Tests the expression evaluator with byte-coded expressions assembled through Code. Each test
 * builds tokens such as literals, variable reads, array opens and closes, and operators, then runs
 * them with an expression type through EvaluateInteger, EvaluateReal, EvaluateRealMode,
 * EvaluateText or the Text helper. It checks the value, the g_evalOut record and the report
 * number. The expression type picks the arithmetic: types 1 and 3 compute with integers and types
 * 2 and 4 with reals, whatever the entry converts the result to afterwards. Reports accumulate, so
 * tests that check several failures call ClearReports before each one.
 */
#include "script/evaluator.h"

#include <cmath>
#include <limits>
#include <random>
#include <tuple>

#include "base/textconv.h"
#include "core/report_codes.h"
#include "vm_test_util.h"

namespace nv::test {
namespace {

class EvalTest : public VmTest {};

// Builds two eight-byte integer literals followed by the operator token, so the operator pops b
// then a and pushes one result.
Code Bin(int64_t a, char op, int64_t b) { return Code{}.L(a).L(b).Op(op); }
// The real-literal counterpart of Bin, used to see how each operator behaves on reals.
Code BinF(double a, char op, double b) { return Code{}.F(a).F(b).Op(op); }

// Division truncates toward zero (-7 / 2 is -3), and the remainder takes the sign of the left
// operand (7 % -2 is 1). Division or remainder by zero gives 0, INT64_MIN / -1 stays INT64_MIN,
// and overflow wraps. Comparisons, '&' and '|' give only 0 or 1, so 0 | -4 is 1.
TEST_F(EvalTest, IntegerOperatorsFollowScriptRules) {
    struct Case {
        int64_t a;
        char op;
        int64_t b;
        int64_t want;
    } cases[] = {
        {7, '/', 2, 3},   {-7, '/', 2, -3}, {7, '%', -2, 1},  {-7, '%', 2, -1}, {5, '/', 0, 0},
        {5, '%', 0, 0},   {INT64_MIN, '/', -1, INT64_MIN},     {INT64_MIN, '%', -1, 0},
        {INT64_MAX, '+', 1, INT64_MIN},   {3, '-', 5, -2},     {6, '*', -7, -42},
        {12, 'A', 10, 8}, {12, 'O', 3, 15}, {12, '^', 10, 6}, {2, '&', 0, 0},  {2, '&', 3, 1},
        {0, '|', 0, 0},   {0, '|', -4, 1},  {3, '>', 2, 1},   {3, '<', 2, 0},  {2, 'Z', 2, 1},
        {3, 'S', 2, 0},   {-1, '>', 0, 0},  {4, '=', 4, 1},   {4, '!', 4, 0},
    };
    for (const Case& c : cases) {
        // Type 1 is integer mode. Streaming the operands and operator names the failing case.
        EXPECT_EQ(c.want, EvaluateInteger(1, Bin(c.a, c.op, c.b).span())) << c.a << c.op << c.b;
        // None of these cases, including division by zero and overflow, may raise a report.
        EXPECT_EQ(0, Reported());
    }
}

TEST_F(EvalTest, RealModeDivisionRemainderAndBitwise) {
    // Real division by zero gives 0.0 rather than an infinity, matching the integer rule.
    EXPECT_EQ(0.0, EvaluateReal(2, BinF(1.0, '/', 0.0).span()));
    EXPECT_EQ(2.5, EvaluateReal(2, BinF(5.0, '/', 2.0).span()));
    // Remainder and bitwise operators drop the right operand in real mode.
    EXPECT_EQ(7.5, EvaluateReal(2, BinF(7.5, '%', 2.0).span()));
    EXPECT_EQ(12.25, EvaluateReal(2, BinF(12.25, 'A', 10.0).span()));
    // '&' on reals still yields a 0 or 1 truth value: 0.5 and 2.0 are both nonzero, giving 1.0.
    EXPECT_EQ(1.0, EvaluateReal(2, BinF(0.5, '&', 2.0).span()));
    EXPECT_EQ(1.0, EvaluateReal(2, BinF(0.5, '>', 0.25).span()));
    // The same code in integer mode truncates each literal first.
    EXPECT_EQ(0, EvaluateInteger(1, BinF(0.5, '&', 2.0).span()));
    EXPECT_EQ(0, Reported());
}

TEST_F(EvalTest, EntriesChooseModeByExpressionType) {
    Code half = Code{}.B(1).B(2).Op('/');  // 1 / 2
    // Only the expression type decides the arithmetic. Types 1 and 3 divide 1 by 2 as integers and
    // give 0, while types 2 and 4 give 0.5, even through the real entry.
    EXPECT_EQ(0.0, EvaluateReal(1, half.span()));
    EXPECT_EQ(0.5, EvaluateReal(2, half.span()));
    EXPECT_EQ(0.0, EvaluateReal(3, half.span()));
    EXPECT_EQ(0.5, EvaluateReal(4, half.span()));
    EXPECT_EQ(0.5, EvaluateRealMode(half.span()));
    // Type 2 computes 0.5 as a real, and the integer entry then truncates it to 0.
    EXPECT_EQ(0, EvaluateInteger(2, half.span()));
    Code f = Code{}.F(2.9);
    // Conversion to integer truncates toward zero, so 2.9 becomes 2 and -2.9 becomes -2 in every
    // type.
    EXPECT_EQ(2, EvaluateInteger(1, f.span()));
    EXPECT_EQ(2, EvaluateInteger(2, f.span()));
    EXPECT_EQ(-2, EvaluateInteger(1, Code{}.F(-2.9).span()));
    EXPECT_EQ(-2, EvaluateInteger(4, Code{}.F(-2.9).span()));
    // Out-of-range and NaN reals never hit undefined conversions.
    EXPECT_EQ(INT64_MAX, EvaluateInteger(2, Code{}.F(1e300).span()));
    EXPECT_EQ(0, EvaluateInteger(2, Code{}.F(std::nan("")).span()));
    EXPECT_EQ(0, Reported());
}

TEST_F(EvalTest, LiteralsPushSignExtendedValues) {
    EXPECT_EQ(-128, EvaluateInteger(1, Code{}.B(-128).span()));
    EXPECT_EQ(-30000, EvaluateInteger(1, Code{}.W(-30000).span()));
    EXPECT_EQ(-2000000000, EvaluateInteger(1, Code{}.I(-2000000000).span()));
    EXPECT_EQ(INT64_MIN, EvaluateInteger(1, Code{}.L(INT64_MIN).span()));
    // 'R' negates, so applying it twice restores 5. ',' leaves the top value unchanged.
    EXPECT_EQ(5, EvaluateInteger(1, Code{}.B(5).Op('R').Op('R').span()));
    EXPECT_EQ(-1.5, EvaluateReal(2, Code{}.F(1.5).Op('R').span()));
    EXPECT_EQ(3, EvaluateInteger(1, Code{}.B(3).Op(',').span()));
}

TEST_F(EvalTest, TextLiteralEscapesAndDoubleByteCharacters) {
    // An unknown escape drops the backslash and keeps the next character, so \q reads as q.
    EXPECT_EQ("aqb", Text(3, Code{}.M("a\\qb")));
    EXPECT_EQ("a\\b", Text(3, Code{}.M("a\\\\b")));
    EXPECT_EQ("a\nb\tc", Text(3, Code{}.M("a\\nb\\tc")));
    // An escaped quote still ends the literal.
    EXPECT_EQ("ab", Text(3, Code{}.Tok('M', {'"', 'a', 'b', '\\', '"', 'c', 'd', '"'})));
    // 0x5C as the trail byte of a double-byte character is not an escape,
    // and a trail byte equal to the quote does not end the literal.
    std::string so = Utf8ToSjis("ソ").value();  // 0x83 0x5C
    EXPECT_EQ(so + "n", Text(3, Code{}.M(so + "n")));
    std::string quoteTrail = "\x81\x27";
    // The second argument of M sets the quote character that ends the literal.
    EXPECT_EQ(quoteTrail + "x", Text(3, Code{}.M(quoteTrail + "x", '\'')));
    EXPECT_EQ(0, Reported());
}

TEST_F(EvalTest, TextOperators) {
    // '+' on two texts concatenates, and '=' and '!' compare texts to give 1 or 0.
    EXPECT_EQ("abcdef", Text(3, Code{}.M("abc").M("def").Op('+')));
    EXPECT_EQ(1, EvaluateInteger(1, Code{}.M("abc").M("abc").Op('=').span()));
    EXPECT_EQ(0, EvaluateInteger(1, Code{}.M("abc").M("abd").Op('=').span()));
    EXPECT_EQ(1, EvaluateInteger(1, Code{}.M("abc").M("ab").Op('!').span()));
    // A text comparison in real mode gives 1.0 too.
    EXPECT_EQ(1.0, EvaluateReal(2, Code{}.M("x").M("x").Op('=').span()));
    EXPECT_EQ(0, Reported());

    // Each case mixes a text with a number or applies '-', 'R' or '>' to texts. Every one must
    // give the same report, set g_run.stop and mark the evaluation failed.
    struct Bad {
        Code code;
    } bad[] = {{Code{}.M("abc").B(1).Op('+')}, {Code{}.B(1).M("a").Op('=')}, {Code{}.M("a").M("b").Op('-')},
               {Code{}.M("a").Op('R')},        {Code{}.M("a").M("b").Op('>')}};
    for (const Bad& b : bad) {
        // Without clearing, Reported would still show the previous case's number.
        ClearReports();
        EvaluateInteger(1, b.code.span());
        EXPECT_EQ(160010, Reported());
        EXPECT_EQ(1, g_run.stop);
        EXPECT_EQ(1, g_evalOut.failed);
    }
}

TEST_F(EvalTest, ConcatenationStopsAtTheBufferSize) {
    // Two 3000-character texts exceed the text buffer, so the join is cut to kTextBufferSize - 1
    // characters without a report.
    std::string big(3000, 'x');
    std::string r = Text(3, Code{}.M(big).M(big).Op('+'));
    EXPECT_EQ(kTextBufferSize - 1, r.size());
    EXPECT_EQ(0, Reported());
}

TEST_F(EvalTest, NumberTextConversions) {
    // 's' converts a number to text: an integer prints plainly, and a real in type 4 prints with
    // six decimals.
    EXPECT_EQ("-12", Text(3, Code{}.B(-12).Op('s')));
    EXPECT_EQ("1.500000", Text(4, Code{}.F(1.5).Op('s')));
    EXPECT_EQ(31, EvaluateInteger(1, Code{}.M("0x1F").Op('i').span()));
    // Sixteen hex digits of f wrap to -1 instead of failing.
    EXPECT_EQ(-1, EvaluateInteger(1, Code{}.M("0xffffffffffffffff").Op('i').span()));
    // '1.5' parses as 1.5 and then follows the mode: 1 in integer mode, 1.5 in real mode.
    EXPECT_EQ(1, EvaluateInteger(1, Code{}.M("1.5").Op('i').span()));
    EXPECT_EQ(1.5, EvaluateReal(2, Code{}.M("1.5").Op('i').span()));
    EXPECT_EQ(-42, EvaluateInteger(1, Code{}.M("-42").Op('i').span()));
    EXPECT_EQ(0, EvaluateInteger(1, Code{}.M("").Op('i').span()));
    // A double-byte character ends the scan.
    EXPECT_EQ(12, EvaluateInteger(1, Code{}.M("12" + Utf8ToSjis("円").value()).Op('i').span()));
    EXPECT_EQ(0, Reported());

    // A trailing letter, a bare 0x, a bad hex digit, seventeen hex digits and a leading space are
    // each rejected with the same report.
    for (const char* bad : {"12a", "0x", "0x1G", "0x11112222333344445", " 1"}) {
        ClearReports();
        EvaluateInteger(1, Code{}.M(bad).Op('i').span());
        EXPECT_EQ(108210, Reported()) << bad;
    }
}

TEST_F(EvalTest, VariablesPushInTheModeOfTheExpression) {
    // The empty bounds list declares a scalar, and the last argument is its initial value.
    DeclareInts(1000, {}, 7);
    DeclareReals(1001, {}, -2.75);
    DeclareTexts(1002, {}, "hi");
    EXPECT_EQ(7, EvaluateInteger(1, Code{}.H(1000).span()));
    EXPECT_EQ(7.0, EvaluateReal(2, Code{}.H(1000).span()));
    // The real variable -2.75 reads as -2 in integer mode, truncated toward zero.
    EXPECT_EQ(-2, EvaluateInteger(1, Code{}.H(1001).span()));
    EXPECT_EQ(-2.75, EvaluateReal(2, Code{}.H(1001).span()));
    EXPECT_EQ("hi!", Text(3, Code{}.H(1002).M("!").Op('+')));
    // g_evalOut.last keeps the most recently read variable, here the text variable.
    EXPECT_EQ(1002, g_evalOut.last.number);
    EXPECT_EQ(0, Reported());

    // An undeclared number and one past the variable table give the same report.
    EvaluateInteger(1, Code{}.H(1003).span());  // never declared
    EXPECT_EQ(108010, Reported());
    ClearReports();
    EvaluateInteger(1, Code{}.H(60000).span());  // beyond the table
    EXPECT_EQ(108010, Reported());
}

TEST_F(EvalTest, ArrayElementsAreRowMajorAndChecked) {
    // Declares a 3 by 4 array. Row-major order puts element [2, 3] at 2 * 4 + 3 = 11.
    DeclareInts(1000, {3, 4});
    g_vars.records[1000].ints[11] = 99;
    EXPECT_EQ(99, EvaluateInteger(1, Code{}.Elem(1000, {2, 3}).span()));
    EXPECT_EQ(1000, g_evalOut.last.number);
    EXPECT_EQ(11, g_evalOut.last.element);
    EXPECT_EQ(0, Reported());

    // Subscripts are integers even in real mode: 2.9 addresses index 2.
    EXPECT_EQ(99.0, EvaluateReal(2, Code{}.V(1000).F(2.9).B(3).Close().span()));

    // Row 3 and column 4 are one past their bounds, -1 is negative, and three subscripts on a
    // two-dimensional array are too many. All four give the same report.
    for (auto subs : {std::vector<int32_t>{3, 0}, {0, 4}, {-1, 0}, {0, 0, 1}}) {
        ClearReports();
        Code c;
        c.V(1000);
        for (int32_t s : subs) c.I(s);
        c.Close();
        EvaluateInteger(1, c.span());
        EXPECT_EQ(107010, Reported());
    }
    ClearReports();
    // A text subscript is a type mismatch, not a bounds error.
    EvaluateInteger(1, Code{}.V(1000).M("1").B(0).Close().span());
    EXPECT_EQ(160010, Reported());
}

TEST_F(EvalTest, ArithmeticInsideSubscriptsUsesIntegers) {
    DeclareTexts(1000, {5});
    g_vars.records[1000].texts[3] = "three";
    // A[ (7 / 2) ] in text/real mode: the subscript divides as integers.
    EXPECT_EQ("three", Text(4, Code{}.V(1000).B(7).B(2).Op('/').Close()));
    EXPECT_EQ(3, g_evalOut.last.element);
}

TEST_F(EvalTest, SystemVariablesReadThroughTheirOwners) {
    // System variables are read through whatever the fixture registered for them, not from g_vars.
    EXPECT_EQ(470, EvaluateInteger(1, Code{}.H(76).span()));
    EXPECT_EQ(999, EvaluateInteger(1, Code{}.H(49).span()));
    EXPECT_DOUBLE_EQ(3.141592653589793, EvaluateReal(2, Code{}.H(10).span()));
    // Element 65 of system variable 95 reads as the single character A.
    EXPECT_EQ("A", Text(3, Code{}.V(95).B(65).Close()));
    // An unowned system number reads as 0 without a report.
    EXPECT_EQ(0, EvaluateInteger(1, Code{}.H(500).span()));  // nobody owns 500 yet
    EXPECT_EQ("", Text(3, Code{}.H(98)));
    EXPECT_EQ(0, Reported());
    // Declared system variables keep their declared bounds.
    DeclareTexts(95, {256});
    EvaluateInteger(1, Code{}.V(95).I(256).Close().span());
    EXPECT_EQ(107010, Reported());
}

TEST_F(EvalTest, ReferenceTokenRecordsTheTarget) {
    // A reference token pushes 0 and records the target with isRef and found set.
    EXPECT_EQ(0, EvaluateInteger(1, Code{}.Ref(1100).span()));
    EXPECT_EQ(1100, g_evalOut.last.number);
    EXPECT_EQ(1, g_evalOut.last.isRef);
    EXPECT_EQ(1, g_evalOut.last.found);
    // A later evaluation that names no variable clears found again.
    EvaluateInteger(1, Code{}.B(1).span());
    EXPECT_EQ(0, g_evalOut.last.found);
}

TEST_F(EvalTest, DeclarationCaptureTakesOuterSubscriptsAsDimensions) {
    // While declaring, a bracketed variable's subscripts are taken as dimensions rather than
    // looked up. 2 * 3 gives 6, so the dimensions become {6, 5}.
    g_evalOut.declaring = 1;
    EvaluateInteger(1, Code{}.V(1100).B(2).B(3).Op('*').I(5).Close().span());
    EXPECT_EQ(0, g_evalOut.failed);
    EXPECT_EQ(1100, g_evalOut.declared);
    ASSERT_EQ(2, g_evalOut.dimCount);
    EXPECT_EQ(6, g_evalOut.dims[0]);
    EXPECT_EQ(5, g_evalOut.dims[1]);
    // A scalar declaration records the variable and pushes nothing.
    EvaluateInteger(1, Code{}.H(1101).span());
    EXPECT_EQ(1101, g_evalOut.declared);
    EXPECT_EQ(0, g_evalOut.dimCount);
    // More than eight dimensions is a capacity error.
    Code nine;
    nine.V(1102);
    for (int i = 0; i < 9; ++i) nine.B(1);
    nine.Close();
    // Nine subscripts exceed the eight-dimension capacity.
    EvaluateInteger(1, nine.span());
    EXPECT_EQ(900030, Reported());
    g_evalOut.declaring = 0;
}

TEST_F(EvalTest, LoadTimeVariantFlagsVariablesWithoutReporting) {
    DeclareTexts(1000, {}, "L");
    char buf[kTextBufferSize];
    // In the load-time variant a variable read sets notConstant instead of being reported, and a
    // pure literal leaves it 0.
    SetEvaluatorVariant(EvalVariant::LoadTime);
    EvaluateFixedText(Code{}.M("LAB").H(1000).Op('+').span(), buf);
    EXPECT_EQ(1, g_evalOut.notConstant);
    size_t n = EvaluateFixedText(Code{}.M("LAB").span(), buf);
    EXPECT_EQ(0, g_evalOut.notConstant);
    EXPECT_EQ("LAB", std::string(buf, n));
    SetEvaluatorVariant(EvalVariant::Runtime);
    n = EvaluateFixedText(Code{}.M("LAB").H(1000).Op('+').span(), buf);
    // Back in the runtime variant the same code reads the variable and joins its text.
    EXPECT_EQ("LABL", std::string(buf, n));
    EXPECT_EQ(0, Reported());
}

// Each raw token is an opcode byte, a two-byte length, and then that many operand bytes. Every
// case breaks this or the stack rules and must fail with a report, not read past the code.
TEST_F(EvalTest, MalformedCodeIsReportedNeverRead) {
    struct Case {
        std::vector<uint8_t> code;
        int want;
    } cases[] = {
        {{'B', 0, 0}, MsgNumber(Msg::MalformedExpression)},  // operand too short
        {{'L', 4, 0, 1, 2, 3, 4}, MsgNumber(Msg::MalformedExpression)},
        {{'B', 5, 0, 1}, MsgNumber(Msg::MalformedExpression)},  // length past the end
        {{'B', 1}, MsgNumber(Msg::MalformedExpression)},        // header cut
        {{'+', 0, 0}, MsgNumber(Msg::MalformedExpression)},     // stack underflow
        {{')', 0, 0}, MsgNumber(Msg::MalformedExpression)},     // no open array
        {{'H', 1, 0, '`'}, MsgNumber(Msg::MalformedExpression)},
        {{'?', 0, 0}, MsgNumber(Msg::UnknownOperator)},
        {{0, 0, 0}, MsgNumber(Msg::UnknownOperator)},
    };
    for (const Case& c : cases) {
        ClearReports();
        EvaluateInteger(1, c.code);
        EXPECT_EQ(c.want, Reported());
        EXPECT_EQ(1, g_evalOut.failed);
    }
    ClearReports();
    // Expression type 7 has no mode and counts as malformed code.
    EvaluateInteger(7, Code{}.B(1).span());  // no such expression type
    EXPECT_EQ(MsgNumber(Msg::MalformedExpression), Reported());
}

TEST_F(EvalTest, CapacityLimitsAreReported) {
    Code deep;
    // One literal more than kEvalStackSlots overflows the evaluation stack.
    for (int i = 0; i < kEvalStackSlots + 1; ++i) deep.B(1);
    EvaluateInteger(1, deep.span());
    EXPECT_EQ(MsgNumber(Msg::UnknownOperator), Reported());

    ClearReports();
    Code texts;  // more literals than text buffers, folded so the stack stays small
    texts.M("a");
    // Each '+' folds two texts into one stack slot but takes a new text buffer, so one more
    // literal than kEvalTextBuffers runs out of buffers.
    for (int i = 0; i < kEvalTextBuffers; ++i) texts.M("b").Op('+');
    EvaluateInteger(1, texts.span());
    EXPECT_EQ(MsgNumber(Msg::UnknownOperator), Reported());

    ClearReports();  // buffers restart at 1 with each evaluation
    EXPECT_EQ("ab", Text(3, Code{}.M("a").M("b").Op('+')));
    EXPECT_EQ(0, Reported());
}

TEST_F(EvalTest, TextResultIsCutToTheCallerBuffer) {
    char small[4];
    // A four-byte buffer holds three characters and a terminator, and the returned length counts
    // only the characters.
    EXPECT_EQ(3u, EvaluateText(3, Code{}.M("abcdef").span(), small));
    EXPECT_STREQ("abc", small);
    // A numeric result in type 3 through EvaluateText gives length 0 and an empty string.
    EXPECT_EQ(0u, EvaluateText(3, Code{}.B(5).span(), small));
    EXPECT_STREQ("", small);
}

// "variable, number, operator" is worked out without the token loop; for every
// nearby shape (other variable kinds, number tokens of the wrong length, other
// operators, operands on the operator, trailing tokens, every mode) the value,
// the last-variable record and the reports must equal the token loop's.
TEST_F(EvalTest, ShortcutShapesAgreeWithTheTokenLoop) {
    DeclareInts(1000, {}, 41);
    DeclareInts(1001, {3}, -7);
    DeclareReals(1002, {}, 2.5);
    DeclareTexts(1003, {}, "12");
    DeclareInts(1005, {}, 0);
    // A fixed seed makes every round reproducible from its reported round number.
    std::mt19937 rng(7);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    // Mixes integer, array, real and text variables with 1004 and 1199, which are not declared
    // here, and the system variable 50.
    const uint16_t vars[] = {1000, 1001, 1002, 1003, 1004, 1005, 50, 1199};
    const char ops[] = "+-*/%=!><ZSAO^&|,Rq";
    const int64_t numbers[] = {0, 1, -1, 41, 127, -128, 32767, INT64_MIN, INT64_MAX};
    for (int round = 0; round < 20000; ++round) {
        Code c;
        c.H(vars[pick(8)]);
        const int64_t n = numbers[pick(9)];
        switch (pick(7)) {
        case 0: c.B(static_cast<int8_t>(n)); break;
        case 1: c.W(static_cast<int16_t>(n)); break;
        case 2: c.I(static_cast<int32_t>(n)); break;
        case 3: c.L(n); break;
        case 4: c.F(static_cast<double>(n)); break;
        // An L token with 0 to 11 bytes of operand, where eight bytes would be the only correct
        // length.
        case 5: c.Tok('L', std::vector<uint8_t>(static_cast<size_t>(pick(12)), 0x80)); break;  // wrong length
        // A B token with two operand bytes instead of one.
        default: c.Tok('B', {static_cast<uint8_t>(n), 1}); break;
        }
        const char op = ops[pick(static_cast<int>(sizeof ops) - 1)];
        // One operator in eight carries an operand byte it should not have.
        if (pick(8) == 0) c.Tok(op, {1});
        else c.Op(op);
        // One expression in ten gets a trailing + 2, so it no longer ends at the operator.
        if (pick(10) == 0) c.B(2).Op('+');
        const int type = 1 + pick(4);

        auto run = [&](bool shortcuts) {
            ClearReports();
            g_evalShortcuts = shortcuts;
            const int64_t value = EvaluateInteger(type, c.span());
            // Restored at once, so any evaluation after run uses shortcuts as by default.
            g_evalShortcuts = true;
            const LastVariable& l = g_evalOut.last;
            return std::make_tuple(value, l.number, l.element, l.isRef, l.found, g_evalOut.failed, Reported(),
                                   g_report.reportCount);
        };
        const auto slow = run(false);
        const auto fast = run(true);
        // ASSERT stops at the first disagreement, and the message names the round, type and
        // operator to replay it.
        ASSERT_EQ(slow, fast) << "round " << round << " type " << type << " op " << op;
    }
}

}  // namespace
}  // namespace nv::test

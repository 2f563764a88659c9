/*
 * Checks the variable store and its commands. It covers declaring with size limits, typed setters
 * and getters, and applying a binary declaration image by scope and file. It also runs the
 * declaration commands, LET's operators on integers, reals, texts and array elements, and system
 * variables. Each test runs over the fixture's 1200 freshly allocated records, and `Reported()`
 * reads the code of the last report.
 */
#include "script/variables.h"

#include "core/report_codes.h"
#include "script/variable_commands.h"
#include "vm_test_util.h"

namespace nv::test {
namespace {

class VariablesTest : public VmTest {};

// Element counts up to 4,000,000 are accepted and one more is refused. For example, 2000 × 2000
// passes, while 2000 × 2001 = 4,002,000 fails like the single dimension 4,000,001 does.
TEST_F(VariablesTest, FillVariableLimits) {
    struct Case {
        std::vector<int64_t> dims;
        int want;
    } cases[] = {
        {{2000, 2000}, 0},
        {{2000, 2001}, 101100},
        {{4000001}, 101100},
        {{0}, 101110},
        {{-2, -3}, 101110},  // negative sizes never multiply into a valid count
        {{1, 1, 1, 1, 1, 1, 1, 4000000}, 0},
        {{65536, 65536, 65536}, 101100},  // no overflow on the way
    };
    // The cases share record 1000, so each failing case still sees the 2000 × 2000 array that the
    // first case declared.
    for (const Case& c : cases) {
        ClearReports();
        int r = FillVariable(1000, kVarInteger, c.dims, 5, 0, "");
        EXPECT_EQ(c.want, Reported());
        EXPECT_EQ(c.want ? -1 : 0, r);
        if (c.want) {
            EXPECT_EQ(1, g_run.stop);
            EXPECT_EQ(4000000, g_vars.records[1000].count);  // the previous declaration stays
        } else {
            // Checking the last element shows that the initial value 5 reached the whole array,
            // not only element 0.
            EXPECT_EQ(5, GetInteger(1000, g_vars.records[1000].count - 1));
        }
    }
    ClearReports();
    // Variable 50000 lies beyond the 1200 records the fixture allocates, so the call fails with a
    // report of its own.
    EXPECT_EQ(-1, FillVariable(50000, kVarInteger, {}, 0, 0, ""));
    EXPECT_EQ(108010, Reported());
}

TEST_F(VariablesTest, SettersConvertOrRefuseByType) {
    DeclareInts(1000, {3});
    DeclareReals(1001, {3});
    DeclareTexts(1002, {3});
    // Storing a real into an integer truncates toward zero, so -7.9 becomes -7.
    EXPECT_EQ(0, SetReal(1000, 1, -7.9));
    EXPECT_EQ(-7, GetInteger(1000, 1));
    EXPECT_EQ(0, SetInteger(1001, 2, 4));
    EXPECT_EQ(4.0, GetReal(1001, 2));
    EXPECT_EQ(0, SetText(1002, 0, "abc"));
    EXPECT_EQ("abc", GetText(1002, 0));
    // Invalid element indices do nothing, without a report.
    EXPECT_EQ(0, SetInteger(1000, 3, 9));
    EXPECT_EQ(0, SetText(1002, -1, "x"));
    EXPECT_EQ(0, GetInteger(1000, 3));
    EXPECT_EQ(0, Reported());

    // Only conversions between integers and reals are allowed. Integers into texts and texts into
    // integers fail with 101140.
    EXPECT_EQ(-1, SetInteger(1002, 0, 1));
    EXPECT_EQ(101140, Reported());
    ClearReports();
    EXPECT_EQ(-1, SetText(1000, 0, "1"));
    EXPECT_EQ(101140, Reported());
}

TEST_F(VariablesTest, TextBuffersGrowAndNeverShrink) {
    DeclareTexts(1000, {});
    SetText(1000, 0, std::string(100, 'a'));
    // The capacity is taken after a 100-character write, so the shorter write that follows must
    // not lower it.
    size_t cap = g_vars.records[1000].texts[0].capacity();
    SetText(1000, 0, "b");
    EXPECT_EQ("b", GetText(1000, 0));
    EXPECT_GE(g_vars.records[1000].texts[0].capacity(), cap);
}

// A declaration file image.
struct Decls {
    // The image starts with 8 zero bytes and a u16 entry count at offsets 8 and 9. `Image()` fills
    // in that count after all entries are added.
    ByteWriter w;
    uint16_t count = 0;
    Decls() {
        w.zeros(8);
        w.u16(0);
    }
    // Each entry is scope, file, variable, type, dimension count and the u32 dimensions. The
    // caller must follow it with exactly one initial value from `Int`, `Real` or `Text`.
    Decls& Add(uint8_t scope, uint16_t file, uint16_t v, uint8_t type, std::vector<uint32_t> dims) {
        w.u8(scope);
        w.u16(file);
        w.u16(v);
        w.u8(type);
        w.u8(static_cast<uint8_t>(dims.size()));
        for (uint32_t d : dims) w.u32(d);
        ++count;
        return *this;
    }
    Decls& Int(int64_t v) { w.i64(v); return *this; }
    Decls& Real(double v) { w.f64(v); return *this; }
    // A text's initial value is an expression, stored as its byte length and then its token bytes.
    Decls& Text(const Code& c) {
        w.u16(static_cast<uint16_t>(c.b.size()));
        w.bytes(c.b);
        return *this;
    }
    std::vector<uint8_t> Image() {
        std::vector<uint8_t> out = w.out;
        // The count is stored little-endian, low byte first.
        out[8] = static_cast<uint8_t>(count);
        out[9] = static_cast<uint8_t>(count >> 8);
        return out;
    }
};

TEST_F(VariablesTest, DeclarationsApplyGlobalsAtStartAndLocalsPerFile) {
    Decls d;
    d.Add(1, 0, 1000, kVarInteger, {}).Int(42);
    d.Add(2, 3, 1001, kVarReal, {4}).Real(1.5);
    d.Add(1, 0, 1002, kVarText, {2, 2}).Text(Code{}.M("ab").M("c").Op('+'));
    d.Add(2, 4, 1003, kVarInteger, {}).Int(7);
    SetDeclarationImage(d.Image());

    // File -1 applies only the scope-1 entries. So 1001 and 1003, which belong to files 3 and 4,
    // stay undeclared.
    ASSERT_EQ(0, ApplyDeclarations(-1));
    EXPECT_EQ(42, GetInteger(1000, 0));
    // The {2, 2} text array has 4 elements. Index 3 is its last one, and holds the evaluated "ab"
    // + "c".
    EXPECT_EQ("abc", GetText(1002, 3));
    EXPECT_EQ(kVarUndeclared, g_vars.records[1001].type);

    ASSERT_EQ(0, ApplyDeclarations(3));
    EXPECT_EQ(1.5, GetReal(1001, 3));
    EXPECT_EQ(kVarUndeclared, g_vars.records[1003].type);
    // A later load of another file leaves the first file's variables alone.
    SetReal(1001, 0, 9.0);
    // Loading file 4 declares only 1003. Record 1001 keeps the 9.0 written after file 3 was
    // applied.
    ASSERT_EQ(0, ApplyDeclarations(4));
    EXPECT_EQ(9.0, GetReal(1001, 0));
    EXPECT_EQ(7, GetInteger(1003, 0));
    EXPECT_EQ(0, Reported());
}

TEST_F(VariablesTest, BadDeclarationFilesAreReported) {
    Decls beyond;
    beyond.Add(1, 0, 1200, kVarInteger, {}).Int(1);
    beyond.Add(2, 9, 1201, kVarInteger, {}).Int(1);  // V = 1200
    SetDeclarationImage(beyond.Image());
    // Variable 1200 is one past the 1200 allocated records, so the image is refused.
    EXPECT_EQ(-1, ApplyDeclarations(-1));
    EXPECT_EQ(900070, Reported());

    Decls cut;
    cut.Add(1, 0, 1000, kVarReal, {3}).Real(1.0);
    std::vector<uint8_t> image = cut.Image();
    // The cuts fall inside the header (5 bytes), inside the first entry's fields (12 bytes), and
    // one byte short of the real value.
    for (size_t n : {size_t{5}, size_t{12}, image.size() - 1}) {
        ClearReports();
        SetDeclarationImage(std::vector<uint8_t>(image.begin(), image.begin() + n));
        EXPECT_EQ(-1, ApplyDeclarations(-1));
        EXPECT_EQ(MsgNumber(Msg::MalformedDeclarations), Reported());
    }
    ClearReports();
    Decls bigDims;
    // A single dimension of 0xFFFFFFFF exceeds the element limit and gets the same report as
    // oversized declarations.
    bigDims.Add(1, 0, 1000, kVarInteger, {0xFFFFFFFFu}).Int(0);
    SetDeclarationImage(bigDims.Image());
    EXPECT_EQ(-1, ApplyDeclarations(-1));
    EXPECT_EQ(101100, Reported());
}

// ---- declaration commands and LET -----------------------------------------

TEST_F(VariablesTest, DeclarationCommandsCaptureDimensions) {
    Instr in;
    // Dimensions 2 and 3 give 6 elements, and every element gets 6 × 7 = 42. Index 5 is the last
    // one.
    in.Arg(0, Code{}.V(1000).B(2).B(3).Close()).Arg(1, Code{}.B(6).B(7).Op('*'));
    EXPECT_EQ(0, Run(HandleInt, in));
    const VariableRecord& r = g_vars.records[1000];
    EXPECT_EQ(kVarInteger, r.type);
    EXPECT_EQ(2, r.dimCount);
    EXPECT_EQ(6, r.count);
    EXPECT_EQ(42, GetInteger(1000, 5));

    Instr real;
    // Argument type 2 makes the value real, so 1 / 4 gives 0.25 rather than an integer result.
    real.Arg(0, Code{}.H(1001)).Arg(1, Code{}.B(1).B(4).Op('/'), 2);
    EXPECT_EQ(0, Run(HandleReal, real));
    EXPECT_EQ(0.25, GetReal(1001, 0));

    Instr str;
    str.Arg(0, Code{}.Elem(1002, {3})).Arg(1, Code{}.M("x").B(5).Op('s').Op('+'));
    EXPECT_EQ(0, Run(HandleStr, str));
    EXPECT_EQ("x5", GetText(1002, 2));

    // Declaring again discards the old contents.
    Instr again;
    again.Arg(0, Code{}.H(1000));
    EXPECT_EQ(0, Run(HandleInt, again));
    EXPECT_EQ(1, g_vars.records[1000].count);
    EXPECT_EQ(0, GetInteger(1000, 0));
    EXPECT_EQ(0, Reported());

    Instr tooBig;
    // This is the same 2000 × 2001 size the limit test refuses, given here as 'I' tokens.
    tooBig.Arg(0, Code{}.V(1003).I(2000).I(2001).Close());
    EXPECT_EQ(-1, Run(HandleInt, tooBig));
    EXPECT_EQ(101100, Reported());
}

// Builds a LET instruction. Record 0 carries the target and the operator byte, and record 1
// carries the value with its expression type.
Instr Let(const Code& target, uint8_t op, const Code& value, uint8_t valueType = 1) {
    Instr in;
    in.Arg(0, target, 1, op).Arg(1, value, valueType);
    return in;
}

// The cases show the operator bytes: 0 assigns, then 1 adds, 2 subtracts and 3 multiplies. 4
// divides and 5 takes the remainder; both keep the old value when the divisor is 0. 6, 7 and 8 act
// bitwise: 12 & 10 = 8, 12 | 3 = 15, 12 ^ 10 = 6. INT64_MAX + 1 wraps to INT64_MIN, and INT64_MIN
// / -1 stays INT64_MIN.
TEST_F(VariablesTest, LetIntegerOperators) {
    DeclareInts(1000, {});
    struct Case {
        int64_t start;
        uint8_t op;
        int64_t value;
        int64_t want;
    } cases[] = {
        {5, 0, 9, 9},  {5, 1, 9, 14}, {5, 2, 9, -4}, {5, 3, 9, 45}, {9, 4, 2, 4},
        {9, 4, 0, 9},  {9, 5, 4, 1},  {9, 5, 0, 9},  {12, 6, 10, 8}, {12, 7, 3, 15},
        {12, 8, 10, 6}, {INT64_MAX, 1, 1, INT64_MIN}, {INT64_MIN, 4, -1, INT64_MIN},
    };
    for (const Case& c : cases) {
        SetInteger(1000, 0, c.start);
        EXPECT_EQ(0, Run(HandleLet, Let(Code{}.Ref(1000), c.op, Code{}.L(c.value))));
        EXPECT_EQ(c.want, GetInteger(1000, 0)) << c.start << " op" << int(c.op) << " " << c.value;
    }
    EXPECT_EQ(0, Reported());
}

TEST_F(VariablesTest, LetRealOperators) {
    DeclareReals(1000, {});
    struct Case {
        double start;
        uint8_t op;
        double value;
        double want;
    } cases[] = {
        {7.9, 5, 2.0, 1.0}, {1.5, 4, 0.0, 1.5}, {1.5, 3, 2.0, 3.0}, {12.7, 6, 10.2, 8.0}, {3.0, 2, 0.5, 2.5},
        // A remainder by 0 (or by a divisor that truncates to 0) keeps the
        // element, fraction included.
        {7.9, 5, 0.0, 7.9}, {7.9, 5, 0.5, 7.9}, {-7.9, 5, -0.9, -7.9},
    };
    for (const Case& c : cases) {
        SetReal(1000, 0, c.start);
        EXPECT_EQ(0, Run(HandleLet, Let(Code{}.Ref(1000), c.op, Code{}.F(c.value), 1)));
        EXPECT_EQ(c.want, GetReal(1000, 0)) << c.start << " op" << int(c.op) << " " << c.value;
    }
    // The value is evaluated in real mode whatever its type: 1 / 2 = 0.5.
    EXPECT_EQ(0, Run(HandleLet, Let(Code{}.Ref(1000), 0, Code{}.B(1).B(2).Op('/'), 1)));
    EXPECT_EQ(0.5, GetReal(1000, 0));
    EXPECT_EQ(0, Reported());
}

TEST_F(VariablesTest, LetTextsAndArrayTargets) {
    DeclareTexts(1000, {2});
    DeclareInts(1001, {3});
    EXPECT_EQ(0, Run(HandleLet, Let(Code{}.Elem(1000, {1}), 0, Code{}.M("ab"), 3)));
    // Operator 1 on a text appends, which gives "abcd". Element 0 was never written and stays
    // empty.
    EXPECT_EQ(0, Run(HandleLet, Let(Code{}.Elem(1000, {1}), 1, Code{}.M("cd"), 3)));
    EXPECT_EQ("abcd", GetText(1000, 1));
    EXPECT_EQ("", GetText(1000, 0));
    EXPECT_EQ(0, Run(HandleLet, Let(Code{}.Elem(1001, {2}), 1, Code{}.B(4))));
    EXPECT_EQ(4, GetInteger(1001, 2));
    EXPECT_EQ(0, Reported());

    // Texts only take assignment and appending. Operator 2 is refused.
    EXPECT_EQ(-1, Run(HandleLet, Let(Code{}.Elem(1000, {0}), 2, Code{}.M("x"), 3)));
    EXPECT_EQ(101140, Reported());
    ClearReports();
    EXPECT_EQ(-1, Run(HandleLet, Let(Code{}.Ref(1100), 0, Code{}.B(1))));  // undeclared
    EXPECT_EQ(101140, Reported());
    ClearReports();
    // Index 3 is past the three elements of 1001. Unlike `SetInteger`, LET reports this index with
    // its own code.
    EXPECT_EQ(-1, Run(HandleLet, Let(Code{}.Elem(1001, {3}), 0, Code{}.B(1))));
    EXPECT_EQ(107010, Reported());
}

TEST_F(VariablesTest, LetOnSystemVariables) {
    static int64_t written = 0;
    static std::string writtenText;
    RegisterSystemInteger(100, [](int64_t) { return written; }, [](int64_t, int64_t v) { written = v; });
    RegisterSystemText(96, [](int64_t, std::string& out) { out = writtenText; },
                       [](int64_t, std::string_view v) { writtenText = v; });
    // Writable numbers take '=' whatever the operator byte says.
    EXPECT_EQ(0, Run(HandleLet, Let(Code{}.Ref(100), 1, Code{}.B(12))));
    EXPECT_EQ(12, written);
    // Reading 100 back goes through the registered getter, so it returns the 12 the setter stored.
    EXPECT_EQ(12, EvaluateInteger(1, Code{}.H(100).span()));
    EXPECT_EQ(0, Run(HandleLet, Let(Code{}.Ref(96), 0, Code{}.M("W0/a"), 3)));
    EXPECT_EQ("W0/a", writtenText);
    // A writable number nobody owns yet accepts and ignores the value.
    EXPECT_EQ(0, Run(HandleLet, Let(Code{}.Ref(15), 0, Code{}.B(1))));
    // Read-only reals ignore assignments; other read-only numbers are errors.
    EXPECT_EQ(0, Run(HandleLet, Let(Code{}.Ref(10), 0, Code{}.B(1))));
    EXPECT_EQ(0, Reported());
    // Variable 76 is read-only, and assigning to it fails with 101150.
    EXPECT_EQ(-1, Run(HandleLet, Let(Code{}.Ref(76), 0, Code{}.B(1))));
    EXPECT_EQ(101150, Reported());
}

TEST_F(VariablesTest, SystemTextReadIsStoredIntoADeclaredElement) {
    DeclareTexts(95, {256});
    // Reading this system text through a declared variable also writes the result into that
    // element. Index 256 is past the 256 elements and reads as empty.
    EXPECT_EQ("B", GetText(95, 66));
    EXPECT_EQ("B", g_vars.records[95].texts[66]);
    EXPECT_EQ("", GetText(95, 256));
}

}  // namespace
}  // namespace nv::test

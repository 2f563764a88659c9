// Argument forms against the token machine: for random expressions near the
// shapes the forms cover (and many they do not), in every entry and type and
// over changing variable states, a form must give what the token machine
// gives over the same code: value, last-variable record, outputs, reports,
// stop flag, and the same number of system variable reads.
#include "script/expr_forms.h"

#include <cstring>
#include <random>
#include <string>
#include <tuple>

#include "vm_test_util.h"

namespace nv::test {
namespace {

struct Generator;

class FormTest : public VmTest {
protected:
    static inline int reads = 0;
    static int64_t CountedInteger(int64_t e) { return ++reads * 7 + e; }
    static double CountedReal(int64_t e) { return ++reads * 1.25 + static_cast<double>(e); }

    void SetUp() override {
        VmTest::SetUp();
        RegisterSystemInteger(500, CountedInteger);
        RegisterSystemReal(501, CountedReal);
    }

    ExprForm Build(const Code& c) {
        pool.clear();
        pool.shrink_to_fit();
        pool.reserve(c.b.size());
        return BuildExprForm(c.span(), pool);
    }

    // New types and values for the variables the expressions use.
    void Shuffle(Generator& gen);

    FormTextPool pool;
};

// Everything an evaluation leaves that a caller can see.
using Outcome = std::tuple<std::string, int64_t, int64_t, uint8_t, uint8_t, uint8_t, uint8_t, int, int64_t, int,
                           uint32_t, uint8_t, int>;

struct Generator {
    std::mt19937 rng{23};
    int Pick(int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); }

    static constexpr int64_t kNumbers[] = {0, 1, -1, 2, 3, 4, 7, 16, 127, -128, 32767, 4000000, INT64_MIN, INT64_MAX};
    static constexpr uint16_t kVars[] = {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1150, 1199, 2000,
                                         10, 49, 76, 95, 500, 501, 600};
    static constexpr uint16_t kSubscriptVars[] = {1000, 1002, 1003, 1006, 1150, 10, 500};

    void Number(Code& c) {
        const int64_t n = kNumbers[Pick(static_cast<int>(std::size(kNumbers)))];
        switch (Pick(12)) {
        case 0: c.B(static_cast<int8_t>(n)); break;
        case 1: c.W(static_cast<int16_t>(n)); break;
        case 2: c.I(static_cast<int32_t>(n)); break;
        case 3: c.F(static_cast<double>(n) + (Pick(2) ? 0.5 : 0.0)); break;
        case 4: c.Tok('B', std::vector<uint8_t>(static_cast<size_t>(Pick(3)), 0x85)); break;  // short or long
        default: c.L(n); break;
        }
    }
    void Literal(Code& c) {
        static const std::string kTexts[] = {"ab", "abx", "x", "", "a\\nb", "\x82\xa0z", "q\\\\",
                                             std::string(5000, 'w'), std::string(4094, 'v'),
                                             // what the long texts of 1003 read as, cut to a buffer
                                             std::string(4094, 'y'), std::string(4095, 'z')};
        c.M(kTexts[Pick(static_cast<int>(std::size(kTexts)))], Pick(6) ? '"' : '\'');
    }
    // Texts meeting texts: literals, text variables and elements (and a few
    // that hold numbers at times), joined or compared.
    void TextAtom(Code& c) {
        switch (Pick(5)) {
        case 0:
        case 1: Literal(c); break;
        case 2: c.H(Pick(2) ? 1003 : 1000); break;
        case 3: c.V(1004), c.B(static_cast<int8_t>(Pick(4))), c.Close(); break;
        default: c.V(95), c.B(65), c.Close(); break;
        }
    }
    void Atom(Code& c) {
        switch (Pick(10)) {
        case 0:
        case 1: Number(c); break;
        case 2: Number(c), Number(c), c.Op("+-*/%=!<>ZSAO^&|"[Pick(16)]); break;  // folded
        case 3: Number(c), c.Op('R'); break;
        case 4:
        case 5: c.H(kVars[Pick(static_cast<int>(std::size(kVars)))]); break;
        case 6:
        case 7:
            c.V(kVars[Pick(static_cast<int>(std::size(kVars)))]);
            if (Pick(2)) Number(c);
            else c.H(kSubscriptVars[Pick(static_cast<int>(std::size(kSubscriptVars)))]);
            if (Pick(8) == 0) Number(c);  // a second subscript
            c.Close();
            break;
        default: Literal(c); break;
        }
    }
    Code Expression() {
        Code c;
        switch (Pick(17)) {
        case 0: Atom(c); break;
        case 15:
        case 16:  // a text condition, variable against a literal
            c.H(Pick(2) ? 1003 : 1000), Literal(c), c.Op("=!"[Pick(2)]);
            break;
        case 13:
        case 14: {  // an element of a system variable, such as @call_int[1]
            static constexpr uint16_t kSystem[] = {500, 501, 95, 10, 600};
            static constexpr int8_t kSubscripts[] = {0, 1, 2, 3, 10, 11, 16, -1};
            c.V(kSystem[Pick(static_cast<int>(std::size(kSystem)))]);
            c.B(kSubscripts[Pick(static_cast<int>(std::size(kSubscripts)))]);
            c.Close();
            break;
        }
        case 11:
        case 12:  // the commonest condition, variable against a number
            c.H(kVars[Pick(4)]), Number(c), c.Op("+-*/%=!<>ZSAO^&|"[Pick(16)]);
            break;
        case 9:
        case 10: TextAtom(c), TextAtom(c), c.Op("+=!+"[Pick(4)]); break;
        case 1: c.Ref(kVars[Pick(static_cast<int>(std::size(kVars)))]); break;
        case 2: Atom(c), c.Op(','); break;
        case 3: Atom(c), Atom(c), Atom(c), c.Op('+').Op('*'); break;
        case 4: Atom(c), c.Op("siR"[Pick(3)]); break;
        case 5: c.Tok("HVvMB)+q"[Pick(8)], std::vector<uint8_t>(static_cast<size_t>(Pick(4)), 0xE8)); break;
        default: Atom(c), Atom(c), c.Op("+-*/%=!<>ZSAO^&|"[Pick(16)]); break;
        }
        if (Pick(30) == 0) c.Tok('+', {1});  // an operand on an operator
        return c;
    }
};

void FormTest::Shuffle(Generator& gen) {
    const int64_t n = Generator::kNumbers[gen.Pick(static_cast<int>(std::size(Generator::kNumbers)))];
    switch (gen.Pick(3)) {
    case 0: DeclareInts(1000, {}, n); break;
    case 1: DeclareReals(1000, {}, static_cast<double>(n) / 4); break;
    default: DeclareTexts(1000, {}, "abx"); break;
    }
    DeclareInts(1001, {4}, n);
    if (gen.Pick(2)) SetInteger(1001, gen.Pick(4), gen.Pick(100));
    DeclareReals(1002, {}, gen.Pick(2) ? -2.75 : 1e300);
    static const std::string kValues[] = {"x", "ab", "", std::string(4094, 'y') + "\x82\xa0", std::string(4200, 'z')};
    DeclareTexts(1003, {}, kValues[gen.Pick(static_cast<int>(std::size(kValues)))]);
    DeclareTexts(1004, {3}, "ab");
    DeclareInts(1005, {2, 3}, n);
    if (gen.Pick(4)) DeclareInts(1150, {}, n);
    else g_vars.records[1150] = VariableRecord{};
    if (gen.Pick(5) == 0) DeclareInts(95, {4}, 9);  // a declared system variable
    else g_vars.records[95] = VariableRecord{};
    switch (gen.Pick(6)) {  // a counted one declared as nvasm declares those a script names
    case 0: DeclareInts(500, {11}); break;
    case 1: DeclareReals(500, {2}); break;
    case 2: DeclareTexts(500, {3}); break;
    default: g_vars.records[500] = VariableRecord{}; break;
    }
}

TEST_F(FormTest, FormsAgreeWithTheTokenMachine) {
    Generator gen;
    char out[kTextBufferSize];
    const size_t outSizes[] = {kTextBufferSize, 3, 1};
    int formed = 0;
    for (int round = 0; round < 40000; ++round) {
        if (round % 50 == 0) Shuffle(gen);
        const Code c = gen.Expression();
        const ExprForm form = Build(c);
        formed += form.shape != FormShape::Tokens;
        const int entry = gen.Pick(5);
        const int type = gen.Pick(6);
        const size_t outSize = outSizes[gen.Pick(3)];
        const uint8_t declaring = gen.Pick(40) == 0;
        const bool loadTime = gen.Pick(40) == 0;

        auto run = [&](bool forms) -> Outcome {
            ClearReports();
            reads = 0;
            g_evalShortcuts = forms;  // the reference is the plain token loop
            g_evalOut.declaring = declaring;
            if (loadTime) SetEvaluatorVariant(EvalVariant::LoadTime);
            std::string value;
            switch (entry) {
            case 0: value = std::to_string(forms ? FormInteger(form, type) : EvaluateInteger(type, c.span())); break;
            case 1:
            case 2: {
                const double d = entry == 1 ? (forms ? FormReal(form, type) : EvaluateReal(type, c.span()))
                                            : (forms ? FormRealMode(form) : EvaluateRealMode(c.span()));
                value.assign(reinterpret_cast<const char*>(&d), sizeof d);
                break;
            }
            case 4: {
                // The text as parts where the form gives it so, else as the
                // caller then evaluates it.
                std::string_view head, tail;
                if (forms && FormTextParts(form, type, &head, &tail)) {
                    value = std::string(head) + std::string(tail);
                } else {
                    const size_t n = forms ? FormText(form, type, out) : EvaluateText(type, c.span(), out);
                    value.assign(out, n);
                }
                break;
            }
            default: {
                std::memset(out, '#', sizeof out);
                const std::span<char> o(out, outSize);
                const size_t n = forms ? FormText(form, type, o) : EvaluateText(type, c.span(), o);
                value = std::to_string(n) + ":" + std::string(out, outSize);
                break;
            }
            }
            SetEvaluatorVariant(EvalVariant::Runtime);
            g_evalShortcuts = true;
            const EvalOutputs o = g_evalOut;
            g_evalOut.declaring = 0;
            return {value, o.last.number, o.last.element, o.last.isRef, o.last.found, o.failed, o.notConstant,
                    o.dimCount, o.declared, Reported(), g_report.reportCount, g_run.stop, reads};
        };
        const Outcome slow = run(false);
        const Outcome fast = run(true);
        ASSERT_EQ(slow, fast) << "round " << round << " entry " << entry << " type " << type << " shape "
                              << static_cast<int>(form.shape);
    }
    // The generator must mostly make shapes the forms cover.
    EXPECT_GT(formed, 15000);
}

// Shapes and folding, seen from outside: what the builder makes of typical
// arguments, and that a folded number holds the machine's value in each mode.
TEST_F(FormTest, BuilderReadsTheCommonShapes) {
    struct Case {
        Code code;
        FormShape shape;
        FormFast fast;
    } cases[] = {
        {Code{}.B(5), FormShape::Value, FormFast::Constant},
        {Code{}.I(7).B(2).Op('/').Op('R'), FormShape::Value, FormFast::Constant},
        {Code{}.H(1000), FormShape::Value, FormFast::Variable},
        {Code{}.H(10), FormShape::Value, FormFast::None},  // a system variable: the general path
        {Code{}.H(1000).B(-1).Op('='), FormShape::Binary, FormFast::VariableEqual},
        {Code{}.H(1000).B(1).B(2).Op('+').Op('<'), FormShape::Binary, FormFast::VariableLess},
        {Code{}.H(1000).B(16).Op('%'), FormShape::Binary, FormFast::VariableOpNumber},
        {Code{}.B(16).H(1000).Op('%'), FormShape::Binary, FormFast::None},
        {Code{}.Ref(1000), FormShape::Reference, FormFast::Reference},
        {Code{}.Elem(1001, {2}), FormShape::Value, FormFast::None},
        {Code{}.V(1001).H(1000).Close().H(1000).Op('+'), FormShape::Binary, FormFast::None},
        {Code{}.M("ab").H(1003).Op('+'), FormShape::Binary, FormFast::None},
        {Code{}.H(1003).M("abx").Op('='), FormShape::Binary, FormFast::TextEqual},
        {Code{}.H(1003).M("abx").Op('!'), FormShape::Binary, FormFast::TextNotEqual},
        {Code{}.M("abx").H(1003).Op('='), FormShape::Binary, FormFast::None},
        {Code{}.H(1003).H(1000).Op('='), FormShape::Binary, FormFast::None},
        {Code{}.Elem(50, {1}), FormShape::Value, FormFast::SystemElement},
        {Code{}.Elem(50, {-1}), FormShape::Value, FormFast::None},  // always a report
        {Code{}.Elem(50, {kMaxElements}), FormShape::Value, FormFast::None},
        {Code{}.V(50).H(1000).Close(), FormShape::Value, FormFast::None},
        {Code{}.M("ab").B(1).Op('+'), FormShape::Tokens, FormFast::None},  // always a report
        {Code{}.H(1000).B(1).Op('+').B(2).Op('+'), FormShape::Tokens, FormFast::None},
        {Code{}.V(1005).B(1).B(2).Close(), FormShape::Tokens, FormFast::None},
        {Code{}.V(1001).H(10).Close(), FormShape::Tokens, FormFast::None},  // a system subscript
        {Code{}.H(1000).Op('s'), FormShape::Tokens, FormFast::None},
        {Code{}.Tok('H', {'`', 0xE8}), FormShape::Tokens, FormFast::None},
        {Code{}, FormShape::Tokens, FormFast::None},
    };
    for (const Case& k : cases) {
        const ExprForm f = Build(k.code);
        EXPECT_EQ(k.shape, f.shape) << testing::PrintToString(k.code.b);
        EXPECT_EQ(k.fast, f.fast) << testing::PrintToString(k.code.b);
    }
    // A literal joined with a script variable, in either order, is put
    // together without the general runner.
    EXPECT_EQ(1, Build(Code{}.M("ab").H(1003).Op('+')).textJoin);
    EXPECT_EQ(2, Build(Code{}.H(1003).M("ab").Op('+')).textJoin);
    EXPECT_EQ(0, Build(Code{}.H(1003).H(1003).Op('+')).textJoin);
    EXPECT_EQ(0, Build(Code{}.M("ab").H(95).Op('+')).textJoin);  // a system text
    const ExprForm half = Build(Code{}.B(1).B(2).Op('/'));
    EXPECT_EQ(0, half.a.number);
    EXPECT_EQ(0.5, half.a.real);
    EXPECT_EQ(0, Reported());
}

}  // namespace
}  // namespace nv::test

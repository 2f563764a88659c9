// LET as the interpreter's loop runs it (the inline step) against the token
// machine: each case is a small script run twice, with the argument forms on
// and off, and must leave the same variables, reports and stop flag. The
// cases are the targets and values the step works out itself (an integer
// array element, a text put together from parts, a text comparison, an
// element of a system variable) and the neighbours it must leave to the
// general path.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "script/evaluator.h"
#include "script/opcodes.h"
#include "script/sysvars.h"
#include "script/vm_project_util.h"

namespace nv {
namespace {
using namespace vmtest;
using LetSteps = VmFixture;

// Variables of the cases besides OneFileProject's: integer scalars
// 1000..1019, text scalars 1050 and 1051.
constexpr uint16_t kInts = 1060;    // int[4]
constexpr uint16_t kReals = 1061;   // real[4]
constexpr uint16_t kTexts = 1062;   // text[2]
constexpr uint16_t kReal = 1063;    // real, 2.75
constexpr uint16_t kGrid = 1065;    // int[2][3]
constexpr uint16_t kCallInt = 50;   // declared int[11] as nvasm declares it
constexpr uint16_t kUndeclared = 1099;

// Adds the case arrays, kReal and kCallInt to OneFileProject's declarations, and each text
// declaration gets an empty text as its initial value. kReal's 2.75 is set through the reference
// that add returns, so the "real subscript" case indexes with a value that is not a whole number.
Project LetProject() {
    Project p = OneFileProject();
    auto add = [&](uint16_t v, compiled::ValueType type, std::vector<uint32_t> dims) -> Decl& {
        Decl d{1, 0, v, type};
        d.dims = std::move(dims);
        if (type == compiled::ValueType::Text) d.textCode = Text("");
        p.decls.push_back(d);
        // The reference points into p.decls and stays valid only until the next push_back may
        // reallocate, which is why it is used at once.
        return p.decls.back();
    };
    add(kInts, compiled::ValueType::Int, {4});
    add(kReals, compiled::ValueType::Real, {4});
    add(kTexts, compiled::ValueType::Text, {2});
    add(kReal, compiled::ValueType::Real, {}).realValue = 2.75;
    add(kGrid, compiled::ValueType::Int, {2, 3});
    add(kCallInt, compiled::ValueType::Int, {11});
    return p;
}

// Everything a case can change, as text.
std::string Snapshot() {
    // Two runs agree only if every piece matches: the 20 integer scalars, the four elements of
    // kInts and kReals, the six elements of kGrid read as one flat run (2×3), kReal, both text
    // scalars and both elements of kTexts, then the report state.
    std::string s;
    for (int v = 1000; v < 1020; ++v) s += std::to_string(GetInteger(v, 0)) + ",";
    for (int e = 0; e < 4; ++e) s += std::to_string(GetInteger(kInts, e)) + "," + std::to_string(GetReal(kReals, e)) + ",";
    for (int e = 0; e < 6; ++e) s += std::to_string(GetInteger(kGrid, e)) + ",";
    s += std::to_string(GetReal(kReal, 0)) + "|" + std::string(GetText(1050, 0)) + "|" + std::string(GetText(1051, 0)) +
         "|" + std::string(GetText(kTexts, 0)) + "|" + std::string(GetText(kTexts, 1)) + "|";
    // The last code counts only when at least one report was made; otherwise 0 is written,
    // whatever lastCode holds.
    s += " report " + std::to_string(g_report.reportCount ? g_report.lastCode : 0) + " x" +
         std::to_string(g_report.reportCount) + " stop " + std::to_string(g_run.stop) + " ended " +
         std::to_string(g_interp.ended);
    return s;
}

// Builds the target argument by hand so a case can pick any operator byte, 9 included, and an
// element as the target; the value goes through A with arithmetic type 1 unless a case passes
// another.
void LetTo(ScriptBuilder& b, Code target, uint8_t op, Code value, uint8_t type = 1) {
    b.Emit(kOpLet, {Arg{0, 1, op, std::move(target)}, A(1, std::move(value), type)});
}

// $1051 = 5000 bytes of digits (longer than a text buffer holds).
void LongText(ScriptBuilder& b, uint16_t v) {
    // Five hundred passes of ten digits build the 5000 bytes.
    b.Loop(Int(500));
    b.Let(v, Text("0123456789"), 1, 3);
    b.LoopEnd();
}

TEST_F(LetSteps, InlineLetAgreesWithTheTokenMachine) {
    // Static so the capture-less readers registered after StartProject can count their calls; it
    // is reset before each run.
    static int64_t reads = 0;
    struct Case {
        const char* what;
        std::function<void(ScriptBuilder&)> body;
    };
    const Case cases[] = {
        // Integer array elements.
        {"number subscript", [](ScriptBuilder& b) { LetTo(b, Elem(kInts, Int(2)), 1, Var(1000)); }},
        {"variable subscript",
         [](ScriptBuilder& b) {
             b.Let(1001, Int(3));
             b.Let(1000, Int(7));
             // Each operator 0..8 in turn meets kInts[3] with the value 7 + op, e.g. op 3 gives
             // 10. Every operator works on the result of the one before, so any disagreement
             // carries through to the final element.
             for (uint8_t op = 0; op <= 8; ++op) LetTo(b, Elem(kInts, Var(1001)), op, Cat({Var(1000), Int(op), Tok('+')}));
         }},
        {"divide and remainder by 0 keep the element",
         [](ScriptBuilder& b) {
             LetTo(b, Elem(kInts, Int(1)), 0, Int(9));
             // Element 1 holds 9 from the line before, and both runs must leave the same value
             // after the two operators meet a zero.
             LetTo(b, Elem(kInts, Int(1)), 4, Int(0));
             LetTo(b, Elem(kInts, Int(1)), 5, Var(1002));
         }},
        {"subscript past the end", [](ScriptBuilder& b) { b.Let(1001, Int(4)), LetTo(b, Elem(kInts, Var(1001)), 0, Int(1)); }},
        {"negative subscript", [](ScriptBuilder& b) { b.Let(1001, Int(-1)), LetTo(b, Elem(kInts, Var(1001)), 0, Int(1)); }},
        {"real subscript", [](ScriptBuilder& b) { LetTo(b, Elem(kInts, Var(kReal)), 1, Int(5)); }},
        {"text subscript", [](ScriptBuilder& b) { LetTo(b, Elem(kInts, Var(1050)), 1, Int(5)); }},
        {"undeclared subscript", [](ScriptBuilder& b) { LetTo(b, Elem(kInts, Var(kUndeclared)), 1, Int(5)); }},
        {"real array", [](ScriptBuilder& b) { LetTo(b, Elem(kReals, Int(3)), 1, Real(0.5)); }},
        {"text array", [](ScriptBuilder& b) { LetTo(b, Elem(kTexts, Int(1)), 1, Text("q"), 3); }},
        {"undeclared array", [](ScriptBuilder& b) { LetTo(b, Elem(kUndeclared, Int(0)), 0, Int(1)); }},
        {"scalar as an array", [](ScriptBuilder& b) { LetTo(b, Elem(1003, Int(0)), 0, Int(4)), LetTo(b, Elem(1003, Int(1)), 0, Int(4)); }},
        {"second dimension's range",
         [](ScriptBuilder& b) { LetTo(b, Elem(kGrid, Int(5)), 0, Int(8)), LetTo(b, Elem(kGrid, Int(2)), 0, Int(8)); }},
        {"the value reports", [](ScriptBuilder& b) { LetTo(b, Elem(kInts, Int(0)), 0, Elem(kInts, Int(9))); }},
        {"bad operator", [](ScriptBuilder& b) { LetTo(b, Elem(kInts, Int(0)), 9, Int(1)); }},
        {"real mode target", [](ScriptBuilder& b) {
             // The same as LetTo with operator 1, except that the target's mode byte is 2 instead
             // of the 1 LetTo writes.
             b.Emit(kOpLet, {Arg{0, 2, 1, Elem(kInts, Int(2))}, A(1, Int(6))});
         }},
        // Texts put together.
        {"literal and variable",
         [](ScriptBuilder& b) {
             b.Let(1051, Text("x"), 0, 3);
             // The variable comes after the literal and then before it, with operator 0 and then
             // 1.
             b.Let(1050, Cat({Text("ab"), Var(1051), Tok('+')}), 0, 3);
             b.Let(1050, Cat({Var(1051), Text("ab"), Tok('+')}), 1, 3);
         }},
        {"the target inside its own value",
         [](ScriptBuilder& b) {
             b.Let(1050, Text("ab"), 0, 3);
             // The target is read while it is being written: first as the left part, then as the
             // right part, then alone and doubled.
             b.Let(1050, Cat({Var(1050), Text("x"), Tok('+')}), 0, 3);
             b.Let(1050, Cat({Text("y"), Var(1050), Tok('+')}), 0, 3);
             b.Let(1050, Var(1050), 1, 3);
             b.Let(1050, Cat({Var(1050), Var(1050), Tok('+')}), 1, 3);
         }},
        {"texts longer than a buffer",
         [](ScriptBuilder& b) {
             LongText(b, 1051);
             // 1051 holds the 5000 digits, more than a buffer holds. It is used in a
             // concatenation, a plain copy into an array and an update of itself.
             b.Let(1050, Cat({Text("ab"), Var(1051), Tok('+')}), 0, 3);
             b.Let(kTexts, Var(1051), 0, 3);
             b.Let(1051, Cat({Var(1051), Text("z"), Tok('+')}), 1, 3);
         }},
        {"a number into a text", [](ScriptBuilder& b) { b.Let(1050, Int(5), 0, 3), b.Let(1051, Var(1000), 1, 1); }},
        {"subtracting from a text", [](ScriptBuilder& b) { b.Let(1050, Text("a"), 2, 3); }},
        {"real arithmetic type", [](ScriptBuilder& b) { b.Let(1050, Cat({Text("ab"), Var(1051), Tok('+')}), 0, 4); }},
        // Text comparisons and system elements as values.
        {"text comparisons",
         [](ScriptBuilder& b) {
             b.Let(1050, Text("abx"), 0, 3);
             b.Let(1000, Cat({Var(1050), Text("abx"), Tok('=')}));
             b.Let(1001, Cat({Var(1050), Text("abx"), Tok('!')}));
             b.Let(1002, Cat({Var(1050), Text("ab"), Tok('=')}));
             // 1003 is an integer scalar, so this compares a number with a text.
             b.Let(1003, Cat({Var(1003), Text("ab"), Tok('=')}));  // a number against a text
             LongText(b, 1051);
             b.Let(1004, Cat({Var(1051), Text("01"), Tok('!')}));
         }},
        {"system elements",
         [](ScriptBuilder& b) {
             b.Let(1000, Elem(500, Int(3)));
             // Each call to the integer reader returns reads * 1000 plus the element, e.g. 1003
             // for element 3 on the first read. The snapshot's read count then shows if one path
             // reads the system variable more often than the other.
             b.Let(1001, Elem(500, Int(3999999)));
             // The real reader gives the call count plus half the element, e.g. 3.5 for element 1
             // on the third read overall.
             b.Let(1002, Elem(501, Int(1)), 1);
             b.Let(1003, Elem(kCallInt, Int(1)));
             // kCallInt is declared int[11], so 11 is one past its last element.
             b.Let(1004, Elem(kCallInt, Int(11)));  // past its declared size
             b.Let(1005, Elem(95, Int(66)));        // a text
             b.Let(1006, Elem(600, Int(0)));        // nobody's
         }},
    };
    for (const Case& c : cases) {
        std::string seen[2];
        for (const bool forms : {false, true}) {
            Project p = LetProject();
            ScriptBuilder b(0);
            b.Label("SYSTEM_START");
            c.body(b);
            b.End();
            p.Add(b, 0);
            // The flag picks between the argument forms and the token machine for this run only.
            g_evalShortcuts = forms;
            reads = 0;
            const int rc = StartProject(WriteProject(p));
            // The readers are registered after StartProject and before RunFrames, where the
            // scripts run.
            RegisterSystemInteger(500, [](int64_t e) { return ++reads * 1000 + e; });
            RegisterSystemReal(501, [](int64_t e) { return static_cast<double>(++reads) + 0.5 * static_cast<double>(e); });
            if (rc == 0) RunFrames(3);
            // Set back to true before the assert, because a failed ASSERT returns from the test
            // and would otherwise leave the shortcuts off for later tests.
            g_evalShortcuts = true;
            ASSERT_EQ(rc, 0) << c.what;
            // The bool indexes the pair: false fills seen[0] and true fills seen[1].
            seen[forms] = Snapshot() + " reads " + std::to_string(reads);
            // Clears this run's global state before the next run or case starts.
            TearDown();
        }
        EXPECT_EQ(seen[0], seen[1]) << c.what;
    }
}

}  // namespace
}  // namespace nv

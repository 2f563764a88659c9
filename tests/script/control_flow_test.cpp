// Control flow on hand-built compiled scripts: IF/ELSE-IF/ELSE, LOOP with
// BREAK/CONTINUE, IF_EXIT/IF_REPEAT, JUMP depth restoration, CALL/RETURN.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/bytes.h"
#include "core/report_codes.h"
#include "script/evaluator.h"
#include "script/interp.h"
#include "script/labels.h"
#include "script/opcodes.h"
#include "script/script_file.h"
#include "script/vm_project_util.h"

namespace nv {
namespace {
using namespace vmtest;
using ControlFlow = VmFixture;

TEST_F(ControlFlow, IfElseIfElseTakesExactlyOneBranch) {
    // x = 1000, result = 1001; branches write 1, 2, 3 or 4.
    for (int64_t x : {0, 1, 2, 3}) {
        Project p = OneFileProject();
        ScriptBuilder b(0);
        b.Label("SYSTEM_START");
        b.Let(1000, Int(x));
        b.If(Cat({Var(1000), Int(1), Tok('=')}));
        b.Let(1001, Int(1));
        b.ElseIf(Cat({Var(1000), Int(2), Tok('=')}));
        b.Let(1001, Int(2));
        b.ElseIf(Cat({Var(1000), Int(3), Tok('=')}));
        b.Let(1001, Int(3));
        b.Else();
        b.Let(1001, Int(4));
        b.IfEnd();
        b.Let(1002, Int(99));  // runs after every branch
        b.End();
        p.Add(b, 0);
        ASSERT_EQ(RunScript(p, 3), 0);
        EXPECT_EQ(V(1001), x == 0 ? 4 : x) << x;
        EXPECT_EQ(V(1002), 99);
        EXPECT_TRUE(g_interp.ended);
    }
}

TEST_F(ControlFlow, FalseIfWithoutElseClosesItsLevel) {
    Project p = OneFileProject();
    ScriptBuilder b(0);
    b.Label("SYSTEM_START");
    b.If(Int(0));
    b.Let(1000, Int(1));
    b.IfEnd();
    // A real condition is truncated: 0.5 counts as false.
    b.If(Real(0.5));
    b.Emit(kOpIf, {});  // never reached
    b.IfEnd();
    b.Let(1001, Int(7));
    b.Emit(kOpTaskInfo, {A(1, Ref(1002)), A(16, Int(1))});  // IF depth now
    b.End();
    auto& code = b.Code_();
    code[4].args = {};  // (the unreached IF stays malformed on purpose)
    p.Add(b, 0);
    ASSERT_EQ(RunScript(p, 3), 0);
    EXPECT_EQ(V(1000), 0);
    EXPECT_EQ(V(1001), 7);
    EXPECT_EQ(V(1002), 0);
    EXPECT_EQ(g_report.reportCount, 0);
}

TEST_F(ControlFlow, NestedIfsReportOnTheSixtyFourthOpening) {
    Project p = OneFileProject();
    ScriptBuilder b(0);
    b.Label("SYSTEM_START");
    for (int i = 0; i < 64; ++i) {
        b.If(Int(1));
        Count(b, 1000);
    }
    for (int i = 0; i < 64; ++i) b.IfEnd();
    b.End();
    p.Add(b, 0);
    ASSERT_EQ(RunScript(p, 3), 0);
    EXPECT_EQ(V(1000), 63);  // the 64th IF stops before its body
    EXPECT_EQ(g_report.lastCode, 101600);
    EXPECT_FALSE(g_interp.ended);
}

TEST_F(ControlFlow, LoopCounts) {
    struct Case {
        int64_t count;
        int64_t breakAt;  // BREAK when the body ran this often (0: never)
        int64_t runs;
    };
    const Case cases[] = {{3, 0, 3}, {0, 0, 0}, {-1, 5, 5}, {-5, 0, 1}, {1, 0, 1}, {10, 4, 4}};
    for (const Case& c : cases) {
        Project p = OneFileProject();
        ScriptBuilder b(0);
        b.Label("SYSTEM_START");
        b.Loop(Int(c.count));
        Count(b, 1000);
        b.Let(1001, Var(48));  // the loop counter
        b.If(Cat({Var(1000), Int(c.breakAt), Tok('=')}));
        b.Emit(kOpBreak);
        b.IfEnd();
        b.LoopEnd();
        b.Emit(kOpTaskInfo, {A(1, Ref(1002)), A(18, Int(1))});
        b.Emit(kOpTaskInfo, {A(1, Ref(1003)), A(16, Int(1))});
        b.End();
        p.Add(b, 0);
        ASSERT_EQ(RunScript(p, 3), 0);
        EXPECT_EQ(V(1000), c.runs) << c.count;
        EXPECT_EQ(V(1001), c.runs) << "counter runs 1..n";
        EXPECT_EQ(V(1002), 0) << "LOOP depth after the loop";
        EXPECT_EQ(V(1003), 0) << "IF depth restored by BREAK";
        EXPECT_TRUE(g_interp.ended) << c.count;
    }
}

TEST_F(ControlFlow, LoopTargetsBeyondTheDataAreaLength) {
    // LOOP decodes its arguments; its END target (a raw parameter) is an
    // instruction index far larger than the few bytes of expression data.
    Project p = OneFileProject();
    ScriptBuilder b(0);
    b.Label("SYSTEM_START");
    b.Loop(Int(2));
    for (int i = 0; i < 300; ++i) b.Emit(kOpNop9);
    b.LoopEnd();
    b.Loop(Int(0));
    for (int i = 0; i < 300; ++i) b.Emit(kOpNop9);
    b.LoopEnd();
    b.End();
    p.Add(b, 0);
    ASSERT_EQ(RunScript(p, 2), 0);
    EXPECT_EQ(g_report.reportCount, 0);
    EXPECT_TRUE(g_interp.ended);
}

TEST_F(ControlFlow, BreakAndContinueAcrossLevels) {
    // Two nested loops of 3; the inner body counts, then BREAK/CONTINUE N.
    struct Case {
        uint8_t op;
        int64_t n;
        int64_t inner, outer;  // body runs
        int error;
    };
    const Case cases[] = {
        {kOpBreak, 1, 3, 3, 0},      // leaves the inner loop each time
        {kOpBreak, 2, 1, 0, 0},      // leaves both at once
        {kOpBreak, 3, 1, 0, 101300}, // more levels than open
        {kOpContinue, 1, 9, 3, 0},   // the rest of the inner body never runs
        {kOpContinue, 2, 3, 0, 0},   // goes on with the outer loop's next turn
        {kOpBreak, 0, 9, 3, 0},      // N <= 0 does nothing
    };
    for (const Case& c : cases) {
        Project p = OneFileProject();
        ScriptBuilder b(0);
        b.Label("SYSTEM_START");
        b.Loop(Int(3));
        b.Loop(Int(3));
        Count(b, 1000);
        b.Emit(c.op, {A(0, Int(c.n))});
        Count(b, 1002);  // after BREAK/CONTINUE: only with N <= 0
        b.LoopEnd();
        Count(b, 1001);
        b.LoopEnd();
        b.End();
        p.Add(b, 0);
        ASSERT_EQ(RunScript(p, 3), 0);
        EXPECT_EQ(V(1000), c.inner) << int(c.op) << " " << c.n;
        EXPECT_EQ(V(1001), c.outer) << int(c.op) << " " << c.n;
        EXPECT_EQ(V(1002), c.n <= 0 ? 9 : 0);
        EXPECT_EQ(g_report.lastCode, c.error);
    }
}

TEST_F(ControlFlow, IfExitAndIfRepeat) {
    Project p = OneFileProject();
    ScriptBuilder b(0);
    b.Label("SYSTEM_START");
    // IF_REPEAT re-runs the IF of its level until the condition fails.
    b.If(Cat({Var(1000), Int(4), Tok('<')}));
    Count(b, 1000);
    b.Emit(kOpIfRepeat);
    b.IfEnd();
    // IF_EXIT 2 leaves two levels; the IF_END of the outer one closes it.
    b.If(Int(1));
    b.If(Int(1));
    b.Emit(kOpIfExit, {A(0, Int(2))});
    Count(b, 1001);
    b.IfEnd();
    Count(b, 1001);
    b.IfEnd();
    b.Emit(kOpTaskInfo, {A(1, Ref(1002)), A(16, Int(1))});
    b.Emit(kOpIfExit);  // no open IF
    b.End();
    p.Add(b, 0);
    ASSERT_EQ(RunScript(p, 3), 0);
    EXPECT_EQ(V(1000), 4);
    EXPECT_EQ(V(1001), 0);
    EXPECT_EQ(V(1002), 0);
    EXPECT_EQ(g_report.lastCode, 101300);
}

TEST_F(ControlFlow, BlockEndsWithoutTheirBlockReport) {
    for (uint8_t op : {kOpElse, kOpElseJump, kOpIfEnd, kOpLoopEnd, kOpContinue}) {
        Project p = OneFileProject();
        ScriptBuilder b(0);
        b.Label("SYSTEM_START");
        b.Emit(op);
        b.End();
        p.Add(b, 0);
        ASSERT_EQ(RunScript(p, 2), 0);
        EXPECT_EQ(g_report.lastCode, op == kOpLoopEnd ? 108120 : 101300) << int(op);
        EXPECT_TRUE(g_run.stop);
        EXPECT_FALSE(g_interp.ended);
    }
}

TEST_F(ControlFlow, JumpInsideSubroutineRestoresDepthsRelativeToTheCall) {
    Project p = OneFileProject();
    ScriptBuilder b(0);
    b.Label("SYSTEM_START");
    b.If(Int(1));
    b.If(Int(1));
    b.Emit(kOpCall, {AT(0, "SUB")});  // called at IF depth 2
    b.IfEnd();
    b.IfEnd();
    b.Emit(kOpTaskInfo, {A(1, Ref(1002)), A(16, Int(1))});
    b.End();
    // SUB: IF { JUMP INNER } ... the label INNER sits inside one IF of SUB.
    b.Label("SUB");
    b.Jump("INNER");
    b.If(Int(0));
    b.Label("INNER");
    b.Emit(kOpTaskInfo, {A(1, Ref(1000)), A(16, Int(1))});
    b.IfEnd();
    b.Emit(kOpTaskInfo, {A(1, Ref(1001)), A(17, Int(1))});
    b.Emit(kOpReturn);
    p.Add(b, 0);
    ASSERT_EQ(RunScript(p, 3), 0);
    EXPECT_EQ(V(1000), 3);  // caller's 2 + the label's 1
    EXPECT_EQ(V(1001), 1);  // call depth inside SUB
    EXPECT_EQ(V(1002), 0);
    EXPECT_TRUE(g_interp.ended);
}

TEST_F(ControlFlow, ConstantLabelsResolveAtLoadAndVariableOnesAtRunTime) {
    Project p = OneFileProject();
    ScriptBuilder b(0);
    b.Label("SYSTEM_START");
    b.Jump("A");                                                      // 0: constant
    b.Label("A");
    b.Let(1050, Text("B"));                                           // 1
    b.Emit(kOpJump, {A(0, Cat({Var(1050), Text(""), Tok('+')}), 3)});  // 2: built from a variable
    Count(b, 1001);                                                   // 3: skipped
    b.Label("B");
    b.Emit(kOpCall, {AT(0, "A_FIRST")});                              // 4
    b.End();                                                          // 5
    b.Label("A_FIRST");
    Count(b, 1000);
    b.Emit(kOpReturn);
    p.Add(b, 0);
    // "A_FIRST" must get label index 0 for the CALL check below.
    p.labels.clear();
    p.labels.push_back(b.Labels()[3]);
    for (int i = 0; i < 3; ++i) p.labels.push_back(b.Labels()[i]);
    ASSERT_EQ(StartProject(WriteProject(p)), 0);

    const ScriptFile* f = LoadedScriptFile(0);
    ASSERT_NE(f, nullptr);
    const int a = FindLabel("A");
    EXPECT_EQ(LoadU32(f->code[0].args + 4), kResolvedLabelFlag + static_cast<uint32_t>(a));
    EXPECT_LT(LoadU32(f->code[2].args + 4), kResolvedLabelFlag);
    // The label with index 0 cannot be cached (0 means "not resolved").
    ASSERT_EQ(FindLabel("A_FIRST"), 0);
    EXPECT_EQ(f->code[4].args[2] | (f->code[4].args[3] << 8), 0);

    // Loading again is a no-op: the image is not descrambled twice.
    const uint32_t before = LoadU32(f->code[0].args + 4);
    EXPECT_EQ(LoadScriptFile(0), 1);
    EXPECT_EQ(LoadedScriptFile(0), f);
    EXPECT_EQ(LoadU32(f->code[0].args + 4), before);

    RunFrames(3);
    EXPECT_EQ(V(1000), 1);
    EXPECT_EQ(V(1001), 0);
    EXPECT_TRUE(g_interp.ended);
}

TEST_F(ControlFlow, CallPassesValuesAndReturnPassesBack) {
    Project p = OneFileProject();
    ScriptBuilder b(0);
    b.Label("SYSTEM_START");
    // CALL SUB with integer 5 at position 1 and text "x" at position 3.
    b.Emit(kOpCall, {AT(0, "SUB"), A(1, Int(5)), AT(23, "x")});
    // The values RETURN passed: real 2.5 at position 2 only.
    b.Let(1010, Elem(57, Int(1)));
    b.Let(1011, Elem(57, Int(2)));
    // Evaluated in real mode (type 2): 2.5 * 10 = 25.
    b.Let(1012, Cat({Elem(55, Int(2)), Int(10), Tok('*')}), 0, 2);
    b.End();
    b.Label("SUB");
    for (int pos = 1; pos <= 4; ++pos) b.Let(static_cast<uint16_t>(1000 + pos), Elem(53, Int(pos)));
    b.Let(1005, Elem(50, Int(1)));
    b.Let(1051, Elem(52, Int(3)));
    b.Emit(kOpReturn, {A(11, Real(2.5), 2)});
    p.Add(b, 0);
    ASSERT_EQ(RunScript(p, 3), 0);
    EXPECT_EQ(V(1001), 1);
    EXPECT_EQ(V(1002), 0);  // position 2 was not given
    EXPECT_EQ(V(1003), 1);
    EXPECT_EQ(V(1004), 0);
    EXPECT_EQ(V(1005), 5);
    EXPECT_EQ(GetText(1051, 0), "x");
    EXPECT_EQ(V(1010), 0);
    EXPECT_EQ(V(1011), 1);
    EXPECT_EQ(V(1012), 25);
    EXPECT_TRUE(g_interp.ended);
}

// Which value each position of a CALL holds: an integer wins over a real and
// a real over a text at the same position, a parameter given twice keeps its
// last record, and the positions a CALL leaves out read as not given even
// when an earlier CALL gave them.
TEST_F(ControlFlow, CallValuesByPosition) {
    struct Case {
        const char* name;
        std::vector<Arg> before;  // an earlier CALL's values (to SUB_PRE)
        std::vector<Arg> values;
        std::array<int64_t, 10> given;
        std::array<int64_t, 10> ints;
        std::array<int64_t, 10> realsTimes10;
        int textPos;  // 0: no text expected
        std::string text;
    };
    const std::vector<Case> cases = {
        {"integer and real at one position", {}, {A(1, Int(5)), A(11, Real(2.5), 2)},
         {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {5, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}, 0, ""},
        {"real and text at one position", {}, {AT(22, "t"), A(12, Real(2.5), 2)},
         {0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, {}, {0, 25, 0, 0, 0, 0, 0, 0, 0, 0}, 2, ""},
        {"a text at the last position", {}, {AT(30, "last")},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {}, {}, 10, "last"},
        {"one parameter twice", {}, {A(4, Int(5)), A(4, Int(7))},
         {0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 7, 0, 0, 0, 0, 0, 0}, {}, 0, ""},
        {"an earlier call's values are gone", {A(3, Int(9)), A(10, Int(8)), AT(21, "old")}, {A(2, Int(4))},
         {0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 4, 0, 0, 0, 0, 0, 0, 0, 0}, {}, 1, ""},
        {"nothing given", {A(1, Int(3))}, {}, {}, {}, {}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project p = OneFileProject(31);
        ScriptBuilder b(0);
        b.Label("SYSTEM_START");
        std::vector<Arg> before = c.before;
        before.insert(before.begin(), AT(0, "SUB_PRE"));
        b.Emit(kOpCall, before);
        std::vector<Arg> values = c.values;
        values.insert(values.begin(), AT(0, "SUB"));
        b.Emit(kOpCall, values);
        b.End();
        b.Label("SUB_PRE");
        b.Emit(kOpReturn);
        b.Label("SUB");
        for (int pos = 1; pos <= 10; ++pos) {
            const uint16_t n = static_cast<uint16_t>(pos);
            b.Let(static_cast<uint16_t>(1000 + pos), Elem(53, Int(pos)));
            b.Let(static_cast<uint16_t>(1010 + pos), Elem(50, Int(pos)));
            // Read in real mode (type 2) and scaled, so that 2.5 shows as 25.
            b.Let(static_cast<uint16_t>(1020 + pos), Cat({Elem(51, Int(n)), Int(10), Tok('*')}), 0, 2);
        }
        if (c.textPos != 0) b.Let(1051, Elem(52, Int(c.textPos)));
        b.Emit(kOpReturn);
        p.Add(b, 0);
        ASSERT_EQ(RunScript(p, 3), 0);
        for (int pos = 1; pos <= 10; ++pos) {
            EXPECT_EQ(V(1000 + pos), c.given[pos - 1]) << "given, position " << pos;
            EXPECT_EQ(V(1010 + pos), c.ints[pos - 1]) << "integer, position " << pos;
            EXPECT_EQ(V(1020 + pos), c.realsTimes10[pos - 1]) << "real, position " << pos;
        }
        if (c.textPos != 0) {
            EXPECT_EQ(GetText(1051, 0), c.text);
        }
        EXPECT_TRUE(g_interp.ended);
    }
}

// CALL with a resolved label and integer values, and RETURN without values,
// skip the general decode; with the argument forms off they take it. Both
// must leave the same values, reports and stop flag.
TEST_F(ControlFlow, CallAndReturnAgreeWithTheGeneralDecode) {
    struct Case {
        const char* what;
        std::function<void(ScriptBuilder&)> main;  // SUB and SUB2 follow it
    };
    const Case cases[] = {
        {"values, then none",
         [](ScriptBuilder& b) {
             b.Let(1000, Int(6));
             b.Emit(kOpCall, {AT(0, "SUB"), A(3, Int(7)), A(1, Var(1000))});
             b.Emit(kOpCall, {AT(0, "SUB2")});
         }},
        {"a position given twice", [](ScriptBuilder& b) { b.Emit(kOpCall, {A(2, Int(1)), AT(0, "SUB"), A(2, Int(8))}); }},
        {"a value that reports", [](ScriptBuilder& b) { b.Emit(kOpCall, {AT(0, "SUB"), A(1, Int(2)), A(2, Var(1099))}); }},
        {"a real and a text at integer positions",
         [](ScriptBuilder& b) { b.Emit(kOpCall, {AT(0, "SUB"), A(1, Real(2.5), 2), A(2, Text("x"), 3)}); }},
        {"a label found at run time",
         [](ScriptBuilder& b) {
             b.Let(1050, Text("SUB"), 0, 3);
             b.Emit(kOpCall, {A(0, Var(1050), 3), A(1, Int(4))});
         }},
        {"a text value", [](ScriptBuilder& b) { b.Emit(kOpCall, {AT(0, "SUB"), A(1, Int(4)), AT(21, "t")}); }},
        {"too deep",
         [](ScriptBuilder& b) {
             b.Label("REC");
             Count(b, 1019);
             b.Emit(kOpCall, {AT(0, "REC"), A(1, Var(1019))});
         }},
    };
    for (const Case& c : cases) {
        std::string seen[2];
        for (const bool forms : {false, true}) {
            Project p = OneFileProject();
            ScriptBuilder b(0);
            b.Label("SYSTEM_START");
            c.main(b);
            b.Let(1010, Elem(57, Int(1)));  // what the last RETURN gave
            b.Let(1011, Elem(54, Int(1)));
            b.End();
            // SUB reads what it was given and returns a value; SUB2 returns
            // none.
            b.Label("SUB");
            for (int pos = 1; pos <= 3; ++pos) {
                b.Let(static_cast<uint16_t>(1000 + pos), Elem(53, Int(pos)), 1);
                b.Let(static_cast<uint16_t>(1004 + pos), Elem(50, Int(pos)), 1);
            }
            b.Emit(kOpReturn, {A(0, Int(9))});  // integer position 1
            b.Label("SUB2");
            b.Emit(kOpReturn);
            p.Add(b, 0);
            g_evalShortcuts = forms;
            const int rc = RunScript(p, 3);
            g_evalShortcuts = true;
            ASSERT_EQ(rc, 0) << c.what;
            for (int v = 1000; v < 1020; ++v) seen[forms] += std::to_string(V(v)) + ",";
            seen[forms] += " report " + std::to_string(g_report.reportCount ? g_report.lastCode : 0) + " stop " +
                           std::to_string(g_run.stop) + " ended " + std::to_string(g_interp.ended);
            TearDown();
        }
        EXPECT_EQ(seen[0], seen[1]) << c.what;
    }
}

TEST_F(ControlFlow, CallDepthLimitAndReturnAtTopLevel) {
    {
        Project p = OneFileProject();
        ScriptBuilder b(0);
        b.Label("SYSTEM_START");
        b.Label("REC");
        Count(b, 1000);
        b.Emit(kOpCall, {AT(0, "REC")});
        p.Add(b, 0);
        ASSERT_EQ(RunScript(p, 3), 0);
        EXPECT_EQ(V(1000), 64);  // 63 calls succeed, the 64th reports
        EXPECT_EQ(g_report.lastCode, 101600);
    }
    {
        Project p = OneFileProject();
        ScriptBuilder b(0);
        b.Label("SYSTEM_START");
        b.Emit(kOpReturn);
        p.Add(b, 0);
        ASSERT_EQ(RunScript(p, 3), 0);
        EXPECT_EQ(g_report.lastCode, 101300);
    }
}

TEST_F(ControlFlow, MissingLabelsAndBadTargetsStopWithAMessage) {
    struct Case {
        const char* what;
        std::function<void(ScriptBuilder&)> body;
        int code;
    };
    const Case cases[] = {
        {"jump", [](ScriptBuilder& b) { b.Jump("NOWHERE"); }, 108180},
        {"call", [](ScriptBuilder& b) { b.Emit(kOpCall, {AT(0, "NOWHERE")}); }, 108180},
        {"target past the end",
         [](ScriptBuilder& b) {
             b.If(Int(0));
             b.IfEnd();
             b.SetFixed(0, 2, 1000);
         },
         MsgNumber(Msg::BadInstructionIndex)},
        {"running off the end", [](ScriptBuilder& b) { Count(b, 1000); },
         MsgNumber(Msg::BadInstructionIndex)},
        {"unassigned opcode", [](ScriptBuilder& b) { b.Emit(UnassignedOpcode()); }, 900050},
        {"argument outside the data area",
         [](ScriptBuilder& b) {
             b.If(Int(1));
             b.Code_()[0].args[0].fixed = true;
             b.Code_()[0].args[0].value = 500;  // length 500 at offset 0
         },
         MsgNumber(Msg::MalformedArguments)},
    };
    for (const Case& c : cases) {
        Project p = OneFileProject();
        ScriptBuilder b(0);
        b.Label("SYSTEM_START");
        c.body(b);
        p.Add(b, 0);
        ASSERT_EQ(RunScript(p, 3), 0) << c.what;
        EXPECT_TRUE(g_run.stop) << c.what;
        EXPECT_EQ(g_report.lastCode, c.code) << c.what;
    }
}

TEST_F(ControlFlow, NoOpAndLabelTest) {
    Project p = OneFileProject();
    ScriptBuilder b(0);
    b.Label("SYSTEM_START");
    b.Emit(kOpNop9);
    b.Emit(kOpLabelTest, {AT(0, "SYSTEM_START"), A(1, Ref(1000)), A(2, Int(1))});
    b.Emit(kOpLabelTest, {AT(0, "system_start"), A(1, Ref(1001)), A(2, Int(1))});
    b.Let(1002, Int(5));
    b.Emit(kOpLabelTest, {AT(0, "SYSTEM_START"), A(1, Ref(1002))});  // no selector: nothing
    b.End();
    p.Add(b, 0);
    ASSERT_EQ(RunScript(p, 3), 0);
    EXPECT_EQ(V(1000), 1);
    EXPECT_EQ(V(1001), 0);
    EXPECT_EQ(V(1002), 5);
    EXPECT_EQ(g_report.reportCount, 0);
}

}  // namespace
}  // namespace nv

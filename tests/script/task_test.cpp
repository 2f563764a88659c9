// Tasks: creation and order in the frame, re-step passes, priorities,
// deletion, RETURN at top level, TASK_INFO and the state text round trip,
// WAIT, timers, the inactive-window pause and the debug corner check.
#include <gtest/gtest.h>

#include "app/frame_driver.h"
#include "script/interp.h"
#include "script/opcodes.h"
#include "script/script_file.h"
#include "script/vm_project_util.h"
#include "sys/headless/headless_sys.h"

namespace nv {
namespace {
using namespace vmtest;
using Tasks = VmFixture;
using Wait = VmFixture;
using Timers = VmFixture;
using Pause = VmFixture;
using DebugCorners = VmFixture;

// A task body that appends `id` to the decimal log in 1000 once per frame.
void LogLoop(ScriptBuilder& b, const std::string& label, int id) {
    b.Label(label);
    b.Let(1000, Cat({Var(1000), Int(10), Tok('*'), Int(id), Tok('+')}));
    b.Emit(kOpWait, {A(0, Int(1))});
    b.Jump(label);
}

Arg Path(const std::string& p) { return AT(0, p); }
Arg Label34(const std::string& l) { return AT(34, l); }

TEST_F(Tasks, OrderInTheFrameFollowsPriority) {
    struct Case {
        const char* what;
        std::vector<Arg> task1;  // extra TASK arguments for T1
        int64_t frame1, frame2;   // log after frames 1 and 2
    };
    const Case cases[] = {
        // Default priority 1: after SYSTEM (100), first in the next frame.
        {"default", {}, 9, 991},
        // Priority 200: before SYSTEM, from the next frame on.
        {"priority 200", {A(3, Int(200))}, 9, 919},
        // The re-step request runs the new task in the same frame.
        {"re-step", {A(37, Int(1))}, 91, 9191},
    };
    for (const Case& c : cases) {
        Project p = OneFileProject();
        ScriptBuilder b(0);
        b.Label("SYSTEM_START");
        std::vector<Arg> args = {Path("T1"), Label34("L1")};
        args.insert(args.end(), c.task1.begin(), c.task1.end());
        b.Emit(kOpTask, args);
        LogLoop(b, "MAIN", 9);
        LogLoop(b, "L1", 1);
        p.Add(b, 0);
        ASSERT_EQ(StartProject(WriteProject(p)), 0);
        RunFrames(1);
        EXPECT_EQ(V(1000), c.frame1) << c.what;
        RunFrames(1);
        EXPECT_EQ(V(1000), c.frame2) << c.what;
        EXPECT_EQ(g_report.reportCount, 0) << c.what;
    }
}

TEST_F(Tasks, EqualPrioritiesRunNewestFirst) {
    Project p = OneFileProject();
    ScriptBuilder b(0);
    b.Label("SYSTEM_START");
    b.Emit(kOpTask, {Path("A"), Label34("LA"), A(3, Int(50))});
    b.Emit(kOpTask, {Path("B"), Label34("LB"), A(3, Int(50))});
    b.Emit(kOpWait, {A(0, Int(1000))});
    LogLoop(b, "LA", 1);
    LogLoop(b, "LB", 2);
    p.Add(b, 0);
    ASSERT_EQ(RunScript(p, 3), 0);
    EXPECT_EQ(V(1000), 2121);  // frames 2 and 3
}

TEST_F(Tasks, RelativePriorities) {
    struct Case {
        uint8_t op;
        int64_t value;
        bool restep;  // parameter 37 applies the priority a second time
        int64_t expect;
    };
    // Start from priority 3.
    const Case cases[] = {{0, 7, false, 7}, {1, 4, false, 7}, {2, 5, false, 1}, {2, 1, false, 2},
                          {3, 0, false, 1}, {3, 2, false, 6}, {4, 0, false, 3}, {4, 2, false, 1},
                          {0, 7, true, 7},  {1, 4, true, 11}, {2, 1, true, 1},  {3, 2, true, 12},
                          {4, 0, true, 3}};
    for (const Case& c : cases) {
        Project p = OneFileProject();
        ScriptBuilder b(0);
        b.Label("SYSTEM_START");
        b.Emit(kOpTask, {Path("T"), Label34("IDLE"), A(3, Int(3))});
        Arg prio = A(3, Int(c.value));
        prio.op = c.op;
        std::vector<Arg> args = {Path("T"), prio};
        if (c.restep) args.push_back(A(37, Int(1)));
        b.Emit(kOpTask, args);
        b.Emit(kOpTaskInfo, {Path("T"), A(1, Ref(1001)), A(5, Int(1))});
        b.End();
        b.Label("IDLE");
        b.Emit(kOpWait, {A(0, Int(1000))});
        p.Add(b, 0);
        ASSERT_EQ(RunScript(p, 2), 0);
        EXPECT_EQ(V(1001), c.expect) << int(c.op) << " " << c.value << (c.restep ? " re-step" : "");
    }
}

TEST_F(Tasks, NewTaskWithRestepTakesTheRelativePriorityTwice) {
    // A new task starts from 1: += 10 gives 11, and the re-step request adds
    // 10 again. Its place among its siblings follows the final priority.
    Project p = OneFileProject();
    ScriptBuilder b(0);
    b.Label("SYSTEM_START");
    b.Emit(kOpTask, {Path("B"), Label34("IDLE"), A(3, Int(15))});
    Arg prio = A(3, Int(10));
    prio.op = 1;
    b.Emit(kOpTask, {Path("N"), Label34("IDLE"), prio, A(37, Int(1))});
    b.Emit(kOpTaskInfo, {Path("N"), A(1, Ref(1001)), A(5, Int(1))});
    b.End();
    b.Label("IDLE");
    b.Emit(kOpWait, {A(0, Int(1000))});
    p.Add(b, 0);
    ASSERT_EQ(RunScript(p, 2), 0);
    EXPECT_EQ(V(1001), 21);
    NamedNode* n = FindNamedNode(g_tasks.root, "N", NodeKind::Leaf);
    ASSERT_NE(n, nullptr);
    ASSERT_NE(n->prev, nullptr);
    EXPECT_EQ(n->prev->name, "B");  // 21 sorts after 15
}

TEST_F(Tasks, DeletionAndTopLevelReturn) {
    Project p = OneFileProject();
    ScriptBuilder b(0);
    b.Label("SYSTEM_START");
    b.Emit(kOpTask, {Path("T1"), Label34("L1"), A(37, Int(1))});
    b.Emit(kOpTask, {Path("T2"), Label34("L2"), A(37, Int(1))});
    b.Emit(kOpWait, {A(0, Int(1))});
    b.Let(1001, Var(94));  // under the root: "", SYSTEM, T2 (T1 returned from its top level)
    b.Emit(kOpTaskDelete, {Path("T2")});
    b.Emit(kOpWait, {A(0, Int(1))});
    b.Let(1002, Var(94));  // T2 deleted before its turn in frame 2
    b.Emit(kOpTaskInfo, {Path("T1"), A(1, Ref(1003)), A(2, Int(1))});
    b.Emit(kOpTaskInfo, {Path("nothing/here"), A(1, Ref(1004)), A(2, Int(1))});
    b.Emit(kOpTaskDelete, {Path("SYSTEM")});
    b.End();
    b.Label("L1");
    Count(b, 1005);
    b.Emit(kOpReturn);
    b.Label("L2");
    Count(b, 1006);
    b.Emit(kOpWait, {A(0, Int(1))});
    b.Jump("L2");
    p.Add(b, 0);
    ASSERT_EQ(RunScript(p, 10), 0);
    EXPECT_EQ(V(1001), 3);
    EXPECT_EQ(V(1002), 2);
    EXPECT_EQ(V(1003), 0);
    EXPECT_EQ(V(1004), 0);
    EXPECT_EQ(V(1005), 1);
    EXPECT_EQ(V(1006), 1);
    EXPECT_EQ(g_report.lastCode, 101420);
    EXPECT_FALSE(g_interp.ended);
}

TEST_F(Tasks, TaskErrors) {
    struct Case {
        std::vector<Arg> args;
        uint8_t op;
        int code;
    };
    const Case cases[] = {
        {{Path("T9")}, kOpTask, 101400},                         // no such task, no label
        {{Path("T9"), Label34("NOPE")}, kOpTask, 108180},       // no such label
        {{Path("grp/"), Label34("SYSTEM_START")}, kOpTask, 101293},  // a group path
        {{Path("no/T"), Label34("SYSTEM_START")}, kOpTask, 100230},  // missing folder
        {{Path("T9")}, kOpTaskDelete, 101400},
        {{}, kOpTaskDelete, 101420},                              // SYSTEM deleting itself
        {{Path("T9"), AT(35, "not a state")}, kOpTask, 101400},
        {{AT(35, "not a state")}, kOpTask, 900000},
    };
    for (const Case& c : cases) {
        Project p = OneFileProject();
        ScriptBuilder b(0);
        b.Label("SYSTEM_START");
        b.Emit(c.op, c.args);
        b.End();
        p.Add(b, 0);
        ASSERT_EQ(RunScript(p, 2), 0);
        EXPECT_EQ(g_report.lastCode, c.code) << c.code;
        EXPECT_FALSE(g_interp.ended) << c.code;
    }
}

TEST_F(Tasks, StateTextMovesAPositionToAnotherTask) {
    Project p = OneFileProject();
    p.sourceNames = {"Main.nvs", "other.nvs"};
    ScriptBuilder b(0);
    b.Label("SYSTEM_START");
    b.Emit(kOpTask, {Path("W"), Label34("WORK"), A(37, Int(1))});
    b.Emit(kOpWait, {A(0, Int(1))});
    // W now waits inside two IFs and a LOOP in its second round; copy its
    // state into a new task C, stop W, and let C go on in its place.
    b.Emit(kOpTaskInfo, {Path("W"), A(1, Ref(1050)), A(19, Int(1))});
    b.Emit(kOpTask, {Path("C"), Label34("IDLE"), AT(35, ""), A(37, Int(1))});
    b.Code_().back().args[2] = A(35, Var(1050), 3);
    b.Emit(kOpTask, {Path("W"), A(1, Int(0))});
    b.Emit(kOpWait, {A(0, Int(10))});
    b.End();
    b.Label("WORK");
    b.If(Int(1));
    b.Loop(Int(3));
    b.If(Int(1));
    Count(b, 1000);
    b.Emit(kOpWait, {A(0, Int(1))});
    b.Emit(kOpTaskInfo, {A(1, Ref(1001)), A(16, Int(1))});
    b.Emit(kOpTaskInfo, {A(1, Ref(1002)), A(18, Int(1))});
    b.Let(1003, Var(48));
    b.Let(1051, Var(93));
    b.IfEnd();
    b.LoopEnd();
    b.IfEnd();
    Count(b, 1004);
    b.Emit(kOpTaskInfo, {A(1, Ref(1005)), A(16, Int(1))});
    b.Emit(kOpWait, {A(0, Int(1000))});
    b.Label("IDLE");
    b.Emit(kOpWait, {A(0, Int(1000))});
    p.Add(b, 0);
    ASSERT_EQ(RunScript(p, 20), 0);
    EXPECT_EQ(g_report.reportCount, 0);
    EXPECT_EQ(V(1000), 3);   // W counted once, C twice more: the loop went on
    EXPECT_EQ(V(1001), 2);   // C has W's IF depth...
    EXPECT_EQ(V(1002), 1);   // ... and LOOP depth
    EXPECT_EQ(V(1003), 3);   // and the loop's counter
    EXPECT_EQ(GetText(1051, 0), "C");
    EXPECT_EQ(V(1004), 1);   // the blocks close normally
    EXPECT_EQ(V(1005), 0);
    EXPECT_EQ(GetText(1050, 0).substr(0, 8), std::string("\1\2\3\4\5\6\7\10", 8));
    EXPECT_TRUE(g_interp.ended);
}

TEST_F(Wait, FramesAndMilliseconds) {
    Project p = OneFileProject();
    ScriptBuilder b(0);
    b.Label("SYSTEM_START");
    b.Let(1000, Var(77));
    b.Emit(kOpWait, {A(0, Int(0)), A(1, Int(0))});  // does not yield
    b.Let(1001, Var(77));
    b.Emit(kOpWait, {A(0, Int(1))});
    b.Let(1002, Var(77));
    b.Emit(kOpWait, {A(0, Int(3))});
    b.Let(1003, Var(77));
    b.Let(1004, Elem(1, Int(0)));
    b.Emit(kOpWait, {A(1, Int(100))});
    b.Let(1005, Elem(1, Int(0)));
    b.Let(1006, Var(77));
    b.End();
    p.Add(b, 0);
    ASSERT_EQ(RunScript(p, 30), 0);
    EXPECT_EQ(V(1000), 1);
    EXPECT_EQ(V(1001), 1);
    EXPECT_EQ(V(1002), 2);
    EXPECT_EQ(V(1003), 5);
    EXPECT_GE(V(1005) - V(1004), 100);
    EXPECT_LE(V(1005) - V(1004), 117);
    // 100 ms at 16-17 ms per frame: six or seven frames later.
    EXPECT_GE(V(1006), 5 + 6);
    EXPECT_LE(V(1006), 5 + 7);
}

TEST_F(Timers, StoppingOneTimerLeavesTheOthers) {
    Project p = OneFileProject();
    ScriptBuilder b(0);
    b.Label("SYSTEM_START");
    b.Emit(kOpTimerControl, {A(4, Int(0))});  // stop timer 3
    b.Emit(kOpWait, {A(1, Int(500))});
    b.Emit(kOpTimerControl, {A(4, Int(1))});
    b.Emit(kOpWait, {A(1, Int(200))});
    for (int t = 1; t <= 4; ++t) b.Let(static_cast<uint16_t>(1000 + t), Elem(1, Int(t)));
    b.Let(1005, Var(79));
    b.End();
    p.Add(b, 0);
    ASSERT_EQ(RunScript(p, 100), 0);
    EXPECT_EQ(V(1001), V(1002));
    EXPECT_EQ(V(1001), V(1004));
    EXPECT_EQ(V(1001), V(1005));
    // Timer 3 is behind by the time it was stopped (500 ms rounded up to whole frames).
    EXPECT_GE(V(1001) - V(1003), 500);
    EXPECT_LE(V(1001) - V(1003), 516);
    EXPECT_GE(V(1003), 200);
}

// The window goes inactive in the middle of an instruction run while
// keep-running is off: the task stops at the next instruction and resumes
// there when the window is active again; timers skip the held time.
int g_sleepsUntilActive = 0;
void SleepThenActivate(uint32_t ms) {
    g_headless.virtualNow += ms;
    if (--g_sleepsUntilActive == 0) g_headless.active = true;
}
int Deactivate() {
    g_headless.active = false;
    return 0;
}

TEST_F(Pause, InactiveWindowHoldsScriptsAndTimers) {
    for (bool keepRunning : {false, true}) {
        Project p = OneFileProject();
        ScriptBuilder b(0);
        b.Label("SYSTEM_START");
        b.Emit(kOpTimerControl, {A(1, Int(keepRunning ? 1 : 0))});
        b.Emit(kOpWait, {A(0, Int(1))});
        b.Let(1000, Elem(1, Int(2)));
        b.Let(1001, Var(77));
        b.Emit(UnassignedOpcode());  // patched below: deactivates the window
        b.Emit(kOpWait, {A(0, Int(1))});
        Count(b, 1002);
        Count(b, 1002);
        b.Let(1003, Var(77));
        b.Let(1004, Elem(1, Int(2)));
        b.Let(1005, Elem(1, Int(0)));
        b.End();
        p.Add(b, 0);
        ASSERT_EQ(StartProject(WriteProject(p)), 0);
        ScriptFile* f = LoadedScriptFile(0);
        f->handlers[1][4] = Deactivate;
        g_sleepsUntilActive = 50;  // 50 sleeps of 10 ms in the wrapper = 500 ms held
        g_sys.clock.sleepMs = SleepThenActivate;
        const uint32_t before = g_sys.clock.nowMs();
        RunFrames(10);
        EXPECT_TRUE(g_interp.ended);
        EXPECT_EQ(V(1002), 2);
        EXPECT_EQ(V(1003), V(1001) + 1);  // the instruction after the WAIT ran in the next frame
        EXPECT_LE(V(1004) - V(1000), 17);  // timer 2 saw one frame at most
        if (keepRunning) {
            EXPECT_LT(V(1005) - static_cast<int64_t>(before), 100);  // nothing was held
        } else {
            // Held at that instruction for 500 ms, which the clock counted and timer 2 did not.
            EXPECT_GE(V(1005) - static_cast<int64_t>(before), 500);
            EXPECT_FALSE(g_interp.paused);
        }
    }
}

TEST_F(Pause, ClosingWhilePausedEndsTheWait) {
    Project p = OneFileProject();
    ScriptBuilder b(0);
    b.Label("SYSTEM_START");
    b.Emit(kOpTimerControl, {A(1, Int(0))});
    b.Emit(kOpWait, {A(0, Int(1))});
    Count(b, 1000);
    b.End();
    p.Add(b, 0);
    ASSERT_EQ(StartProject(WriteProject(p)), 0);
    RunFrames(1);
    g_headless.active = false;
    g_headless.quit = true;
    RunFrames(1);
    EXPECT_TRUE(g_run.quitReceived);
    EXPECT_EQ(V(1000), 0);
    EXPECT_FALSE(g_interp.ended);
}

TEST_F(DebugCorners, FourCornersAskToEnd) {
    for (uint8_t debug : {0, 1}) {
        Project p = OneFileProject();
        p.debugMode = debug;
        ScriptBuilder b(0);
        b.Label("SYSTEM_START");
        b.Loop(Int(-1));
        Count(b, 1000);
        b.If(Cat({Var(1000), Int(1500), Tok('%'), Int(0), Tok('=')}));
        b.Emit(kOpWait, {A(0, Int(1))});
        b.IfEnd();
        b.LoopEnd();
        p.Add(b, 0);
        ASSERT_EQ(StartProject(WriteProject(p)), 0);
        g_headless.answerYes = true;
        // Visit the corners one after another (one check per 1024 instructions).
        const int corners[4][2] = {{0, 0}, {0, 1079}, {1919, 0}, {1919, 1079}};
        for (auto& c : corners) {
            g_headless.cursorX = c[0];
            g_headless.cursorY = c[1];
            RunFrames(1);  // about 6000 instructions
        }
        if (debug) {
            EXPECT_EQ(g_headless.questions, 1);
            EXPECT_TRUE(g_run.stop);
        } else {
            EXPECT_EQ(g_headless.questions, 0);
        }
    }
}

}  // namespace
}  // namespace nv

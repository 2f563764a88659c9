// The script-file loader and start-up on damaged or unusual projects: every
// failure is a report, never a read outside the file.
#include <gtest/gtest.h>

#include "base/bytes.h"
#include "core/report_codes.h"
#include "script/interp.h"
#include "script/opcodes.h"
#include "script/script_file.h"
#include "script/variables.h"
#include "script/vm_project_util.h"

namespace nv {
namespace {
using namespace vmtest;
using ScriptLoader = VmFixture;
using StartUp = VmFixture;

TEST_F(ScriptLoader, DamagedFilesAreRefusedWithTheirName) {
    ScriptBuilder b(0);
    b.Label("SYSTEM_START");
    b.Let(1000, Int(1));
    b.End();
    const std::vector<uint8_t> good = compiled::WriteScriptImage(b.Code_());
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    const Case cases[] = {
        {"shorter than the header", [](std::vector<uint8_t>& f) { f.resize(20); }},
        {"areas past the end", [](std::vector<uint8_t>& f) { f.pop_back(); }},
        {"instruction area too small", [](std::vector<uint8_t>& f) { StoreU32(f.data() + 8, 3); }},
        {"huge count", [](std::vector<uint8_t>& f) { StoreU32(f.data() + 8, 0xFFFFFFFF); }},
        {"argument run past its area",
         [](std::vector<uint8_t>& f) { f[32 + 1] ^= 0x40; }},  // instruction 0 claims 2 + 64 arguments
        {"area length overflow", [](std::vector<uint8_t>& f) { StoreU32(f.data() + 20, 0xFFFFFFF0); }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> f = good;
        c.damage(f);
        ResetReports();
        EXPECT_EQ(BuildScriptFile(3, f), nullptr) << c.what;
        EXPECT_EQ(g_report.lastCode, 104010) << c.what;
        EXPECT_NE(g_report.buffer.find("nvt00003.nbn"), std::string::npos) << c.what;
    }
    ResetReports();
    auto ok = BuildScriptFile(3, good);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->count, 2u);
    EXPECT_EQ(InstructionLine(*ok, 1), 2u);
    EXPECT_EQ(InstructionLine(*ok, 2), 0u);  // the end entry has no line

    // A file without instructions loads and builds empty tables (plus the end entry).
    auto empty = BuildScriptFile(4, compiled::WriteScriptImage({}));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->count, 0u);
    EXPECT_EQ(empty->handlers[1].size(), 1u);
}

TEST_F(ScriptLoader, MissingAndUnlistedFilesStopTheScripts) {
    Project p = OneFileProject();
    ScriptBuilder b(0);
    b.Label("SYSTEM_START");
    b.Jump("ELSEWHERE");
    p.Add(b, 0);
    p.labels.push_back(LabelDef{"ELSEWHERE", 0, 1});  // file 1 is listed but not written
    p.labels.push_back(LabelDef{"NOWHERE", 0, 7});    // file 7 is not in the list
    ASSERT_EQ(RunScript(p, 2), 0);
    EXPECT_EQ(g_report.lastCode, 104060);
    EXPECT_NE(g_report.buffer.find("nvt00001.nbn"), std::string::npos);
    EXPECT_EQ(LoadedScriptFile(1), nullptr);  // no half-built file is kept
    ResetReports();
    EXPECT_EQ(LoadScriptFile(7), 0);
    EXPECT_EQ(g_report.lastCode, 104060);
}

TEST_F(StartUp, FailuresStopBeforeAnyScriptRuns) {
    {
        Project p = OneFileProject();
        p.version = 469;
        ScriptBuilder b(0);
        b.Label("SYSTEM_START");
        b.End();
        p.Add(b, 0);
        EXPECT_NE(StartProject(WriteProject(p)), 0);
        EXPECT_EQ(g_report.lastCode, 105000);
        EXPECT_TRUE(g_scriptFiles.slots.empty());  // the source list was never read
    }
    {
        Project p = OneFileProject();
        p.messages[108180] = "ラベル[%s]がありません。";
        ScriptBuilder b(0);
        b.Label("START");
        b.End();
        p.Add(b, 0);
        EXPECT_NE(StartProject(WriteProject(p)), 0);
        EXPECT_EQ(g_report.lastCode, 108180);
        EXPECT_NE(g_report.buffer.find("SYSTEM_START"), std::string::npos);
    }
    {
        // SYSTEM_START pointing past the end of its file.
        Project p = OneFileProject();
        ScriptBuilder b(0);
        b.End();
        p.Add(b, 0);
        p.labels.push_back(LabelDef{"SYSTEM_START", 5, 0});
        EXPECT_NE(StartProject(WriteProject(p)), 0);
        EXPECT_EQ(g_report.lastCode, MsgNumber(Msg::BadInstructionIndex));
    }
    {
        // A good start: SYSTEM sits at the label with its depths.
        Project p = OneFileProject();
        ScriptBuilder b(0);
        b.Emit(kOpNop9);
        b.If(Int(1));
        b.Label("SYSTEM_START");
        b.IfEnd();
        b.End();
        p.Add(b, 0);
        ASSERT_EQ(StartProject(WriteProject(p)), 0);
        const ScriptTask* system = TaskOf(g_tasks.system);
        ASSERT_NE(system, nullptr);
        EXPECT_EQ(system->index, 2);
        EXPECT_EQ(system->ifDepth, 1);
        RunFrames(2);
        EXPECT_TRUE(g_interp.ended);
        EXPECT_EQ(g_report.reportCount, 0);
    }
}

}  // namespace
}  // namespace nv

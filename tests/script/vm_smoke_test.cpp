/*
 * Runs one project end to end: a script at SYSTEM_START stores 2 + 3 into integer 1000 and ends.
 * After five frames the stop flag is set and the variable holds 5.
 */
#include <gtest/gtest.h>

#include "core/run_flags.h"
#include "script/variables.h"
#include "script/vm_project_util.h"

namespace nv {
namespace {
using namespace vmtest;
using VmSmoke = VmFixture;

TEST_F(VmSmoke, LetThenEnd) {
    Project p;
    p.sourceNames = {"main.nvs"};
    p.decls.push_back(Decl{1, 0, 1000, compiled::ValueType::Int});
    ScriptBuilder b(0);
    b.Label("SYSTEM_START");
    b.Let(1000, Cat({Int(2), Int(3), Tok('+')}));
    b.End();
    p.Add(b, 0);
    ASSERT_EQ(StartProject(WriteProject(p)), 0);
    RunFrames(5);
    EXPECT_TRUE(g_run.stop);
    EXPECT_EQ(GetInteger(1000, 0), 5);
}

}  // namespace
}  // namespace nv

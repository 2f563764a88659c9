// Shared helpers of the interpreter tests: a one-file project with integer
// variables 1000.. declared, started headless on the fixed clock.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "core/report.h"
#include "core/run_flags.h"
#include "script/interp.h"
#include "script/script_file.h"
#include "script/variables.h"
#include "script/vm_project.h"
#include "sys/headless/headless_sys.h"

namespace nv::vmtest {

// Integer scalars 1000..1000+count-1 and, from 1050, text scalars.
inline Project OneFileProject(int ints = 20, int texts = 2) {
    Project p;
    p.sourceNames = {"main.nvs", "other.nvs"};
    for (int i = 0; i < ints; ++i) {
        p.decls.push_back(Decl{1, 0, static_cast<uint16_t>(1000 + i), compiled::ValueType::Int});
    }
    for (int i = 0; i < texts; ++i) {
        Decl d{1, 0, static_cast<uint16_t>(1050 + i), compiled::ValueType::Text};
        d.textCode = Text("");
        p.decls.push_back(d);
    }
    return p;
}

// Builds, starts and runs `frames` frames. Returns StartProject's result.
inline int RunScript(Project p, int frames) {
    const int rc = StartProject(WriteProject(p));
    if (rc == 0) RunFrames(frames);
    return rc;
}

inline int64_t V(int n, int e = 0) { return GetInteger(n, e); }

// Code of `var += 1` as an instruction.
inline void Count(ScriptBuilder& b, uint16_t var) { b.Let(var, Int(1), 1); }

// Leaves the process-wide records as a fresh process has them, so that the
// stop flag or a task tree of one test never reaches another suite.
struct VmFixture : ::testing::Test {
    void TearDown() override {
        DestroyTaskTree();
        ResetScriptFiles(0);
        ResetInterpreter();
        ResetReports();
        g_run = RunFlags{};
        g_traceHook = nullptr;
        UseHeadlessSys(false);
    }
};

}  // namespace nv::vmtest

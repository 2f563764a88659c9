// A whole headless run of a small project whose script file is fuzzed: start-
// up, every command of the interpreter with whatever records and expression
// code the input holds, tasks, waits and frames. The input is the plain
// script file (the target scrambles it). A run ends after 20 frames, or
// after about 100000 instructions (counted by the debug corner check, which
// runs once per 1024 instructions), so endless script loops cannot hang it.
#include <cstddef>
#include <cstdint>

#include "app/frame_driver.h"
#include "app/nvrun.h"
#include "core/report.h"
#include "core/run_flags.h"
#include "script/interp.h"
#include "sys/sys_ops.h"
#include "vm_fuzz_project.h"

namespace {

void Quiet(int, const std::string&) {}

int g_checks = 0;
bool CountedCursor(int*, int*) {
    if (++g_checks > 100) nv::g_run.stop = 1;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    nvfuzz::InstallFixedFiles();
    nvfuzz::AddMemoryFile("nvbin\\nvt00000.nbn", nvfuzz::Scramble({data, size}));
    nv::g_report.present = Quiet;
    nv::RunOptions options;
    options.gameDir = "/nonexistent/nvrt-fuzz";
    options.fixedClock = true;
    options.frames = 20;
    if (nv::StartHeadlessGame(options) == 0) {
        g_checks = 0;
        nv::g_sys.input.cursorPos = CountedCursor;
        nv::RunHeadlessFrames(options);
    }
    nv::DestroyTaskTree();
    return 0;
}

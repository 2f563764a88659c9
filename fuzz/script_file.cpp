// The compiled script file loader: header counts, area lengths, argument
// records, constant label resolution. The input is a plain (unscrambled)
// file; the target scrambles it the way the compiler does.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "app/handler_table.h"
#include "core/report.h"
#include "core/run_flags.h"
#include "script/labels.h"
#include "script/script_file.h"
#include "vm_fuzz_project.h"

namespace {
void Quiet(int, const std::string&) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        nv::FillHandlerTable();
        nv::g_report.present = Quiet;
        nv::Label l;
        l.name = "A";
        nv::g_labels.labels.push_back(l);
        return true;
    }();
    (void)once;
    auto file = nv::BuildScriptFile(0, nvfuzz::Scramble({data, size}));
    if (file) {
        // Every table the interpreter indexes must agree with the count.
        if (file->handlers[0].size() != file->count + 1u || file->handlers[1].size() != file->count + 1u ||
            file->args.size() != file->count || file->argCounts.size() != file->count)
            __builtin_trap();
        for (uint32_t i = 0; i < file->count; ++i) {
            const uint8_t* rec = file->args[i];
            for (int a = 0; a < file->argCounts[i]; ++a, rec += nv::kArgRecordSize) {
                if (rec < file->image.data() || rec + nv::kArgRecordSize > file->image.data() + file->image.size())
                    __builtin_trap();
            }
            (void)nv::InstructionLine(*file, i);
        }
    }
    nv::ResetReports();
    nv::g_run = nv::RunFlags{};
    return 0;
}

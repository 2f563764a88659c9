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
            file->code.size() != file->count)
            __builtin_trap();
        for (uint32_t i = 0; i < file->count; ++i) {
            const nv::ScriptInstruction& in = file->code[i];
            // Its forms must be the forms of its own records.
            if (in.forms < file->forms.data() || in.forms + in.argCount > file->forms.data() + file->forms.size())
                __builtin_trap();
            const uint8_t* rec = in.args;
            for (int a = 0; a < in.argCount; ++a, rec += nv::kArgRecordSize) {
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

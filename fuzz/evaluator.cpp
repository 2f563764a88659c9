// The expression evaluator and argument decoding on arbitrary token code.
// Byte 0 picks the entry (integer/real/real mode/text), the expression type
// and whether a declaration is being captured; the rest is the code. A few
// variables of every type exist so that variable and array tokens reach the
// store; reports are silenced.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/report.h"
#include "core/run_flags.h"
#include "script/arguments.h"
#include "script/evaluator.h"
#include "script/sysvars.h"
#include "script/variable_commands.h"
#include "script/variables.h"

namespace {

void Silent(int, const std::string&) {}

void Setup() {
    using namespace nv;
    g_report.present = &Silent;
    AllocateVariables(1010);
    RegisterScriptSystemVariables();
    const int64_t d34[] = {3, 4};
    const int64_t d5[] = {5};
    FillVariable(1000, kVarInteger, {}, 7, 0, "");
    FillVariable(1001, kVarReal, d5, 0, 2.5, "");
    FillVariable(1002, kVarText, d34, 0, 0, "text");
    FillVariable(1003, kVarInteger, d34, -1, 0, "");
    FillVariable(95, kVarText, std::span<const int64_t>(d5, 1), 0, 0, "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace nv;
    static bool ready = (Setup(), true);
    (void)ready;
    if (size < 1) return 0;
    const uint8_t sel = data[0];
    std::span<const uint8_t> code(data + 1, size - 1);
    ResetReports();
    g_report.present = &Silent;
    g_run.stop = 0;
    const int type = (sel >> 2) & 7;  // 0..7: invalid types too
    g_evalOut.declaring = (sel >> 5) & 1;
    SetEvaluatorVariant((sel >> 6) & 1 ? EvalVariant::LoadTime : EvalVariant::Runtime);
    char text[kTextBufferSize];
    switch (sel & 3) {
    case 0:
        EvaluateInteger(type, code);
        break;
    case 1:
        EvaluateReal(type, code);
        break;
    case 2:
        EvaluateRealMode(code);
        break;
    default:
        EvaluateText(type, code, text);
        break;
    }
    g_evalOut.declaring = 0;
    SetEvaluatorVariant(EvalVariant::Runtime);
    // The same bytes as one instruction's argument records over themselves as
    // the data area: decoding must check every record against it.
    if (sel & 0x80) {
        InstructionArgs in{code.data(), static_cast<uint32_t>(code.size() / kArgRecordBytes), code};
        DecodeArgsFrom(0, in, false);
    }
    return 0;
}

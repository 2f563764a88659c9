/*
 * Decodes the REPORT_SWITCHES arguments and copies each given parameter k into switch k-1;
 * switches whose parameter is absent keep their values.
 */
#include "debug/report_switches.h"

#include "script/arguments.h"
#include "script/opcodes.h"

namespace nv {

int HandleReportSwitches() {
    if (DecodeArgs(kOpReportSwitches) != 0) return -1;
    for (int k = 2; k <= 101 && k < kParamNumbers; ++k)
        if (ArgGiven(k)) g_reportSwitches.on[static_cast<size_t>(k - 1)] = static_cast<uint8_t>(ArgInt(k));
    return 0;
}

}  // namespace nv

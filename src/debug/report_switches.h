// The REPORT_SWITCHES command. The switch record it sets is
// core/report_switches.h.
#pragma once

#include "core/report_switches.h"

namespace nv {

// REPORT_SWITCHES (opcode 13): parameter k (2..101) sets switch k-1 to the
// low byte of its value.
int HandleReportSwitches();

}  // namespace nv

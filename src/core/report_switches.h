// Report switches: 128 byte switches, all on at start-up, that silence
// individual reports. Only switch 1 is consulted: while it is 0 the layer
// command does not report a missing image layer (101230). The record sits
// with the report service so that any command may consult it; the
// REPORT_SWITCHES command that sets it is debug/report_switches.h.
#pragma once

#include <array>
#include <cstdint>

namespace nv {

inline constexpr int kReportSwitches = 128;
inline constexpr int kSwitchMissingLayer = 1;

struct ReportSwitches {
    std::array<uint8_t, kReportSwitches> on;
    ReportSwitches() { on.fill(1); }
};
inline ReportSwitches g_reportSwitches;

// All switches on (start-up).
inline void ResetReportSwitches() { g_reportSwitches.on.fill(1); }

}  // namespace nv

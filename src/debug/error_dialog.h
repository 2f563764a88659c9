// The error dialog: the first report of a run, shown with an Exit button
// and, in debug mode, an Edit button that opens the failing script at its
// line in the author's editor and leaves the dialog open.
#pragma once

#include <string>

namespace nv {

// The report presenter of a run (g_report.present). The report also goes to
// stderr, as the run's log.
void ShowErrorDialog(int code, const std::string& report);

}  // namespace nv

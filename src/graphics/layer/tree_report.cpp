#include "graphics/layer/tree_report.h"

namespace nv {

TreeReportState& TreeReports() {
    static TreeReportState state;
    return state;
}

namespace {
void Note(int code) {
    TreeReportState& s = TreeReports();
    s.lastCode = code;
    ++s.count;
}
}  // namespace

// The engine's reporter (ScriptError/SystemError) is wired in here once it exists.
void ReportMissingFolder(std::string_view segment) { Note(100230); }
void ReportSpaceInPath(std::string_view path) { Note(100242); }
void ReportNodeOutOfMemory() { Note(100010); }
void ReportPixelsOutOfMemory() { Note(104030); }
void ReportNullPath() { Note(900020); }
void ReportRuleSizeMismatch(std::string_view child, int32_t childWidth, int32_t childHeight,
                            std::string_view rule, int32_t ruleWidth, int32_t ruleHeight) {
    Note(100310);
}

}  // namespace nv

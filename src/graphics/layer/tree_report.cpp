#include "graphics/layer/tree_report.h"

#include "core/report.h"

namespace nv {

void ReportMissingFolder(std::string_view segment) { ScriptError(100230, 1, {segment}); }
void ReportSpaceInPath(std::string_view path) { ScriptError(100242, 1, {path}); }
void ReportNodeOutOfMemory() { SystemError(100010, 1); }
void ReportPixelsOutOfMemory() { SystemError(104030, 1, {""}); }
void ReportRuleSizeMismatch(std::string_view child, int32_t childWidth, int32_t childHeight,
                            std::string_view rule, int32_t ruleWidth, int32_t ruleHeight) {
    ScriptError(100310, 1, {child, childWidth, childHeight, rule, ruleWidth, ruleHeight});
}

}  // namespace nv

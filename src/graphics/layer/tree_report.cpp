/*
 * Turns layer failures into stopping error reports: out-of-memory for nodes or pixels through
 * SystemError, and a rule-image size mismatch through ScriptError naming both images and their
 * sizes.
 */
#include "graphics/layer/tree_report.h"

#include "core/report.h"

namespace nv {

void ReportNodeOutOfMemory() { SystemError(Msg::OutOfMemory, Then::Stop); }
void ReportPixelsOutOfMemory() { SystemError(Msg::NoMemoryForFile, Then::Stop, {""}); }
void ReportRuleSizeMismatch(std::string_view child, int32_t childWidth, int32_t childHeight,
                            std::string_view rule, int32_t ruleWidth, int32_t ruleHeight) {
    ScriptError(Msg::RuleImageSizeMismatch, Then::Stop,
                {child, childWidth, childHeight, rule, ruleWidth, ruleHeight});
}

}  // namespace nv

// Error reports raised by the named trees and the layer composer, with the
// arguments each message takes. All of them set the stop flag; they go
// through ScriptError/SystemError (script/report.h).
#pragma once

#include <cstdint>
#include <string_view>

namespace nv {

// 100230: a folder segment on a path does not exist (ScriptError, stop).
void ReportMissingFolder(std::string_view segment);
// 100242: a space in a name where spaces are not allowed (ScriptError, stop).
void ReportSpaceInPath(std::string_view path);
// 100010: out of memory for a node or record (SystemError, stop).
void ReportNodeOutOfMemory();
// 104030 with an empty file name: out of memory for a pixel buffer (SystemError, stop).
void ReportPixelsOutOfMemory();
// 100310: rule image of another size than its layer (ScriptError, stop).
void ReportRuleSizeMismatch(std::string_view child, int32_t childWidth, int32_t childHeight,
                            std::string_view rule, int32_t ruleWidth, int32_t ruleHeight);

}  // namespace nv

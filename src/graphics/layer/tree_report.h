// Error reports raised by the layer records and the composer, with the
// arguments each message takes. All of them set the stop flag; they go
// through ScriptError/SystemError (core/report.h).
#pragma once

#include <cstdint>
#include <string_view>

namespace nv {

// 100010: out of memory for a node or record (SystemError, stop).
void ReportNodeOutOfMemory();
// 104030 with an empty file name: out of memory for a pixel buffer (SystemError, stop).
void ReportPixelsOutOfMemory();
// 100310: rule image of another size than its layer (ScriptError, stop).
void ReportRuleSizeMismatch(std::string_view child, int32_t childWidth, int32_t childHeight,
                            std::string_view rule, int32_t ruleWidth, int32_t ruleHeight);

}  // namespace nv

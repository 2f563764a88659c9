// Reports and selector sets shared by the LAYER_IMAGE operations.
#include "core/report.h"
#include "graphics/commands/layer_image.h"
#include "script/arguments.h"
#include "script/opcodes.h"

namespace nv {

// The range tests rely on the numeric order of the selector constants; duplicate and copy lie
// outside both ranges.
bool IsEffectSelector(int selector) {
    return (selector >= kImgSaturation && selector <= kImgSepia) ||
           (selector >= kImgBrightness && selector <= kImgSwirl) || selector == kImgDuplicate ||
           selector == kImgCopy;
}

// Stops the script, naming the command, value A's parameter, the value and its bounds, and returns
// ScriptError's result.
int ReportValueARange(int64_t a, int64_t lo, int64_t hi) {
    return ScriptError(Msg::ValueOutOfRange, Then::Stop,
                       {CmdName(kOpLayerImage), ParName(kOpLayerImage, kImgValueA), a, lo, hi});
}

int ReportSelector(Msg code, int selector) {
    return ScriptError(code, Then::Stop,
                       {CmdName(kOpLayerImage), ParName(kOpLayerImage, selector)});
}

}  // namespace nv

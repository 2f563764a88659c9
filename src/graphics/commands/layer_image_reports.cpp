// Reports and selector sets shared by the LAYER_IMAGE operations.
#include "core/report.h"
#include "graphics/commands/layer_image.h"
#include "script/arguments.h"
#include "script/opcodes.h"

namespace nv {

bool IsEffectSelector(int selector) {
    return (selector >= kImgSaturation && selector <= kImgSepia) ||
           (selector >= kImgBrightness && selector <= kImgSwirl) || selector == kImgDuplicate ||
           selector == kImgCopy;
}

int ReportValueARange(int64_t a, int64_t lo, int64_t hi) {
    return ScriptError(101000, 1, {CmdName(kOpLayerImage), ParName(kOpLayerImage, kImgValueA), a, lo, hi});
}

}  // namespace nv

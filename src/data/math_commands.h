// Handlers of the math commands, placed in the opcode table by
// FillHandlerTable: 46 MATH, 47 PERSPECTIVE_CALC. Return 0, or -1 when
// argument decoding failed.
#pragma once

namespace nv {

int HandleMath();              // 46
int HandlePerspectiveCalc();   // 47

}  // namespace nv

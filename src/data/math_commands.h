// Handlers of the math commands, placed in the opcode table
// (app/handler_table.cpp). Return 0, or -1 when argument decoding failed.
#pragma once

namespace nv {

int HandleMath();              // MATH
int HandlePerspectiveCalc();   // PERSPECTIVE_CALC

}  // namespace nv

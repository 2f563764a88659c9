// Handlers of the declaration, assignment and variable commands. Placed in the
// opcode table by FillHandlerTable: 20 REAL, 36 INT, 39 LET, 75 STR,
// 84 VAR_OP, 85 VAR_INFO. Each returns 0 to go on or -1 to yield (also after a
// report).
#pragma once

namespace nv {

int HandleReal();     // 20
int HandleInt();      // 36
int HandleLet();      // 39
int HandleStr();      // 75
int HandleVarOp();    // 84
int HandleVarInfo();  // 85

}  // namespace nv

// Handlers of the declaration, assignment and variable commands, placed in the
// opcode table (app/handler_table.cpp). Each returns 0 to go on or -1 to yield
// (also after a report).
#pragma once

namespace nv {

int HandleReal();     // REAL
int HandleInt();      // INT
int HandleLet();      // LET
int HandleStr();      // STR
int HandleVarOp();    // VAR_OP
int HandleVarInfo();  // VAR_INFO

}  // namespace nv

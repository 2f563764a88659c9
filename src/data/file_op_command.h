// FILE_OP: layer export, preloading, folders, copies, save-data deletion and
// opening files or programs, each run when its parameter is given, in a
// fixed order.
#pragma once

namespace nv {

// FILE_OP (opcode 15). 0, or -1 after an error (reported, or a failed export).
int HandleFileOp();

}  // namespace nv

// FILE_CHECK: whether a folder, project file, picture or sound exists, or a
// file's size, stored into a script variable.
#pragma once

namespace nv {

// FILE_CHECK (opcode 16). 0, or -1 after a reported error.
int HandleFileCheck();

}  // namespace nv

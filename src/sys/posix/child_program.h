// Programs the runtime starts and then watches until they end (the compiler
// of the compiler link): started with an argument vector, never through a
// shell, in a given folder, inheriting nothing but standard input, output
// and error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nv {

// A bare program name looked up on $PATH; a name with a '/' is used as it
// is. "" when no executable file of that name is found.
std::string FindProgram(const std::string& program);

// Starts `program` (argv[0] = program, then `args`) in `folder` ("" keeps
// the current folder). Its process id, or 0 when it could not be started.
int64_t StartChildProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::string& folder);

// Whether the program has ended. An ended program is reaped, and so is one
// the system reaped for us (children ignored), so this never leaves a
// zombie and stays true once it is.
bool ChildProgramEnded(int64_t id);

}  // namespace nv

// Helpers for tests that run the built programs (nvasm, nvrun, nvpack).
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace nv::test {

// The whole file, or "" when it cannot be read.
inline std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Runs a shell command; its exit status, or -1 when it did not exit normally.
inline int Shell(const std::string& cmd) {
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// Whether `program` is on PATH (tests that need Xvfb, xdotool or D-Bus tools
// skip without them).
inline bool HaveProgram(const std::string& program) {
    return Shell("command -v " + program + " >/dev/null 2>&1") == 0;
}

}  // namespace nv::test

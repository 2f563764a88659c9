// The compiler link: a game folder that holds the compiler program
// `system/VOZiz/VOZiz` (and is not a packed build) is run from its current
// sources. Before anything else is loaded the runtime starts the compiler,
// waits until it has compiled, and takes over the compiled files (as memory
// files, which LoadProjectFile finds before loose files and packs) and the
// project folder through the two shared blocks of debug/link_blocks.h.
#pragma once

#include <cstdint>
#include <string>

namespace nv {

// Where the compiler program sits below a game folder.
inline constexpr const char* kCompilerProgram = "system/VOZiz/VOZiz";

// The compiler program exists below `gameFolder` (a host path).
bool CompilerPresent(const std::string& gameFolder);

// Results of RunCompilerLink.
inline constexpr int kLinkOk = 0;       // the project folder is the current directory
inline constexpr int kLinkEnd = 1;      // end without a further message
inline constexpr int kLinkFailed = -1;  // communication failure (message shown)

struct CompilerLinkOptions {
    std::string gameFolder;      // host path; the compiler runs there
    // How long to wait for another link of this user to finish with the
    // shared blocks' names before the link counts as failed.
    uint32_t nameWaitMs = 30000;
};

// Runs the link once: starts the compiler, polls its ready word every 10
// ms, hands it the files block, waits for it to end, registers the memory
// files and, on success, makes the project folder (absolute, '/' at the
// end) the current directory and returns it in `projectFolder`.
int RunCompilerLink(const CompilerLinkOptions& options, std::string* projectFolder);

}  // namespace nv

// nvasm as the runtime's compiler: `nvasm link SRC` is what a development
// game folder's `system/VOZiz/VOZiz` runs when nvrun starts it. It compiles
// SRC and hands every compiled file to the waiting runtime through the
// compiler link's shared blocks instead of writing them, and names SRC as
// the project folder, so the resources and the script sources are read from
// there. `nvasm dev SRC GAME_DIR` writes that launcher.
#pragma once

#include <string>
#include <vector>

#include "nvasm/compiler.h"

namespace nv {

struct LinkModeOptions {
    std::string srcDir;
    std::string tablesDir;       // "" = the standard tables
    uint32_t runtimeWaitMs = 60000;  // how long the runtime may take to answer
};

// Runs the compiler's side of the link. Compile errors are written to
// standard error with file, line and column, and the compiler then ends
// without signalling (the runtime ends quietly). Exit status: 0 handed over,
// 1 compile errors, 2 no runtime to hand over to.
int RunLinkMode(const LinkModeOptions& options);

// Writes GAME_DIR/system/VOZiz/VOZiz: a launcher that runs this nvasm (by
// its absolute path) in link mode on SRC (absolute). false with `error`.
bool WriteDevLauncher(const std::string& srcDir, const std::string& gameDir, const std::string& tablesDir,
                      const std::string& nvasmPath, std::string* error);

}  // namespace nv

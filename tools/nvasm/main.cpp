// nvasm: builds a game project from its sources.
//
//   nvasm build SRC_DIR OUT_DIR [--pack] [--tables DIR]
//   nvasm dev SRC_DIR GAME_DIR [--tables DIR]
//   nvasm link SRC_DIR [nv] [--tables DIR]
//
// build compiles every *.nvs below SRC_DIR with the settings in
// SRC_DIR/project.cfg and the message overrides in SRC_DIR/messages.txt,
// copies the other files as resources (or packs everything into
// OUT_DIR/game.npf with --pack), and writes OUT_DIR ready for
// `nvrun OUT_DIR`. Errors name the file, line and column; the exit status
// is then 1 and OUT_DIR is left as it was.
//
// dev makes GAME_DIR a development folder: it writes the compiler launcher
// GAME_DIR/system/VOZiz/VOZiz, so that `nvrun GAME_DIR` always runs the
// current sources of SRC_DIR (nvrun starts the launcher, which runs link).
//
// link is that compiler: it compiles SRC_DIR and hands the compiled files
// to the nvrun that started it; SRC_DIR becomes the game's project folder.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <string_view>

#include "nvasm/build.h"
#include "nvasm/link_mode.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: nvasm build SRC_DIR OUT_DIR [--pack] [--tables DIR]\n"
                 "       nvasm dev SRC_DIR GAME_DIR [--tables DIR]\n"
                 "       nvasm link SRC_DIR [--tables DIR]   (started by nvrun)\n");
    return 2;
}

std::string OwnPath(const char* argv0) {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return argv0;
    return std::string(buf, static_cast<size_t>(n));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string_view mode = argv[1];
    if (mode != "build" && mode != "dev" && mode != "link") return Usage();
    std::string first, second, tables;
    bool pack = false;
    for (int i = 2; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a == "--pack" && mode == "build") pack = true;
        else if (a == "--tables" && i + 1 < argc) tables = argv[++i];
        else if (!a.empty() && a[0] == '-') return Usage();
        else if (first.empty()) first = a;
        else if (second.empty()) second = a;
        else return Usage();
    }
    if (mode == "link") {
        // The runtime starts its compiler with the word "nv".
        if (first.empty() || (!second.empty() && second != "nv")) return Usage();
        nv::LinkModeOptions options;
        options.srcDir = first;
        options.tablesDir = tables;
        return nv::RunLinkMode(options);
    }
    if (first.empty() || second.empty()) return Usage();
    if (mode == "dev") {
        std::string error;
        if (!nv::WriteDevLauncher(first, second, tables, OwnPath(argv[0]), &error)) {
            std::fprintf(stderr, "nvasm: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    nv::BuildOptions options;
    options.pack = pack;
    options.tablesDir = tables;
    std::vector<nv::Diagnostic> diags;
    if (!nv::BuildProjectFolder(first, second, options, &diags)) {
        for (const auto& d : diags) {
            if (d.line > 0) std::fprintf(stderr, "%s\n", d.Format().c_str());
            else std::fprintf(stderr, "%s%serror: %s\n", d.file.c_str(), d.file.empty() ? "" : ": ", d.message.c_str());
        }
        if (diags.empty()) std::fprintf(stderr, "nvasm: the build failed\n");
        return 1;
    }
    return 0;
}

// nvasm: builds a game project from its sources.
//
//   nvasm build SRC_DIR OUT_DIR [--pack] [--tables DIR]
//
// Compiles every *.nvs below SRC_DIR with the settings in SRC_DIR/project.cfg
// and the message overrides in SRC_DIR/messages.txt, copies the other files
// as resources (or packs everything into OUT_DIR/game.npf with --pack), and
// writes OUT_DIR ready for `nvrun OUT_DIR`. Errors name the file, line and
// column; the exit status is then 1 and OUT_DIR is left as it was.
#include <cstdio>
#include <string>
#include <string_view>

#include "nvasm/build.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: nvasm build SRC_DIR OUT_DIR [--pack] [--tables DIR]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::string_view(argv[1]) != "build") return Usage();
    std::string src, out;
    nv::BuildOptions options;
    for (int i = 2; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a == "--pack") options.pack = true;
        else if (a == "--tables" && i + 1 < argc) options.tablesDir = argv[++i];
        else if (!a.empty() && a[0] == '-') return Usage();
        else if (src.empty()) src = a;
        else if (out.empty()) out = a;
        else return Usage();
    }
    if (src.empty() || out.empty()) return Usage();
    std::vector<nv::Diagnostic> diags;
    if (!nv::BuildProjectFolder(src, out, options, &diags)) {
        for (const auto& d : diags) {
            if (d.line > 0) std::fprintf(stderr, "%s\n", d.Format().c_str());
            else std::fprintf(stderr, "%s%serror: %s\n", d.file.c_str(), d.file.empty() ? "" : ": ", d.message.c_str());
        }
        if (diags.empty()) std::fprintf(stderr, "nvasm: the build failed\n");
        return 1;
    }
    return 0;
}

// LoadProjectFile on a damaged pack: the input is written as the game
// folder's only pack, indexed, and every entry (up to 64) is loaded.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/report.h"
#include "core/run_flags.h"
#include "resource/file_access.h"
#include "resource/pack_index.h"

namespace {
// Discards reports so damaged packs produce no output.
void Quiet(int, const std::string&) {}

const std::string& Folder() {
    static const std::string folder = [] {
        char tmpl[] = "/tmp/nvrt-fuzz-pack-XXXXXX";
        const char* d = ::mkdtemp(tmpl);
        if (!d) std::abort();
        // The folder is made once per process; removing it at exit succeeds only because each run
        // unlinks its pack first.
        std::atexit([] { ::rmdir(Folder().c_str()); });
        return std::string(d);
    }();
    return folder;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = Folder() + "/data.npf";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    // Reports, run flags and file settings are reset each run so nothing from an earlier input
    // carries over, and the game folder points at the temporary folder holding only this pack.
    nv::ResetReports();
    nv::g_run = {};
    nv::g_report.present = &Quiet;
    nv::g_files = {};
    nv::g_files.gameFolder = Folder();
    if (nv::BuildPackIndex() == 0) {
        // At most 64 entries are loaded, keeping a run short on a large directory.
        const size_t n = std::min<size_t>(nv::g_packIndex.entryCount(), 64);
        for (size_t i = 0; i < n; ++i) {
            std::string name(nv::g_packIndex.entryName(i));
            nv::FileRef ref;
            nv::LoadProjectFile(ref, name, true, true);
            // A caller that located the entry itself.
            nv::FileRef direct;
            direct.source = nv::kSourcePack;
            direct.packNumber = nv::g_packIndex.packNumbers[i];
            // The locator is built from the index alone: position 100 with a 5-byte name gives
            // 107.
            direct.entryLocator = nv::g_packIndex.positions[i] + nv::g_packIndex.nameLengths[i] + 2;
            nv::LoadProjectFile(direct, name, false, false);
        }
    }
    ::unlink(path.c_str());
    return 0;
}

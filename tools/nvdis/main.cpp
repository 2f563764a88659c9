// nvdis: prints a compiled project back as source-language text.
//
//   nvdis PROJECT_DIR [-o SRC_DIR] [--tables DIR] [--plain]
//
// Reads the project the way the runtime does (loose files under nvbin or the
// packs in PROJECT_DIR) and prints a listing: settings, messages, labels and
// every script file as source with instruction numbers and lines in
// comments. With -o it writes a source folder instead, which `nvasm build`
// turns back into the same compiled files. Whatever cannot be read or
// reproduced is reported on stderr; the exit status is then 1.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "core/report.h"
#include "nvdis/disasm.h"
#include "resource/file_access.h"
#include "resource/pack_index.h"

namespace {

namespace fs = std::filesystem;

int Usage() {
    std::fprintf(stderr, "usage: nvdis PROJECT_DIR [-o SRC_DIR] [--tables DIR] [--plain]\n");
    return 2;
}

bool WriteText(const fs::path& path, const std::string& text) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

// A source name from the project is outside data: it must stay below the
// output folder.
bool SafeRelative(const std::string& name) {
    fs::path p(name);
    if (name.empty() || p.is_absolute()) return false;
    for (const auto& part : p)
        if (part == ".." || part == ".") return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string project, outDir, tablesDir;
    bool plain = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a == "-o" && i + 1 < argc) outDir = argv[++i];
        else if (a == "--tables" && i + 1 < argc) tablesDir = argv[++i];
        else if (a == "--plain") plain = true;
        else if (!a.empty() && a[0] == '-') return Usage();
        else if (project.empty()) project = a;
        else return Usage();
    }
    if (project.empty()) return Usage();

    std::string error;
    auto tables = nv::LoadLanguageTables(nv::StandardTablesDir(tablesDir), &error);
    if (!tables) {
        std::fprintf(stderr, "nvdis: %s\n", error.c_str());
        return 1;
    }
    nv::g_files.gameFolder = project;
    nv::g_report.present = [](int, const std::string&) {};  // problems are listed below instead
    nv::BuildPackIndex();
    nv::ResetReports();
    auto reader = [](const std::string& name) -> std::optional<std::vector<uint8_t>> {
        nv::FileRef ref;
        if (nv::LoadProjectFile(ref, name, false) != nv::kLoadOk) return std::nullopt;
        return std::move(ref.data);
    };
    nv::DisasmOptions options;
    options.listing = outDir.empty() && !plain;
    nv::Disassembly dis;
    bool ok = nv::DisassembleProject(reader, *tables, options, &dis);
    if (outDir.empty()) {
        if (plain) {
            for (const auto& f : dis.source.files) std::printf("# ==== %s\n%s", f.name.c_str(), f.text.c_str());
        } else {
            std::fputs(dis.listing.c_str(), stdout);
        }
    } else if (ok) {
        fs::path root(outDir);
        for (const auto& f : dis.source.files) {
            if (!SafeRelative(f.name)) {
                dis.problems.push_back(f.name + ": not written (the name leaves the output folder)");
                continue;
            }
            fs::path path = root / f.name;
            if (path.extension() != nv::kSourceExtension) path += nv::kSourceExtension;
            if (!WriteText(path, f.text)) dis.problems.push_back("cannot write " + path.string());
        }
        WriteText(root / nv::kSettingsFileName, dis.source.settings);
        if (!dis.source.messages.empty()) WriteText(root / nv::kMessagesFileName, dis.source.messages);
        if (!dis.commandsTsv.empty()) WriteText(root / nv::kOwnCommandsFileName, dis.commandsTsv);
    }
    for (const auto& p : dis.problems) std::fprintf(stderr, "nvdis: %s\n", p.c_str());
    return ok && dis.problems.empty() ? 0 : 1;
}

/*
 * Runs nvasm's half of the link with a waiting runtime, and writes the launcher through which the
 * runtime starts it. RunLinkMode checks the handshake block and compiles the project. It then
 * publishes the folder, file count and size in that block, waits for the runtime to make the files
 * block, and copies the packed files into it. WriteDevLauncher writes a shell script that execs
 * this nvasm in link mode on the absolute source folder.
 */
#include "nvasm/link_mode.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/bytes.h"
#include "debug/compiler_link.h"
#include "debug/link_blocks.h"
#include "nvasm/build.h"
#include "sys/posix/shared_block.h"

namespace nv {

namespace fs = std::filesystem;

namespace {

void SleepTenMs() { usleep(10 * 1000); }

// Quoted for sh: inside '…' only ' itself needs care.
std::string ShellQuoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

}  // namespace

int RunLinkMode(const LinkModeOptions& options) {
    SharedBlock handshake;
    // A missing block, a short one or another protocol word means no matching runtime is waiting.
    // The process then exits with 2 without touching the block.
    if (!OpenSharedBlock(kLinkBlockName, &handshake) || handshake.size < kLinkBlockSize ||
        LoadU32(handshake.data + kLinkProtocolAt) != kLinkProtocol) {
        CloseSharedBlock(&handshake);
        std::fprintf(stderr, "nvasm: no game is waiting for the compiler (link mode is started by nvrun)\n");
        return 2;
    }
    const std::span<uint8_t> block = handshake.bytes().first(kLinkBlockSize);

    ProjectFiles files;
    std::vector<std::string> resources;
    std::vector<Diagnostic> diags;
    // On compile errors nothing is stored in the handshake block, so the compiled word is never
    // set. Diagnostics without a line are printed as file: error: message.
    if (!CompileProjectFolder(options.srcDir, options.tablesDir, "", &files, &resources, &diags)) {
        for (const Diagnostic& d : diags) {
            if (d.line > 0) std::fprintf(stderr, "%s\n", d.Format().c_str());
            else std::fprintf(stderr, "%s%serror: %s\n", d.file.c_str(), d.file.empty() ? "" : ": ", d.message.c_str());
        }
        CloseSharedBlock(&handshake);
        return 1;
    }
    const std::vector<uint8_t> filesBlock = WriteLinkFiles(files);
    std::error_code ec;
    std::string project = fs::absolute(options.srcDir, ec).lexically_normal().string();
    // The folder that is handed over always ends in '/'.
    if (project.empty() || project.back() != '/') project += '/';
    // When the files block exceeds the limit, SetLinkFolder is not called and nothing is stored.
    if (filesBlock.size() > kLinkFilesSizeLimit || !SetLinkFolder(block, project)) {
        std::fprintf(stderr, "nvasm: the compiled project or its folder name is too large to hand over\n");
        CloseSharedBlock(&handshake);
        return 1;
    }
    // The count, size and result byte are written first; the compiled word is set last, after the
    // values it goes with.
    StoreU32(block.data() + kLinkFileCountAt, static_cast<uint32_t>(files.size()));
    StoreU32(block.data() + kLinkFilesSizeAt, static_cast<uint32_t>(filesBlock.size()));
    block[kLinkResultAt] = 1;
    StoreLinkWord(block, kLinkCompiledAt, 1);

    // The runtime answers once it has made the files block. It started us,
    // so it is our parent; if it goes away there is no one to wait for.
    const pid_t runtime = getppid();
    uint32_t waited = 0;
    // Polls every 10 ms, so the default runtimeWaitMs of 60000 allows up to 6000 polls. A changed
    // parent id means the runtime has ended and the process was given another parent.
    while (LoadLinkWord(block, kLinkRuntimeReadyAt) != 1) {
        if (getppid() != runtime || waited >= options.runtimeWaitMs) {
            std::fprintf(stderr, "nvasm: the game stopped waiting for the compiled files\n");
            CloseSharedBlock(&handshake);
            return 2;
        }
        SleepTenMs();
        waited += 10;
    }
    // The files block is made by the runtime under its own name. Its size is checked so that the
    // copy cannot run past its end.
    SharedBlock target;
    const bool opened = OpenSharedBlock(kLinkFilesBlockName, &target);
    const bool fits = opened && target.size >= filesBlock.size();
    if (fits) std::memcpy(target.data, filesBlock.data(), filesBlock.size());
    CloseSharedBlock(&target);
    CloseSharedBlock(&handshake);
    if (!fits) {
        std::fprintf(stderr, "nvasm: the game's block for the compiled files is missing or too small\n");
        return 2;
    }
    return 0;
}

// Fails when the source folder does not exist. The folders that lead to the launcher inside the
// game folder are created as needed.
bool WriteDevLauncher(const std::string& srcDir, const std::string& gameDir, const std::string& tablesDir,
                      const std::string& nvasmPath, std::string* error) {
    std::error_code ec;
    const fs::path src = fs::absolute(srcDir, ec).lexically_normal();
    if (ec || !fs::is_directory(src, ec)) {
        *error = srcDir + ": the source folder does not exist";
        return false;
    }
    const fs::path launcher = fs::path(gameDir) / kCompilerProgram;
    fs::create_directories(launcher.parent_path(), ec);
    if (ec) {
        *error = "cannot create " + launcher.parent_path().string() + ": " + ec.message();
        return false;
    }
    // exec replaces the shell with nvasm, so nvasm's parent is the runtime that started the
    // script, which RunLinkMode's getppid check relies on. "$@" passes on the runtime's arguments,
    // such as the word nv.
    std::string command = "exec " + ShellQuoted(nvasmPath) + " link " + ShellQuoted(src.string());
    if (!tablesDir.empty()) command += " --tables " + ShellQuoted(fs::absolute(tablesDir, ec).string());
    {
        std::ofstream out(launcher, std::ios::binary | std::ios::trunc);
        out << "#!/bin/sh\n"
               "# Written by `nvasm dev`: nvrun starts this before the game runs. It compiles\n"
               "# the sources below and hands the compiled files to nvrun.\n"
            << command << " \"$@\"\n";
        if (!out) {
            *error = "cannot write " + launcher.string();
            return false;
        }
    }
    // Mode 0755 makes the script executable, so the runtime can start it.
    if (chmod(launcher.c_str(), 0755) != 0) {
        *error = "cannot make " + launcher.string() + " executable";
        return false;
    }
    return true;
}

}  // namespace nv

#include "debug/compiler_link.h"

#include <filesystem>
#include <mutex>

#include "base/bytes.h"
#include "base/textconv.h"
#include "debug/link_blocks.h"
#include "resource/file_access.h"
#include "sys/posix/child_program.h"
#include "sys/posix/shared_block.h"
#include "sys/sys_ops.h"

namespace nv {

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kPollMs = 10;

void Tell(const char* utf8) {
    g_sys.dialogs.messageBox(Utf8ToSjis(utf8).value_or(""), "", SysButtons::Ok, SysIcon::None, 1);
}

int CommunicationFailure() {
    Tell("NARVELコンパイラとデータ通信が出来ませんでした。");
    return kLinkFailed;
}

std::string WithSlash(std::string s) {
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}

// Everything the link holds until it returns.
struct LinkHold {
    SharedBlock handshake;
    SharedBlock files;
    int64_t compiler = 0;
    ~LinkHold() {
        CloseSharedBlock(&files);
        CloseSharedBlock(&handshake);
    }
};

void WaitForEnd(int64_t compiler) {
    while (!ChildProgramEnded(compiler)) g_sys.clock.sleepMs(kPollMs);
}

// The compiled files become memory files (a private copy of the block).
bool TakeFiles(std::span<const uint8_t> block, uint32_t count) {
    const std::vector<uint8_t> copy(block.begin(), block.end());
    std::vector<LinkFileView> views;
    std::string error;
    if (!ReadLinkFiles(copy, count, &views, &error)) return false;
    std::vector<MemoryFile> files;
    files.reserve(views.size());
    for (const LinkFileView& v : views)
        files.push_back({std::string(v.name), std::vector<uint8_t>(v.data.begin(), v.data.end())});
    std::lock_guard lock(g_fileSourcesLock);
    g_fileSources.memoryFiles = std::move(files);
    return true;
}

}  // namespace

bool CompilerPresent(const std::string& gameFolder) {
    std::error_code ec;
    return fs::is_regular_file(fs::path(gameFolder) / kCompilerProgram, ec);
}

int RunCompilerLink(const CompilerLinkOptions& options, std::string* projectFolder) {
    std::error_code ec;
    fs::path gameFolder = fs::absolute(options.gameFolder, ec).lexically_normal();
    if (ec) return CommunicationFailure();
    const std::string programFolder = WithSlash(gameFolder.string());

    {
        std::lock_guard lock(g_fileSourcesLock);
        g_fileSources.memoryFiles.clear();
    }
    LinkHold hold;
    if (!CreateSharedBlock(kLinkBlockName, kLinkBlockSize, options.nameWaitMs, &hold.handshake))
        return CommunicationFailure();
    const std::span<uint8_t> handshake = hold.handshake.bytes();
    // A folder too long for the field goes as an empty text; the project
    // folder handed back empty then means the game folder.
    PrepareLinkBlock(handshake, programFolder);

    hold.compiler = StartChildProgram((gameFolder / kCompilerProgram).string(), {"nv"}, gameFolder.string());
    if (hold.compiler == 0) {
        CloseSharedBlock(&hold.handshake);
        Tell("NARVELコンパイラを起動できませんでした。");
        return kLinkEnd;
    }
    g_sys.clock.sleepMs(kPollMs);

    // The compiler signals that its results are ready, or ends without
    // (it shows its own errors).
    for (;;) {
        if (ChildProgramEnded(hold.compiler)) return kLinkEnd;
        if (LoadLinkWord(handshake, kLinkCompiledAt) == 1) break;
        g_sys.clock.sleepMs(kPollMs);
    }
    const uint32_t count = LoadU32(handshake.data() + kLinkFileCountAt);
    const size_t filesSize = LinkFilesSize(LoadU32(handshake.data() + kLinkFilesSizeAt));
    if (filesSize == 0 || !CreateSharedBlock(kLinkFilesBlockName, filesSize, options.nameWaitMs, &hold.files)) {
        WaitForEnd(hold.compiler);
        return CommunicationFailure();
    }
    StoreLinkWord(handshake, kLinkRuntimeReadyAt, 1);
    WaitForEnd(hold.compiler);

    // The compiler has ended: nothing writes the blocks any more. A failed
    // compile ends the run whatever its files block holds.
    if (handshake[kLinkResultAt] != 1) return kLinkEnd;
    if (count > 0 && !TakeFiles(hold.files.bytes(), count)) return CommunicationFailure();
    const std::string folder = LinkFolder(handshake);
    CloseSharedBlock(&hold.files);
    CloseSharedBlock(&hold.handshake);

    // The compiler runs in the game folder, so a relative project folder is
    // taken from there.
    fs::path project = folder.empty() ? gameFolder : gameFolder / folder;
    project = fs::absolute(project, ec).lexically_normal();
    if (ec || !fs::is_directory(project, ec)) return CommunicationFailure();
    fs::current_path(project, ec);
    if (ec) return CommunicationFailure();
    *projectFolder = WithSlash(project.string());
    return kLinkOk;
}

}  // namespace nv

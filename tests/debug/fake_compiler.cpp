/*
 * Lets the test binary run as a fake compiler process instead of running tests. A static
 * initializer checks NV_FAKE_COMPILER, rebuilds argv from /proc/self/cmdline and calls
 * RunFakeCompiler, which never returns. RunFakeCompiler logs what it sees, fills the shared
 * handshake block (file count, files size, result, optional folder) and then raises the compiled
 * word. It then waits for the runtime's ready word and copies the serialized files into the second
 * shared block. WriteFakeCompiler writes the plan file and the shell launcher that start this
 * path, and ReadFakeCompilerLog parses the log left behind.
 */
#include "debug/fake_compiler.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "base/bytes.h"
#include "debug/link_blocks.h"
#include "sys/posix/shared_block.h"

namespace nv::test {

namespace fs = std::filesystem;

namespace {

// Splits each line at its first '=', so a value may itself contain '='. Lines without '=' are
// skipped, a repeated key keeps its last value, and an unreadable file gives an empty map.
std::map<std::string, std::string> ReadPlan(const char* path) {
    std::map<std::string, std::string> plan;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos) plan[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return plan;
}

// Gathers every regular file under dir, recursively. Each name is relative to dir with '/' turned
// into '\', so dir/nvbin/a.nbn becomes nvbin\a.nbn. An empty dir means no files, and the order is
// whatever the directory iterator yields.
std::vector<std::pair<std::string, std::vector<uint8_t>>> FilesBelow(const std::string& dir) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    if (dir.empty()) return files;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        std::string name = fs::relative(e.path(), dir).generic_string();
        for (char& c : name)
            if (c == '/') c = '\\';
        std::ifstream in(e.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        files.emplace_back(name, std::move(bytes));
    }
    return files;
}

// Logs the block's permission bits in octal and its inode, suffixed by tag, so a test can compare
// the two blocks' modes and tell whether they are the same file.
void LogShape(std::ofstream& log, const char* tag, const SharedBlock& b) {
    struct stat st{};
    fstat(b.fd, &st);
    char mode[16];
    std::snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(st.st_mode & 07777));
    log << "mode" << tag << "=" << mode << "\nino" << tag << "=" << st.st_ino << "\n";
}

[[noreturn]] void RunFakeCompiler(int argc, char** argv, const char* planPath) {
    const auto plan = ReadPlan(planPath);
    // A missing key reads as an empty string, which the steps below treat as not set.
    auto get = [&](const char* key) {
        const auto it = plan.find(key);
        return it == plan.end() ? std::string() : it->second;
    };
    // With no log key the stream opens an empty path and fails, so every write to it is dropped.
    std::ofstream log(get("log"));
    // The runtime's argv[0] reaches the launcher as $0; the rest are ours.
    if (const char* arg0 = std::getenv("NV_FAKE_ARG0")) log << "arg=" << arg0 << "\n";
    for (int i = 1; i < argc; ++i) log << "arg=" << argv[i] << "\n";
    char cwd[PATH_MAX] = {};
    if (getcwd(cwd, sizeof cwd)) log << "cwd=" << cwd << "\n";
    SharedBlock handshake;
    // Exit code 9 marks a missing handshake block, distinct from 8 (no answer) and 7 (no files
    // block) below.
    if (!OpenSharedBlock(kLinkBlockName, &handshake)) {
        log << "error=no handshake block\n";
        std::_Exit(9);
    }
    const std::span<uint8_t> block = handshake.bytes();
    // Records the protocol word and folder as the runtime prepared them, before anything here
    // changes the block.
    log << "protocol=" << LoadU32(block.data() + kLinkProtocolAt) << "\nfolder=" << LinkFolder(block) << "\n";
    LogShape(log, "1", handshake);
    // Flushed here because the _Exit calls below skip stream destructors, and the early mode must
    // still leave this part of the log.
    log.flush();
    const std::string mode = get("mode");
    // early ends after logging, without writing any field or raising the compiled word.
    if (mode == "early") std::_Exit(3);

    const auto files = FilesBelow(get("files"));
    const std::vector<uint8_t> filesBlock = WriteLinkFiles(files);
    // A count key overrides the real number of files, so a test can state a count that disagrees
    // with the files block. std::stoul throws on a non-numeric value.
    const std::string count = get("count");
    StoreU32(block.data() + kLinkFileCountAt,
             count.empty() ? static_cast<uint32_t>(files.size()) : static_cast<uint32_t>(std::stoul(count)));
    StoreU32(block.data() + kLinkFilesSizeAt, static_cast<uint32_t>(filesBlock.size()));
    // Only mode ok reports success; fail and any other value store 0.
    block[kLinkResultAt] = mode == "ok" ? 1 : 0;
    // Written whenever the key exists, even with an empty value; an absent key leaves the
    // runtime's folder as it was.
    if (plan.count("folder")) SetLinkFolder(block, get("folder"));
    // Raised only after count, size, result and folder are all stored, since it tells the runtime
    // those fields are ready.
    StoreLinkWord(block, kLinkCompiledAt, 1);
    // Polls every 10 ms and counts milliseconds in waited, so after about 20 s without the ready
    // word the process ends with code 8.
    for (int waited = 0; LoadLinkWord(block, kLinkRuntimeReadyAt) != 1; waited += 10) {
        if (waited > 20000) {
            log << "error=the runtime did not answer\n";
            std::_Exit(8);
        }
        usleep(10000);
    }
    SharedBlock target;
    if (!OpenSharedBlock(kLinkFilesBlockName, &target)) {
        log << "error=no files block\n";
        std::_Exit(7);
    }
    log << "size2=" << target.size << "\n";
    LogShape(log, "2", target);
    // Copies only when there are files and the block can hold them all; a smaller block gets
    // nothing, and the size2 line shows why.
    if (!filesBlock.empty() && target.size >= filesBlock.size())
        std::memcpy(target.data, filesBlock.data(), filesBlock.size());
    log.close();
    // _Exit ends the process before any test can run in it; the runtime sees exit code 0.
    std::_Exit(0);
}

// Runs before the tests when this binary was started as the fake compiler.
const bool g_actingAsCompiler = [] {
    // An unset or empty variable means an ordinary test run.
    const char* plan = std::getenv("NV_FAKE_COMPILER");
    if (!plan || !*plan) return false;
    // The arguments are read back NUL-separated from /proc/self/cmdline because a static
    // initializer has no access to main's argv.
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> args;
    std::string arg;
    while (std::getline(cmdline, arg, '\0')) args.push_back(arg);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    // Never returns, so this process runs no tests.
    RunFakeCompiler(static_cast<int>(argv.size()), argv.data(), plan);
}();

}  // namespace

// Writes the plan as key=value lines beside a shell launcher. The launcher reruns this very test
// binary with NV_FAKE_COMPILER naming the plan and NV_FAKE_ARG0 carrying the launcher's $0.
void WriteFakeCompiler(const fs::path& game, const std::map<std::string, std::string>& plan) {
    const fs::path launcher = game / "system" / "VOZiz" / "VOZiz";
    fs::create_directories(launcher.parent_path());
    const fs::path planFile = launcher.parent_path() / "plan.txt";
    {
        std::ofstream out(planFile);
        for (const auto& [k, v] : plan) out << k << "=" << v << "\n";
    }
    char self[PATH_MAX] = {};
    // readlink writes no terminator, so one byte is held back and the zeroed buffer supplies it.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    {
        std::ofstream out(launcher);
        // exec replaces the shell, so the process the runtime started is the test binary itself.
        // "$@" passes the arguments on unchanged.
        out << "#!/bin/sh\nNV_FAKE_COMPILER='" << planFile.string() << "' NV_FAKE_ARG0=\"$0\" exec '" << self
            << "' \"$@\"\n";
    }
    // The launcher must be executable by its owner for the runtime to start it.
    fs::permissions(launcher, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

// A multimap because keys repeat, such as one arg line per argument, and equal keys keep their
// file order.
std::multimap<std::string, std::string> ReadFakeCompilerLog(const fs::path& log) {
    std::multimap<std::string, std::string> out;
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos) out.emplace(line.substr(0, eq), line.substr(eq + 1));
    }
    return out;
}

}  // namespace nv::test

// The compiler link against a fake compiler (debug/fake_compiler.h): the
// link is run in this process, so the memory files, the current directory
// and the message boxes can be looked at directly.
#include "debug/compiler_link.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/textconv.h"
#include "debug/fake_compiler.h"
#include "debug/link_blocks.h"
#include "resource/file_access.h"
#include "sys/headless/headless_sys.h"
#include "support/process.h"
#include "sys/posix/shared_block.h"

namespace nv {
namespace {

namespace fs = std::filesystem;
using test::ReadFakeCompilerLog;
using test::WriteFakeCompiler;

class CompilerLink : public ::testing::Test {
protected:
    void SetUp() override {
        UseHeadlessSys(false);
        g_headless.logBoxes = false;
        g_headless.boxLog.clear();
        dir_ = fs::temp_directory_path() / ("nvrt_link_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(game());
        cwd_ = fs::current_path();
    }
    void TearDown() override {
        fs::current_path(cwd_);
        fs::remove_all(dir_);
        std::lock_guard lock(g_fileSourcesLock);
        g_fileSources.memoryFiles.clear();
    }
    fs::path game() const { return dir_ / "game"; }
    fs::path log() const { return dir_ / "compiler.log"; }

    int Link(std::string* project) {
        CompilerLinkOptions o;
        o.gameFolder = game().string();
        return RunCompilerLink(o, project);
    }

    fs::path dir_, cwd_;
};

// A block the link made is gone: the name is free, or names an object a
// link running beside this one made since.
void ExpectRemoved(const char* name, const std::string& ino) {
    const int fd = shm_open(name, O_RDONLY, 0);
    if (fd < 0) return;
    struct stat st{};
    fstat(fd, &st);
    close(fd);
    EXPECT_NE(std::to_string(st.st_ino), ino) << name << " was left behind";
}

TEST_F(CompilerLink, HandsOverFilesAndAnotherProjectFolder) {
    fs::create_directories(dir_ / "files" / "nvbin");
    std::ofstream(dir_ / "files" / "nvbin" / "nvc.nbn") << "compiled";
    std::ofstream(dir_ / "files" / "readme.txt") << "";
    fs::create_directories(dir_ / "project");
    WriteFakeCompiler(game(), {{"mode", "ok"}, {"files", (dir_ / "files").string()},
                               {"folder", (dir_ / "project").string()}, {"log", log().string()}});
    std::string project;
    ASSERT_EQ(Link(&project), kLinkOk) << test::ReadAll(log());
    EXPECT_EQ(project, (dir_ / "project").string() + "/");
    EXPECT_EQ(fs::current_path(), dir_ / "project");
    EXPECT_TRUE(g_headless.boxLog.empty());

    // The files became memory files, and LoadProjectFile finds them first.
    ASSERT_EQ(g_fileSources.memoryFiles.size(), 2u);
    fs::create_directories(game() / "nvbin");
    std::ofstream(game() / "nvbin" / "nvc.nbn") << "loose";
    g_files = FileAccessPaths{};
    g_files.gameFolder = game().string();
    FileRef ref;
    ASSERT_EQ(LoadProjectFile(ref, "NVBIN\\nvc.nbn"), kLoadOk);
    EXPECT_EQ(ref.source, kSourceMemory);
    EXPECT_EQ(std::string(ref.data.begin(), ref.data.end()), "compiled");

    // What the compiler saw: started as the described program with "nv", in
    // the game folder, with the protocol, the game folder and owner-only
    // blocks; the files block exactly as large as it asked.
    const auto seen = ReadFakeCompilerLog(log());
    std::vector<std::string> args;
    for (auto [it, end] = seen.equal_range("arg"); it != end; ++it) args.push_back(it->second);
    EXPECT_EQ(args, (std::vector<std::string>{(game() / "system/VOZiz/VOZiz").string(), "nv"}));
    EXPECT_EQ(seen.find("cwd")->second, game().string());
    EXPECT_EQ(seen.find("protocol")->second, "470");
    EXPECT_EQ(seen.find("folder")->second, game().string() + "/");
    EXPECT_EQ(seen.find("mode1")->second, "600");
    EXPECT_EQ(seen.find("mode2")->second, "600");
    EXPECT_EQ(seen.find("size2")->second, std::to_string(4 + 13 + 4 + 8 + 4 + 10 + 4 + 0));
    ExpectRemoved(kLinkBlockName, seen.find("ino1")->second);
    ExpectRemoved(kLinkFilesBlockName, seen.find("ino2")->second);
}

TEST_F(CompilerLink, NoFilesStillMakesTheSixteenByteBlock) {
    WriteFakeCompiler(game(), {{"mode", "ok"}, {"log", log().string()}});
    std::string project;
    ASSERT_EQ(Link(&project), kLinkOk) << test::ReadAll(log());
    const auto seen = ReadFakeCompilerLog(log());
    EXPECT_EQ(seen.find("size2")->second, "16");
    EXPECT_TRUE(g_fileSources.memoryFiles.empty());
    // The folder came back as the runtime wrote it: the game folder.
    EXPECT_EQ(project, game().string() + "/");
    EXPECT_EQ(fs::current_path(), game());
}

TEST_F(CompilerLink, FailedCompilesAndCompilersThatEndEarlyEndQuietly) {
    for (const char* mode : {"fail", "early"}) {
        SCOPED_TRACE(mode);
        fs::create_directories(dir_ / "files");
        std::ofstream(dir_ / "files" / "x") << "x";
        WriteFakeCompiler(game(), {{"mode", mode}, {"files", (dir_ / "files").string()}, {"log", log().string()}});
        std::string project;
        EXPECT_EQ(Link(&project), kLinkEnd) << test::ReadAll(log());
        EXPECT_TRUE(g_headless.boxLog.empty());
        EXPECT_TRUE(g_fileSources.memoryFiles.empty());
        EXPECT_EQ(fs::current_path(), cwd_);
        const auto seen = ReadFakeCompilerLog(log());
        ExpectRemoved(kLinkBlockName, seen.find("ino1")->second);
        if (std::string(mode) == "fail") ExpectRemoved(kLinkFilesBlockName, seen.find("ino2")->second);
    }
}

TEST_F(CompilerLink, MessagesWhenTheCompilerOrTheBlocksCannotBeUsed) {
    // A compiler that is not a program cannot be started.
    fs::create_directories(game() / "system" / "VOZiz");
    std::ofstream(game() / "system" / "VOZiz" / "VOZiz") << "not a program";
    fs::permissions(game() / "system" / "VOZiz" / "VOZiz", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(CompilerPresent(game().string()));
    std::string project;
    EXPECT_EQ(Link(&project), kLinkEnd);
    ASSERT_EQ(g_headless.boxLog.size(), 1u);
    EXPECT_EQ(g_headless.boxLog[0], "|NARVELコンパイラを起動できませんでした。|ok");

    // A files block that does not hold the files the compiler counts, and a
    // project folder that does not exist, are communication failures.
    fs::create_directories(dir_ / "files");
    std::ofstream(dir_ / "files" / "a") << "a";
    const std::map<std::string, std::string> broken[] = {
        {{"mode", "ok"}, {"files", (dir_ / "files").string()}, {"count", "5"}, {"log", log().string()}},
        {{"mode", "ok"}, {"files", (dir_ / "files").string()}, {"folder", (dir_ / "missing").string()},
         {"log", log().string()}},
    };
    for (const auto& plan : broken) {
        g_headless.boxLog.clear();
        WriteFakeCompiler(game(), plan);
        EXPECT_EQ(Link(&project), kLinkFailed);
        ASSERT_EQ(g_headless.boxLog.size(), 1u);
        EXPECT_EQ(g_headless.boxLog[0], "|NARVELコンパイラとデータ通信が出来ませんでした。|ok");
        EXPECT_EQ(fs::current_path(), cwd_);
    }

    EXPECT_FALSE(CompilerPresent((dir_ / "nothing").string()));
}

TEST_F(CompilerLink, ABlockLeftByARunThatDiedIsReplaced) {
    // A child makes the handshake block and dies without removing it.
    const pid_t child = fork();
    if (child == 0) {
        SharedBlock b;
        std::_Exit(CreateSharedBlock(kLinkBlockName, kLinkBlockSize, 30000, &b) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    WriteFakeCompiler(game(), {{"mode", "ok"}, {"log", log().string()}});
    std::string project;
    EXPECT_EQ(Link(&project), kLinkOk) << test::ReadAll(log());
    EXPECT_TRUE(g_headless.boxLog.empty());
}

}  // namespace
}  // namespace nv

/*
 * Checks how PosixTextEditor picks an editor command line: VISUAL first, then EDITOR, then the
 * desktop default for text/plain, and an empty result when none is found. The test builds stub
 * executables, a mimeapps.list and a .desktop entry under a temp directory, points PATH and the
 * XDG variables at them through ScopedEnv, and compares the returned argument vectors case by
 * case.
 */
#include "sys/posix/text_editor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

namespace nv {
namespace {

namespace fs = std::filesystem;

// Sets environment variables for one test and puts them back afterwards.
class ScopedEnv {
public:
    // Only the first Set of a name saves its old value, so the repeated Sets in the loop still
    // restore the value from before the test; nullopt means unset, both when saving and when
    // applying.
    void Set(const char* name, const std::optional<std::string>& value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    // Each saved name ends with its pre-test value, or is unset if it had none.
    ~ScopedEnv() {
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// Writes a shell stub with owner read, write and execute, so the lookup finds an existing
// executable file.
void MakeProgram(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "#!/bin/sh\n";
    fs::permissions(p, fs::perms::owner_all);
}

TEST(TextEditor, VisualThenEditorThenTheDesktopDefault) {
    // The pid in the name keeps concurrent runs apart; remove_all clears anything left by an
    // earlier run.
    const fs::path dir = fs::temp_directory_path() / ("nvrt_editor_" + std::to_string(getpid()));
    fs::remove_all(dir);
    MakeProgram(dir / "bin" / "vim");
    MakeProgram(dir / "bin" / "sakura.exe");
    MakeProgram(dir / "apps" / "geany");
    // The desktop: text/plain -> a missing application first, then geany.
    fs::create_directories(dir / "config");
    // Mixed \n and \r\n endings, spaces around '=' and a leading [Added Associations] entry. The
    // last case expects the lookup to pass over the entries that have no .desktop file and land on
    // the one written below.
    std::ofstream(dir / "config" / "mimeapps.list")
        << "[Added Associations]\ntext/plain=wrong.desktop;\n"
           "[Default Applications]\r\ntext/html=web.desktop\r\ntext/plain = gone.desktop;geany.desktop;\r\n";
    fs::create_directories(dir / "data" / "applications");
    // The expected result keeps only the [Desktop Entry] Exec: %F is dropped and the action's
    // Exec=other is not used.
    std::ofstream(dir / "data" / "applications" / "geany.desktop")
        << "[Desktop Entry]\nName=Geany\nExec=" << (dir / "apps" / "geany").string() << " --new-instance %F\n"
        << "[Desktop Action New]\nExec=other\n";

    ScopedEnv env;
    env.Set("PATH", (dir / "bin").string() + ":/nonexistent");
    env.Set("XDG_CONFIG_HOME", (dir / "config").string());
    // The DIRS variables point at a path that does not exist, so only the files written here can
    // be found.
    env.Set("XDG_CONFIG_DIRS", (dir / "none").string());
    env.Set("XDG_DATA_HOME", (dir / "data").string());
    env.Set("XDG_DATA_DIRS", (dir / "none").string());
    struct Case {
        std::optional<std::string> visual, editor;
        std::vector<std::string> want;
    } cases[] = {
        {"vim", "sakura.exe", {(dir / "bin" / "vim").string()}},
        {"vim -f", std::nullopt, {(dir / "bin" / "vim").string(), "-f"}},
        {std::nullopt, (dir / "bin" / "sakura.exe").string(), {(dir / "bin" / "sakura.exe").string()}},
        {"", "sakura.exe", {(dir / "bin" / "sakura.exe").string()}},
        // A program that is not there is passed over.
        {"nothing-here", "sakura.exe", {(dir / "bin" / "sakura.exe").string()}},
        {std::nullopt, std::nullopt, {(dir / "apps" / "geany").string(), "--new-instance"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.visual.value_or("(unset)") + " / " + c.editor.value_or("(unset)"));
        env.Set("VISUAL", c.visual);
        env.Set("EDITOR", c.editor);
        // A bare name is resolved through PATH to a full path, extra words become further
        // arguments, and an empty VISUAL counts as unset.
        EXPECT_EQ(PosixTextEditor(), c.want);
    }
    // No editor anywhere.
    env.Set("VISUAL", std::nullopt);
    env.Set("EDITOR", std::nullopt);
    // Moving XDG_CONFIG_HOME hides mimeapps.list, leaving no source of an editor.
    env.Set("XDG_CONFIG_HOME", (dir / "none").string());
    EXPECT_TRUE(PosixTextEditor().empty());
    fs::remove_all(dir);
}

}  // namespace
}  // namespace nv

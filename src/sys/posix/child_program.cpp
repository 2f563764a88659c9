/*
 * Finds and starts child programs, then polls them until they end. FindProgram turns a bare name
 * into a path from $PATH, which StartChildProgram needs because posix_spawn runs the path it is
 * given without searching. StartChildProgram returns the process id that ChildProgramEnded later
 * takes, with 0 standing for a failed start.
 */
#include "sys/posix/child_program.h"

#include <spawn.h>
#include <sys/wait.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

extern char** environ;

namespace nv {

std::string FindProgram(const std::string& program) {
    if (program.empty()) return "";
    if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0 ? program : "";
    const char* path = std::getenv("PATH");
    // An unset or empty PATH falls back to this fixed list.
    const std::string_view dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = dirs.find(':', start);
        if (end == std::string_view::npos) end = dirs.size();
        // Empty entries, as in "a::b" or a leading colon, are skipped rather than read as the
        // current folder.
        if (end > start) {
            const std::string candidate = std::string(dirs.substr(start, end - start)) + "/" + program;
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        // Moving one past the colon; after the last entry start becomes dirs.size() + 1 and the
        // loop ends.
        start = end + 1;
    }
    return "";
}

int64_t StartChildProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::string& folder) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return 0;
    // Descriptors 3 and up are closed in the child, so only 0, 1 and 2 are inherited.
    bool ok = posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
    if (ok && !folder.empty()) ok = posix_spawn_file_actions_addchdir_np(&actions, folder.c_str()) == 0;
    pid_t pid = 0;
    if (ok) ok = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return ok ? pid : 0;
}

bool ChildProgramEnded(int64_t id) {
    // Ids of 0 or below, including the 0 a failed start returns, count as ended.
    if (id <= 0) return true;
    int status = 0;
    const pid_t r = waitpid(static_cast<pid_t>(id), &status, WNOHANG);
    // With WNOHANG, 0 means the child is still running.
    if (r == 0) return false;
    // r == id: reaped now. ECHILD: the system reaped it already (the
    // program ignores SIGCHLD) or it is not our child any more.
    return r > 0 || errno == ECHILD;
}

}  // namespace nv

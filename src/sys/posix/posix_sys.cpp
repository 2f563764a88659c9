/*
 * Gives the POSIX clock, user folders, program launch and a single-instance lock. Launching and
 * opening documents go through StartChildProgram, and PosixProgramEnded polls the ids they return.
 * The instance lock keeps its state in g_instance: PosixAcquireInstance fills it,
 * PosixTakeActivationRequest polls its listening socket, and PosixReleaseInstance or
 * PosixForgetInstance empty it so a later acquire starts over.
 */
#include "sys/posix/posix_sys.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/zutil.h"
#include "sys/posix/child_program.h"
#include "sys/posix/text_editor.h"

extern char** environ;

namespace nv {

uint32_t PosixNowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The millisecond count is cut to 32 bits, so it wraps about every 49.7 days (2^32 ms).
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                                 static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

void PosixSleepMs(uint32_t ms) {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    // For example ms = 1500 adds 1 s and 500000000 ns; if the nanoseconds then reach 1000000000,
    // one second is carried.
    deadline.tv_sec += ms / 1000;
    deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    // The deadline is absolute, so a sleep cut short by a signal resumes toward the same end time
    // instead of starting over.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

std::string PosixProgramPath() {
    char buf[4096];
    // readlink writes no terminating zero, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
}

namespace {

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    // An unset or empty HOME falls back to /tmp.
    return home && *home ? home : "/tmp";
}

std::string EnvOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

}  // namespace

std::string PosixUserDataFolder() { return EnvOr("XDG_DATA_HOME", HomeFolder() + "/.local/share"); }
std::string PosixDocumentsFolder() { return EnvOr("XDG_DOCUMENTS_DIR", HomeFolder() + "/Documents"); }

int PosixProcessorCount() {
    const unsigned n = std::thread::hardware_concurrency();
    // hardware_concurrency returns 0 when it cannot tell; that is reported as one processor.
    return n == 0 ? 1 : static_cast<int>(n);
}

// A child that is not waited for does not stay a zombie: the program entry
// sets SIGCHLD to SIG_IGN, and PosixProgramEnded copes with that.
int64_t PosixLaunch(const std::string& program, const std::vector<std::string>& args, const std::string& folder) {
    return StartChildProgram(program, args, folder);
}

int64_t PosixOpenDocument(const std::string& target, const std::string& folder) {
    const char* named = std::getenv("NV_OPENER");
    std::string opener = named && *named ? named : "xdg-open";
    // posix_spawn does not search $PATH, so a bare name is resolved here; a name containing '/' is
    // used as it stands.
    if (opener.find('/') == std::string::npos) opener = FindProgram(opener);
    if (opener.empty()) return 0;
    return StartChildProgram(opener, {target}, folder);
}

bool PosixProgramEnded(int64_t id) { return ChildProgramEnded(id); }

std::string PosixAssociatedProgram(const std::string& file) {
    const std::string type = PosixMimeTypeOf(file);
    if (type.empty()) return {};
    const std::vector<std::string> app = PosixDefaultApplication(type);
    // The first word of the application's Exec line, which is its program's path.
    return app.empty() ? std::string() : app[0];
}

// ---- single instance --------------------------------------------------------

namespace {

struct InstanceLock {
    int lockFd = -1;
    int listenFd = -1;
    std::string lockPath, socketPath;
};
InstanceLock g_instance;

// The instance name is hashed with Crc32 and printed as eight hex digits after "/nvrt-" under the
// instance folder; the lock and socket paths add ".lock" and ".sock" to this base.
std::string InstanceBase(std::string_view instance) {
    const uint32_t h = Crc32(instance);
    char name[64];
    std::snprintf(name, sizeof name, "/nvrt-%08x", h);
    return PosixInstanceFolder() + name;
}

bool FillAddress(const std::string& path, sockaddr_un* addr) {
    std::memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    // The path must be shorter than sun_path so the zeroed byte after it ends the string; a longer
    // path fails.
    if (path.size() >= sizeof addr->sun_path) return false;
    std::memcpy(addr->sun_path, path.data(), path.size());
    return true;
}

}  // namespace

std::string PosixInstanceFolder() {
    const char* dir = std::getenv("NV_INSTANCE_DIR");
    if (dir && *dir) return dir;
    return EnvOr("XDG_RUNTIME_DIR", "/tmp");
}

SysInstance PosixAcquireInstance(std::string_view instance) {
    // A second acquire in the same process reports First without touching the files again.
    if (g_instance.lockFd >= 0) return SysInstance::First;  // already ours
    const std::string base = InstanceBase(instance);
    const std::string lockPath = base + ".lock";
    const std::string socketPath = base + ".sock";
    const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return SysInstance::Failed;
    // LOCK_NB makes a lock held by another copy fail at once instead of blocking.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        // Only the lock being held leads on to the activation request; any other failure is
        // Failed.
        if (errno != EWOULDBLOCK) return SysInstance::Failed;
        // Another copy holds the lock: ask it to come forward.
        sockaddr_un addr{};
        const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (s >= 0 && FillAddress(socketPath, &addr) &&
            connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            const char msg = 'A';
            (void)!write(s, &msg, 1);
        }
        if (s >= 0) close(s);
        // OtherRunning is returned even when the connection or the write fails.
        return SysInstance::OtherRunning;
    }
    g_instance.lockFd = fd;
    g_instance.lockPath = lockPath;
    g_instance.socketPath = socketPath;
    // The lock is ours, so any socket file left is stale.
    unlink(socketPath.c_str());
    sockaddr_un addr{};
    // Non-blocking, so the accept loop in PosixTakeActivationRequest ends when no connection is
    // pending instead of waiting.
    const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s >= 0 && FillAddress(socketPath, &addr) &&
        bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(s, 4) == 0) {
        // Restricts the socket to this user whatever the umask gave it at bind.
        chmod(socketPath.c_str(), 0600);
        g_instance.listenFd = s;
    } else if (s >= 0) {
        close(s);  // activation of this copy is then unavailable; the lock still holds
    }
    return SysInstance::First;
}

void PosixReleaseInstance() {
    if (g_instance.listenFd >= 0) {
        close(g_instance.listenFd);
        unlink(g_instance.socketPath.c_str());
    }
    if (g_instance.lockFd >= 0) {
        // The lock file stays: removing it could let a third copy lock a new
        // file while a second still holds the old one.
        close(g_instance.lockFd);
    }
    // Resetting the record lets a later PosixAcquireInstance start afresh.
    g_instance = InstanceLock{};
}

// The descriptors are dropped from the record without being closed.
void PosixForgetInstance() { g_instance = InstanceLock{}; }

bool PosixTakeActivationRequest() {
    if (g_instance.listenFd < 0) return false;
    bool any = false;
    // Every pending connection is accepted and closed in one call, so several requests since the
    // last poll give a single true.
    for (;;) {
        const int c = accept4(g_instance.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) break;
        // Any connection is a request; the byte is not needed. The peer is a
        // local process of the same user (the socket is mode 0600).
        close(c);
        any = true;
    }
    return any;
}

}  // namespace nv

#include "sys/posix/shared_block.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace nv {

namespace {

void SleepTenMs() {
    timespec ts{0, 10 * 1000 * 1000};
    nanosleep(&ts, nullptr);
}

// The lock that makes one link at a time of this user use `name`. The lock
// object stays when the block is closed: removing it could let a third run
// lock a new object while a second still holds the old one.
int LockName(std::string_view name, uint32_t waitMs) {
    const std::string lockName = "/nvrt-" + std::to_string(geteuid()) + "-" + std::string(name.substr(1)) + ".lock";
    const int fd = shm_open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct stat st{};
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid()) {
        close(fd);
        return -1;
    }
    for (uint32_t waited = 0;; waited += 10) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
        if (errno != EWOULDBLOCK || waited >= waitMs) break;
        SleepTenMs();
    }
    close(fd);
    return -1;
}

bool Map(SharedBlock* b, size_t size) {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, b->fd, 0);
    if (p == MAP_FAILED) return false;
    b->data = static_cast<uint8_t*>(p);
    b->size = size;
    return true;
}

}  // namespace

bool CreateSharedBlock(std::string_view name, size_t size, uint32_t waitMs, SharedBlock* out) {
    *out = SharedBlock{};
    if (name.size() < 2 || name[0] != '/' || size == 0) return false;
    SharedBlock b;
    b.name = std::string(name);
    b.lockFd = LockName(name, waitMs);
    if (b.lockFd < 0) return false;
    b.fd = shm_open(b.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (b.fd < 0 && errno == EEXIST) {
        // We hold the name's lock, so an object of ours is left over from a
        // run that died. Another user's object stays where it is.
        const int old = shm_open(b.name.c_str(), O_RDONLY | O_CLOEXEC, 0);
        struct stat st{};
        const bool ours = old >= 0 && fstat(old, &st) == 0 && st.st_uid == geteuid();
        if (old >= 0) close(old);
        if (ours && shm_unlink(b.name.c_str()) == 0)
            b.fd = shm_open(b.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }
    if (b.fd < 0) {
        b.name.clear();
        CloseSharedBlock(&b);
        return false;
    }
    // The mode is set again in case the process's umask took bits away;
    // ftruncate gives a zero-filled object.
    if (fchmod(b.fd, 0600) != 0 || ftruncate(b.fd, static_cast<off_t>(size)) != 0 || !Map(&b, size)) {
        CloseSharedBlock(&b);
        return false;
    }
    *out = std::move(b);
    return true;
}

bool OpenSharedBlock(std::string_view name, SharedBlock* out) {
    *out = SharedBlock{};
    SharedBlock b;
    b.fd = shm_open(std::string(name).c_str(), O_RDWR | O_CLOEXEC, 0);
    if (b.fd < 0) return false;
    struct stat st{};
    if (fstat(b.fd, &st) != 0 || st.st_uid != geteuid() || st.st_size <= 0 ||
        !Map(&b, static_cast<size_t>(st.st_size))) {
        CloseSharedBlock(&b);
        return false;
    }
    *out = std::move(b);
    return true;
}

void CloseSharedBlock(SharedBlock* b) {
    if (b->data) munmap(b->data, b->size);
    if (b->fd >= 0) close(b->fd);
    if (!b->name.empty()) shm_unlink(b->name.c_str());
    if (b->lockFd >= 0) close(b->lockFd);
    *b = SharedBlock{};
}

}  // namespace nv

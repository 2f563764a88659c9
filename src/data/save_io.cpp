/*
 * Carries out the disk side of the save commands: writing a complete file image through a
 * temporary file and a rename, reading a whole file into memory, and opening a file as a
 * positioned-read SaveSource. WriteFileAtomically makes every open, write, flush, rename and
 * removal through g_saveFileOps, while the two readers call the operating system directly. An
 * FdSaveSource's read function finds its descriptor through a pointer to the struct's own fd
 * member, so the struct must stay at one address from OpenSaveSource until CloseSaveSource.
 */
#include "data/save_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace nv {

SaveFileOps PosixSaveFileOps() {
    SaveFileOps ops;
    ops.open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); };
    ops.write = [](int fd, const void* data, size_t n) { return ::write(fd, data, n); };
    ops.fsync = [](int fd) { return ::fsync(fd); };
    ops.close = [](int fd) { return ::close(fd); };
    ops.rename = [](const char* from, const char* to) { return ::rename(from, to); };
    ops.unlink = [](const char* path) { return ::unlink(path); };
    ops.mkdir = [](const char* path, mode_t mode) { return ::mkdir(path, mode); };
    return ops;
}

int WriteFileAtomically(const std::string& folder, const std::string& path,
                        std::span<const uint8_t> bytes) {
    const SaveFileOps& ops = g_saveFileOps;
    const std::string tmp = path + ".tmp";
    int fd = ops.open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    // A failing call that leaves errno at 0 still yields a nonzero result, EIO, so the caller
    // never mistakes a failure for success.
    if (fd < 0) return errno ? errno : EIO;
    int err = 0;
    size_t done = 0;
    while (done < bytes.size()) {
        size_t n = bytes.size() - done;
        // At most kSaveWriteChunk (1 MiB) goes to one call; a 3 MiB image takes at least three
        // calls, and a short write simply loops for the rest.
        if (n > kSaveWriteChunk) n = kSaveWriteChunk;
        ssize_t w = ops.write(fd, bytes.data() + done, n);
        if (w < 0) {
            // An interrupted write retries the same piece without advancing.
            if (errno == EINTR) continue;
            err = errno ? errno : EIO;
            break;
        }
        if (w == 0) {  // no progress: the disk is full
            err = ENOSPC;
            break;
        }
        done += static_cast<size_t>(w);
    }
    if (!err && ops.fsync(fd) != 0) err = errno ? errno : EIO;
    // close runs even after a failed write or flush so the descriptor is released; its own error
    // counts only when nothing failed before it.
    if (ops.close(fd) != 0 && !err) err = errno ? errno : EIO;
    if (!err && ops.rename(tmp.c_str(), path.c_str()) != 0) err = errno ? errno : EIO;
    if (err) {
        // unlink may change errno; it is restored so the caller still sees the errno of the call
        // that failed.
        const int keep = errno;
        ops.unlink(tmp.c_str());
        errno = keep;
        return err;
    }
    // Make the rename itself durable. The new file is in place either way, so
    // a folder that cannot be flushed (some file systems refuse) is no error.
    int dfd = ops.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dfd >= 0) {
        ops.fsync(dfd);
        ops.close(dfd);
    }
    return 0;
}

int ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, uint64_t maxSize, int* err) {
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *err = errno;
        // A missing file returns 0 with `out` empty, telling it apart from other failures; *err is
        // set in both cases.
        return errno == ENOENT ? 0 : -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return -1;
    }
    // The size is checked before any allocation, so an oversized file never gets a buffer.
    if (static_cast<uint64_t>(st.st_size) > maxSize) {
        *err = EFBIG;
        ::close(fd);
        return -1;
    }
    try {
        // A size that cannot be allocated throws bad_alloc, which is reported as ENOMEM.
        out.resize(static_cast<size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
        *err = ENOMEM;
        ::close(fd);
        return -1;
    }
    size_t done = 0;
    while (done < out.size()) {
        ssize_t r = ::read(fd, out.data() + done, out.size() - done);
        if (r < 0 && errno == EINTR) continue;
        // A read of 0 before the buffer is full means the file shrank after fstat; that is
        // reported as EIO.
        if (r <= 0) {
            *err = r < 0 ? errno : EIO;  // shrank while reading
            ::close(fd);
            return -1;
        }
        done += static_cast<size_t>(r);
    }
    ::close(fd);
    return 1;
}

bool OpenSaveSource(const std::string& path, FdSaveSource& out, int* err) {
    out.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (out.fd < 0) {
        *err = errno;
        return false;
    }
    struct stat st {};
    if (::fstat(out.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        CloseSaveSource(out);
        return false;
    }
    out.source.size = static_cast<uint64_t>(st.st_size);
    // The context points at out.fd itself, so copying or moving `out` afterwards leaves the source
    // reading through the old member.
    out.source.context = &out.fd;
    out.source.read = [](const void* ctx, uint64_t off, void* dst, size_t n) {
        const int fd = *static_cast<const int*>(ctx);
        size_t done = 0;
        while (done < n) {
            // pread keeps no file position, so reads at any offsets need no seek and do not depend
            // on each other.
            ssize_t r = ::pread(fd, static_cast<uint8_t*>(dst) + done, n - done,
                                static_cast<off_t>(off + done));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;
            done += static_cast<size_t>(r);
        }
        return true;
    };
    return true;
}

void CloseSaveSource(FdSaveSource& s) {
    if (s.fd >= 0) ::close(s.fd);
    // Setting -1 makes a second close do nothing.
    s.fd = -1;
}

}  // namespace nv

/*
 * Turns Shift-JIS project names into host paths below the game folder and reads host files.
 * ProjectNameToHostRelative refuses bad names and converts the rest, LooseFileHostPath puts the
 * folder in front, and FindLooseFile falls back to matching each path part against directory
 * entries while ignoring case. Reading goes through OpenRegular, so only regular files are opened.
 */
#include "resource/loose_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "base/sjis.h"
#include "base/text_util.h"
#include "base/textconv.h"

namespace nv {

namespace {
bool IsAscii(std::string_view s) {
    for (char c : s) {
        if (static_cast<uint8_t>(c) >= 0x80) return false;
    }
    return true;
}

// Rejects directories and other non-regular files after opening, and closes the descriptor on that
// path too.
int OpenRegular(const std::string& hostPath, struct stat* st) {
    int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}
}  // namespace

// Example: nvbin\nvc.nbn becomes nvbin/nvc.nbn. An embedded NUL is refused because the path is
// later passed on as a C string, where the NUL would cut it short.
std::string ProjectNameToHostRelative(std::string_view name) {
    if (name.empty() || name.find('\0') != std::string_view::npos) return {};
    // Convert first: a Shift-JIS trail byte may be 0x5C and is no separator.
    std::string rel = IsAscii(name) ? std::string(name) : SjisToUtf8(name);
    for (char& c : rel) {
        if (c == '\\') c = '/';
    }
    if (rel.front() == '/') return {};
    size_t start = 0;
    bool first = true;
    // Using <= also visits the empty part after a trailing slash. For a\..\b the parts are a, ..
    // and b, and the .. refuses the whole name.
    while (start <= rel.size()) {
        size_t end = rel.find('/', start);
        if (end == std::string::npos) end = rel.size();
        std::string_view part(rel.data() + start, end - start);
        if (part == "..") return {};
        // "c:" names a drive on the system the project was made on.
        if (first && part.find(':') != std::string_view::npos) return {};
        first = false;
        start = end + 1;
    }
    // A trailing separator names a folder, not a file.
    if (rel.back() == '/') return {};
    return rel;
}

std::string LooseFileHostPath(std::string_view folder, std::string_view name) {
    std::string rel = ProjectNameToHostRelative(name);
    if (rel.empty()) return {};
    // An empty or . folder leaves the path relative to the working directory.
    if (folder.empty() || folder == ".") return rel;
    std::string path(folder);
    if (path.back() != '/') path += '/';
    return path + rel;
}

namespace {

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The entry of `folder` spelled like `part` in any case: the first in byte
// order, or "" when there is none.
std::string EntryInAnyCase(const std::string& folder, std::string_view part) {
    // Picking the least name in byte order keeps the choice the same whatever order readdir
    // returns the entries in.
    DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!d) return {};
    std::string best;
    while (const dirent* e = ::readdir(d)) {
        std::string_view entry(e->d_name);
        if (EqualsNoCase(entry, part) && (best.empty() || entry < best)) best = entry;
    }
    ::closedir(d);
    return best;
}

std::string Join(const std::string& folder, std::string_view part) {
    if (folder.empty()) return std::string(part);
    std::string path = folder;
    if (path.back() != '/') path += '/';
    path += part;
    return path;
}

}  // namespace

// Example: folder game, name BGM\Title.ogg, and only game/bgm/title.ogg on disk. The exact path is
// missing; game/BGM is missing, so the entry bgm is taken; then Title.ogg resolves to title.ogg,
// and the result is game/bgm/title.ogg.
std::string FindLooseFile(std::string_view folder, std::string_view name) {
    const std::string exact = LooseFileHostPath(folder, name);
    if (exact.empty() || Exists(exact)) return exact;
    const std::string rel = ProjectNameToHostRelative(name);
    std::string path;  // the folder of the next part, "" for the working folder
    if (!folder.empty() && folder != ".") path = folder;
    size_t start = 0;
    while (start < rel.size()) {
        size_t end = rel.find('/', start);
        if (end == std::string::npos) end = rel.size();
        const std::string_view part(rel.data() + start, end - start);
        std::string next = Join(path, part);
        // "." and empty parts stay as written; ".." never reaches here.
        if (!part.empty() && part != "." && !Exists(next)) {
            const std::string entry = EntryInAnyCase(path, part);
            // Falls back to the exact spelling, which then fails to open, rather than returning a
            // half-resolved path.
            if (entry.empty()) return exact;
            next = Join(path, entry);
        }
        path = std::move(next);
        start = end + 1;
    }
    return path;
}

// The file is opened and closed at once, so it may be gone or changed by the time it is read.
bool HostFileReadable(const std::string& hostPath) {
    struct stat st;
    int fd = OpenRegular(hostPath, &st);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

WholeFileResult ReadHostFile(const std::string& hostPath, std::vector<uint8_t>& out,
                             uint64_t maxSize) {
    out.clear();
    struct stat st;
    int fd = OpenRegular(hostPath, &st);
    if (fd < 0) return WholeFileResult::OpenFailed;
    uint64_t size = static_cast<uint64_t>(st.st_size);
    // The cap is checked before allocating, so an oversized file never attempts the allocation.
    if (size > maxSize) {
        ::close(fd);
        return WholeFileResult::OutOfMemory;
    }
    try {
        out.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        ::close(fd);
        return WholeFileResult::OutOfMemory;
    }
    size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Zero means the file ended before its fstat length, and a non-EINTR error also stops the
        // loop. Either way the count falls short, and out is emptied as ShortRead.
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    if (done != out.size()) {
        out.clear();
        return WholeFileResult::ShortRead;
    }
    return WholeFileResult::Ok;
}

}  // namespace nv

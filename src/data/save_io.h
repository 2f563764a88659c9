// File operations of the save data commands.
//
// A save file is never updated in place: the complete new file is written to
// a temporary file beside it, flushed to the disk, and renamed over the old
// one (then the folder is flushed), so at every instant the file holds either
// its old or its new contents. A crash, a full disk or a power cut during a
// save loses at most the save being made, never the saves already in the file.
//
// Every call that changes the disk goes through g_saveFileOps, so tests can
// make any one of them fail.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "data/save_format.h"

namespace nv {

struct SaveFileOps {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*write)(int fd, const void* data, size_t n);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*rename)(const char* from, const char* to);
    int (*unlink)(const char* path);
    int (*mkdir)(const char* path, mode_t mode);
};

// The operating system's calls.
SaveFileOps PosixSaveFileOps();

inline SaveFileOps g_saveFileOps = PosixSaveFileOps();

// Largest piece handed to one write call.
inline constexpr size_t kSaveWriteChunk = size_t{1} << 20;

// Writes `bytes` as the whole new content of `path` (whose folder is
// `folder`): a temporary file "<path>.tmp" is written, flushed and renamed
// over `path`, then the folder is flushed. 0, or the errno of the first
// failing call (the temporary file is removed and `path` is untouched).
int WriteFileAtomically(const std::string& folder, const std::string& path,
                        std::span<const uint8_t> bytes);

// Reads a whole file. 1 when read, 0 when it does not exist, -1 on another
// failure with *err set (EFBIG for a file beyond `maxSize`).
int ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, uint64_t maxSize, int* err);

// A positioned-read source over an open file descriptor (the loader reads the
// header, one index entry and one record, never the whole file).
struct FdSaveSource {
    int fd = -1;
    SaveSource source;
};
// Opens `path` for reading. false with *err set when it cannot be opened.
bool OpenSaveSource(const std::string& path, FdSaveSource& out, int* err);
void CloseSaveSource(FdSaveSource& s);

}  // namespace nv

// Loose project files on disk.
//
// Project names are outside input (scripts name them), so a name is resolved
// only inside the game folder: absolute names, drive names and ".." components
// are refused. The `\` separators of the name become `/` here and nowhere
// else; Shift-JIS names become UTF-8 host names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nv {

// The host path of a project name below `folder`, or "" when the name is
// refused (absolute, drive, "..", embedded NUL, empty).
std::string LooseFileHostPath(std::string_view folder, std::string_view name);

// Like LooseFileHostPath, for reading: when nothing has the name's exact
// spelling, each part of the path is matched against the folder's entries
// ignoring the case of ASCII letters, as on the system projects are made on.
// Among several such entries the first in byte order wins. Returns the exact
// spelling when nothing matches either, "" when the name is refused.
std::string FindLooseFile(std::string_view folder, std::string_view name);

// A project name turned into a relative host path ("" when refused).
std::string ProjectNameToHostRelative(std::string_view name);

// True when `hostPath` names a regular file that can be opened for reading.
bool HostFileReadable(const std::string& hostPath);

enum class WholeFileResult : uint8_t {
    Ok,
    OpenFailed,   // missing, not a regular file, or not readable
    OutOfMemory,  // too large for one buffer
    ShortRead,    // fewer bytes than the file's length
};

// Reads a whole host file into `out` with unbuffered reads; `maxSize` caps
// the length (larger files are OutOfMemory).
WholeFileResult ReadHostFile(const std::string& hostPath, std::vector<uint8_t>& out,
                             uint64_t maxSize);

}  // namespace nv

// Preload groups: project files kept in memory by FILE_OP, which
// LoadProjectFile searches before every other source. Each of the four
// groups holds up to 512 files in order of addition (oldest first).
#pragma once

#include <cstdint>
#include <string_view>

namespace nv {

// Adds a resolved project file to group `group` (0..3) with its kind:
// - a file the group already holds moves to the end, keeping its bytes;
// - otherwise the file is read with LoadProjectFile (messages on; a failure
//   leaves the group as it was) and appended; a full group first drops its
//   oldest entry.
// 0, or -1 when the file could not be read.
int PreloadIntoGroup(int group, std::string_view name, uint8_t kind);

// Total bytes held by a group.
uint64_t PreloadGroupBytes(int group);

}  // namespace nv

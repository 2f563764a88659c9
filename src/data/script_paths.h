// File and folder names that scripts give to the file, check and data
// commands.
//
// A game script is outside input once games are shared, so a name reaches
// the disk only below the game folder: absolute names, drive names and ".."
// are refused (the host path is then empty), never followed.
#pragma once

#include <string>
#include <string_view>

namespace nv {

// ASCII letters lower case and '/' as '\'; the trail byte of a double-byte
// character is never changed.
std::string NormaliseScriptPath(std::string_view name);

// The host path below the game folder of an existing file or folder, each
// part matched in any ASCII case when the exact spelling is missing. A
// trailing '\' is ignored. "" when the name is refused or empty.
std::string ExistingGamePath(std::string_view name);

// The host path below the game folder where a file or folder of that name is
// made: the folders on the way are matched in any case like
// ExistingGamePath, the last part is taken as written. "" when refused.
std::string NewGamePath(std::string_view name);

}  // namespace nv

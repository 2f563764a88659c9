// registry.ini: the registry values REG_READ reads, as plain text files
// beside the game and in the user's configuration folder.
//
//   ; a comment (also #)
//   [HKEY_CURRENT_USER\Software\Maker\Game]    '/' may stand for '\'
//   InstallPath = /opt/game                    name and value trimmed
//   @ = the key's default value
//
// UTF-8, LF or CR LF line ends. Key paths and value names compare ignoring
// ASCII case. The runtime only reads these files.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace nv {

// Longest value text a script receives, in Shift-JIS bytes.
inline constexpr size_t kRegistryValueLimit = 1023;

// Looks the value up in one file's text. `keyPath` is the full Shift-JIS key
// path from the script, root included ("HKEY_CURRENT_USER\Software\X", '\'
// separators); `valueName` is Shift-JIS, empty for the key's default value.
// The first matching line of the file wins. On success `value` holds the
// value as Shift-JIS, cut to kRegistryValueLimit bytes at a character
// boundary. A value that has no Shift-JIS form, or a line that is not UTF-8,
// does not match.
bool FindRegistryValue(std::string_view fileText, std::string_view keyPath, std::string_view valueName,
                       std::string* value);

}  // namespace nv

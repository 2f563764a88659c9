// Conversion between the engine's Shift-JIS texts and UTF-8 at the edges
// (window titles, fonts, clipboard, dialogs, file names shown to the user,
// reports on stderr, the authoring tools' UTF-8 sources).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nv {

// Shift-JIS -> UTF-8. Bytes that do not convert become U+FFFD; never fails.
std::string SjisToUtf8(std::string_view sjis);

// UTF-8 -> Shift-JIS. nullopt when a character has no code page 932 form or the
// input is not valid UTF-8.
std::optional<std::string> Utf8ToSjis(std::string_view utf8);

}  // namespace nv

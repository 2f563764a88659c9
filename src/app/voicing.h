// Self-voicing: the V key (the key players of these games know for it)
// turns reading each new message page aloud on and off. The pages go to the
// system layer's speech service (g_sys.speech) as Japanese; a new page
// interrupts the one still being read. The state shows for two seconds in
// the main window's title and is remembered in the user's settings folder
// (USER_DATA/nvrt/self-voicing). Without a speech service, turning it on
// says so once on standard error and nothing else happens.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace nv {

// The key that toggles voicing ('V').
inline constexpr int kVoicingKey = 0x56;
// How long the state shows in the title, in frames.
inline constexpr int kVoicingNoteFrames = 120;

// Start of a run: voicing as the player left it.
void LoadVoicingSetting();
// After each frame: the toggle key and the end of the title note.
void VoicingFrameStep();
// The display started `sjis` (a new page when `newPage`, else the rest of
// the page being read).
void VoicePage(std::string_view sjis, bool newPage);
bool VoicingOn();
// Turns voicing on or off as the key does (shown, remembered).
void SetVoicing(bool on);
// The settings file.
std::string VoicingSettingPath();

}  // namespace nv

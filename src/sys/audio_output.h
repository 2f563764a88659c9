// The desktop's audio output, offered by the program entry when it links one
// (SDL audio in nvsdl). The run opens it when it has a desktop backend and no
// other output was asked for; without any output there is no sound device.
#pragma once

namespace nv {

inline bool (*g_desktopAudioOpen)() = nullptr;
inline void (*g_desktopAudioClose)() = nullptr;

}  // namespace nv

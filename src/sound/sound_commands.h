// The sound commands: SOUND (72), SOUND_DELETE (73) and SOUND_GET (74).
//
// They run on the script thread and reach the sound thread only through
// SoundEnqueue and the global lock; they wait (outside the lock) where the
// script must not run ahead of the sound thread: loading, starting, pausing
// and unloading.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace nv {

int HandleSound();
int HandleSoundDelete();
int HandleSoundGet();

// Resolves a script's sound file name the way SOUND does: '/' becomes '\';
// a name ending in ".wav" or ".ogg" is tried as it is, any other gets ".ogg"
// and ".wav" in the project's order. Fills the located name and its kind (5
// WAV, 6 Ogg, other kinds as the file layer reports them). False when no
// candidate exists.
bool ResolveSoundFile(std::string_view name, std::string* resolved, uint8_t* kind);

// System variables 4 (sound available) and 97 (current sound path).
void RegisterSoundSystemVariables();

}  // namespace nv

// The desktop's speech service: speech-dispatcher (libspeechd) when it is
// running, otherwise espeak-ng straight to the sound card. Connected on the
// first request, so a game whose player never turns voicing on opens
// neither.
#pragma once

#include "sys/sys_speech.h"

namespace nv {

extern const SysSpeechOps kDesktopSpeechOps;

}  // namespace nv

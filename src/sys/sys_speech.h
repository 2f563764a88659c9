// Speech output of the system layer (g_sys.speech): reads text aloud for
// players who want the game's pages voiced. Null when the backend has no
// speech service at all.
#pragma once

#include <string_view>

namespace nv {

struct SysSpeechOps {
    // Reads `sjis` aloud in `language` (an IETF tag: "ja"). With `interrupt`
    // whatever is still being read stops first; otherwise the text follows
    // it. false when no speech service could be reached (the caller says so
    // once and stops asking).
    bool (*say)(std::string_view sjis, std::string_view language, bool interrupt) = nullptr;
    // Stops reading at once.
    void (*cancel)() = nullptr;
};

}  // namespace nv

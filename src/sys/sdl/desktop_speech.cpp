/*
 * Speaks text through speech-dispatcher or, when it is not running, espeak-ng, behind the
 * SysSpeechOps table. The engine is picked on the first Say. The choice, the connection and the
 * last language set live in g_speech. Cancel before any Say does nothing.
 */
#include "sys/sdl/desktop_speech.h"

#include <espeak-ng/speak_lib.h>
#include <libspeechd.h>

#include <cstdlib>
#include <string>

#include "base/textconv.h"

namespace nv {

namespace {

enum class Engine : uint8_t { Untried, Speechd, Espeak, None };

struct DesktopSpeech {
    Engine engine = Engine::Untried;
    SPDConnection* spd = nullptr;
    std::string language;  // the language the engine was last set to
};
DesktopSpeech g_speech;

void Connect() {
    DesktopSpeech& s = g_speech;
    // Not started on demand: without a running speech-dispatcher the
    // fallback speaks at once instead of waiting for one to come up.
    char* error = nullptr;
    s.spd = spd_open2("nvrt", "pages", nullptr, SPD_MODE_THREADED, nullptr, 0, &error);
    std::free(error);
    if (s.spd) {
        s.engine = Engine::Speechd;
        return;
    }
    // A positive result from espeak_Initialize means it is ready.
    if (espeak_Initialize(AUDIO_OUTPUT_PLAYBACK, 0, nullptr, 0) > 0) {
        s.engine = Engine::Espeak;
        return;
    }
    // None is final: later calls never try to connect again.
    s.engine = Engine::None;
}

bool Say(std::string_view sjis, std::string_view language, bool interrupt) {
    DesktopSpeech& s = g_speech;
    if (s.engine == Engine::Untried) Connect();
    // SjisToUtf8 converts the text before either engine receives it.
    const std::string text = SjisToUtf8(sjis);
    switch (s.engine) {
    case Engine::Speechd:
        if (interrupt) spd_cancel(s.spd);
        // The language is sent only when it differs from the last one set; since the stored value
        // starts empty, an empty language is never sent.
        if (s.language != language) {
            s.language = language;
            spd_set_language(s.spd, s.language.c_str());
        }
        return spd_say(s.spd, SPD_TEXT, text.c_str()) >= 0;
    case Engine::Espeak: {
        if (interrupt) espeak_Cancel();
        if (s.language != language) {
            s.language = language;
            espeak_VOICE voice{};
            voice.languages = s.language.c_str();
            espeak_SetVoiceByProperties(&voice);
        }
        // The length counts the terminating zero of the UTF-8 text.
        return espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr,
                            nullptr) == EE_OK;
    }
    default: return false;
    }
}

void Cancel() {
    if (g_speech.engine == Engine::Speechd) spd_cancel(g_speech.spd);
    else if (g_speech.engine == Engine::Espeak) espeak_Cancel();
}

}  // namespace

const SysSpeechOps kDesktopSpeechOps = {Say, Cancel};

}  // namespace nv

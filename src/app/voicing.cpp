#include "app/voicing.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "app/page_output.h"
#include "base/textconv.h"
#include "platform/input.h"
#include "platform/window_slots.h"
#include "sys/sys_ops.h"
#include "sys/sys_speech.h"

namespace nv {

namespace {

struct Voicing {
    bool on = false;
    bool noted = false;   // the missing service was reported
    int noteFrames = 0;   // frames the title note still shows
};
Voicing g_voicing;

constexpr std::string_view kLanguage = "ja";

void NoServiceNote() {
    if (g_voicing.noted) return;
    g_voicing.noted = true;
    std::fprintf(stderr, "nvrun: no speech service (speech-dispatcher or espeak-ng): pages are not read aloud\n");
}

void ShowTitleNote() {
    const WindowSlot& main = g_slots[0];
    if (!main.hasWindow) return;
    const std::string note =
        Utf8ToSjis(g_voicing.on ? "　［読み上げ：オン］" : "　［読み上げ：オフ］").value_or("");
    g_sys.windows.setWindowTitle(0, main.title + note);
    g_voicing.noteFrames = kVoicingNoteFrames;
}

}  // namespace

std::string VoicingSettingPath() {
    return (std::filesystem::path(g_sys.process.userDataFolder()) / "nvrt" / "self-voicing").string();
}

void LoadVoicingSetting() {
    g_voicing = Voicing{};
    std::ifstream in(VoicingSettingPath());
    std::string word;
    if (in >> word) g_voicing.on = word == "on";
}

bool VoicingOn() { return g_voicing.on; }

void SetVoicing(bool on) {
    g_voicing.on = on;
    if (!on && g_sys.speech) g_sys.speech->cancel();
    // The page on screen is read at once: the player pressed the key to
    // hear it.
    if (on) VoicePage(LastPageText(), true);
    ShowTitleNote();
    // Remembered for the next run; a folder that cannot be written only
    // loses the memory, never the game.
    std::error_code ec;
    const std::filesystem::path path = VoicingSettingPath();
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream(path) << (on ? "on\n" : "off\n");
}

void VoicingFrameStep() {
    if (g_input.counter[kVoicingKey] == 1) SetVoicing(!g_voicing.on);
    if (g_voicing.noteFrames > 0 && --g_voicing.noteFrames == 0 && g_slots[0].hasWindow)
        g_sys.windows.setWindowTitle(0, g_slots[0].title);
}

void VoicePage(std::string_view sjis, bool newPage) {
    if (!g_voicing.on) return;
    if (!g_sys.speech) {
        NoServiceNote();
        return;
    }
    if (sjis.empty()) return;
    if (!g_sys.speech->say(sjis, kLanguage, newPage)) NoServiceNote();
}

}  // namespace nv

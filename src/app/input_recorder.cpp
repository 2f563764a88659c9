#include "app/input_recorder.h"

#include <array>
#include <cstdio>
#include <string_view>
#include <utility>

#include "app/frame_driver.h"
#include "platform/input.h"
#include "platform/window_slots.h"
#include "platform/windows.h"
#include "sys/sys_ops.h"

namespace nv {

namespace {

struct InputRecorder {
    FILE* file = nullptr;
    std::array<uint8_t, 256> keys{};   // the states last written (bit 7 = down)
    bool cursorKnown = false;
    int32_t cursorX = 0, cursorY = 0;
    // The message-box routines the recorder stands in front of.
    decltype(SysDialogOps::messageBox) messageBox = nullptr;
    decltype(SysDialogOps::askYesNo) askYesNo = nullptr;
    bool inQuestion = false;           // askYesNo may answer through messageBox
    uint32_t realStart = 0, fixedStart = 0;
    bool paced = false;                // a real window: frames keep real time
};
InputRecorder g_recorder;

// The frame the next sample belongs to: events that arrive now are seen by
// the frame after the last one that ran.
uint64_t NextFrame() { return g_frame.frames + 1; }

void RecordEvent(const SysEvent& ev) {
    FILE* f = g_recorder.file;
    if (ev.type == SysEventType::Wheel && ev.delta != 0) {
        std::fprintf(f, "%llu wheel %s\n", static_cast<unsigned long long>(NextFrame()), ev.delta > 0 ? "+1" : "-1");
    } else if (ev.type == SysEventType::Close && ev.window == 0) {
        std::fprintf(f, "%llu close\n", static_cast<unsigned long long>(NextFrame()));
    }
    HandleWindowEvent(ev);
}

const char* AnswerWord(SysAnswer a) {
    switch (a) {
    case SysAnswer::Yes: return "yes";
    case SysAnswer::No: return "no";
    case SysAnswer::Ok: return "ok";
    case SysAnswer::Cancel: return "cancel";
    default: return nullptr;
    }
}

void RecordAnswer(const char* word) {
    if (!word || !g_recorder.file) return;
    std::fprintf(g_recorder.file, "answer %s  # frame %llu\n", word, static_cast<unsigned long long>(g_frame.frames));
    std::fflush(g_recorder.file);
}

SysAnswer RecordedMessageBox(std::string_view text, std::string_view caption, SysButtons buttons, SysIcon icon,
                             int defaultButton) {
    const SysAnswer a = g_recorder.messageBox(text, caption, buttons, icon, defaultButton);
    if (!g_recorder.inQuestion) RecordAnswer(AnswerWord(a));
    return a;
}

bool RecordedAskYesNo(std::string_view text, std::string_view title) {
    g_recorder.inQuestion = true;
    const bool yes = g_recorder.askYesNo(text, title);
    g_recorder.inQuestion = false;
    RecordAnswer(yes ? "yes" : "no");
    return yes;
}

void KeyLine(FILE* f, uint64_t frame, int code, bool down) {
    const char* button = code == 1 ? "left" : code == 2 ? "right" : code == 4 ? "middle" : nullptr;
    if (button)
        std::fprintf(f, "%llu button %s %s\n", static_cast<unsigned long long>(frame), button, down ? "down" : "up");
    else
        std::fprintf(f, "%llu 0x%02X %s\n", static_cast<unsigned long long>(frame), code, down ? "down" : "up");
}

}  // namespace

bool InputRecordingActive() { return g_recorder.file != nullptr; }

bool OpenInputRecording(const std::string& path, const std::string& replayHint, std::string* error) {
    CloseInputRecording();
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        *error = "cannot write " + path;
        return false;
    }
    g_recorder = InputRecorder{};
    g_recorder.file = f;
    std::fprintf(f, "# A session recorded by nvrun --record-input, one input event per line by frame.\n"
                    "# Replay: %s\n",
                 replayHint.c_str());
    std::fflush(f);
    g_sys.windows.setEventHandler(RecordEvent);
    g_recorder.messageBox = g_sys.dialogs.messageBox;
    g_recorder.askYesNo = g_sys.dialogs.askYesNo;
    g_sys.dialogs.messageBox = RecordedMessageBox;
    g_sys.dialogs.askYesNo = RecordedAskYesNo;
    g_recorder.paced = std::string_view(g_sys.name) != "headless";
    g_recorder.realStart = g_sys.realClock.nowMs();
    g_recorder.fixedStart = g_sys.clock.nowMs();
    return true;
}

void RecordFrameInput(uint64_t frame) {
    InputRecorder& r = g_recorder;
    if (!r.file) return;
    const long before = std::ftell(r.file);
    // The cursor first: a button pressed in this frame was pressed where
    // the cursor is now.
    const WindowSlot& main = g_slots[0];
    if (main.hasWindow && (!r.cursorKnown || main.mouseX != r.cursorX || main.mouseY != r.cursorY)) {
        r.cursorKnown = true;
        r.cursorX = main.mouseX;
        r.cursorY = main.mouseY;
        // A `mouse` line is in client pixels: the rows of a menu bar above
        // the picture (and a letterbox) are not part of the logical picture.
        int cx = 0, cy = 0;
        const SysWindowInfo info = g_sys.windows.windowInfo(0);
        if (!g_sys.input.cursorPos(&cx, &cy)) {
            cx = info.client.x + r.cursorX;
            cy = info.client.y + r.cursorY;
        }
        std::fprintf(r.file, "%llu mouse %d %d\n", static_cast<unsigned long long>(frame), cx - info.client.x,
                     cy - info.client.y);
    }
    // Left, right and middle button and every key, as the frame samples
    // them. The side-specific modifier codes are written before the plain
    // ones, so that a replay's last key event is the plain code, as a
    // keyboard's is.
    static constexpr std::array<std::pair<int, int>, 2> kRanges{{{0xA0, 0xA5}, {1, 255}}};
    for (const auto& [from, to] : kRanges)
        for (int c = from; c <= to; ++c) {
            if (from == 1 && c >= 0xA0 && c <= 0xA5) continue;
            const bool down = (g_input.raw[static_cast<size_t>(c)] & 0x80) != 0;
            if (down == ((r.keys[static_cast<size_t>(c)] & 0x80) != 0)) continue;
            r.keys[static_cast<size_t>(c)] = down ? 0x80 : 0;
            KeyLine(r.file, frame, c, down);
        }
    if (std::ftell(r.file) != before) std::fflush(r.file);
}

void PaceRealTime() {
    InputRecorder& r = g_recorder;
    if (!r.file || !r.paced) return;
    const uint32_t fixed = g_sys.clock.nowMs() - r.fixedStart;
    const uint32_t real = g_sys.realClock.nowMs() - r.realStart;
    if (static_cast<int32_t>(fixed - real) > 0) g_sys.realClock.sleepMs(fixed - real);
}

void CloseInputRecording() {
    InputRecorder& r = g_recorder;
    if (!r.file) return;
    std::fclose(r.file);
    g_sys.windows.setEventHandler(HandleWindowEvent);
    if (r.messageBox) g_sys.dialogs.messageBox = r.messageBox;
    if (r.askYesNo) g_sys.dialogs.askYesNo = r.askYesNo;
    r = InputRecorder{};
}

}  // namespace nv

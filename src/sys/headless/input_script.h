// Scripted input for the headless backend (`nvrun --input FILE`): one event
// per line, '#' starts a comment, blank lines are skipped.
//
//   FRAME KEY down|up     KEY: a key name (RETURN, ESC, A, F5, ...), a single
//                         letter or digit, or a virtual-key number of two or
//                         more digits (13, 0x0D)
//   FRAME mouse X Y       cursor to (X, Y) in the main window's client area
//   FRAME click X Y       cursor to (X, Y), left button down on FRAME and up
//                         on FRAME + 1
//   FRAME wheel +1|-1     one wheel notch forward (+1) or backward (-1)
//   FRAME close           the main window's close box
//   FRAME button left|right|middle down|up
//                         a mouse button pressed or released where the
//                         cursor is (a press held over several frames, as a
//                         recorded session has them)
//   FRAME menu ID         chooses the menu item whose identifier is ID from
//                         the popup shown at the end of FRAME, else from the
//                         main window's menu bar (0 dismisses the popup)
//   FRAME tray left|right|double
//                         clicks the tray icon
//   answer WORD           the next box's or dialog's answer (yes, no, ok,
//                         cancel, exit, edit, or text=WORDS for the input
//                         dialog), after those of --answer; no frame: boxes
//                         take their answers in order
//
// FRAME is the frame counter value of the frame the event belongs to (the
// first frame is 1).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nv {

struct ScriptedInput {
    enum class Kind : uint8_t { KeyDown, KeyUp, Mouse, Click, Wheel, Close, ButtonDown, ButtonUp, Answer, Menu, Tray };
    uint64_t frame = 0;
    Kind kind = Kind::KeyDown;
    int key = 0;       // virtual-key code (ButtonDown/Up: 1 left, 2 right, 4 middle; Tray: 1 left, 2 right, 3 double)
    uint32_t menuId = 0;  // Menu
    int x = 0, y = 0;  // Mouse, Click
    int wheel = 0;     // +1 / -1
    std::string answer;  // Answer: a word as NormaliseAnswerWord leaves it
};

// An answer word of --answer or an answer line: ok, cancel, yes, no, exit
// and edit in any case become lower case; text=WORDS stays as written.
// false for any other word.
bool NormaliseAnswerWord(std::string* word);

// Parses a whole script. On a bad line returns false with `error` naming the
// line; `out` then holds the lines before it. Events come out sorted by frame
// (file order within a frame).
bool ParseInputScript(std::string_view text, std::vector<ScriptedInput>& out, std::string* error);

}  // namespace nv

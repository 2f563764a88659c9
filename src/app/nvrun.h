// `nvrun [options] GAME_DIR [-- ARGUMENTS...]`: runs a project, in a desktop
// window when a display is reachable and the desktop backend is linked,
// otherwise (and with --headless) on the headless backend. The arguments
// after "--" are the game's own: the scripts see the program and them
// (system variables 12 and 13), and the first of them may be "/nvcfg" or
// "/info".
//
//   --headless        no window: windows are records, input comes from
//                     --input, message boxes are answered from --answer
//   --input FILE      scripted input, one event per line (headless)
//   --answer LIST     message-box answers: yes,no,cancel,ok,... (headless)
//   --screenshot PNG  the main window's picture after the last frame
//   --screenshot N:PNG   the main window's picture after frame N (repeatable)
//   --screenshot-final PNG   the same as --screenshot PNG
//   --screenshot-window N:PNG   what the main window shows after frame N
//                     is presented, at the display size: read back from
//                     the GPU when it presents (repeatable)
//   --frames N        stop after N frames
//   --fixed-clock     the millisecond clock advances by exactly the frame
//                     length each frame, with no real waiting; random
//                     numbers are seeded 0 unless --seed S
//   --seed S          random seed
//   --dump-vars PATH  at exit, every declared variable >= 1000 as JSON
//   --trace PATH      one line per executed instruction
//   --frame-log PATH  one line per frame: the time (ms, three decimals) at
//                     which the frame boundary was reached, counted from
//                     the start of the first frame; with --fixed-clock the
//                     virtual clock, otherwise the monotonic clock
//   --audio-out PATH  play sound into a WAV file (44100 Hz, 16-bit stereo);
//                     with --fixed-clock exactly the audio of each frame's
//                     clock advance is rendered after it, so the file is the
//                     same on every run. Without it there is no sound device.
//   --record-input FILE   write the player's input as an --input file
//                     (app/input_recorder.h); implies --fixed-clock, while
//                     a window still paces its frames in real time
//   --text-out PATH   the text of every message page as it starts to show,
//                     UTF-8, a blank line after each page ("-": standard
//                     output; app/page_output.h)
//   --copy-pages      each new page onto the clipboard as well
//   --expect DIR      compare every screenshot with the picture of the same
//                     file name in DIR (app/expect_screens.h); mismatches are
//                     listed and make the exit status 1
//   --expect-tolerance N   a channel may differ by at most N (0..255; 0)
//   --update-expected      write this run's screenshots into DIR instead
//   --info            write the environment report "info.txt" into the
//                     current directory (debug/env_report.h) and end; the
//                     game folder is optional (its nvcfg.dat, else the
//                     program folder's, sets the worker count); prints
//                     nothing when it succeeds
//
// In a window, V turns reading each new message page aloud on and off
// (app/voicing.h); a headless run logs what it would say on stderr.
//
// A packed build (nvrun with the game appended by `nvpack embed`) plays the
// game it carries, with the program's folder as the game folder. It is the
// game, so every argument is the game's (the scripts', or in a screen-saver
// build the screen-saver switches, app/screen_saver.h); nvrun's options may
// come first only when "--" ends them: `game --headless -- /s`.
//
// Exit status: 0 after END (or after the frames ran out), 1 when start-up
// failed, an error stopped the scripts (its report goes to stderr) or a
// screenshot did not match its expected picture, 2 for a bad command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/expect_screens.h"
#include "app/page_output.h"
#include "resource/embedded.h"

namespace nv {

struct RunOptions {
    std::string gameDir;
    bool headless = true;
    bool info = false;  // --info: write the environment report and end
    int64_t frames = -1;  // -1: until the scripts end
    bool fixedClock = false;
    bool seedGiven = false;
    uint32_t seed = 0;
    std::string dumpVars;
    std::string trace;
    std::string audioOut;
    std::string frameLog;
    std::string input;       // --input
    std::string recordInput; // --record-input
    std::string answers;     // --answer
    std::string screenshot;  // --screenshot PNG, --screenshot-final
    std::vector<std::pair<int64_t, std::string>> frameShots;  // --screenshot N:PNG
    std::vector<std::pair<int64_t, std::string>> displayShots;  // --screenshot-window N:PNG
    PageOutputOptions pages; // --text-out, --copy-pages
    ExpectOptions expect;    // --expect, --expect-tolerance, --update-expected
    std::vector<std::string> arguments;  // the game's own arguments (see above)
    // Packed build: the program file and what it carries.
    std::string programPath;
    std::optional<AppendedData> appended;
};

// Parses the command line (argv[0] is the program). Without --headless the
// run uses the desktop when it can. The arguments after the first "--" go
// to `arguments`; a packed build takes no game folder, and without "--" all
// its arguments go there. 0, or -1 with `error` set.
int ParseRunOptions(int argc, const char* const* argv, RunOptions* out, std::string* error,
                    bool packedBuild = false);

// Headless start-up: system layer, file access and packs, project
// configuration, task tree, random seed, system variables, the script
// system and the timers. 0, or -1 after a report.
int StartHeadlessGame(const RunOptions& options);

// Runs frames as the options say and returns the exit status (does not
// write the variable dump).
int RunHeadlessFrames(const RunOptions& options);

// Every declared variable >= 1000 as JSON:
// {"variables": [{"number": 1000, "type": "int", "dims": [3], "values": [1, 2, 3]}, ...]}
std::string DumpVariablesJson();

// The whole program: parse, start, run, dump. Returns the exit status.
int RunNvrun(int argc, const char* const* argv);

}  // namespace nv

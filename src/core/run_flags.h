// The end-of-run record: every way a run ends is a field here, set by whichever
// layer notices it (a report, END, the window handler, the message pump) and
// read by every loop that must stop. It sits below everything so that no layer
// reaches up to end the run.
//
// The fields differ in who takes them back: a report made without stopping
// clears `stop` again, `quit` lasts until a fresh frame sequence starts
// (ResetFrameState), and `quitReceived` until the main loop starts again.
#pragma once

#include <cstdint>

namespace nv {

struct RunFlags {
    // Ends the script system and the program after this turn: a fatal report,
    // END, the debug-mode corner question. The interpreter stops the current
    // task's run at once; the frame driver then asks to close.
    uint8_t stop = 0;
    // The program is closing (the close request, an accepted close box): no
    // further frame runs and presentation stops; the main loop only pumps
    // messages until the quit message arrives.
    uint8_t quit = 0;
    // The system's quit message has arrived (pumpMessages returned false, as it
    // does from then on): the main loop and the pause wait end.
    uint8_t quitReceived = 0;
    uint8_t restart = 0;  // low byte of END's parameter: start a new copy on close
};

inline RunFlags g_run;

}  // namespace nv

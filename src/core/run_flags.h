// Process-wide flags that end a run. Set by fatal reports and by the END
// command; the interpreter stops the current task's run at once and the frame
// driver closes the program after the current turn.
#pragma once

#include <cstdint>

namespace nv {

struct RunFlags {
    uint8_t stop = 0;     // ends the script system and the program after this turn
    uint8_t restart = 0;  // low byte of END's parameter: start a new copy on close
};

inline RunFlags g_run;

}  // namespace nv

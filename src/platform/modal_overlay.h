// What the engine's own menus and dialog share while one is open over the
// main window: the client picture it covers, put back when it closes, and the
// nested loop that feeds it the window's events.
#pragma once

#include <cstdint>
#include <vector>

namespace nv {

struct CoveredClient {
    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    void Save();           // reads the main window's client picture (nothing when it cannot)
    void Restore() const;  // draws it back
};

// Pumps the window's events until `done`, calling `redraw` first whenever
// `changed` is set (and clearing it). A quit request ends the loop early and
// is kept for the main loop. Waits on the wall clock between rounds, so a
// fixed-clock run does not race through it.
void RunModalLoop(const bool& done, bool& changed, void (*redraw)());

}  // namespace nv

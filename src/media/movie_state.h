// The script-visible state of the movie and Flash commands, and what the
// frame driver asks of it.
//
// Two players are offered, chosen by the movie playback method of the engine
// settings (index 0): 0 the media-control player, 1 (the default) the
// filter-graph player. Both decode through the system layer's movie player
// (g_sys.movie); they differ in their flags, the frame gating, the volume
// arithmetic and what a failed open reports:
//
//   media control   the device stays open after the end, so the screen stays
//                   frozen on the last picture until MOVIE_CLOSE; a failed
//                   open plays nothing and reports nothing.
//   filter graph    the player is released at the end and drawing resumes;
//                   a missing name reports 101510, a failed open 101520.
#pragma once

#include <cstdint>
#include <string>

namespace nv {

struct SysMovie;
struct SysRect;

enum MovieMethod : uint8_t { kMediaControl = 0, kFilterGraph = 1 };

struct MovieState {
    std::string name;                            // normalised name of the last file given
    int64_t x = 0, y = 0, width = 0, height = 0;  // logical screen units
    int64_t volume = 256;                        // 0..256
    uint8_t playing = 0;
    uint8_t deviceOpen = 0;                      // media control: open until MOVIE_CLOSE
    uint8_t method = kFilterGraph;               // settings index 0
    uint8_t stepped = 0;                         // fixed clock: decoding follows the frames
    SysMovie* player = nullptr;
};
inline MovieState g_movie;

struct FlashState {
    std::string name;
    int64_t x = 0, y = 0, width = 0, height = 0;
    int64_t userValue = 0;
    int64_t totalFrames = 0;
    uint8_t active = 0;
    uint8_t playerRefs = 0;        // 0 or 1; there is no Flash player here, so always 0
    uint8_t missingPlayerShown = 0;  // the "cannot play Flash" box, once per run
};
inline FlashState g_flash;

// The movie's device volume for a script volume 0..256: the filter graph's
// curve (-10000 for 0, else 4000 x log10(v / 256) truncated), and the media
// control's linear 0..1000 scale (v x 1000 / 256), which reaches the mixer
// as an amplitude (2000 x log10(m / 1000) hundredths of a decibel).
int32_t FilterGraphVolume(int64_t volume);
int32_t MediaControlVolume(int64_t volume);
int32_t MediaControlAttenuation(int32_t mciVolume);

// A logical rectangle in window pixels: the position shifted by the blit
// offset, the size scaled by display / logical size (integer arithmetic).
// The media-control player in the "stretch" scaling mode (settings index 7
// value 2) keeps the logical aspect ratio inside the fullscreen screen
// instead.
SysRect MapMovieRect(int64_t x, int64_t y, int64_t w, int64_t h, uint8_t method);

// Frame gating: whether composition and presentation are held off this
// frame (media control: while the device is open; filter graph: while
// playing).
bool MovieHoldsScreen();

// Each frame while a movie is open: advances it, draws the picture that is
// due into the main window at the mapped rectangle and handles the end.
void MovieFrameUpdate();

// Releases the player and forgets the movie and Flash state (start-up,
// shutdown, tests).
void ResetMovieState();

}  // namespace nv

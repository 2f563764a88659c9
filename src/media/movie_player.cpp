// The movie commands' side of playback: opening the stored file through
// LoadProjectFile into the system layer's player, the volume arithmetic of
// both methods, the display mapping, and the per-frame drawing and end.
#include "media/movie_player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/textconv.h"
#include "media/movie_state.h"
#include "platform/window_slots.h"
#include "platform/windows.h"
#include "present/present.h"
#include "resource/file_access.h"
#include "sound/sound_engine.h"
#include "sys/sys_audio.h"
#include "sys/sys_movie.h"
#include "sys/sys_ops.h"

namespace nv {

int32_t FilterGraphVolume(int64_t volume) { return VolumeToAttenuation(volume); }

// Integer division truncates and nothing is clamped: volume 128 gives 128000 / 256 = 500, and 256
// gives 1000.
int32_t MediaControlVolume(int64_t volume) { return static_cast<int32_t>(volume * 1000 / 256); }

int32_t MediaControlAttenuation(int32_t mciVolume) {
    if (mciVolume <= 0) return kAudioSilent;
    // Example: mciVolume 500 gives 2000 x log10(0.5), about -602.06, truncated toward zero to
    // -602. A value of 1000 gives 0, anything above 1000 is clamped back to 0, and very small
    // values stop at -10000.
    const double a = 2000.0 * std::log10(static_cast<double>(mciVolume) / 1000.0);
    return static_cast<int32_t>(std::clamp(std::trunc(a), -10000.0, 0.0));
}

SysRect MapMovieRect(int64_t x, int64_t y, int64_t w, int64_t h, uint8_t method) {
    const int64_t lw = g_screen.logicalW, lh = g_screen.logicalH;
    int64_t dw = g_screen.displayW, dh = g_screen.displayH;
    int64_t bx = g_screen.blitX, by = g_screen.blitY;
    const int64_t sw = g_screen.screenW, sh = g_screen.screenH;
    if (method == kMediaControl && g_present.fullscreenScaling == kScaleStretch &&
        (g_screen.fullscreen || g_screen.maximized) && sw > 0 && sh > 0 && lw > 0 && lh > 0) {
        // The largest rectangle of the logical aspect ratio inside the screen, centred.
        const double aspectH = static_cast<double>(sw) * static_cast<double>(lh) / static_cast<double>(lw);
        // Example: a 1920x1200 screen with a 640x480 logical size gives aspectH = 1920 x 480 / 640
        // = 1440. 1200 is not greater, so the height fills (dh 1200), dw = 1200 x 640 / 480 =
        // 1600, bx = 160 and by = 0.
        if (static_cast<double>(sh) > aspectH) {
            dw = sw;
            dh = static_cast<int64_t>(aspectH);
        } else {
            dh = sh;
            dw = static_cast<int64_t>(static_cast<double>(sh) * static_cast<double>(lw) / static_cast<double>(lh));
        }
        bx = (sw - dw) / 2;
        by = (sh - dh) / 2;
    }
    // The scaling truncates; with lw 640 and dw 1600 a width of 320 becomes 800. A non-positive
    // logical size leaves the size unscaled.
    const int64_t mw = lw > 0 ? w * dw / lw : w;
    const int64_t mh = lh > 0 ? h * dh / lh : h;
    // Clamping to plus or minus 2^30 keeps the int64 results representable as int before they go
    // into SysRect.
    const auto fit = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -(int64_t{1} << 30), int64_t{1} << 30)); };
    return SysRect{fit(bx + x), fit(by + y), fit(mw), fit(mh)};
}

bool MovieHoldsScreen() { return g_movie.method == kMediaControl ? g_movie.deviceOpen != 0 : g_movie.playing != 0; }

namespace {

SysRect MappedRect() { return MapMovieRect(g_movie.x, g_movie.y, g_movie.width, g_movie.height, g_movie.method); }

void ClosePlayer() {
    // The pointer is nulled after closing so that every later check of g_movie.player sees no
    // player.
    if (!g_movie.player) return;
    g_sys.movie->close(g_movie.player);
    g_movie.player = nullptr;
}

}  // namespace

void ApplyMovieVolume() {
    // Without a player there is nothing to set; OpenAndPlayMovie calls this again after opening,
    // so a volume stored earlier still reaches the new player.
    if (!g_movie.player) return;
    const int32_t db = g_movie.method == kMediaControl ? MediaControlAttenuation(MediaControlVolume(g_movie.volume))
                                                       : FilterGraphVolume(g_movie.volume);
    g_sys.movie->setVolume(g_movie.player, db);
}

int OpenAndPlayMovie() {
    MovieState& m = g_movie;
    // -1 is returned only for an empty name; every later failure returns -2 after writing its
    // reason to stderr.
    if (m.name.empty()) return -1;
    const std::string label = SjisToUtf8(m.name);
    if (!g_sys.movie) {
        std::fprintf(stderr, "nvrun: movie %s: there is no movie player on this system\n", label.c_str());
        return -2;
    }
    FileRef ref;
    if (LoadProjectFile(ref, m.name, false) != 0) {
        std::fprintf(stderr, "nvrun: movie %s: the file cannot be read\n", label.c_str());
        return -2;
    }
    std::string error;
    m.player = g_sys.movie->open(std::move(ref.data), label, m.stepped != 0, &error);
    if (!m.player) {
        std::fprintf(stderr, "nvrun: movie %s: %s\n", label.c_str(), error.c_str());
        return -2;
    }
    const SysRect r = MappedRect();
    // The picture size is at least 1x1, even when the mapped rectangle is empty or negative.
    g_sys.movie->setPictureSize(m.player, std::max(r.w, 1), std::max(r.h, 1));
    ApplyMovieVolume();
    // A failed play closes the player without ReleaseMovie's repaint, leaving m.player null so the
    // frame update skips it.
    if (!g_sys.movie->play(m.player)) {
        std::fprintf(stderr, "nvrun: movie %s: its sound cannot be played\n", label.c_str());
        ClosePlayer();
        return -2;
    }
    return 0;
}

void StopMovie() {
    if (g_movie.player) g_sys.movie->stop(g_movie.player);
}

void ReleaseMovie() {
    if (!g_movie.player) return;
    ClosePlayer();
    // The movie drew over the game picture: the next presented frame is whole.
    if (g_windowHost.repaint) g_windowHost.repaint(0);
}

void MovieFrameUpdate() {
    MovieState& m = g_movie;
    // Only a player that is open and playing advances. After the media-control end the device
    // stays open, but with playing at 0 no further pictures are drawn.
    if (!m.player || !m.playing) return;
    const SysRect r = MappedRect();
    if (r.w > 0 && r.h > 0) {
        // The rectangle may have moved or changed size since the last frame.
        g_sys.movie->setPictureSize(m.player, r.w, r.h);
        if (const SysMovieFrame* f = g_sys.movie->update(m.player))
            g_sys.windows.blit(0, f->pixels, f->width, f->height, f->stride, r);
    } else {
        // With an empty rectangle the player still advances, so that its end is still detected,
        // but nothing is drawn.
        g_sys.movie->update(m.player);
    }
    if (!g_sys.movie->ended(m.player)) return;
    m.playing = 0;
    // The filter graph is released at the end and drawing resumes; the media
    // control device stays open, holding the last picture, until MOVIE_CLOSE.
    if (m.method == kFilterGraph) ReleaseMovie();
}

void ResetMovieState() {
    ClosePlayer();
    // The method and stepped flags come from the settings, so they survive the reset while every
    // other field returns to its default.
    const uint8_t method = g_movie.method, stepped = g_movie.stepped;
    g_movie = MovieState{};
    g_movie.method = method;
    g_movie.stepped = stepped;
    g_flash = FlashState{};
}

}  // namespace nv

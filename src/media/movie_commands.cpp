/*
 * Runs the MOVIE, MOVIE_CLOSE and MOVIE_GET commands against the shared g_movie record. Each
 * handler decodes its arguments first and returns -1 when that fails. MOVIE then takes the
 * rectangle and name, then the volume, and finally the stop or play action of parameter 1, leaving
 * opening, stopping and releasing to the player functions.
 */
#include "media/movie_commands.h"

#include "core/report.h"
#include "media/media_args.h"
#include "media/movie_player.h"
#include "media/movie_state.h"
#include "script/opcodes.h"

namespace nv {


int HandleMovie() {
    if (DecodeArgs(kOpMovie) != 0) return -1;
    MovieState& m = g_movie;
    bool named = false;
    if (TakeMediaRect({&m.x, &m.y, &m.width, &m.height}, m.name, &named) != 0) return -1;
    // A newly named file is not the one loaded, so the playing flag drops even though the old
    // player is released only by action 1 or MOVIE_CLOSE.
    if (named) m.playing = 0;
    if (ArgGiven(6)) {
        m.volume = ArgInt(6);
        ApplyMovieVolume();
    }
    if (!ArgGiven(1)) return 0;
    const int64_t action = ArgInt(1);
    if (action == 0) {
        StopMovie();
        m.playing = 0;
        return 0;
    }
    if (action != 1) return 0;

    if (m.method == kMediaControl) {
        // The device is closed and opened afresh; a file it cannot open plays
        // nothing and is not reported to the script.
        ReleaseMovie();
        m.deviceOpen = 0;
        if (OpenAndPlayMovie() != 0) return 0;
        m.deviceOpen = 1;
        m.playing = 1;
        return 0;
    }
    ReleaseMovie();
    const int r = OpenAndPlayMovie();
    // -1 from OpenAndPlayMovie means no name is stored; any other nonzero value is a read, open or
    // play failure.
    if (r == -1) return ScriptError(Msg::EmptyMovieName, Then::GoOn);
    if (r != 0) return ScriptError(Msg::MoviePlayFailed, Then::GoOn);
    m.playing = 1;
    return 0;
}

int HandleMovieClose() {
    if (DecodeArgs(kOpMovieClose) != 0) return -1;
    ReleaseMovie();
    g_movie.name.clear();
    g_movie.playing = 0;
    g_movie.deviceOpen = 0;
    g_movie.volume = 256;
    return 0;
}

int HandleMovieGet() {
    if (DecodeArgs(kOpMovieGet) != 0) return -1;
    const MovieState& m = g_movie;
    return StoreFirstSelected<6>({m.playing ? 1 : 0, m.x, m.y, m.width, m.height, m.volume});
}

}  // namespace nv

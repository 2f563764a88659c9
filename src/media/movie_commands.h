// MOVIE (56), MOVIE_CLOSE (57), MOVIE_GET (58), FLASH (17), FLASH_CLOSE (18)
// and FLASH_GET (19) over the records of media/movie_state.h.
#pragma once

namespace nv {

int HandleMovie();
int HandleMovieClose();
int HandleMovieGet();
int HandleFlash();
int HandleFlashClose();
int HandleFlashGet();

}  // namespace nv

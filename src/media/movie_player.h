// The movie commands' use of the system layer's player: opening the stored
// file through LoadProjectFile, stopping, releasing, the volume.
#pragma once

namespace nv {

// Opens the stored file and starts it at the mapped rectangle and the stored
// volume. 0; -1 when no name is stored; -2 when the file cannot be read,
// opened or decoded (the reason went to stderr).
int OpenAndPlayMovie();
// Stops the player; it stays open.
void StopMovie();
// Releases the player (the voice too) and repaints the game picture.
void ReleaseMovie();
// Gives the player the stored volume in the current method's arithmetic.
void ApplyMovieVolume();

}  // namespace nv

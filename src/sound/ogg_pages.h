// A check of an Ogg file's page structure, made before the file reaches the
// Vorbis decoder. The system's Ogg library trusts page structure it has
// already accepted: pages spliced from different places of a stream (each
// with a good checksum) can drive it into a negative-length move, a crash
// of the whole runtime. An encoder writes the pages of one stream in order,
// so the check refuses only spliced files; pages damaged in place are
// skipped by the decoder and by the check alike.
#pragma once

#include <cstdint>
#include <span>

namespace nv {

enum class OggPages : uint8_t {
    Clean,         // one stream, pages in order (damaged pages and a cut last page allowed)
    Damaged,       // no first page, or an intact page again or out of order
    OtherStreams,  // pages of another logical stream before the end of the first
};

// Walks the intact pages (capture pattern, version, checksum) up to the
// end-of-stream page (bytes after it are not looked at) or the end of the
// file. A file cut inside a page is Clean up to the cut, as the decoder
// plays what a cut file holds.
OggPages CheckOggPages(std::span<const uint8_t> file);

}  // namespace nv

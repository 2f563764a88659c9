/*
 * Lays out a whole image-sequence file in one buffer: a header, three per-frame tables (start
 * offsets, colour sizes, alpha sizes), then each frame's colour picture and its alpha picture. The
 * total is computed first and capped at the int32 maximum, so the 32-bit offsets cannot wrap.
 */
#include "nvseq/sequence_writer.h"

#include <limits>
#include <utility>
#include <span>

#include "base/bytes.h"
#include "graphics/image/sequence_file.h"

namespace nv {

bool BuildSequenceFile(const SequenceWriteInput& in, std::vector<uint8_t>& out, std::string& error) {
    const size_t n = in.colour.size();
    if (!in.alpha.empty() && in.alpha.size() != n) {
        error = "every frame needs an alpha picture when any has one (" + std::to_string(in.alpha.size()) +
                " alpha, " + std::to_string(n) + " frames)";
        return false;
    }
    // Twelve bytes per frame cover the three 4-byte tables.
    uint64_t total = kSequenceHeaderSize + 12 * uint64_t{n};
    for (size_t i = 0; i < n; ++i) total += in.colour[i].size() + (in.alpha.empty() ? 0 : in.alpha[i].size());
    if (total > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
        error = "the sequence would exceed 2 GiB";
        return false;
    }
    ByteWriter w;
    w.zeros(8);
    w.i32(static_cast<int32_t>(n));
    w.i32(in.alphaMode);
    for (int32_t v : in.header) w.i32(v);
    w.zeros(4);
    // Offsets start past the tables and grow by each frame's colour plus alpha size; colour 100
    // and alpha 40 put the next frame 140 bytes later.
    uint64_t pos = kSequenceHeaderSize + 12 * uint64_t{n};
    for (size_t i = 0; i < n; ++i) {
        w.u32(static_cast<uint32_t>(pos));
        pos += in.colour[i].size() + (in.alpha.empty() ? 0 : in.alpha[i].size());
    }
    for (size_t i = 0; i < n; ++i) w.u32(static_cast<uint32_t>(in.colour[i].size()));
    for (size_t i = 0; i < n; ++i) w.u32(in.alpha.empty() ? 0u : static_cast<uint32_t>(in.alpha[i].size()));
    out = std::move(w.out);
    out.reserve(total);
    auto append = [&](const std::vector<uint8_t>& picture) {
        const size_t at = out.size();
        out.insert(out.end(), picture.begin(), picture.end());
        // Only the bytes just appended are scrambled, never the header or tables.
        ScrambleSequencePicture(std::span<uint8_t>(out).subspan(at));
    };
    for (size_t i = 0; i < n; ++i) {
        append(in.colour[i]);
        if (!in.alpha.empty()) append(in.alpha[i]);
    }
    return true;
}

}  // namespace nv

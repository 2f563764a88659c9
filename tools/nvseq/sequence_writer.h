// Writes image-sequence files: used by the nvseq tool, the tests and the
// fuzz seeds. The layout is the runtime's (graphics/image/sequence_file.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace nv {

struct SequenceWriteInput {
    std::vector<std::vector<uint8_t>> colour;  // one JPEG stream per frame
    std::vector<std::vector<uint8_t>> alpha;   // none, or one grayscale JPEG per frame
    int32_t alphaMode = 0;                     // header field: 0 colour only, 1 alpha, 2 alpha bytes only
    std::array<int32_t, 3> header{0, 0, 0};    // header values 1-3 (reported to scripts)
};

// The whole file: header, the offset / size / alpha-size tables, then per
// frame its colour picture and its alpha picture (when given), each
// scrambled. False with `error` set when the input cannot be written (alpha
// pictures given for some frames only, or a file too large for 32-bit
// offsets).
bool BuildSequenceFile(const SequenceWriteInput& in, std::vector<uint8_t>& out, std::string& error);

}  // namespace nv

// Image-sequence files: header and table checks, picture unscrambling, the
// open sequence, and drawing a frame into a layer.
#include "graphics/image/sequence_file.h"

#include <algorithm>
#include <utility>

#include "base/bytes.h"
#include "base/formats.h"
#include "core/report.h"
#include "graphics/layer/layer_record.h"
#include "graphics/layer/layer_tree.h"
#include "resource/file_access.h"

namespace nv {

namespace {

int32_t I32At(std::span<const uint8_t> file, size_t pos) {
    ByteReader r(file, pos);
    return r.i32();
}

}  // namespace

bool ParseSequenceLayout(std::span<const uint8_t> file, SequenceLayout& out) {
    ByteReader r(file);
    r.skip(8);
    const int32_t n = r.i32();
    const int32_t mode = r.i32();
    const int32_t h1 = r.i32(), h2 = r.i32(), h3 = r.i32();
    r.skip(4);
    if (r.failed || n < 0) return false;
    // The three tables must fit before anything is taken from them.
    const uint64_t tables = uint64_t{12} * static_cast<uint64_t>(n);
    if (tables > file.size() - kSequenceHeaderSize) return false;
    // Offsets and sizes are signed in the file; a negative one, or a picture
    // that reaches past the end, would have us unscramble outside the file.
    // Pictures lie after the tables: one reaching into the header or the
    // tables would be unscrambled over the very entries that locate the
    // other pictures.
    const uint64_t picturesStart = kSequenceHeaderSize + tables;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t offset = I32At(file, kSequenceHeaderSize + 4 * static_cast<size_t>(i));
        const int32_t size = I32At(file, kSequenceHeaderSize + 4 * (static_cast<size_t>(n) + i));
        const int32_t alpha = I32At(file, kSequenceHeaderSize + 4 * (2 * static_cast<size_t>(n) + i));
        if (offset < 0 || size < 0 || alpha < 0 || static_cast<uint64_t>(offset) < picturesStart) return false;
        const uint64_t end = uint64_t(uint32_t(offset)) + uint32_t(size) + uint32_t(alpha);
        if (end > file.size()) return false;
    }
    out.frameCount = n;
    out.alphaMode = mode;
    out.header[0] = h1;
    out.header[1] = h2;
    out.header[2] = h3;
    return true;
}

SequenceFrame SequenceFrameAt(std::span<const uint8_t> file, int32_t frameCount, int32_t i) {
    const size_t n = static_cast<size_t>(frameCount);
    const size_t k = static_cast<size_t>(i);
    SequenceFrame f;
    f.offset = static_cast<uint32_t>(I32At(file, kSequenceHeaderSize + 4 * k));
    f.size = static_cast<uint32_t>(I32At(file, kSequenceHeaderSize + 4 * (n + k)));
    f.alphaSize = static_cast<uint32_t>(I32At(file, kSequenceHeaderSize + 4 * (2 * n + k)));
    return f;
}

void ScrambleSequencePicture(std::span<uint8_t> picture) {
    const size_t whole = picture.size() & ~size_t{15};
    for (size_t k = 0; k < whole; k += 16)
        for (size_t j = 0; j < 16; ++j) picture[k + j] ^= kSequenceMasks[j];
    for (size_t k = whole; k < picture.size(); ++k) picture[k] ^= kSequenceMasks[k & 15];
}

void CloseSequence() {
    g_sequence.contents = {};  // gives the memory back, not only the size
    g_sequence.open = false;
    g_sequence.frameCount = 0;
}

bool InstallSequence(std::vector<uint8_t>&& file) {
    CloseSequence();
    SequenceLayout layout;
    if (!ParseSequenceLayout(file, layout)) return false;
    g_sequence.contents = std::move(file);
    g_sequence.open = true;
    g_sequence.frameCount = layout.frameCount;
    g_sequence.alphaMode = layout.alphaMode;
    std::copy(std::begin(layout.header), std::end(layout.header), g_sequence.header);
    // Every picture is unscrambled once, here. Pictures of different frames
    // may overlap in a damaged file; they then unscramble to garbage that the
    // decoder refuses, never to reads outside the file.
    std::span<uint8_t> all(g_sequence.contents);
    for (int32_t i = 0; i < layout.frameCount; ++i) {
        const SequenceFrame f = SequenceFrameAt(all, layout.frameCount, i);
        ScrambleSequencePicture(all.subspan(f.offset, f.size));
        ScrambleSequencePicture(all.subspan(f.offset + f.size, f.alphaSize));
    }
    return true;
}

int OpenSequenceFile(std::string_view name) {
    CloseSequence();
    FileRef ref;
    if (LoadProjectFile(ref, name, true, true) != kLoadOk || !InstallSequence(std::move(ref.data)))
        return ScriptError(Msg::FileUnreadable, Then::Stop, {name});
    return 0;
}

int DrawSequenceFrame(LayerRecord& record, NamedNode* node, int64_t f) {
    if (!g_sequence.open || g_sequence.frameCount <= 0) return 0;
    const int32_t frame = static_cast<int32_t>(std::clamp<int64_t>(f, 0, g_sequence.frameCount - 1));
    record.hasAlpha = g_sequence.alphaMode == 1 ? 1 : 0;
    const std::span<const uint8_t> all(g_sequence.contents);
    const SequenceFrame sf = SequenceFrameAt(all, g_sequence.frameCount, frame);
    const int colour = DecodeSequenceColour(record, node, all.subspan(sf.offset, sf.size));
    if (colour < 0) return -1;
    if (g_sequence.alphaMode != 0) DecodeSequenceAlpha(record, all.subspan(sf.offset + sf.size, sf.alphaSize));
    if (node) MarkAreaDirty(node);
    return 0;
}

}  // namespace nv

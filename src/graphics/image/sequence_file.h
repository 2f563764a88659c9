// Image-sequence files: a short animation kept as one file — a 32-byte header,
// three tables of N signed 32-bit values (picture offsets, colour picture
// sizes, alpha picture sizes) and a run of JPEG pictures, one per frame, each
// optionally followed by a grayscale JPEG holding the frame's alpha.
//
// Header (little-endian int32 at each offset): 0..7 not interpreted, 8 frame
// count N, 12 alpha mode (0 colour only; nonzero: an alpha picture follows
// every colour picture; the layer carries alpha only for 1), 16/20/24 three
// header values reported to scripts, 28 not interpreted, 32 the tables.
//
// Every picture is stored scrambled: byte k of a picture (counted from the
// picture's own first byte) is XOR-ed with kSequenceMasks[k % 16].
//
// One sequence is open per process (g_sequence); opening another replaces it.
// Everything here runs on the thread that runs the frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace nv {

struct LayerRecord;
struct NamedNode;

inline constexpr size_t kSequenceHeaderSize = 32;

// Where one frame's pictures lie in the file.
struct SequenceFrame {
    size_t offset = 0;     // colour picture
    size_t size = 0;
    size_t alphaSize = 0;  // the alpha picture starts at offset + size
};

// Header and tables of a file image, checked against the image: every table
// and every picture range lies inside the file.
struct SequenceLayout {
    int32_t frameCount = 0;
    int32_t alphaMode = 0;
    int32_t header[3] = {0, 0, 0};
};

// Reads and checks the header and tables. False for a malformed file: shorter
// than the header, a negative frame count, tables that do not fit, or a
// picture (colour or alpha) starting before the end of the tables or reaching
// past the end of the file.
bool ParseSequenceLayout(std::span<const uint8_t> file, SequenceLayout& out);

// Frame i's pictures (i in 0..frameCount-1 of a file ParseSequenceLayout
// accepted).
SequenceFrame SequenceFrameAt(std::span<const uint8_t> file, int32_t frameCount, int32_t i);

// XORs a picture with the mask sequence; the same call scrambles and
// unscrambles.
void ScrambleSequencePicture(std::span<uint8_t> picture);

struct OpenSequenceState {
    std::vector<uint8_t> contents;  // the whole file, pictures unscrambled; empty when none is open
    bool open = false;
    int32_t frameCount = 0;         // 0 after a release
    int32_t alphaMode = 0;
    int32_t header[3] = {0, 0, 0};  // a release leaves them as they were
};
inline OpenSequenceState g_sequence;

// Releases the open sequence (contents freed, frame count 0).
void CloseSequence();

// Takes a whole file image as the open sequence: releases the old one first,
// then checks the image and unscrambles every picture in place. False (and no
// sequence open) when the image is malformed. No report.
bool InstallSequence(std::vector<uint8_t>&& file);

// Opens a project file as the sequence: releases the old one, reads the file
// (LoadProjectFile, reporting) and installs it. 0, or -1 after reporting
// 104010 with the name (no sequence open then).
int OpenSequenceFile(std::string_view name);

// Draws frame f of the open sequence into the record: f is clamped to the
// frames there are, the has-alpha flag follows the alpha mode, the colour
// picture and (alpha mode nonzero) the alpha picture are decoded into it, and
// the node (when given) is marked dirty. Nothing happens when no sequence is
// open or it has no frames. 0, or -1 after reporting 104030 (no memory for a
// new frame size; the record keeps its picture).
int DrawSequenceFrame(LayerRecord& record, NamedNode* node, int64_t f);

// ---- pictures (sequence_jpeg.cpp) --------------------------------------------------

// Decodes a colour picture into the record's pixels (B, G, R, 255; grayscale
// as v, v, v, 255), resizing the record to the picture when the size differs
// (marking the node's old and new area dirty when a node is given).
// 0 decoded; 1 the picture is damaged and its decoding was abandoned (rows
// already written stay, no report); -1 after reporting 104030.
int DecodeSequenceColour(LayerRecord& record, NamedNode* node, std::span<const uint8_t> picture);

// Decodes a one-component alpha picture into the alpha bytes of the record's
// pixels, colours untouched. Where the alpha picture's size differs from the
// record's only the rows and columns both have are written. 0 decoded, 1
// damaged or not single-component (abandoned, no report).
int DecodeSequenceAlpha(LayerRecord& record, std::span<const uint8_t> picture);

}  // namespace nv

// The pictures of image-sequence files: one libjpeg decompressor for the
// whole process, created on first use and reused for every picture, reading
// straight from the open file's memory.
//
// A damaged picture makes libjpeg call its error exit, which jumps back here:
// the picture is abandoned (rows already written stay) and the decompressor
// is destroyed, to be created afresh for the next picture — after a fatal
// error its state is not trusted again. The memory source never invents data:
// asking for more than the picture holds is such a fatal error, so a cut
// picture is abandoned where it ends instead of being padded out.
//
// Between setjmp and a longjmp nothing here owns a destructor-bearing object.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "graphics/image/image_decode.h"
#include "graphics/image/jpeg_output.h"
#include "graphics/image/sequence_file.h"
#include "graphics/layer/layer_record.h"
#include "graphics/layer/layer_tree.h"

namespace nv {

namespace {

struct SequenceDecoder {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    jpeg_source_mgr source;
    jmp_buf jump;
    const uint8_t* start = nullptr;  // the picture being decoded
    size_t length = 0;
    bool created = false;
};

SequenceDecoder g_decoder;

void ErrorExit(j_common_ptr) { longjmp(g_decoder.jump, 1); }
void NoOutput(j_common_ptr) {}

// The source hands the decoder the whole picture at once.
void InitSource(j_decompress_ptr cinfo) {
    cinfo->src->next_input_byte = g_decoder.start;
    cinfo->src->bytes_in_buffer = g_decoder.length;
}
boolean FillInput(j_decompress_ptr cinfo) {
    // Everything was handed over at the start: the picture is cut short.
    ERREXIT(cinfo, JERR_INPUT_EOF);
    return FALSE;
}
void SkipInput(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* src = cinfo->src;
    if (static_cast<unsigned long>(count) > src->bytes_in_buffer) ERREXIT(cinfo, JERR_INPUT_EOF);
    src->next_input_byte += count;
    src->bytes_in_buffer -= static_cast<size_t>(count);
}
void TermSource(j_decompress_ptr) {}

void EnsureDecoder() {
    if (g_decoder.created) return;
    g_decoder.cinfo.err = jpeg_std_error(&g_decoder.err);
    g_decoder.err.error_exit = ErrorExit;
    g_decoder.err.output_message = NoOutput;
    jpeg_create_decompress(&g_decoder.cinfo);
    g_decoder.source.init_source = InitSource;
    g_decoder.source.fill_input_buffer = FillInput;
    g_decoder.source.skip_input_data = SkipInput;
    g_decoder.source.resync_to_restart = jpeg_resync_to_restart;
    g_decoder.source.term_source = TermSource;
    g_decoder.source.next_input_byte = nullptr;
    g_decoder.source.bytes_in_buffer = 0;
    g_decoder.cinfo.src = &g_decoder.source;
    g_decoder.created = true;
}

void DropDecoder() {
    if (!g_decoder.created) return;
    jpeg_destroy_decompress(&g_decoder.cinfo);
    g_decoder.created = false;
}

// Reads the header and starts decompression with the default output, or for
// a colour picture when `colour` is set, the picture layout where the library
// has it. The row buffer comes from the decoder's per-picture memory, with
// room for 16 spare samples. Null when the output is too large to take.
JSAMPROW StartPicture(std::span<const uint8_t> picture, bool colour) {
    g_decoder.start = picture.data();
    g_decoder.length = picture.size();
    jpeg_decompress_struct& c = g_decoder.cinfo;
    jpeg_read_header(&c, TRUE);
    // A header may claim up to 65500 pixels a side; pictures here are held to
    // the same bound as every other picture file, checked before the decoder
    // sizes its buffers.
    if (c.image_width > kMaxPictureSide || c.image_height > kMaxPictureSide) return nullptr;
    if (colour && c.num_components == 3 && (c.jpeg_color_space == JCS_YCbCr || c.jpeg_color_space == JCS_RGB))
        c.out_color_space = kJpegColourOut;
    jpeg_start_decompress(&c);
    if (c.output_width == 0 || c.output_height == 0 || c.output_width > kMaxPictureSide ||
        c.output_height > kMaxPictureSide)
        return nullptr;
    const JDIMENSION samples = c.output_width * static_cast<JDIMENSION>(c.output_components) + 16;
    JSAMPARRAY rows = (*c.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&c), JPOOL_IMAGE, samples, 1);
    return rows[0];
}

// Finishing leaves the decompressor ready for the next picture.
void FinishPicture() { jpeg_finish_decompress(&g_decoder.cinfo); }

// Row conversions, one 32-bit store per pixel. Kept out of line: a function
// that calls setjmp is compiled with most optimisations off.
[[gnu::noinline]] void RgbRow(const uint8_t* src, uint8_t* dst, uint32_t width) {
    for (uint32_t x = 0; x < width; ++x, src += 3, dst += 4) {
        const uint32_t v = uint32_t{src[2]} | (uint32_t{src[1]} << 8) | (uint32_t{src[0]} << 16) | 0xFF000000u;
        std::memcpy(dst, &v, 4);
    }
}

[[gnu::noinline]] void GrayRow(const uint8_t* src, uint8_t* dst, uint32_t width) {
    for (uint32_t x = 0; x < width; ++x, dst += 4) {
        const uint32_t v = src[x] * 0x010101u | 0xFF000000u;
        std::memcpy(dst, &v, 4);
    }
}

// Fields kept across the jump back from an error.
struct ColourRun {
    volatile int result = 0;
};

}  // namespace

int DecodeSequenceColour(LayerRecord& record, NamedNode* node, std::span<const uint8_t> picture) {
    EnsureDecoder();
    ColourRun run;
    if (setjmp(g_decoder.jump)) {
        DropDecoder();
        return run.result;
    }
    run.result = 1;
    const JSAMPROW line = StartPicture(picture, true);
    if (!line) longjmp(g_decoder.jump, 1);
    jpeg_decompress_struct& c = g_decoder.cinfo;
    const int32_t width = static_cast<int32_t>(c.output_width);
    const int32_t height = static_cast<int32_t>(c.output_height);
    if (width != record.width || height != record.height || !record.pixels) {
        if (node) MarkAreaDirty(node);
        // The new buffer starts transparent, so a picture abandoned halfway
        // never shows what the memory held before.
        if (ResizeLayerPixels(record, width, height) != 0) {
            run.result = -1;
            longjmp(g_decoder.jump, 1);
        }
        if (node) MarkAreaDirty(node);
    }
    // Colour in the picture layout is decoded into the layer's rows.
    const bool inPlace = kJpegColourComponents == 4 && c.out_color_space == kJpegColourOut;
    const bool rgb = c.output_components == 3;
    while (c.output_scanline < c.output_height) {
        const JDIMENSION y = c.output_scanline;
        uint8_t* dst = record.Row(y);
        JSAMPROW rows[1] = {inPlace ? dst : line};
        if (jpeg_read_scanlines(&c, rows, 1) != 1) longjmp(g_decoder.jump, 1);
        if (inPlace) continue;
        if (rgb) RgbRow(line, dst, c.output_width);
        else GrayRow(line, dst, c.output_width);
    }
    FinishPicture();
    return 0;
}

int DecodeSequenceAlpha(LayerRecord& record, std::span<const uint8_t> picture) {
    EnsureDecoder();
    if (setjmp(g_decoder.jump)) {
        DropDecoder();
        return 1;
    }
    const JSAMPROW line = StartPicture(picture, false);
    if (!line) longjmp(g_decoder.jump, 1);
    jpeg_decompress_struct& c = g_decoder.cinfo;
    if (c.output_components != 1 || !record.pixels) {
        jpeg_abort_decompress(&c);
        return 1;
    }
    // Only the rows and columns both pictures have are written.
    const JDIMENSION width = std::min<JDIMENSION>(c.output_width, static_cast<JDIMENSION>(std::max(record.width, 0)));
    const JDIMENSION height = std::min<JDIMENSION>(c.output_height, static_cast<JDIMENSION>(std::max(record.height, 0)));
    while (c.output_scanline < height) {
        const JDIMENSION y = c.output_scanline;
        JSAMPROW rows[1] = {line};
        if (jpeg_read_scanlines(&c, rows, 1) != 1) longjmp(g_decoder.jump, 1);
        uint8_t* dst = record.Row(y) + 3;
        for (JDIMENSION x = 0; x < width; ++x) dst[4 * x] = line[x];
    }
    if (c.output_scanline < c.output_height) jpeg_abort_decompress(&c);
    else FinishPicture();
    return 0;
}

}  // namespace nv

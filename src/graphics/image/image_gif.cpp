// GIF reader: the logical screen, global and local colour tables, graphic
// control extensions, LZW with codes of up to 12 bits, interlaced rows. Only
// the first image is drawn, at its position on the logical screen; pixels it
// does not cover are transparent. Reading past the end of the data yields
// zero bytes, so a cut file ends its image data and then fails on the next
// block byte instead of running on.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/report.h"
#include "graphics/image/image_decode.h"

namespace nv {

namespace {

struct GifInput {
    std::span<const uint8_t> data;
    size_t pos = 0;

    uint8_t u8() { return pos < data.size() ? data[pos++] : (++pos, uint8_t{0}); }
    uint16_t u16() {
        const uint16_t lo = u8();
        return static_cast<uint16_t>(lo | (u8() << 8));
    }
    bool AtEnd() const { return pos >= data.size(); }
    // Skips data sub-blocks up to and including the zero-length terminator.
    void SkipSubBlocks() {
        for (;;) {
            const uint8_t n = u8();
            if (n == 0) return;
            pos += n;
        }
    }
};

using Palette = std::array<uint8_t, 256 * 3>;

void ReadPalette(GifInput& in, Palette& palette, int entries) {
    for (int i = 0; i < entries * 3; ++i) palette[static_cast<size_t>(i)] = in.u8();
}

struct ImageDesc {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    bool transparent = false;
    int transparentIndex = 0;
};

// Gathers the data sub-blocks of one image into one run of bytes, as the
// reader sees them: a block cut by the end of the file reads as zeros, and
// the next length byte then ends the data. Leaves the input after the
// zero-length terminator. A few zero bytes follow the run, so the code
// reader may load eight bytes at any position inside it.
void GatherSubBlocks(GifInput& in, std::vector<uint8_t>& run) {
    run.clear();
    for (;;) {
        const size_t n = in.u8();
        if (n == 0) break;
        const size_t at = run.size();
        run.resize(at + n, 0);
        if (in.pos < in.data.size()) {
            const size_t have = std::min(n, in.data.size() - in.pos);
            std::memcpy(run.data() + at, in.data.data() + in.pos, have);
        }
        in.pos += n;
    }
    run.resize(run.size() + 8, 0);
}

enum class LzwResult { Ok, Malformed, NoMemory };

// LZW-decodes one image's data into `indices` (width x height, rows in the
// order the file stores them). Every table entry's string already stands in
// the output — an entry is the previous code's string plus the next
// character, and those lie side by side — so an entry is kept as the
// position and length of that earlier copy and a code is decoded by copying
// it, never by walking a prefix chain. Returns how many indices were written.
LzwResult DecodeLzw(const std::vector<uint8_t>& run, int minSize, uint8_t* indices, size_t total, size_t* written) {
    const int clear = 1 << minSize;
    const int end = clear + 1;
    std::array<uint32_t, 4096> at;   // where the entry's string stands in the output
    std::array<uint16_t, 4096> len;  // its length
    const uint64_t bitsAvailable = uint64_t{run.size() - 8} * 8;
    uint64_t bitPos = 0;
    int size = minSize + 1;
    int next = clear + 2;
    int prev = -1;
    size_t prevAt = 0, prevLen = 0;
    size_t pos = 0;
    LzwResult result = LzwResult::Ok;
    while (pos < total) {
        if (bitPos + static_cast<uint64_t>(size) > bitsAvailable) break;  // the data ended
        uint64_t window;
        std::memcpy(&window, run.data() + (bitPos >> 3), 8);
        const int code = static_cast<int>((window >> (bitPos & 7)) & ((1u << size) - 1));
        bitPos += static_cast<uint64_t>(size);
        if (code == end) break;
        if (code == clear) {
            size = minSize + 1;
            next = clear + 2;
            prev = -1;
            continue;
        }
        size_t from = 0, length = 1;
        bool overlapping = false;
        if (code < clear) {
            length = 1;
        } else if (prev < 0) {
            result = LzwResult::Malformed;
            break;
        } else if (code < next) {
            from = at[static_cast<size_t>(code)];
            length = len[static_cast<size_t>(code)];
        } else if (code == next && next < 4096) {
            // The code being defined: the previous string and its own first
            // character, which this very copy writes before reading it.
            from = prevAt;
            length = prevLen + 1;
            overlapping = true;
        } else {
            result = LzwResult::Malformed;
            break;
        }
        if (prev >= 0 && next < 4096) {
            at[static_cast<size_t>(next)] = static_cast<uint32_t>(prevAt);
            len[static_cast<size_t>(next)] = static_cast<uint16_t>(prevLen + 1);
            ++next;
            if (next == (1 << size) && size < 12) ++size;
        }
        // Only what fits in the picture is written; the rest of the data
        // is not used.
        const size_t n = std::min(length, total - pos);
        uint8_t* dst = indices + pos;
        if (code < clear) {
            *dst = static_cast<uint8_t>(code);
        } else if (overlapping || pos - from < 8) {
            for (size_t k = 0; k < n; ++k) dst[k] = indices[from + k];
        } else {
            // Eight bytes at a time: the output has room past its end, and
            // bytes read past the string's end only land past the copy's
            // end, where later strings overwrite them.
            for (size_t k = 0; k < n; k += 8) std::memcpy(dst + k, indices + from + k, 8);
        }
        prevAt = pos;
        prevLen = length;
        pos += n;
        prev = code;
    }
    *written = pos;
    return result;
}

// Draws the completed rows of the first image onto the logical screen; rows
// the data did not complete stay as they are (transparent).
void DrawRows(DecodedImage& out, const ImageDesc& d, const Palette& palette, const uint8_t* indices,
              size_t rowsDone) {
    std::array<uint32_t, 256> colour;
    for (size_t i = 0; i < 256; ++i) {
        const uint32_t alpha = (d.transparent && static_cast<int>(i) == d.transparentIndex) ? 0 : 255;
        colour[i] = palette[3 * i + 2] | (uint32_t{palette[3 * i + 1]} << 8) |
                    (uint32_t{palette[3 * i]} << 16) | (alpha << 24);
    }
    const int visible = std::max(0, std::min(d.width, out.width - d.left));
    static constexpr int kStart[4] = {0, 4, 2, 1};
    static constexpr int kStep[4] = {8, 8, 4, 2};
    int pass = 0;
    int y = 0;  // image row of the next stored row
    for (size_t r = 0; r < rowsDone; ++r) {
        const int screenY = d.top + y;
        if (screenY < out.height && visible > 0) {
            uint8_t* dst = out.Row(screenY) + 4 * static_cast<size_t>(d.left);
            const uint8_t* src = indices + r * static_cast<size_t>(d.width);
            for (int i = 0; i < visible; ++i) std::memcpy(dst + 4 * static_cast<size_t>(i), &colour[src[i]], 4);
        }
        if (!d.interlaced) {
            ++y;
            continue;
        }
        y += kStep[pass];
        while (y >= d.height && pass < 3) {
            ++pass;
            y = kStart[pass];
        }
    }
}

// Decodes one image's data and draws the first image (null `out`: skip the
// data).
LzwResult DecodeImageData(GifInput& in, DecodedImage* out, const ImageDesc& d, const Palette& palette) {
    const int minSize = in.u8();
    if (!out) {
        in.SkipSubBlocks();
        return LzwResult::Ok;
    }
    if (minSize < 1 || minSize > 11) return LzwResult::Malformed;
    std::vector<uint8_t> run;
    GatherSubBlocks(in, run);
    const size_t total = static_cast<size_t>(d.width) * static_cast<size_t>(d.height);
    // An image is meant to lie within its logical screen (at most 8192 x
    // 8192); one whose index area is larger than any picture is damaged, and
    // its 16-bit sides must not make us reserve gigabytes.
    if (total > static_cast<size_t>(kMaxPictureSide) * kMaxPictureSide) return LzwResult::Malformed;
    // Eight spare bytes: the string copies may write up to seven past the end.
    std::unique_ptr<uint8_t[]> indices(new (std::nothrow) uint8_t[total + 8]);
    if (!indices) return LzwResult::NoMemory;
    size_t written = 0;
    const LzwResult r = DecodeLzw(run, minSize, indices.get(), total, &written);
    if (r != LzwResult::Ok) return r;
    DrawRows(*out, d, palette, indices.get(), written / static_cast<size_t>(d.width));
    return LzwResult::Ok;
}

}  // namespace

int DecodeGif(std::span<const uint8_t> data, std::string_view name, DecodedImage& out) {
    GifInput in{data};
    in.pos = 6;
    const int width = in.u16();
    const int height = in.u16();
    const uint8_t packed = in.u8();
    in.u8();  // background index
    in.u8();  // aspect
    if (width > kMaxPictureSide || height > kMaxPictureSide)
        return ScriptError(Msg::PictureTooLarge, Then::Stop, {name});
    if (width == 0 || height == 0) return SystemError(Msg::GifDecodeFailed, Then::Stop);
    Palette palette{};
    if (packed & 0x80) ReadPalette(in, palette, 2 << (packed & 7));

    if (!out.Allocate(width, height)) return SystemError(Msg::OutOfMemory, Then::Stop);
    // Pixels the first image does not cover are transparent.
    std::memset(out.pixels, 0, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);

    bool transparent = false;
    int transparentIndex = 0;
    bool drawn = false;
    for (;;) {
        if (in.pos > data.size()) return SystemError(Msg::GifDecodeFailed, Then::Stop);
        const uint8_t block = in.u8();
        if (block == 0x3B) break;
        if (block == 0x2C) {
            ImageDesc d;
            d.left = in.u16();
            d.top = in.u16();
            d.width = in.u16();
            d.height = in.u16();
            const uint8_t flags = in.u8();
            d.interlaced = (flags & 0x40) != 0;
            if (flags & 0x80) ReadPalette(in, palette, 2 << (flags & 7));
            d.transparent = transparent;
            d.transparentIndex = transparentIndex;
            if (!drawn && d.width > 0 && d.height > 0) {
                const LzwResult r = DecodeImageData(in, &out, d, palette);
                if (r == LzwResult::NoMemory) return SystemError(Msg::OutOfMemory, Then::Stop);
                if (r != LzwResult::Ok) return SystemError(Msg::GifDecodeFailed, Then::Stop);
            } else {
                DecodeImageData(in, nullptr, d, palette);
            }
            drawn = true;
            continue;
        }
        if (block != 0x21) return SystemError(Msg::GifDecodeFailed, Then::Stop);
        const uint8_t label = in.u8();
        if (label == 0xF9) {
            const uint8_t size = in.u8();
            const size_t body = in.pos;
            const uint8_t gflags = in.u8();
            in.u16();  // delay
            const uint8_t index = in.u8();
            transparent = (gflags & 1) != 0;
            transparentIndex = index;
            in.pos = body + size;
            in.SkipSubBlocks();
        } else if (label == 0xFF || label == 0xFE || label == 0x01) {
            in.SkipSubBlocks();
        } else {
            return SystemError(Msg::GifDecodeFailed, Then::Stop);
        }
    }
    out.hasAlpha = transparent ? 1 : 0;
    return 0;
}

}  // namespace nv

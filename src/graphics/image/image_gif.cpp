// GIF reader: the logical screen, global and local colour tables, graphic
// control extensions, LZW with codes of up to 12 bits, interlaced rows. Only
// the first image is drawn, at its position on the logical screen; pixels it
// does not cover are transparent. Reading past the end of the data yields
// zero bytes, so a cut file ends its image data and then fails on the next
// block byte instead of running on.
#include <array>
#include <cstring>
#include <vector>

#include "graphics/image/image_decode.h"
#include "script/report.h"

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

// Reads LZW codes out of the data sub-blocks of one image.
struct CodeReader {
    GifInput& in;
    uint32_t bits = 0;
    int count = 0;
    int blockLeft = 0;
    bool ended = false;  // the zero-length terminator was read

    explicit CodeReader(GifInput& i) : in(i) {}

    // -1 when the image data has ended.
    int Next(int size) {
        while (count < size) {
            if (blockLeft == 0) {
                if (ended) return -1;
                blockLeft = in.u8();
                if (blockLeft == 0) {
                    ended = true;
                    return -1;
                }
            }
            bits |= uint32_t{in.u8()} << count;
            count += 8;
            --blockLeft;
        }
        const int code = static_cast<int>(bits & ((1u << size) - 1));
        bits >>= size;
        count -= size;
        return code;
    }
    // Skips whatever is left of the image data.
    void Finish() {
        if (ended) return;
        in.pos += static_cast<size_t>(blockLeft);
        blockLeft = 0;
        in.SkipSubBlocks();
        ended = true;
    }
};

struct ImageDesc {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    bool transparent = false;
    int transparentIndex = 0;
};

// Writes finished rows of the first image onto the logical screen.
struct RowSink {
    DecodedImage& out;
    const ImageDesc& d;
    const Palette& palette;
    std::vector<uint8_t> row;
    int x = 0;
    int rowsDone = 0;
    int pass = 0;
    int y = 0;  // image row being filled

    static constexpr int kStart[4] = {0, 4, 2, 1};
    static constexpr int kStep[4] = {8, 8, 4, 2};

    RowSink(DecodedImage& o, const ImageDesc& desc, const Palette& p)
        : out(o), d(desc), palette(p), row(static_cast<size_t>(desc.width)) {}

    bool Full() const { return rowsDone >= d.height; }

    void Flush() {
        const int screenY = d.top + y;
        if (screenY < out.height) {
            uint8_t* dst = out.Row(screenY);
            for (int i = 0; i < d.width; ++i) {
                const int sx = d.left + i;
                if (sx >= out.width) break;
                const uint8_t index = row[static_cast<size_t>(i)];
                uint8_t* p = dst + 4 * static_cast<size_t>(sx);
                p[0] = palette[index * 3u + 2];
                p[1] = palette[index * 3u + 1];
                p[2] = palette[index * 3u];
                p[3] = (d.transparent && index == d.transparentIndex) ? 0 : 255;
            }
        }
        x = 0;
        ++rowsDone;
        if (!d.interlaced) {
            ++y;
            return;
        }
        y += kStep[pass];
        while (y >= d.height && pass < 3) {
            ++pass;
            y = kStart[pass];
        }
    }

    void Put(uint8_t index) {
        row[static_cast<size_t>(x++)] = index;
        if (x == d.width) Flush();
    }
};

// LZW-decodes one image's data into the sink (null: skip the data). False
// for a malformed stream.
bool DecodeImageData(GifInput& in, RowSink* sink) {
    const int minSize = in.u8();
    CodeReader codes(in);
    if (!sink) {
        codes.Finish();
        return true;
    }
    if (minSize < 1 || minSize > 11) return false;
    const int clear = 1 << minSize;
    const int end = clear + 1;
    std::array<uint16_t, 4096> prefix;
    std::array<uint8_t, 4096> suffix;
    std::array<uint8_t, 4096> first;
    std::array<uint8_t, 4097> stack;
    for (int i = 0; i < clear; ++i) {
        prefix[static_cast<size_t>(i)] = 0;
        suffix[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
        first[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    }
    int size = minSize + 1;
    int next = clear + 2;
    int prev = -1;
    bool ok = true;
    while (!sink->Full()) {
        const int code = codes.Next(size);
        if (code < 0 || code == end) break;
        if (code == clear) {
            size = minSize + 1;
            next = clear + 2;
            prev = -1;
            continue;
        }
        if (prev < 0) {
            if (code >= clear) {
                ok = false;
                break;
            }
            sink->Put(static_cast<uint8_t>(code));
            prev = code;
            continue;
        }
        int cur = code;
        size_t depth = 0;
        if (code == next && next < 4096) {
            stack[depth++] = first[static_cast<size_t>(prev)];
            cur = prev;
        } else if (code > next) {
            ok = false;
            break;
        }
        while (cur >= clear) {
            stack[depth++] = suffix[static_cast<size_t>(cur)];
            cur = prefix[static_cast<size_t>(cur)];
        }
        stack[depth++] = static_cast<uint8_t>(cur);
        if (next < 4096) {
            prefix[static_cast<size_t>(next)] = static_cast<uint16_t>(prev);
            suffix[static_cast<size_t>(next)] = static_cast<uint8_t>(cur);
            first[static_cast<size_t>(next)] = first[static_cast<size_t>(prev)];
            ++next;
            if (next == (1 << size) && size < 12) ++size;
        }
        while (depth > 0 && !sink->Full()) sink->Put(stack[--depth]);
        prev = code;
    }
    codes.Finish();
    return ok;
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
    if (width > kMaxPictureSide || height > kMaxPictureSide) return ScriptError(100091, 1, {name});
    if (width == 0 || height == 0) return SystemError(100215, 1);
    Palette palette{};
    if (packed & 0x80) ReadPalette(in, palette, 2 << (packed & 7));

    if (!out.Allocate(width, height)) return SystemError(100010, 1);
    // Pixels the first image does not cover are transparent.
    std::memset(out.pixels, 0, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);

    bool transparent = false;
    int transparentIndex = 0;
    bool drawn = false;
    for (;;) {
        if (in.pos > data.size()) return SystemError(100215, 1);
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
                RowSink sink(out, d, palette);
                if (!DecodeImageData(in, &sink)) return SystemError(100215, 1);
            } else {
                DecodeImageData(in, nullptr);
            }
            drawn = true;
            continue;
        }
        if (block != 0x21) return SystemError(100215, 1);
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
            return SystemError(100215, 1);
        }
    }
    out.hasAlpha = transparent ? 1 : 0;
    return 0;
}

}  // namespace nv

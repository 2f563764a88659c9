/*
 * zlib helpers: the checksums feed data to zlib in uInt-sized pieces, so any span length works,
 * and a previous result passed back in continues a running checksum; Compress deflates in one
 * call, and UncompressExact inflates into a buffer sized up front.
 */
#include "base/zutil.h"

#include <zlib.h>

#include <climits>

namespace nv {

namespace {
// zlib takes uInt lengths; feed large buffers in pieces.
template <typename F>
uLong Chunked(std::span<const uint8_t> data, uLong acc, F f) {
    while (!data.empty()) {
        // Capped because zlib lengths are uInt; with a 32-bit uInt, a 5 GiB span goes in two
        // calls.
        size_t n = data.size() > UINT_MAX ? UINT_MAX : data.size();
        acc = f(acc, data.data(), static_cast<uInt>(n));
        data = data.subspan(n);
    }
    return acc;
}
std::span<const uint8_t> AsBytes(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}
}  // namespace

uint32_t Crc32(std::span<const uint8_t> data, uint32_t crc) {
    return static_cast<uint32_t>(Chunked(data, crc, [](uLong a, const Bytef* p, uInt n) {
        return crc32(a, p, n);
    }));
}
uint32_t Crc32(std::string_view text, uint32_t crc) { return Crc32(AsBytes(text), crc); }

uint32_t Adler32(std::span<const uint8_t> data, uint32_t start) {
    return static_cast<uint32_t>(Chunked(data, start, [](uLong a, const Bytef* p, uInt n) {
        return adler32(a, p, n);
    }));
}
uint32_t Adler32(std::string_view text, uint32_t start) { return Adler32(AsBytes(text), start); }

std::vector<uint8_t> Compress(std::span<const uint8_t> data, int level) {
    uLongf bound = compressBound(static_cast<uLong>(data.size()));
    std::vector<uint8_t> out(bound);
    // An empty vector means failure; a successful stream is never empty, because zlib always
    // writes a header.
    if (compress2(out.data(), &bound, data.data(), static_cast<uLong>(data.size()), level) != Z_OK) {
        return {};
    }
    out.resize(bound);
    return out;
}

std::optional<std::vector<uint8_t>> UncompressExact(std::span<const uint8_t> stream,
                                                    size_t expectedSize) {
    std::vector<uint8_t> out(expectedSize);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::nullopt;
    z.next_in = const_cast<Bytef*>(stream.data());
    z.next_out = out.data();
    size_t inLeft = stream.size(), outLeft = expectedSize;
    int rc = Z_OK;
    uint8_t spare;
    while (rc == Z_OK) {
        uInt inStep = static_cast<uInt>(inLeft > UINT_MAX ? UINT_MAX : inLeft);
        uInt outStep = static_cast<uInt>(outLeft > UINT_MAX ? UINT_MAX : outLeft);
        z.avail_in = inStep;
        // With expectedSize 0 this branch runs at once, so an empty result is accepted only for a
        // stream that ends without output.
        if (outStep == 0) {
            // Room is used up: one spare byte tells whether the stream wants more.
            z.next_out = &spare;
            z.avail_out = 1;
            rc = inflate(&z, Z_FINISH);
            // A byte written to the spare means the stream holds more than expectedSize; rc stays
            // Z_STREAM_END only when the stream ended exactly.
            if (z.avail_out == 0) rc = Z_DATA_ERROR;
            break;
        }
        z.avail_out = outStep;
        rc = inflate(&z, Z_NO_FLUSH);
        inLeft -= inStep - z.avail_in;
        outLeft -= outStep - z.avail_out;
        // No progress with all input consumed means the stream is cut short: rc is not
        // Z_STREAM_END, so nullopt follows.
        if (rc == Z_BUF_ERROR && inLeft == 0) break;
        if (rc == Z_BUF_ERROR) rc = Z_OK;
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END || outLeft != 0) return std::nullopt;
    return out;
}

}  // namespace nv

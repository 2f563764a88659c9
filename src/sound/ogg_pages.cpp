#include "sound/ogg_pages.h"

#include <array>
#include <cstring>

namespace nv {
namespace {

// The Ogg page checksum: CRC-32 with polynomial 0x04C11DB7, not reflected,
// starting at 0, over the page with its checksum field taken as zero.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i << 24;
        for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
        t[i] = r;
    }
    return t;
}
constexpr std::array<uint32_t, 256> kCrc = MakeCrcTable();

uint32_t Crc(uint32_t crc, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) crc = (crc << 8) ^ kCrc[((crc >> 24) ^ p[i]) & 0xFF];
    return crc;
}

uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24); }

constexpr size_t kHeader = 27;
constexpr uint8_t kFirst = 2, kLast = 4;

// Where the next page could start after a damaged one: the next capture
// pattern, as the decoder itself resynchronises.
size_t NextCapture(std::span<const uint8_t> file, size_t from) {
    for (size_t i = from; i + 4 <= file.size(); ++i)
        if (std::memcmp(file.data() + i, "OggS", 4) == 0) return i;
    return file.size();
}

}  // namespace

OggPages CheckOggPages(std::span<const uint8_t> file) {
    const size_t size = file.size();
    size_t at = 0;
    uint32_t serial = 0, sequence = 0;
    bool first = true;
    while (at < size) {
        const uint8_t* page = file.data() + at;
        const size_t left = size - at;
        if (left < kHeader || left < kHeader + page[26]) break;  // cut inside a header
        const size_t segments = page[26];
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i) body += page[kHeader + i];
        const size_t length = kHeader + segments + body;
        bool intact = std::memcmp(page, "OggS", 4) == 0 && page[4] == 0 && (page[5] & ~7) == 0 && length <= left;
        if (intact) {
            static constexpr uint8_t kZero[4] = {};
            uint32_t crc = Crc(0, page, 22);
            crc = Crc(crc, kZero, 4);
            crc = Crc(crc, page + 26, length - 26);
            intact = crc == U32(page + 22);
        }
        // A damaged page (or bytes that are no page) is skipped, as the
        // decoder skips it: what matters is the order of the pages it takes.
        if (!intact) {
            at = NextCapture(file, at + 1);
            continue;
        }
        const uint32_t pageSerial = U32(page + 14), pageSequence = U32(page + 18);
        if (first) {
            if (!(page[5] & kFirst)) return OggPages::Damaged;
            serial = pageSerial;
        } else {
            if (pageSerial != serial) return OggPages::OtherStreams;
            // Pages lost to damage leave gaps; a page again or out of order
            // is a splice.
            if ((page[5] & kFirst) || pageSequence <= sequence) return OggPages::Damaged;
        }
        sequence = pageSequence;
        first = false;
        at += length;
        if (page[5] & kLast) break;
    }
    return first ? OggPages::Damaged : OggPages::Clean;
}

}  // namespace nv

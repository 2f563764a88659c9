// Bounds-checked little-endian reading and writing of byte buffers.
//
// Every parser of outside data (packs, compiled project files, save files,
// pictures, sounds) reads through ByteReader: a read past the end never touches
// memory outside the span; it returns 0 and latches `failed`, so a parser can
// read a whole header and check once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace nv {

struct ByteReader {
    std::span<const uint8_t> data;
    size_t pos = 0;
    bool failed = false;

    ByteReader() = default;
    explicit ByteReader(std::span<const uint8_t> d, size_t start = 0) : data(d), pos(start) {
        if (start > d.size()) failed = true;
    }

    size_t size() const { return data.size(); }
    size_t remaining() const { return pos <= data.size() ? data.size() - pos : 0; }
    bool has(size_t n) const { return !failed && n <= remaining(); }

    // Moves to an absolute offset; an offset past the end fails.
    bool seek(size_t off) {
        if (off > data.size()) { failed = true; return false; }
        pos = off;
        return true;
    }
    bool skip(size_t n) {
        if (!has(n)) { failed = true; return false; }
        pos += n;
        return true;
    }

    uint8_t u8() { return static_cast<uint8_t>(take(1)); }
    uint16_t u16() { return static_cast<uint16_t>(take(2)); }
    uint32_t u32() { return static_cast<uint32_t>(take(4)); }
    uint64_t u64() { return take(8); }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    int64_t i64() { return static_cast<int64_t>(u64()); }
    double f64() {
        uint64_t bits = u64();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }

    // A view of the next n bytes (empty and failed when they are not all there).
    std::span<const uint8_t> bytes(size_t n) {
        if (!has(n)) { failed = true; return {}; }
        auto s = data.subspan(pos, n);
        pos += n;
        return s;
    }

    // A NUL-terminated string starting here, at most `limit` bytes before the NUL.
    // Fails (and returns empty) when no NUL is found within the limit or the data.
    std::string_view cstr(size_t limit = SIZE_MAX) {
        if (failed) return {};
        size_t end = pos;
        size_t stop = data.size();
        if (limit != SIZE_MAX && pos + limit + 1 < stop) stop = pos + limit + 1;
        while (end < stop && data[end] != 0) ++end;
        if (end >= stop) { failed = true; return {}; }
        std::string_view s(reinterpret_cast<const char*>(data.data() + pos), end - pos);
        pos = end + 1;
        return s;
    }

private:
    uint64_t take(size_t n) {
        if (!has(n)) { failed = true; return 0; }
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(data[pos + i]) << (8 * i);
        pos += n;
        return v;
    }
};

// Free-standing little-endian loads for code that has already checked its bounds.
inline uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t LoadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void StoreU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Appends little-endian values to a growing buffer (writers of compiled files,
// packs and save files).
struct ByteWriter {
    std::vector<uint8_t> out;

    size_t size() const { return out.size(); }
    void u8(uint8_t v) { out.push_back(v); }
    void u16(uint16_t v) { put(v, 2); }
    void u32(uint32_t v) { put(v, 4); }
    void u64(uint64_t v) { put(v, 8); }
    void i32(int32_t v) { put(static_cast<uint32_t>(v), 4); }
    void i64(int64_t v) { put(static_cast<uint64_t>(v), 8); }
    void f64(double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof d);
        put(bits, 8);
    }
    void bytes(std::span<const uint8_t> b) { out.insert(out.end(), b.begin(), b.end()); }
    void bytes(std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }
    void cstr(std::string_view s) { bytes(s); out.push_back(0); }
    void zeros(size_t n) { out.insert(out.end(), n, 0); }
    // Overwrites a u32 already written (for counts and offsets known later).
    void patchU32(size_t at, uint32_t v) { StoreU32(out.data() + at, v); }

private:
    void put(uint64_t v, size_t n) {
        for (size_t i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
};

}  // namespace nv

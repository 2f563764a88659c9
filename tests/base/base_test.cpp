/*
 * Checks the base helpers one test at a time, with no shared state between them: the script key
 * and name-length packing, the CRC-32 and Adler-32 checksums, exact-size decompression, a
 * bounds-checked byte reader, Shift-JIS-aware text helpers and CP932 conversion. The expected
 * values are fixed constants, so a change to any of these encodings shows up here first.
 */
#include <gtest/gtest.h>

#include "base/bytes.h"
#include "base/formats.h"
#include "base/sjis.h"
#include "base/textconv.h"
#include "base/zutil.h"

namespace nv {
namespace {

TEST(Formats, ScriptKeyAndNameLengthTable) {
    auto key = ComputeScriptKey();
    EXPECT_EQ((std::array<uint8_t, 4>{0x05, 0xFE, 0x16, 0x60}), key);

    const uint8_t first16[] = {113, 136, 159, 182, 205, 228, 251, 15,
                               32,  49,  66,  83,  100, 117, 123, 2};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(first16[i], PackNameLengthTable()[i]) << i;
    for (int len = 0; len < 256; ++len) {
        // Every length from 0 to 255 must come back unchanged, so the byte encoding has to be
        // one-to-one over all 256 values.
        EXPECT_EQ(len, PackNameLengthFromByte(PackNameLengthByte(static_cast<uint8_t>(len))));
    }
}

TEST(Zutil, ChecksumsMatchKnownValues) {
    EXPECT_EQ(0x352441C2u, Crc32("abc"));
    EXPECT_EQ(0x024D0127u, Adler32("abc", 1));
    // With start 0 instead of 1: a = 97+98+99 = 294 (0x126), b = 97+195+294 = 586 (0x24A).
    EXPECT_EQ(0x024A0126u, Adler32("abc", 0));
}

TEST(Zutil, UncompressExactRejectsWrongSizesAndDamage) {
    std::vector<uint8_t> data(5000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    auto z = Compress(data, 1);
    ASSERT_FALSE(z.empty());
    EXPECT_EQ(data, UncompressExact(z, data.size()).value());
    EXPECT_FALSE(UncompressExact(z, data.size() - 1).has_value());  // would produce more
    EXPECT_FALSE(UncompressExact(z, data.size() + 1).has_value());  // ends early
    // A stream cut in half must fail rather than return a partial buffer.
    EXPECT_FALSE(UncompressExact(std::span(z).first(z.size() / 2), data.size()).has_value());
    auto bad = z;
    bad[z.size() / 2] ^= 0xFF;
    EXPECT_FALSE(UncompressExact(bad, data.size()).has_value());
    // Empty input still compresses to a stream, and that stream decodes to nothing at size 0.
    EXPECT_EQ(std::vector<uint8_t>{}, UncompressExact(Compress({}, 1), 0).value());
}

TEST(ByteReader, FailsInsteadOfReadingPastTheEnd) {
    const uint8_t buf[] = {1, 2, 3, 4, 5, 'a', 'b', 0, 'c'};
    ByteReader r(buf);
    // Little-endian: bytes 1,2,3,4 read as 0x04030201.
    EXPECT_EQ(0x04030201u, r.u32());
    EXPECT_EQ(5, r.u8());
    EXPECT_EQ("ab", r.cstr());
    EXPECT_FALSE(r.failed);
    EXPECT_EQ("", r.cstr());  // "c" has no terminator
    EXPECT_TRUE(r.failed);

    ByteReader r2(buf);
    r2.seek(7);
    // After seek(7) only two bytes remain; the four-byte read yields 0 and sets failed.
    EXPECT_EQ(0u, r2.u32());
    EXPECT_TRUE(r2.failed);
    ByteReader r3(buf);
    EXPECT_TRUE(r3.bytes(100).empty());
    EXPECT_TRUE(r3.failed);
    ByteReader r4(buf);
    EXPECT_EQ("", r4.cstr(0));  // a limit shorter than the text fails
    EXPECT_TRUE(r4.failed);
}

TEST(Sjis, DoubleByteCharactersAreNeverSplitOrFolded) {
    // "ｱ" is single-byte kana 0xB1; "ア" is 0x83 0x41 whose trail byte looks like 'A'.
    const std::string text = "Ab\x83\x41\xB1z";
    EXPECT_EQ("ab\x83\x41\xB1z", SjisLowerAscii(text));
    EXPECT_EQ("AB\x83\x41\xB1Z", SjisUpperAscii(text));
    EXPECT_TRUE(SjisEqualNoCase(text, "aB\x83\x41\xB1Z"));
    // Trail bytes are compared exactly, so 0x61 never matches 0x41 there.
    EXPECT_FALSE(SjisEqualNoCase(text, "aB\x83\x61\xB1Z"));
    // A, b, the two-byte pair, single-byte kana and z count as five.
    EXPECT_EQ(5u, SjisCharCount(text));
    // Three bytes would end inside the pair, so truncation stops before it.
    EXPECT_EQ("Ab", SjisTruncate(text, 3));
    EXPECT_EQ("Ab\x83\x41", SjisTruncate(text, 4));
    EXPECT_EQ(1u, SjisCharLen("\x83", 0));  // a lead byte at the very end
}

TEST(TextConv, RoundTripsJapaneseThroughCp932) {
    const std::string utf8 = "メモリ不足です。";
    auto sjis = Utf8ToSjis(utf8);
    ASSERT_TRUE(sjis.has_value());
    EXPECT_EQ("\x83\x81\x83\x82\x83\x8A\x95\x73\x91\xAB\x82\xC5\x82\xB7\x81\x42", *sjis);
    EXPECT_EQ(utf8, SjisToUtf8(*sjis));
    // The cut-off lead byte becomes U+FFFD (EF BF BD) instead of being dropped.
    EXPECT_EQ("a\xEF\xBF\xBD", SjisToUtf8("a\x83"));  // cut-off lead byte
    EXPECT_FALSE(Utf8ToSjis("\xF0\x9F\x98\x80").has_value());  // emoji has no CP932 form
}

}  // namespace
}  // namespace nv

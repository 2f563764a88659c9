/*
 * Tests the link block helpers. WriteLinkFiles and ReadLinkFiles handle a files block of repeated
 * entries, each a u32 name length, the name, a u32 data length and the data. The reader checks
 * every count and length against the block. The handshake block has a protocol word, a compiled
 * word and a folder field that must keep its terminator.
 */
#include "debug/link_blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/bytes.h"

namespace nv {
namespace {

using Files = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// Copies the characters without a terminator, so Bytes("BM") is two bytes.
std::vector<uint8_t> Bytes(std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(LinkBlocks, FilesRoundTripAndTrailingBytesAreIgnored) {
    const Files files = {{"nvbin\\nvc.nbn", Bytes("commands")}, {"nvbin\\nvt00000.nbn", {}}, {"cg\\a.bmp", Bytes("BM")}};
    std::vector<uint8_t> block = WriteLinkFiles(files);
    // 4 + 13 + 4 + 8, 4 + 18 + 4 + 0, 4 + 8 + 4 + 2
    ASSERT_EQ(block.size(), 29u + 26u + 18u);
    block.resize(block.size() + 40, 0xEE);  // the block may be larger than its files
    std::vector<LinkFileView> read;
    std::string error;
    // The count of 3 tells the reader how many entries to take, so the 40 trailing bytes are never
    // parsed.
    ASSERT_TRUE(ReadLinkFiles(block, 3, &read, &error)) << error;
    ASSERT_EQ(read.size(), 3u);
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(read[i].name, files[i].first);
        EXPECT_EQ(std::vector<uint8_t>(read[i].data.begin(), read[i].data.end()), files[i].second);
    }
    // No files in the 16-byte block of a project without in-memory files.
    std::vector<uint8_t> empty(kLinkEmptyFilesSize, 0);
    // A count of 0 reads nothing, whatever the 16 bytes hold.
    EXPECT_TRUE(ReadLinkFiles(empty, 0, &read, &error));
    EXPECT_TRUE(read.empty());
}

TEST(LinkBlocks, EveryCountAndLengthIsCheckedAgainstTheBlock) {
    // Builds one raw entry whose stated lengths may disagree with the bytes written. For example,
    // entry(100, "abc", 0, "") claims 100 name bytes but holds 3.
    auto entry = [](uint32_t nameLen, std::string_view name, uint32_t dataLen, std::string_view data) {
        ByteWriter w;
        w.u32(nameLen);
        w.bytes(name);
        w.u32(dataLen);
        w.bytes(data);
        return w.out;
    };
    struct Case {
        const char* tag;
        std::vector<uint8_t> block;
        uint32_t count;
    } cases[] = {
        {"count beyond the files", entry(1, "a", 1, "x"), 2},
        {"count no block could hold", std::vector<uint8_t>(16, 0), 0xFFFFFFFFu},
        {"name longer than the block", entry(100, "abc", 0, ""), 1},
        {"name length near 2^32", entry(0xFFFFFFFFu, "abc", 0, ""), 1},
        {"empty name", entry(0, "", 1, "x"), 1},
        {"name beyond the limit", entry(260, std::string(260, 'n'), 0, ""), 1},
        {"NUL in the name", entry(3, std::string_view("a\0b", 3), 0, ""), 1},
        {"data longer than the block", entry(1, "a", 9, "x"), 1},
        {"data length near 2^32", entry(1, "a", 0xFFFFFFFFu, "x"), 1},
        {"data length cut off", std::vector<uint8_t>{1, 0, 0, 0, 'a', 1, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        std::vector<LinkFileView> read;
        std::string error;
        // Every malformed block must be refused with a non-empty message.
        EXPECT_FALSE(ReadLinkFiles(c.block, c.count, &read, &error));
        EXPECT_FALSE(error.empty());
    }
    // The longest name is still accepted.
    std::vector<LinkFileView> read;
    std::string error;
    // 259 name bytes pass while 260 fail above, so 259 is the largest accepted name length.
    EXPECT_TRUE(ReadLinkFiles(entry(259, std::string(259, 'n'), 0, ""), 1, &read, &error)) << error;
}

TEST(LinkBlocks, HandshakeBlock) {
    // Filled with 0xAA so the loop below proves PrepareLinkBlock clears every byte outside the
    // protocol word and folder.
    std::vector<uint8_t> block(kLinkBlockSize, 0xAA);
    PrepareLinkBlock(block, "/home/author/game/");
    EXPECT_EQ(LoadU32(block.data() + kLinkProtocolAt), 470u);
    EXPECT_EQ(LinkFolder(block), "/home/author/game/");
    // Everything else is zero.
    for (size_t i = 0; i < kLinkBlockSize; ++i)
        if (i < kLinkProtocolAt || i >= kLinkFolderAt + 18) {
            // The skipped range runs from the protocol word to the folder's 18 characters
            // ("/home/author/game/"). The folder's terminator byte is still checked for zero.
            EXPECT_EQ(block[i], 0) << "byte " << i;
        }
    StoreLinkWord(block, kLinkCompiledAt, 1);
    EXPECT_EQ(LoadLinkWord(block, kLinkCompiledAt), 1u);
    // Storing 1 shows up in byte 0, so the compiled word's low byte is the block's first byte.
    EXPECT_EQ(block[0], 1);

    // A folder that leaves no room for the terminator is not written.
    EXPECT_FALSE(SetLinkFolder(block, std::string(260, 'f')));
    // A refused folder leaves the field reading empty rather than the old folder.
    EXPECT_EQ(LinkFolder(block), "");
    EXPECT_TRUE(SetLinkFolder(block, std::string(259, 'f')));
    EXPECT_EQ(LinkFolder(block).size(), 259u);
    // A folder without a terminator (another program wrote it) ends at the
    // field's end, not in the bytes after it.
    std::fill(block.begin() + kLinkFolderAt, block.end(), 'g');
    EXPECT_EQ(LinkFolder(block), std::string(260, 'g'));

    // LinkFilesSize maps 0 to the 16-byte empty block, passes 5000 through unchanged, and gives 0
    // for 0xFFFFFFFF.
    EXPECT_EQ(LinkFilesSize(0), 16u);
    EXPECT_EQ(LinkFilesSize(5000), 5000u);
    EXPECT_EQ(LinkFilesSize(0xFFFFFFFFu), 0u);
}

}  // namespace
}  // namespace nv

/*
 * Parses and builds the compiler link's shared blocks and reads and writes their fixed fields.
 * ReadLinkFiles walks the second block with a ByteReader and returns views into it, so the block
 * must stay mapped while those views are used. WriteLinkFiles produces the same layout from owned
 * files. PrepareLinkBlock clears the handshake block and fills in the runtime's fields. The two
 * ready words go through atomic_ref, so each side sees the other's fields once it sees the word
 * set.
 */
#include "debug/link_blocks.h"

#include <atomic>
#include <bit>
#include <cstring>

#include "base/bytes.h"

namespace nv {

bool ReadLinkFiles(std::span<const uint8_t> block, uint32_t count, std::vector<LinkFileView>* out,
                   std::string* error) {
    // out is emptied first; on failure it keeps the files read before the bad one.
    out->clear();
    ByteReader r(block);
    // Every file takes at least 9 bytes (two lengths and a name byte): a count
    // the block cannot hold is refused before anything is reserved.
    if (count > block.size() / 9) {
        *error = "the file count " + std::to_string(count) + " does not fit in a block of " +
                 std::to_string(block.size()) + " bytes";
        return false;
    }
    out->reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t nameLen = r.u32();
        // r.failed catches a length cut off at the end of the block, and the remaining check keeps
        // the name read from running short. With 20 bytes left after the length, a nameLen of 25
        // is refused.
        if (r.failed || nameLen == 0 || nameLen > kLinkNameLimit || nameLen > r.remaining()) {
            *error = "file " + std::to_string(i) + ": the name length does not fit the block";
            return false;
        }
        const std::span<const uint8_t> name = r.bytes(nameLen);
        if (std::memchr(name.data(), 0, name.size()) != nullptr) {
            *error = "file " + std::to_string(i) + ": the name holds a NUL byte";
            return false;
        }
        const uint32_t dataLen = r.u32();
        if (r.failed || dataLen > r.remaining()) {
            *error = "file " + std::to_string(i) + ": the data length does not fit the block";
            return false;
        }
        const std::span<const uint8_t> data = r.bytes(dataLen);
        // Both the name and the data point into block; nothing is copied.
        out->push_back({std::string_view(reinterpret_cast<const char*>(name.data()), name.size()), data});
    }
    return true;
}

std::vector<uint8_t> WriteLinkFiles(std::span<const std::pair<std::string, std::vector<uint8_t>>> files) {
    ByteWriter w;
    for (const auto& [name, data] : files) {
        w.u32(static_cast<uint32_t>(name.size()));
        w.bytes(name);
        w.u32(static_cast<uint32_t>(data.size()));
        w.bytes(data);
    }
    return std::move(w.out);
}

size_t LinkFilesSize(uint32_t stated) {
    // 0 gives 16, 4096 gives 4096, and 2^30 + 1 gives 0, which here stands for a refused size
    // rather than an empty block.
    if (stated == 0) return kLinkEmptyFilesSize;
    if (stated > kLinkFilesSizeLimit) return 0;
    return stated;
}

void PrepareLinkBlock(std::span<uint8_t> block, std::string_view folder) {
    // Clearing the whole block also zeroes both ready words and the compiler's result fields, so
    // no earlier answer is left to be read.
    std::memset(block.data(), 0, block.size());
    StoreU32(block.data() + kLinkProtocolAt, kLinkProtocol);
    SetLinkFolder(block, folder);
}

std::string LinkFolder(std::span<const uint8_t> block) {
    const uint8_t* at = block.data() + kLinkFolderAt;
    size_t n = 0;
    while (n < kLinkFolderBytes && at[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(at), n);
}

bool SetLinkFolder(std::span<uint8_t> block, std::string_view folder) {
    uint8_t* at = block.data() + kLinkFolderAt;
    // The field is cleared before the checks, so a refused folder leaves it empty;
    // PrepareLinkBlock depends on this for a folder that is too long.
    std::memset(at, 0, kLinkFolderBytes);
    // The terminator must fit as well.
    if (folder.size() >= kLinkFolderBytes || folder.find('\0') != std::string_view::npos) return false;
    std::memcpy(at, folder.data(), folder.size());
    return true;
}

// The words sit at offsets 0 and 4 of a page-aligned mapping, so they are
// aligned for atomic access. The format is little-endian, as the host is.
static_assert(std::endian::native == std::endian::little, "the link blocks are little-endian");

uint32_t LoadLinkWord(std::span<const uint8_t> block, size_t at) {
    // The const_cast is there only to build the atomic_ref, whose type needs a non-const object;
    // the word is only loaded.
    auto* word = reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(block.data() + at));
    // acquire pairs with the other side's release store, so fields written before the word was set
    // are visible once this reads the new value.
    return std::atomic_ref<uint32_t>(*word).load(std::memory_order_acquire);
}

void StoreLinkWord(std::span<uint8_t> block, size_t at, uint32_t value) {
    auto* word = reinterpret_cast<uint32_t*>(block.data() + at);
    // release makes every earlier write to the block visible to a side that reads this word with
    // acquire.
    std::atomic_ref<uint32_t>(*word).store(value, std::memory_order_release);
}

}  // namespace nv

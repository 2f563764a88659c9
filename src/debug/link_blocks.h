// The compiler link's two shared blocks, as both sides read and write them.
//
// The first block (512 bytes) is the handshake: the runtime clears it and
// writes the protocol number and its folder, the compiler answers with the
// result, the file count, the size of the second block and the project
// folder, and the two ready words tell each side when the other is done.
// The second block carries the compiled files, each as a u32 name length,
// the name (Shift-JIS, `\` separators), a u32 data length and the data, back
// to back. Everything is little-endian.
//
// Both blocks come from another program, so everything read from them is
// outside data: counts, lengths and the folder text are checked against the
// block before anything is copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nv {

// Shared-memory object names and the handshake block's layout.
inline constexpr const char* kLinkBlockName = "/NARVELCompilerFileMapObject";
inline constexpr const char* kLinkFilesBlockName = "/NARVELCompilerFileMapObject2";
inline constexpr size_t kLinkBlockSize = 512;
inline constexpr uint32_t kLinkProtocol = 470;

inline constexpr size_t kLinkCompiledAt = 0;       // u32, compiler: 1 = results ready
inline constexpr size_t kLinkRuntimeReadyAt = 4;   // u32, runtime: 1 = second block exists
inline constexpr size_t kLinkResultAt = 12;        // u8, compiler: 1 = success
inline constexpr size_t kLinkFileCountAt = 16;     // u32, compiler
inline constexpr size_t kLinkFilesSizeAt = 20;     // u32, compiler: second block size (0 = 16)
inline constexpr size_t kLinkProtocolAt = 128;     // u32, runtime
inline constexpr size_t kLinkFolderAt = 132;       // 260 bytes, NUL-terminated
inline constexpr size_t kLinkFolderBytes = 260;

// A file name in the second block: 1 to 259 bytes (the longest path the
// runtime's name buffers hold), no NUL.
inline constexpr size_t kLinkNameLimit = 259;

// A second block of size 0 is made 16 bytes long (and then carries nothing).
inline constexpr size_t kLinkEmptyFilesSize = 16;
// The largest second block the runtime accepts; a bigger size is a broken
// handshake, not a project.
inline constexpr size_t kLinkFilesSizeLimit = size_t{1} << 30;

// One file of the second block, pointing into the block.
struct LinkFileView {
    std::string_view name;
    std::span<const uint8_t> data;
};

// Reads exactly `count` files from the second block. Every name and data
// length is checked against the bytes that are left; a name must be 1 to
// kLinkNameLimit bytes without a NUL. Bytes after the last file are ignored (the block
// may be larger than its files). false with `error` set otherwise.
bool ReadLinkFiles(std::span<const uint8_t> block, uint32_t count, std::vector<LinkFileView>* out,
                   std::string* error);

// The second block for these files (the compiler's side).
std::vector<uint8_t> WriteLinkFiles(std::span<const std::pair<std::string, std::vector<uint8_t>>> files);

// The second block's size as the handshake states it: 0 means 16. 0 is
// returned for a size above kLinkFilesSizeLimit.
size_t LinkFilesSize(uint32_t stated);

// The runtime's start of the handshake: all zeros, the protocol number and
// the folder (left empty when it does not fit in 259 bytes).
void PrepareLinkBlock(std::span<uint8_t> block, std::string_view folder);

// The folder text at kLinkFolderAt: up to the first NUL, at most 260 bytes.
std::string LinkFolder(std::span<const uint8_t> block);
// Writes the folder (the compiler's side); false when it does not fit.
bool SetLinkFolder(std::span<uint8_t> block, std::string_view folder);

// The two ready words are the only fields both programs touch while the
// other runs: they are read and written whole, with the other fields
// published before (release) and read after (acquire) them.
uint32_t LoadLinkWord(std::span<const uint8_t> block, size_t at);
void StoreLinkWord(std::span<uint8_t> block, size_t at, uint32_t value);

}  // namespace nv

/*
 * Finds and writes game data appended to the program file. The file ends in a fixed-size footer
 * holding a magic tag and the 32-bit offset of a block header. That header holds its own magic
 * tag, the pack's start relative to the block and the preview size, and the preview and then the
 * pack follow it up to the footer. FindAppendedData reads the footer and header with pread and
 * leaves all validation to ParseAppendedData; UseAppendedData publishes the pack bounds in
 * g_files, and AppendGameData builds such a file.
 */
#include "resource/embedded.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "base/bytes.h"
#include "base/formats.h"
#include "resource/file_access.h"

namespace nv {

namespace {
constexpr char kFooterMagic[8] = {'N', 'V', '_', 'R', 'E', 'S', 0, 0};
constexpr char kBlockMagic[4] = {'N', 'V', 'E', 'R'};

// pread can return fewer bytes than asked, so the read loops. End of file (0) or an error (-1)
// before n bytes fails the whole read.
bool PreadAll(int fd, uint64_t pos, uint8_t* out, size_t n) {
    size_t done = 0;
    while (done < n) {
        ssize_t got = ::pread(fd, out + done, n - done, static_cast<off_t>(pos + done));
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}
}  // namespace

std::optional<AppendedData> ParseAppendedData(std::span<const uint8_t> footer,
                                              std::span<const uint8_t> block, uint64_t fileSize) {
    if (footer.size() != kProgramFooterSize || fileSize < kProgramFooterSize) return std::nullopt;
    if (std::memcmp(footer.data(), kFooterMagic, sizeof kFooterMagic) != 0) return std::nullopt;
    const uint64_t offset = LoadU32(footer.data() + 8);
    const uint64_t footerStart = fileSize - kProgramFooterSize;
    // Offsets 0 and 4 and one at the end of the file mean "no data appended".
    if (offset == 0 || offset == 4 || offset == fileSize) return std::nullopt;
    // The block header must fit between the block offset and the footer start. Testing offset >
    // footerStart first keeps the subtraction from wrapping.
    if (offset > footerStart || footerStart - offset < kAppendedBlockHeaderSize) return std::nullopt;
    ByteReader r(block);
    auto magic = r.bytes(4);
    uint32_t packStart = r.u32();
    uint32_t preview = r.u32();
    // r.failed catches a block shorter than the fields read, including the empty span
    // FindAppendedData passes when the header would lie past the end of the file.
    if (r.failed || std::memcmp(magic.data(), kBlockMagic, 4) != 0) return std::nullopt;
    // packStart is relative to the block, so it may point neither inside the header nor past the
    // footer start.
    if (packStart < kAppendedBlockHeaderSize || packStart > footerStart - offset) return std::nullopt;
    AppendedData d;
    d.blockOffset = offset;
    // Worked example: a 1000-byte program, no preview, a 500-byte pack and header size H give
    // blockOffset 1000, packBase 1000 + H, and packEnd 1000 + H + 500, which is the footer's
    // start.
    d.packBase = offset + packStart;
    d.packEnd = footerStart;
    d.previewSize = preview;
    return d;
}

std::optional<AppendedData> FindAppendedData(const std::string& programPath) {
    int fd = ::open(programPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st;
    std::optional<AppendedData> result;
    uint8_t footer[kProgramFooterSize];
    uint8_t block[kAppendedBlockHeaderSize];
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<uint64_t>(st.st_size) >= kProgramFooterSize) {
        uint64_t size = static_cast<uint64_t>(st.st_size);
        if (PreadAll(fd, size - kProgramFooterSize, footer, sizeof footer)) {
            uint64_t offset = LoadU32(footer + 8);
            size_t got = 0;
            // The header is read only if it fits in the file. Otherwise got stays 0, and the empty
            // block makes the parse fail.
            if (offset + sizeof block <= size && PreadAll(fd, offset, block, sizeof block)) {
                got = sizeof block;
            }
            result = ParseAppendedData(footer, std::span<const uint8_t>(block, got), size);
        }
    }
    ::close(fd);
    return result;
}

bool UseAppendedData(const std::string& programPath) {
    auto d = FindAppendedData(programPath);
    // programFile is set even when nothing is appended, and in that case the bounds are reset to
    // 0.
    g_files.programFile = programPath;
    g_files.embedded = d.has_value();
    g_files.embeddedBase = d ? d->packBase : 0;
    g_files.embeddedEnd = d ? d->packEnd : 0;
    return g_files.embedded;
}

bool PreviewPosition(const AppendedData& d, uint64_t* start) {
    // The preview sits right after the block header. Its size must be 1..kMaxPreviewBytes, and it
    // must fit before the pack end.
    if (d.previewSize == 0 || d.previewSize > kMaxPreviewBytes) return false;
    const uint64_t first = d.blockOffset + kAppendedBlockHeaderSize;
    if (first > d.packEnd || d.packEnd - first < d.previewSize) return false;
    *start = first;
    return true;
}

bool ReadPreviewPicture(const std::string& programPath, const AppendedData& d, std::vector<uint8_t>& out) {
    out.clear();
    uint64_t start = 0;
    if (!PreviewPosition(d, &start)) return false;
    int fd = ::open(programPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    out.resize(d.previewSize);
    const bool ok = PreadAll(fd, start, out.data(), out.size());
    ::close(fd);
    // On a failed read out is emptied, so a false result never leaves partial bytes behind.
    if (!ok) out.clear();
    return ok;
}

std::vector<uint8_t> AppendGameData(std::span<const uint8_t> program, std::span<const uint8_t> pack,
                                    std::span<const uint8_t> preview) {
    // A program that already carries game data is cut back to the program proper.
    if (program.size() >= kProgramFooterSize) {
        // Existing data is cut back to its block offset, so appending again replaces the old pack
        // instead of stacking a second one behind it.
        auto footer = program.subspan(program.size() - kProgramFooterSize);
        uint64_t offset = LoadU32(footer.data() + 8);
        std::span<const uint8_t> block;
        // The block span is bounded by the end of the program; a span too short for the header
        // makes the parse reject it.
        if (offset < program.size()) {
            block = program.subspan(offset, std::min<size_t>(kAppendedBlockHeaderSize,
                                                             program.size() - offset));
        }
        if (auto d = ParseAppendedData(footer, block, program.size())) {
            program = program.first(d->blockOffset);
        }
    }
    ByteWriter w;
    w.out.reserve(program.size() + preview.size() + pack.size() + kAppendedBlockHeaderSize + kProgramFooterSize);
    w.bytes(program);
    const uint32_t blockOffset = static_cast<uint32_t>(program.size());
    w.bytes(std::string_view(kBlockMagic, 4));
    // The pack follows the block header and the preview picture, if any.
    w.u32(static_cast<uint32_t>(kAppendedBlockHeaderSize + preview.size()));
    w.u32(static_cast<uint32_t>(preview.size()));  // nonzero: a screen-saver build
    w.u32(0);
    w.bytes(preview);
    w.bytes(pack);
    // The footer is written last, as the magic tag, the block offset and a zero word, so a reader
    // finds it in the file's final bytes.
    w.bytes(std::string_view(kFooterMagic, sizeof kFooterMagic));
    w.u32(blockOffset);
    w.u32(0);
    return std::move(w.out);
}

}  // namespace nv

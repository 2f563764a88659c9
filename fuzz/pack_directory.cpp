// Pack header and directory parsing on arbitrary bytes (the image of a whole
// pack file), plus the program-file footer check.
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/formats.h"
#include "resource/embedded.h"
#include "resource/pack_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> file(data, size);
    nv::PackHeader header;
    // The directory is walked only when the header parses and PackDirectoryFits accepts its size
    // against the file, which keeps the subspan below inside the input.
    if (nv::ParsePackHeader(file, header) == nv::PackHeaderStatus::Ok &&
        nv::PackDirectoryFits(header, file.size())) {
        auto dir = file.subspan(nv::kPackHeaderSize, header.directorySize);
        // A volatile sum keeps each entry's name and fields actually read.
        volatile uint64_t sink = 0;
        nv::ForEachPackDirEntry(dir, header.count, [&](const nv::PackDirEntry& e) {
            for (char c : e.name) sink = sink + static_cast<uint8_t>(c);
            sink = sink + e.fields.dataOffset + e.fields.storedSize + e.position;
            return true;
        });
    }
    if (size >= nv::kProgramFooterSize) {
        auto footer = file.last(nv::kProgramFooterSize);
        uint64_t offset = nv::LoadU32(footer.data() + 8);
        std::span<const uint8_t> block;
        // The block is taken only when the footer's offset lies inside the file, and is cut to at
        // most 16 bytes: size 100, offset 95 gives 5.
        if (offset < size) block = file.subspan(offset, std::min<size_t>(16, size - offset));
        nv::ParseAppendedData(footer, block, size);
    }
    return 0;
}

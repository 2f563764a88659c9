// A screen-saver program file on arbitrary bytes: the footer and block
// checks, the preview picture's place (it must lie inside the file, between
// the block header and the footer) and its decoding, and the screen-saver
// switches read from the first bytes taken as two arguments.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/screen_saver.h"
#include "base/bytes.h"
#include "base/formats.h"
#include "core/report.h"
#include "resource/embedded.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        nv::g_report.present = [](int, const std::string&) {};
        return true;
    }();
    (void)quiet;
    std::span<const uint8_t> file(data, size);
    if (size >= 4) {
        const size_t a = data[0] % 12, b = data[1] % 12;
        if (2 + a + b <= size) {
            const std::string first(reinterpret_cast<const char*>(data + 2), a);
            const std::string second(reinterpret_cast<const char*>(data + 2 + a), b);
            const nv::SaverRequest r = nv::ClassifySaverArguments({first, second});
            if (r.windowValid && (r.window == 0 || r.window > UINT32_MAX)) __builtin_trap();
        }
    }
    if (size < nv::kProgramFooterSize) return 0;
    auto footer = file.last(nv::kProgramFooterSize);
    const uint64_t offset = nv::LoadU32(footer.data() + 8);
    std::span<const uint8_t> block;
    if (offset < size) block = file.subspan(offset, std::min<size_t>(nv::kAppendedBlockHeaderSize, size - offset));
    const auto d = nv::ParseAppendedData(footer, block, size);
    uint64_t start = 0;
    if (!d || !nv::PreviewPosition(*d, &start)) return 0;
    if (start + d->previewSize > size - nv::kProgramFooterSize) __builtin_trap();
    nv::DecodedImage picture;
    nv::DecodeBmp(file.subspan(start, d->previewSize), "preview", picture);
    return 0;
}

// The compiler link's second block comes from another program. Input: a u32
// file count, then the block. Every file read must lie inside the block, and
// writing the files again and reading that gives the same files.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "debug/link_blocks.h"

using namespace nv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    uint32_t count;
    std::memcpy(&count, data, 4);
    const std::span<const uint8_t> block(data + 4, size - 4);
    std::vector<LinkFileView> files;
    std::string error;
    if (!ReadLinkFiles(block, count, &files, &error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (files.size() != count) std::abort();
    std::vector<std::pair<std::string, std::vector<uint8_t>>> copies;
    for (const LinkFileView& f : files) {
        const auto* lo = block.data();
        const auto* hi = block.data() + block.size();
        const auto* name = reinterpret_cast<const uint8_t*>(f.name.data());
        if (name < lo || name + f.name.size() > hi) std::abort();
        if (!f.data.empty() && (f.data.data() < lo || f.data.data() + f.data.size() > hi)) std::abort();
        if (f.name.empty() || f.name.size() > kLinkNameLimit) std::abort();
        copies.emplace_back(std::string(f.name), std::vector<uint8_t>(f.data.begin(), f.data.end()));
    }
    const std::vector<uint8_t> again = WriteLinkFiles(copies);
    std::vector<LinkFileView> reread;
    if (!ReadLinkFiles(again, count, &reread, &error) || reread.size() != files.size()) std::abort();
    for (size_t i = 0; i < files.size(); ++i) {
        if (reread[i].name != files[i].name) std::abort();
        if (reread[i].data.size() != files[i].data.size() ||
            !std::equal(reread[i].data.begin(), reread[i].data.end(), files[i].data.begin()))
            std::abort();
    }
    return 0;
}

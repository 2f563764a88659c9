/*
 * Adds project files to the in-memory preload groups in g_fileSources and totals a group's bytes,
 * taking g_fileSourcesLock whenever a group's list is touched. Each group works as a recency list:
 * adding a name again moves it to the back, and a full group drops its front entry.
 */
#include "data/preload.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "base/sjis.h"
#include "resource/file_access.h"

namespace nv {

int PreloadIntoGroup(int group, std::string_view name, uint8_t kind) {
    // An out-of-range group reads nothing and returns -1, as a failed read does.
    if (group < 0 || group >= kPreloadGroupCount) return -1;
    auto& entries = g_fileSources.preload[static_cast<size_t>(group)];
    {
        std::lock_guard<std::recursive_mutex> guard(g_fileSourcesLock);
        const auto same = std::find_if(entries.begin(), entries.end(),
                                       [&](const PreloadedFile& f) { return SjisEqualNoCase(f.name, name); });
        if (same != entries.end()) {
            // The rotation moves the match to the end and keeps the others in their order, so the
            // oldest entry stays first.
            std::rotate(same, same + 1, entries.end());
            return 0;
        }
    }
    // Read outside the lock: the sound thread may load meanwhile. A copy held
    // by another group is read from there, so this group owns its own bytes.
    FileRef ref;
    if (LoadProjectFile(ref, name, true, true) != kLoadOk) return -1;
    PreloadedFile file;
    file.name = std::string(name);
    file.kind = kind;
    file.data = std::move(ref.data);
    std::lock_guard<std::recursive_mutex> guard(g_fileSourcesLock);
    if (entries.size() >= kPreloadGroupLimit) entries.erase(entries.begin());
    entries.push_back(std::move(file));
    return 0;
}

uint64_t PreloadGroupBytes(int group) {
    if (group < 0 || group >= kPreloadGroupCount) return 0;
    std::lock_guard<std::recursive_mutex> guard(g_fileSourcesLock);
    uint64_t total = 0;
    for (const PreloadedFile& f : g_fileSources.preload[static_cast<size_t>(group)]) total += f.data.size();
    return total;
}

}  // namespace nv

/*
 * Builds the global pack index. Packs are found either as the one pack appended to the program
 * file, or by a breadth-first search of the game folder and its "pac" folder, with the update
 * slots added last. IndexBuilder reads each pack's header and directory image into a PendingPack.
 * BuildPackIndex then decodes every record into a RawEntry, appending the decoded names to one
 * shared string. It resolves same-name entries and writes the survivors into PackIndex's parallel
 * arrays, sorted by hash and load order. FindPackEntry reads g_packIndex only, so BuildPackIndex
 * must have succeeded before lookups find anything.
 */
#include "resource/pack_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <new>

#include "base/sjis.h"
#include "base/textconv.h"
#include "base/zutil.h"
#include "core/report.h"
#include "resource/file_access.h"
#include "resource/pack_format.h"

namespace nv {

namespace {

// A pack whose header and directory bytes have been read but not yet decoded; the directory is
// kept until every pack has been loaded.
struct PendingPack {
    PackArchive archive;
    PackHeader header;
    std::vector<uint8_t> directory;
    bool isUpdate = false;
};

struct FolderItem {
    std::string name;  // as on disk
    bool isDir = false;
    bool isFile = false;
};

// For example, ("game", "pac") gives "game/pac". An empty rel returns the folder, and a folder of
// "" or "." returns rel unchanged.
std::string JoinHost(std::string_view folder, std::string_view rel) {
    if (rel.empty()) return std::string(folder);
    if (folder.empty() || folder == ".") return std::string(rel);
    std::string p(folder);
    if (p.back() != '/') p += '/';
    p += rel;
    return p;
}

// Host names are shown to the game in Shift-JIS; names that do not convert
// keep their bytes.
std::string HostNameToSjis(std::string_view host) {
    auto s = Utf8ToSjis(host);
    return s ? *s : std::string(host);
}

// Folder entries sorted by name ignoring ASCII case, so the pack order does not
// depend on the order the file system lists them in.
std::vector<FolderItem> ListFolder(const std::string& hostPath) {
    std::vector<FolderItem> items;
    // An empty path lists the current directory; entries whose stat fails are left out.
    DIR* dir = ::opendir(hostPath.empty() ? "." : hostPath.c_str());
    if (!dir) return items;
    while (dirent* d = ::readdir(dir)) {
        std::string_view n(d->d_name);
        if (n == "." || n == "..") continue;
        FolderItem item;
        item.name = std::string(n);
        struct stat st;
        if (::stat(JoinHost(hostPath, n).c_str(), &st) != 0) continue;
        item.isDir = S_ISDIR(st.st_mode);
        item.isFile = S_ISREG(st.st_mode);
        items.push_back(std::move(item));
    }
    ::closedir(dir);
    // Names equal after lowering fall back to their raw bytes, so "A.npf" sorts before "a.npf"
    // (0x41 < 0x61) and the order stays fixed.
    std::sort(items.begin(), items.end(), [](const FolderItem& a, const FolderItem& b) {
        std::string la = SjisLowerAscii(a.name), lb = SjisLowerAscii(b.name);
        return la != lb ? la < lb : a.name < b.name;
    });
    return items;
}

bool EndsWithNpf(std::string_view name) {
    // A name of exactly four bytes, ".npf" alone, still matches; "data.NPF" matches because the
    // suffix is lowered first.
    if (name.size() <= 3) return false;
    return SjisLowerAscii(name.substr(name.size() - 4)) == ".npf";
}

// 1..9 for "update1.npf" … "update9.npf" (any case), else 0.
int UpdateSlotOf(std::string_view fileName) {
    // Eleven bytes are "update", one digit and ".npf". So "update0.npf" and "update10.npf" give 0
    // and are loaded as ordinary packs.
    std::string n = SjisLowerAscii(fileName);
    if (n.size() == 11 && n.starts_with("update") && n.ends_with(".npf") && n[6] >= '1' &&
        n[6] <= '9') {
        return n[6] - '0';
    }
    return 0;
}

// Packs are kept in load order. total sums the header entry counts as soon as each header reads as
// current; it is used for the range check and to size the raw entry buffer.
struct IndexBuilder {
    std::vector<PendingPack> packs;
    uint64_t total = 0;

    // Adds one pack: 0 (also when the file is no pack and is skipped), or -1
    // after a report.
    int AddPack(const std::string& hostPath, const std::string& name, uint64_t base,
                uint64_t end, bool isUpdate) {
        int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            if (fd >= 0) ::close(fd);
            return SystemError(Msg::PackOpenFailed, Then::Stop, {name});
        }
        uint64_t fileSize = static_cast<uint64_t>(st.st_size);
        // An end of 0 means the whole file, and a larger end is clamped to the file size. A base
        // past the end gives a region of size 0, so the header read fails and the file is skipped
        // as not a pack.
        if (end == 0 || end > fileSize) end = fileSize;
        PackFileRegion region{fd, base, base <= end ? end - base : 0};
        uint8_t head[kPackHeaderSize];
        PackHeader header;
        if (!ReadPackBytes(region, 0, head, sizeof head) ||
            ParsePackHeader(head, header) == PackHeaderStatus::NotPack) {
            ::close(fd);
            return 0;  // not a pack: skipped without a word
        }
        int rc = 0;
        std::vector<uint8_t> directory;
        // The header is parsed a second time only to tell an old version apart from a good one;
        // NotPack was already handled above.
        if (ParsePackHeader(head, header) == PackHeaderStatus::OldVersion) {
            rc = SystemError(Msg::PackFormatMismatch, Then::Stop, {name});
        } else if ((total += header.count) >= kMaxPackEntries) {
            rc = SystemError(Msg::TooManyPackEntries, Then::Stop,
                             {static_cast<int>(kMaxPackEntries)});
        } else if (packs.size() + 1 > kMaxPacks) {
            rc = SystemError(Msg::TooManyPacks, Then::Stop, {static_cast<int>(kMaxPacks + 1)});
        } else if (!PackDirectoryFits(header, region.size)) {
            // The directory claims more than the file holds: a damaged pack.
            rc = SystemError(Msg::PackFormatMismatch, Then::Stop, {name});
        } else {
            // PackDirectoryFits has already bounded directorySize by the region size, so this
            // allocation cannot exceed the pack.
            try {
                directory.resize(header.directorySize);
            } catch (const std::bad_alloc&) {
                ::close(fd);
                return SystemError(Msg::OutOfMemory, Then::Stop);
            }
            if (!ReadPackBytes(region, kPackHeaderSize, directory.data(), directory.size())) {
                rc = SystemError(Msg::PackOpenFailed, Then::Stop, {name});
            }
        }
        ::close(fd);
        if (rc != 0) return rc;
        PendingPack p;
        p.archive.hostPath = hostPath;
        p.archive.name = name;
        p.archive.base = base;
        p.archive.size = region.size;
        p.header = header;
        p.directory = std::move(directory);
        p.isUpdate = isUpdate;
        packs.push_back(std::move(p));
        return 0;
    }

    // The breadth-first search of the game folder and its "pac" folder.
    int SearchFolders(PackIndex& index) {
        struct Folder {
            std::string hostRel;
            std::string name;  // Shift-JIS, `\` form
            int depth;
        };
        // The queue starts with the game folder itself at depth 1, named "." for reports.
        std::deque<Folder> queue{{"", ".", 1}};
        int folders = 1;
        while (!queue.empty()) {
            Folder f = std::move(queue.front());
            queue.pop_front();
            if (f.depth > kMaxFolderDepth) return SystemError(Msg::FoldersTooDeep, Then::Stop);
            for (const FolderItem& item : ListFolder(JoinHost(g_files.gameFolder, f.hostRel))) {
                if (item.isDir) {
                    // Only a folder named "pac" (any case) directly in the game folder is queued,
                    // so the search covers at most two folders.
                    if (f.depth > 1 || SjisLowerAscii(item.name) != "pac") continue;
                    if (++folders > kMaxSearchFolders)
                        return SystemError(Msg::TooManyFolders, Then::Stop);
                    queue.push_back({JoinHost(f.hostRel, item.name),
                                     f.name + "\\" + HostNameToSjis(item.name), f.depth + 1});
                } else if (item.isFile && EndsWithNpf(item.name)) {
                    std::string host = JoinHost(g_files.gameFolder, JoinHost(f.hostRel, item.name));
                    // For example, "Data.npf" in "pac" becomes ".\pac\data.npf".
                    std::string name = SjisLowerAscii(f.name + "\\" + HostNameToSjis(item.name));
                    // Update files are only recorded here. The game folder is listed before "pac",
                    // so a pac folder's file in the same slot replaces the game folder's.
                    if (int slot = UpdateSlotOf(item.name)) {
                        index.updateHostPaths[slot - 1] = host;
                        index.updateNames[slot - 1] = name;
                    } else if (AddPack(host, name, 0, 0, false) != 0) {
                        return -1;
                    }
                }
            }
        }
        return 0;
    }
};

// pack is the pack number the entry will have in index.packs; nameStart and nameLength locate the
// decoded name in the shared names string.
struct RawEntry {
    uint32_t hash;
    uint32_t position;
    uint32_t nameStart;
    uint8_t nameLength;
    uint8_t pack;
    uint8_t kind;
};

}  // namespace

void ClearPackIndex() { g_packIndex = PackIndex{}; }

int BuildPackIndex() {
    // Cleared first, so after any failure g_packIndex stays empty.
    ClearPackIndex();
    PackIndex index;
    IndexBuilder b;

    if (g_files.embedded) {
        std::string prog = g_files.programFile;
        size_t slash = prog.find_last_of('/');
        std::string name = SjisLowerAscii(HostNameToSjis(slash == std::string::npos ? prog : prog.substr(slash + 1)));
        // The report name is the program file's base name, lowered, in Shift-JIS. No folder search
        // or update slots apply in this mode.
        if (b.AddPack(prog, name, g_files.embeddedBase, g_files.embeddedEnd, false) != 0) return -1;
    } else {
        if (b.SearchFolders(index) != 0) return -1;
        // Update packs go last, in slot order, so a later slot wins. Their
        // errors are reported (the stop flag ends the program after start-up)
        // without ending the build.
        for (int s = 0; s < kUpdateSlotCount; ++s) {
            if (index.updateHostPaths[s].empty()) continue;
            // The result is ignored: a failed update pack is reported and simply not added.
            b.AddPack(index.updateHostPaths[s], index.updateNames[s], 0, 0, true);
        }
    }

    std::vector<RawEntry> raw;
    std::string names;
    std::vector<uint8_t> packIsUpdate;
    try {
        // total can exceed the entries finally decoded, since it counted packs that were refused
        // later.
        raw.reserve(static_cast<size_t>(b.total));
    } catch (const std::bad_alloc&) {
        return SystemError(Msg::OutOfMemory, Then::Stop);
    }
    for (size_t p = 0; p < b.packs.size(); ++p) {
        const PendingPack& pack = b.packs[p];
        const size_t rawBefore = raw.size(), namesBefore = names.size();
        // index.packs.size() before this pack's push_back is exactly the number the pack receives
        // if its walk succeeds.
        bool ok = ForEachPackDirEntry(pack.directory, pack.header.count, [&](const PackDirEntry& e) {
            raw.push_back({e.hash, e.position, static_cast<uint32_t>(names.size()),
                           static_cast<uint8_t>(e.name.size()), static_cast<uint8_t>(index.packs.size()),
                           e.fields.kind});
            names.append(e.name);
            if (SjisEqualNoCase(e.name, "nvbin\\nvcfg.nbn")) index.packedBuild = true;
            return true;
        });
        // A damaged ordinary pack ends the build. A damaged update pack has its entries removed
        // and gets no pack number, so the numbers of later packs stay consecutive.
        if (!ok) {
            SystemError(Msg::PackFormatMismatch, Then::Stop, {pack.archive.name});
            if (!pack.isUpdate) return -1;
            raw.resize(rawBefore);
            names.resize(namesBefore);
            continue;
        }
        index.packs.push_back(pack.archive);
        packIsUpdate.push_back(pack.isUpdate ? 1 : 0);
    }

    auto nameOf = [&](const RawEntry& e) {
        return std::string_view(names).substr(e.nameStart, e.nameLength);
    };

    // Same names (byte for byte) sit together when sorted by hash and name, in
    // load order within a group. An update pack's entry disables every earlier
    // one; two live entries of ordinary packs are an error.
    const uint32_t n = static_cast<uint32_t>(raw.size());
    std::vector<uint32_t> order(n);
    for (uint32_t i = 0; i < n; ++i) order[i] = i;
    // raw was filled in pack and directory order, so the index tie-break keeps load order inside
    // each group of byte-identical names.
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b2) {
        if (raw[a].hash != raw[b2].hash) return raw[a].hash < raw[b2].hash;
        std::string_view na = nameOf(raw[a]), nb = nameOf(raw[b2]);
        if (na != nb) return na < nb;
        return a < b2;
    });
    std::vector<uint8_t> disabled(n, 0);
    uint32_t firstDuplicate = UINT32_MAX;
    // Update packs load after all ordinary packs, so within a group ordinary entries come first.
    // For example, [ordinary A, ordinary B] marks B as a duplicate. [ordinary A, update U]
    // disables A. [update U1, update U2] disables U1.
    for (uint32_t g = 0; g < n;) {
        uint32_t end = g + 1;
        while (end < n && raw[order[end]].hash == raw[order[g]].hash &&
               nameOf(raw[order[end]]) == nameOf(raw[order[g]])) {
            ++end;
        }
        uint32_t live = 0;
        for (uint32_t k = g; k < end; ++k) {
            uint32_t i = order[k];
            if (packIsUpdate[raw[i].pack]) {
                for (uint32_t m = g; m < k; ++m) disabled[order[m]] = 1;
                live = 1;
            } else {
                // Keeps the smallest raw index, so the report names the earliest duplicate in load
                // order.
                if (live > 0) firstDuplicate = std::min(firstDuplicate, i);
                ++live;
            }
        }
        g = end;
    }
    if (firstDuplicate != UINT32_MAX) {
        // The index is not installed, so g_packIndex stays empty.
        return SystemError(Msg::DuplicatePackEntry, Then::GoOn, {nameOf(raw[firstDuplicate])});
    }

    // Final order: by hash, ties in load order (the order lookups try them).
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b2) {
        return raw[a].hash != raw[b2].hash ? raw[a].hash < raw[b2].hash : a < b2;
    });
    size_t live = n - static_cast<size_t>(std::count(disabled.begin(), disabled.end(), 1));
    index.hashes.reserve(live);
    index.packNumbers.reserve(live);
    index.positions.reserve(live);
    index.kinds.reserve(live);
    index.nameStarts.reserve(live);
    index.nameLengths.reserve(live);
    for (uint32_t i : order) {
        if (disabled[i]) continue;
        const RawEntry& e = raw[i];
        index.hashes.push_back(e.hash);
        index.packNumbers.push_back(e.pack);
        index.positions.push_back(e.position);
        index.kinds.push_back(e.kind);
        index.nameStarts.push_back(e.nameStart);
        index.nameLengths.push_back(e.nameLength);
    }
    index.names = std::move(names);
    g_packIndex = std::move(index);
    return 0;
}

PackEntryRef FindPackEntry(std::string_view name) {
    const PackIndex& index = g_packIndex;
    // The hash covers the name's bytes exactly as given, so the case-blind comparison below only
    // runs among entries whose hash equals that CRC-32.
    const uint32_t h = Crc32(name);
    auto it = std::lower_bound(index.hashes.begin(), index.hashes.end(), h);
    for (; it != index.hashes.end() && *it == h; ++it) {
        size_t i = static_cast<size_t>(it - index.hashes.begin());
        if (!SjisEqualNoCase(index.entryName(i), name)) continue;
        PackEntryRef ref;
        ref.entry = static_cast<int32_t>(i);
        ref.pack = index.packNumbers[i];
        // Skips the length byte, the name and the kind byte. For example, position 40 with a
        // 10-byte name: the name is at 41..50, the kind at 51, and the storage byte at 52.
        ref.locator = index.positions[i] + index.nameLengths[i] + 2;  // past length byte, name, kind
        ref.kind = index.kinds[i];
        return ref;
    }
    // The default ref has entry -1, so found() is false.
    return {};
}

}  // namespace nv

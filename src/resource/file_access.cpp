/*
 * Finds a project file by name among the preloaded tables, the memory files, the loose files and
 * the packs, and reads it whole into a FileRef. LocateProjectFile only records where the name was
 * found in the FileRef's source fields. LoadProjectFile, which locates first unless told not to,
 * dispatches on that source to copy from a table or read from disk. g_fileSourcesLock is held from
 * the search through any table copy and released before disk reads, which do not touch
 * g_fileSources. Each failure is reported through SystemError and turned into one of the kLoad
 * result codes.
 */
#include "resource/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <new>

#include "base/sjis.h"
#include "core/report.h"
#include "resource/loose_file.h"
#include "resource/pack_format.h"
#include "resource/pack_index.h"

namespace nv {

namespace {

// Resets every source field but leaves data alone. A search that finds nothing, or finds a
// different source, then leaves no stale pack or table index from an earlier use of the same
// FileRef.
void ClearSource(FileRef& ref) {
    ref.source = kSourceNone;
    ref.kind = kKindOther;
    ref.packNumber = -1;
    ref.indexEntry = -1;
    ref.entryLocator = 0;
    ref.memoryFile = -1;
    ref.preloadGroup = -1;
    ref.preloadIndex = -1;
}

bool LocateInPacks(FileRef& ref, std::string_view name) {
    PackEntryRef e = FindPackEntry(name);
    if (!e.found()) return false;
    ref.source = kSourcePack;
    ref.kind = e.kind;
    ref.packNumber = e.pack;
    ref.indexEntry = e.entry;
    ref.entryLocator = e.locator;
    return true;
}

// Only checks that a readable regular file exists. The resolved path is not kept, so LoadLoose
// resolves the name again, and kind stays kKindOther.
bool LocateLoose(FileRef& ref, std::string_view name) {
    std::string path = FindLooseFile(g_files.gameFolder, name);
    if (path.empty() || !HostFileReadable(path)) return false;
    ref.source = kSourceLoose;
    return true;
}

// Assignment copies the table's bytes, so ref.data stays valid after the lock is released and a
// writer changes the table.
int CopyBytes(FileRef& ref, std::string_view name, const std::vector<uint8_t>& bytes) {
    try {
        ref.data = bytes;
    } catch (const std::bad_alloc&) {
        ref.data.clear();
        SystemError(Msg::NoMemoryForFile, Then::Stop, {name});
        return kLoadReadFailed;
    }
    return kLoadOk;
}

// The INT32_MAX cap keeps the size within FileRef::size(); a larger file comes back as OutOfMemory
// and is reported as lack of memory. A refused name gives an empty path, whose open fails as
// FileUnreadable. A short read returns with no message.
int LoadLoose(FileRef& ref, std::string_view name) {
    std::string path = FindLooseFile(g_files.gameFolder, name);
    switch (ReadHostFile(path, ref.data, INT32_MAX)) {
        case WholeFileResult::Ok: return kLoadOk;
        case WholeFileResult::OpenFailed:
            SystemError(Msg::FileUnreadable, Then::Stop, {name});
            return kLoadReadFailed;
        case WholeFileResult::OutOfMemory:
            SystemError(Msg::NoMemoryForFile, Then::Stop, {name});
            return kLoadReadFailed;
        case WholeFileResult::ShortRead: return kLoadReadFailed;
    }
    return kLoadReadFailed;
}

// A pack number outside the index is reported as an open failure. The pack file is opened afresh
// for each entry and closed before the status is mapped.
int LoadPackEntry(FileRef& ref, std::string_view name) {
    const PackIndex& index = g_packIndex;
    if (ref.packNumber < 0 || static_cast<size_t>(ref.packNumber) >= index.packs.size()) {
        SystemError(Msg::PackOpenFailed, Then::Stop, {name});
        return kLoadReadFailed;
    }
    const PackArchive& pack = index.packs[static_cast<size_t>(ref.packNumber)];
    int fd = ::open(pack.hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0) ::close(fd);
        SystemError(Msg::PackOpenFailed, Then::Stop, {pack.name});
        return kLoadReadFailed;
    }
    uint64_t fileSize = static_cast<uint64_t>(st.st_size);
    // Clamps the region to the bytes the file really holds. With base 1000, size 5000 and a
    // 4000-byte file, the region spans 3000 bytes, and entries beyond it read as out of range and
    // come back Damaged. A file shorter than the base gives an empty region.
    uint64_t available = fileSize > pack.base ? fileSize - pack.base : 0;
    PackFileRegion region{fd, pack.base, std::min(available, pack.size)};
    EntryReadStatus status = ReadPackEntry(region, ref.entryLocator, ref.data);
    ::close(fd);
    switch (status) {
        case EntryReadStatus::Intact:
        case EntryReadStatus::Repaired:
            return kLoadOk;
        case EntryReadStatus::Damaged:
            SystemError(Msg::PackEntryDamaged, Then::Stop, {pack.name, name});
            return kLoadDamaged;
        case EntryReadStatus::BufferTooSmall:
            SystemError(Msg::UnpackBufferTooSmall, Then::Stop, {name});
            return kLoadDamaged;
        case EntryReadStatus::InflateFailed:
            SystemError(Msg::UnpackFailed, Then::Stop, {name});
            return kLoadDamaged;
        case EntryReadStatus::OutOfMemory:
            SystemError(Msg::NoMemoryForFile, Then::Stop, {name});
            return kLoadReadFailed;
        case EntryReadStatus::ReadFailed:
            SystemError(Msg::FileUnreadable, Then::Stop, {name});
            return kLoadReadFailed;
        case EntryReadStatus::BadStorage:
            SystemError(Msg::PackOpenFailed, Then::Stop, {pack.name});
            return kLoadReadFailed;
    }
    return kLoadReadFailed;
}

}  // namespace

// The recursive mutex lets LoadProjectFile call this while it already holds the lock. Group 0 is
// searched first and the first name match wins, so a same-named file in a later group or among the
// memory files is never found.
int LocateProjectFile(FileRef& ref, std::string_view name) {
    ClearSource(ref);
    std::lock_guard<std::recursive_mutex> guard(g_fileSourcesLock);
    for (int g = 0; g < kPreloadGroupCount; ++g) {
        const auto& group = g_fileSources.preload[static_cast<size_t>(g)];
        for (size_t i = 0; i < group.size(); ++i) {
            if (!SjisEqualNoCase(group[i].name, name)) continue;
            ref.source = kSourcePreloaded;
            ref.kind = group[i].kind;
            ref.preloadGroup = g;
            ref.preloadIndex = static_cast<int32_t>(i);
            return ref.source;
        }
    }
    const auto& memory = g_fileSources.memoryFiles;
    for (size_t i = 0; i < memory.size(); ++i) {
        if (!SjisEqualNoCase(memory[i].name, name)) continue;
        ref.source = kSourceMemory;
        ref.memoryFile = static_cast<int32_t>(i);
        return ref.source;
    }
    // Embedded games read their own pack first, so a stray file beside the
    // program cannot replace game data.
    if (g_files.embedded) {
        if (LocateInPacks(ref, name) || LocateLoose(ref, name)) return ref.source;
    } else {
        // Outside embedded mode, a loose file in the game folder replaces a pack entry of the same
        // name.
        if (LocateLoose(ref, name) || LocateInPacks(ref, name)) return ref.source;
    }
    return kSourceNone;
}

// With locate false, the stored indexes may be stale. Each is bounds-checked, and an out-of-range
// one falls through to the not-found path below.
int LoadProjectFile(FileRef& ref, std::string_view name, bool reportErrors, bool locate) {
    ref.data.clear();
    std::unique_lock<std::recursive_mutex> guard(g_fileSourcesLock);
    if (locate && LocateProjectFile(ref, name) == kSourceNone) {
        guard.unlock();
        if (reportErrors) SystemError(Msg::FileMissing, Then::GoOn, {name});
        return kLoadNotFound;
    }
    // Loose and pack reads unlock first because they read from disk without touching
    // g_fileSources. Table copies keep the lock so a writer cannot change the vector mid-copy.
    switch (ref.source) {
        case kSourceLoose:
            guard.unlock();
            return LoadLoose(ref, name);
        case kSourcePack:
            guard.unlock();
            return LoadPackEntry(ref, name);
        case kSourceMemory: {
            const auto& memory = g_fileSources.memoryFiles;
            if (ref.memoryFile < 0 || static_cast<size_t>(ref.memoryFile) >= memory.size()) break;
            return CopyBytes(ref, name, memory[static_cast<size_t>(ref.memoryFile)].data);
        }
        case kSourcePreloaded: {
            if (ref.preloadGroup < 0 || ref.preloadGroup >= kPreloadGroupCount) break;
            const auto& group = g_fileSources.preload[static_cast<size_t>(ref.preloadGroup)];
            if (ref.preloadIndex < 0 || static_cast<size_t>(ref.preloadIndex) >= group.size()) break;
            return CopyBytes(ref, name, group[static_cast<size_t>(ref.preloadIndex)].data);
        }
        default:
            break;
    }
    // A FileRef that names no (longer existing) source.
    guard.unlock();
    if (reportErrors) SystemError(Msg::FileMissing, Then::GoOn, {name});
    return kLoadNotFound;
}

}  // namespace nv

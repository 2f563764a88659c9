/*
 * Opens a pack through a file descriptor held in a PackFileRegion, validates the header, reads the
 * whole directory and turns each record into a PackListing for the nvpack commands. Entries
 * themselves are read later through the same region. The region covers the whole file unless the
 * file carries appended data; then it is narrowed to the pack part. Two small tables turn kind and
 * read-status values into text.
 */
#include "nvpack/pack_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "resource/embedded.h"

namespace nv {

OpenedPack::~OpenedPack() {
    // The descriptor is closed here, so every early return after it is stored in the region still
    // releases it.
    if (region.fd >= 0) ::close(region.fd);
}

bool OpenPackForReading(const std::string& path, OpenedPack& pack, std::string* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        *error = "cannot open " + path;
        return false;
    }
    pack.region = {fd, 0, static_cast<uint64_t>(st.st_size)};
    // Reads through the region count from base, so the header is found at the start of the
    // appended pack.
    if (auto appended = FindAppendedData(path)) {
        pack.region.base = appended->packBase;
        pack.region.size = appended->packEnd - appended->packBase;
    }
    uint8_t head[kPackHeaderSize];
    if (!ReadPackBytes(pack.region, 0, head, sizeof head)) {
        *error = path + " is not a pack (too short)";
        return false;
    }
    switch (ParsePackHeader(head, pack.header)) {
        case PackHeaderStatus::Ok: break;
        case PackHeaderStatus::NotPack: *error = path + " is not a pack (no NPF signature)"; return false;
        case PackHeaderStatus::OldVersion:
            *error = path + ": pack version " + std::to_string(pack.header.version) +
                     " is older than " + std::to_string(kPackMinVersion);
            return false;
    }
    // Checked before the directory buffer is allocated, so a damaged size field cannot ask for
    // more bytes than the region holds.
    if (!PackDirectoryFits(pack.header, pack.region.size)) {
        *error = path + ": directory is larger than the file (damaged pack)";
        return false;
    }
    std::vector<uint8_t> dir(pack.header.directorySize);
    if (!ReadPackBytes(pack.region, kPackHeaderSize, dir.data(), dir.size())) {
        *error = path + ": cannot read the directory";
        return false;
    }
    pack.entries.clear();
    pack.entries.reserve(pack.header.count);
    bool ok = ForEachPackDirEntry(dir, pack.header.count, [&](const PackDirEntry& e) {
        PackListing l;
        l.name = std::string(e.name);
        l.hash = e.hash;
        // The storage-byte position that ReadPackEntry starts from is the record position plus the
        // name length plus 2.
        l.locator = static_cast<uint32_t>(e.position + e.name.size() + 2);
        l.fields = e.fields;
        pack.entries.push_back(std::move(l));
        return true;
    });
    if (!ok) {
        *error = path + ": directory records run past the directory (damaged pack)";
        return false;
    }
    return true;
}

const char* PackKindText(uint8_t kind) {
    static const char* const kNames[] = {"other", "bmp", "png", "jpg", "gif", "wav", "ogg", "psd"};
    // Uses the same numbering PackKindFromName writes, 0 for other and 1 (bmp) through 7 (psd); 8
    // and above read as unknown.
    return kind < 8 ? kNames[kind] : "unknown";
}

const char* EntryStatusText(EntryReadStatus status) {
    switch (status) {
        case EntryReadStatus::Intact: return "intact";
        case EntryReadStatus::Repaired: return "repaired";
        case EntryReadStatus::Damaged: return "damaged";
        case EntryReadStatus::BufferTooSmall: return "damaged (inflates past its size)";
        case EntryReadStatus::InflateFailed: return "damaged (inflate failed)";
        case EntryReadStatus::ReadFailed: return "read error";
        case EntryReadStatus::OutOfMemory: return "out of memory";
        case EntryReadStatus::BadStorage: return "damaged (unknown storage)";
    }
    return "unknown";
}

}  // namespace nv

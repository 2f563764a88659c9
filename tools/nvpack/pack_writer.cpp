/*
 * Builds a pack from a list of files, either collected from a host folder or given as data, into a
 * memory image or a file. WritePackTo first appends a zero-filled block the size of the header and
 * directory. It then appends each entry's stored bytes and repair trailer while building the
 * directory records in memory. Only at the end does it overwrite the start with the real header
 * and directory, since those hold offsets, sizes and checksums known only after the data is
 * written. The two public writers differ only in the PackSink they pass.
 */
#include "nvpack/pack_writer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "base/bytes.h"
#include "base/formats.h"
#include "base/sjis.h"
#include "base/textconv.h"
#include "base/zutil.h"
#include "resource/loose_file.h"

namespace nv {

namespace {

// append adds bytes at the end. position counts what has been appended and becomes each entry's
// offset.
struct PackSink {
    std::function<bool(std::span<const uint8_t>)> append;
    std::function<bool(std::span<const uint8_t>)> writeHead;  // at position 0
    uint64_t position = 0;
};

bool CheckNames(std::span<const PackSourceFile> files, std::string* error) {
    std::vector<std::string_view> names;
    names.reserve(files.size());
    for (const auto& f : files) {
        // The length must fit the one-byte length field, 1 to 255 bytes.
        if (f.name.empty() || f.name.size() > 255) {
            *error = "entry name must be 1 to 255 bytes: " + SjisToUtf8(f.name);
            return false;
        }
        names.push_back(f.name);
    }
    // Sorting the views puts equal names side by side: a, b, a sort to a, a, b, and adjacent_find
    // reports a.
    std::sort(names.begin(), names.end());
    auto dup = std::adjacent_find(names.begin(), names.end());
    if (dup != names.end()) {
        *error = "duplicate entry name: " + SjisToUtf8(*dup);
        return false;
    }
    return true;
}

bool WritePackTo(PackSink& sink, std::span<const PackSourceFile> files,
                 const PackWriteOptions& options, std::string* error, const PackProgress& progress) {
    if (!CheckNames(files, error)) return false;
    uint64_t directorySize = 0;
    // The directory size must be known before any data is written, since entry data starts right
    // after it. For example, names of 5 and 7 bytes take 12 + 2 * kPackEntryFixedSize bytes.
    for (const auto& f : files) directorySize += f.name.size() + kPackEntryFixedSize;
    // Count and directory size are stored as 32-bit header fields.
    if (files.size() > UINT32_MAX || kPackHeaderSize + directorySize > UINT32_MAX) {
        *error = "too many entries for one pack";
        return false;
    }
    std::vector<uint8_t> head(kPackHeaderSize + directorySize, 0);
    if (!sink.append(head)) {
        *error = "write failed";
        return false;
    }
    sink.position = head.size();

    ByteWriter dir;
    dir.out.reserve(directorySize);
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < files.size(); ++i) {
        const PackSourceFile& f = files[i];
        const std::vector<uint8_t>* source = &f.data;
        if (!f.hostPath.empty()) {
            // Files collected from a folder are read only now, one at a time, into the reused
            // bytes buffer, so at most one file's contents are held at once besides its compressed
            // copy.
            if (ReadHostFile(f.hostPath, bytes, UINT32_MAX) != WholeFileResult::Ok) {
                *error = "cannot read " + f.hostPath;
                return false;
            }
            source = &bytes;
        }
        if (source->size() > UINT32_MAX) {
            *error = "file too large for a pack: " + SjisToUtf8(f.name);
            return false;
        }
        uint8_t storage = kPackStored;
        std::vector<uint8_t> packed;
        // Store never compresses. Zlib always keeps the compressed form. Auto keeps it only when
        // it is smaller, so 1000 bytes packed to 400 are stored as zlib while 100 bytes packed to
        // 110 stay stored. An empty result from Compress counts as failure.
        if (options.storage != PackStorageChoice::Store) {
            packed = Compress(*source, options.zlibLevel);
            if (packed.empty()) {
                *error = "compression failed: " + SjisToUtf8(f.name);
                return false;
            }
            if (options.storage == PackStorageChoice::Zlib || packed.size() < source->size()) {
                storage = kPackZlib;
            }
        }
        std::span<const uint8_t> stored = storage == kPackZlib ? std::span<const uint8_t>(packed)
                                                               : std::span<const uint8_t>(*source);
        ByteWriter trailer;
        AppendRepairTrailer(trailer, stored, options.repair);
        const uint64_t offset = sink.position;
        // Offsets in the directory are 32-bit, so the entry's end must not pass 4 GiB.
        if (offset + stored.size() + trailer.size() > UINT32_MAX) {
            *error = "pack would exceed 4 GiB";
            return false;
        }
        if (!sink.append(stored) || !sink.append(trailer.out)) {
            *error = "write failed";
            return false;
        }
        sink.position += stored.size() + trailer.size();

        // Each record holds the CRC-32 of the name, the length byte, the name with every byte
        // inverted, kind, storage, unpacked size, stored size, offset, and the Adler-32 of the
        // stored bytes started from 1.
        dir.u32(Crc32(f.name));
        dir.u8(PackNameLengthByte(static_cast<uint8_t>(f.name.size())));
        for (char c : f.name) dir.u8(static_cast<uint8_t>(~static_cast<uint8_t>(c)));
        dir.u8(f.kind);
        dir.u8(storage);
        dir.u32(static_cast<uint32_t>(source->size()));
        dir.u32(static_cast<uint32_t>(stored.size()));
        dir.u32(static_cast<uint32_t>(offset));
        dir.u32(Adler32(stored, 1));
        // Progress is reported after each entry is written, counting from 1.
        if (progress) progress(i + 1, files.size());
    }

    ByteWriter hw;
    // Byte by byte: gcc 12 under the thread checker misreads a range insert
    // into the empty buffer as an overflow.
    for (char c : std::string_view("NPF\0", 4)) hw.u8(static_cast<uint8_t>(c));
    // After the signature come the version, entry count, directory size and 16 zero bytes, then
    // the directory. All of it is written over the placeholder at position 0.
    hw.u32(options.version);
    hw.u32(static_cast<uint32_t>(files.size()));
    hw.u32(static_cast<uint32_t>(directorySize));
    hw.zeros(16);
    hw.bytes(dir.out);
    if (!sink.writeHead(hw.out)) {
        *error = "write failed";
        return false;
    }
    return true;
}

}  // namespace

uint8_t PackKindFromName(std::string_view name) {
    // The kind comes from the text after the last dot, compared without ASCII case. No dot or an
    // unknown extension gives 0, and jpg and jpeg both give 3.
    size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos) return 0;
    std::string ext = SjisLowerAscii(name.substr(dot + 1));
    if (ext == "bmp") return 1;
    if (ext == "png") return 2;
    if (ext == "jpg" || ext == "jpeg") return 3;
    if (ext == "gif") return 4;
    if (ext == "wav") return 5;
    if (ext == "ogg") return 6;
    if (ext == "psd") return 7;
    return 0;
}

std::optional<std::string> PackEntryNameFromHost(std::string_view relativeUtf8) {
    auto sjis = Utf8ToSjis(relativeUtf8);
    if (!sjis) return std::nullopt;
    // Names are stored with ASCII letters lowercased, so A.PNG becomes a.png.
    std::string name = SjisLowerAscii(*sjis);
    // Steps by whole Shift-JIS characters, so only a character's first byte is tested and never
    // the second byte of a two-byte one.
    for (size_t i = 0; i < name.size(); i += SjisCharLen(name, i)) {
        if (name[i] == '/') name[i] = '\\';
    }
    if (name.empty() || name.size() > 255) return std::nullopt;
    return name;
}

std::optional<std::vector<PackSourceFile>> CollectPackFiles(const std::string& folder,
                                                            std::string* error) {
    namespace fs = std::filesystem;
    std::vector<PackSourceFile> files;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, ec), end;
    if (ec) {
        *error = "cannot list " + folder + ": " + ec.message();
        return std::nullopt;
    }
    for (; it != end; it.increment(ec)) {
        if (ec) {
            *error = "cannot list " + folder + ": " + ec.message();
            return std::nullopt;
        }
        // Only regular files are packed. Folders and other entries are skipped, and so is an entry
        // whose type check fails.
        if (!it->is_regular_file(ec)) continue;
        // The entry name comes from the path relative to the folder, with / separators whatever
        // the host.
        std::string rel = it->path().lexically_relative(folder).generic_string();
        auto name = PackEntryNameFromHost(rel);
        if (!name) {
            *error = "file name cannot be stored in a pack (no Shift-JIS form or over 255 bytes): " + rel;
            return std::nullopt;
        }
        PackSourceFile f;
        f.name = *name;
        f.kind = PackKindFromName(*name);
        f.hostPath = it->path().string();
        files.push_back(std::move(f));
    }
    std::sort(files.begin(), files.end(),
              [](const PackSourceFile& a, const PackSourceFile& b) { return a.name < b.name; });
    // Duplicates arise when names differ only in ASCII case: Pic.png and pic.png both become
    // pic.png. The error names both host files.
    for (size_t i = 1; i < files.size(); ++i) {
        if (files[i].name == files[i - 1].name) {
            *error = "two files have the same entry name: " + files[i - 1].hostPath + " and " +
                     files[i].hostPath;
            return std::nullopt;
        }
    }
    return files;
}

std::optional<std::vector<uint8_t>> BuildPackImage(std::span<const PackSourceFile> files,
                                                   const PackWriteOptions& options,
                                                   std::string* error) {
    std::vector<uint8_t> out;
    PackSink sink;
    sink.append = [&](std::span<const uint8_t> b) {
        out.insert(out.end(), b.begin(), b.end());
        return true;
    };
    sink.writeHead = [&](std::span<const uint8_t> b) {
        // The first append made out as long as the header and directory, so this copy overwrites
        // the zero placeholder in place.
        std::copy(b.begin(), b.end(), out.begin());
        return true;
    };
    std::string scratch;
    // A local string takes the message when the caller passes no error pointer.
    if (!WritePackTo(sink, files, options, error ? error : &scratch, nullptr)) return std::nullopt;
    return out;
}

bool WritePackFile(const std::string& outPath, std::span<const PackSourceFile> files,
                   const PackWriteOptions& options, std::string* error, const PackProgress& progress) {
    std::string scratch;
    if (!error) error = &scratch;
    // unique_ptr closes the FILE on any early return.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> fp(std::fopen(outPath.c_str(), "wb"), &std::fclose);
    if (!fp) {
        *error = "cannot create " + outPath;
        return false;
    }
    PackSink sink;
    sink.append = [&](std::span<const uint8_t> b) {
        return b.empty() || std::fwrite(b.data(), 1, b.size(), fp.get()) == b.size();
    };
    sink.writeHead = [&](std::span<const uint8_t> b) {
        // The header goes back to position 0, over the placeholder written first.
        return std::fseek(fp.get(), 0, SEEK_SET) == 0 &&
               std::fwrite(b.data(), 1, b.size(), fp.get()) == b.size();
    };
    bool ok = WritePackTo(sink, files, options, error, progress);
    // release hands the FILE to fclose here, so a failing close counts as a write error instead of
    // being ignored by the destructor. Any failure removes the partial file.
    if (std::fclose(fp.release()) != 0 && ok) {
        *error = "write failed: " + outPath;
        ok = false;
    }
    if (!ok) std::remove(outPath.c_str());
    return ok;
}

}  // namespace nv

// LoadProjectFile: the one routine through which every project file and
// resource is read, from four sources in this order: files preloaded by script
// command, memory files handed over by the script compiler, loose files in the
// game folder, and pack entries (in embedded mode pack entries come before
// loose files).
//
// Names are Shift-JIS byte strings relative to the game folder with `\`
// separators ("nvbin\nvc.nbn"); they compare ignoring ASCII letter case. The
// `\` form is the name everywhere; it becomes `/` only when a loose file is
// opened on disk.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace nv {

enum FileSource : uint8_t {
    kSourceNone = 0,
    kSourceLoose = 1,
    kSourcePack = 2,
    kSourceMemory = 3,
    kSourcePreloaded = 4,
};

// File type codes (pack entries, preloaded files, picture/sound decoders).
enum FileKind : uint8_t {
    kKindOther = 0,
    kKindBmp = 1,
    kKindPng = 2,
    kKindJpg = 3,
    kKindGif = 4,
    kKindWav = 5,
    kKindOgg = 6,
    kKindPsd = 7,
};

// Filled by LocateProjectFile, completed by LoadProjectFile. The caller owns
// `data` (its size is the file's size).
struct FileRef {
    std::vector<uint8_t> data;
    uint8_t source = kSourceNone;  // FileSource
    uint8_t kind = kKindOther;     // FileKind, 0 when not known
    int32_t packNumber = -1;       // source 2: pack holding the entry
    int32_t indexEntry = -1;       // source 2: entry number in the pack index
    uint32_t entryLocator = 0;     // source 2: position of the entry's storage byte in its pack
    int32_t memoryFile = -1;       // source 3
    int32_t preloadGroup = -1;     // source 4: 0..3
    int32_t preloadIndex = -1;     // source 4: index within the group

    int32_t size() const { return static_cast<int32_t>(data.size()); }
};

// Where project files come from. Set once by start-up (and by tests/tools).
struct FileAccessPaths {
    // Host path of the game folder: loose files and pack archives are found
    // below it. Relative paths are taken from the current directory.
    std::string gameFolder = ".";
    // Host path of the program file (embedded mode reads packs from it).
    std::string programFile;
    // Game data is appended to the program file: the pack index holds that
    // one pack and pack entries are looked up before loose files.
    bool embedded = false;
    // File position where the appended pack starts (every position of that
    // pack is relative to it).
    uint64_t embeddedBase = 0;
    // File position where the appended pack ends (the program-file footer).
    uint64_t embeddedEnd = 0;
};

inline FileAccessPaths g_files;

// Memory files registered by the compiler link.
struct MemoryFile {
    std::string name;
    std::vector<uint8_t> data;
};

// Files preloaded by script command: four groups of up to 512 entries.
struct PreloadedFile {
    std::string name;
    uint8_t kind = kKindOther;
    std::vector<uint8_t> data;
};

inline constexpr int kPreloadGroupCount = 4;
inline constexpr size_t kPreloadGroupLimit = 512;

struct ProjectFileSources {
    std::vector<MemoryFile> memoryFiles;
    std::array<std::vector<PreloadedFile>, kPreloadGroupCount> preload;
};

inline ProjectFileSources g_fileSources;

// Guards g_fileSources: the frame thread changes the tables (preload commands,
// the compiler link) while the sound thread may be loading. Writers hold it
// while they change a table; LoadProjectFile holds it from the search to the
// end of the copy.
inline std::recursive_mutex g_fileSourcesLock;

// Results of LoadProjectFile.
inline constexpr int kLoadOk = 0;
inline constexpr int kLoadNotFound = -1;
inline constexpr int kLoadDamaged = -2;
inline constexpr int kLoadReadFailed = -3;

// The search alone: fills source, kind and the source fields of `ref`.
// Returns the source number, or 0 when the name is found nowhere.
int LocateProjectFile(FileRef& ref, std::string_view name);

// Reads a project file whole into ref.data. 0 on success; -1 not found;
// -2 damaged data; -3 read failure or out of memory. With `locate` false the
// FileRef must already describe the source. `reportErrors` governs only the
// not-found messages; read failures are always reported (with the stop flag).
int LoadProjectFile(FileRef& ref, std::string_view name, bool reportErrors = true,
                    bool locate = true);

}  // namespace nv

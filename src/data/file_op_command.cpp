// FILE_OP runs its services in this order: preload, export, folder creation,
// copy, deletion, opening. Paths are project-style names relative to the game
// folder ('\' separators, ASCII letters lower-cased); a path that is
// absolute, names a drive or climbs out with ".." is refused with a report
// before anything touches the disk. Failures of the folder, copy and delete
// services are ignored, as the scripts expect; a failed export ends the
// command.
#include "data/file_op_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/command_line.h"
#include "base/sjis.h"
#include "base/textconv.h"
#include "base/text_util.h"
#include "core/report.h"
#include "data/preload.h"
#include "data/save_data.h"
#include "data/script_paths.h"
#include "graphics/image/image_decode.h"
#include "graphics/image/layer_writers.h"
#include "graphics/layer/layer_record.h"
#include "core/named_tree.h"
#include "script/arguments.h"
#include "resource/file_access.h"
#include "script/opcodes.h"
#include "core/report_codes.h"
#include "sound/sound_commands.h"
#include "sys/sys_ops.h"

namespace nv {
namespace {

enum Param : int {
    kPath = 0, kCopyTo = 1, kFolder = 2, kMakeFolder = 3, kCopy = 4, kDelete = 5, kOpen = 6, kOpenWait = 7,
    kArguments = 8, kQuality = 9, kExportLayer = 10, kFormatBmp = 11, kFormatPng = 12, kFormatJpeg = 13,
    kPreloadImage = 14, kPreloadSound = 15,
};

// How often open-and-wait looks whether the started program has ended.
constexpr uint32_t kOpenWaitPollMs = 20;

enum class Format : uint8_t { Bmp, Png, Jpeg };

// The host path of a script path, or "" after the refusal was reported.
// `existing`: the file or folder is read (its parts are matched in any
// case); otherwise it is made.
bool HostPathOf(std::string_view name, bool existing, std::string* host) {
    *host = existing ? ExistingGamePath(name) : NewGamePath(name);
    if (!host->empty()) return true;
    ScriptError(Msg::PathOutsideGame, Then::Stop, {CmdName(kOpFileOp), name});
    return false;
}

Format ChosenFormat() {
    Format f = Format::Png;
    if (ArgGiven(kFormatBmp)) f = ArgInt(kFormatBmp) == 1 ? Format::Bmp : Format::Png;
    if (ArgGiven(kFormatPng) && ArgInt(kFormatPng) == 1) f = Format::Png;
    if (ArgGiven(kFormatJpeg) && ArgInt(kFormatJpeg) == 1) f = Format::Jpeg;
    return f;
}

// Preloads path 0 into group 1..4 of the parameter, resolved as a picture or
// a sound name. A name that finds no file does nothing.
void Preload(int param, const std::string& path) {
    const int64_t group = ArgInt(param);
    if (group < 1 || group > 4) return;
    std::string resolved;
    uint8_t kind = 0;
    const bool found =
        param == kPreloadImage ? ResolveImageFile(path, &resolved, &kind) : ResolveSoundFile(path, &resolved, &kind);
    if (found) PreloadIntoGroup(static_cast<int>(group - 1), resolved, kind);
}

// Writes the layer of parameter 10 into path 0 with the format's extension.
// 0, or -1 (a report, or a writer that failed: it showed its own box).
int Export(std::string path, Format format) {
    NamedNode* node = ResolveSaveLayer(kOpFileOp, ArgText(kExportLayer));
    if (!node) return -1;
    static constexpr std::string_view kExtensions[] = {".bmp", ".png", ".jpg"};
    const std::string_view ext = kExtensions[static_cast<int>(format)];
    if (!EndsWithNoCase(path, ext)) path += ext;
    std::string host;
    if (!HostPathOf(path, false, &host)) return -1;
    LayerRecord& record = *LayerOf(node);
    int result = 0;
    switch (format) {
        case Format::Bmp: result = WriteLayerBmp(record, host); break;
        case Format::Png:
            result = WriteLayerPng(record, host, static_cast<int>(std::clamp<int64_t>(ArgInt(kQuality, 5), 0, 9)));
            break;
        case Format::Jpeg:
            result = WriteLayerJpeg(record, host, static_cast<int>(std::clamp<int64_t>(ArgInt(kQuality, 90), 1, 100)));
            break;
    }
    return result == 0 ? 0 : -1;
}

bool IsFolder(const std::string& host) {
    struct stat st {};
    return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Every level of the folder path, each prefix that ends in a separator.
// Existing folders are matched in any case; results are ignored.
int MakeFolders(const std::string& folder) {
    std::string host;
    if (!HostPathOf(folder, false, &host)) return -1;
    for (size_t i = 0; i < folder.size(); i += SjisCharLen(folder, i)) {
        if (SjisCharLen(folder, i) != 1 || folder[i] != '\\' || i == 0) continue;
        const std::string_view level(folder.data(), i);
        if (IsFolder(ExistingGamePath(level))) continue;
        const std::string made = NewGamePath(level);
        if (!made.empty()) ::mkdir(made.c_str(), 0777);
    }
    return 0;
}

// Copies path 0 over path 1 (an existing file is replaced); failures are ignored.
int Copy(const std::string& from, const std::string& to) {
    std::string source, target;
    if (!HostPathOf(from, true, &source) || !HostPathOf(to, false, &target)) return -1;
    std::error_code ec;
    if (std::filesystem::is_regular_file(source, ec) && !std::filesystem::equivalent(source, target, ec))
        std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing, ec);
    return 0;
}

// Deletes the save data file of path 0 (".sd" appended unless there; never
// any other file) and the folder of path 2 when it is empty.
int Delete(std::string path, const std::string& folder) {
    if (!path.empty()) {
        if (!EndsWithNoCase(path, ".sd")) path += ".sd";
        std::string host;
        if (!HostPathOf(path, true, &host)) return -1;
        ::unlink(host.c_str());  // a folder named like a save file stays
    }
    if (!folder.empty()) {
        std::string host;
        if (!HostPathOf(folder, true, &host)) return -1;
        ::rmdir(host.c_str());  // only an empty folder goes
    }
    return 0;
}

// An address such as "https://..." or "mailto:...": a scheme of two or more
// characters before the colon, so that a drive name ("c:") is not one.
bool IsAddress(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '+' ||
                               text[i] == '-' || text[i] == '.'))
        ++i;
    return i >= 2 && i < text.size() && text[i] == ':' && std::isalpha(static_cast<unsigned char>(text[0]));
}

bool IsExecutableFile(const std::string& host) {
    struct stat st {};
    return ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(host.c_str(), X_OK) == 0;
}

// Opens path 0: an address goes to the opener program as written (its case
// and separators matter to the far end); an executable file of the game is
// started with the parameter text split into arguments; any other file or
// folder of the game goes to the opener as an absolute host path. A name
// that finds nothing below the game folder fails like any shell operation:
// silently. `wait`: the script thread, and the frame loop with it, stands
// still until the started program ends.
void Open(std::string_view written, const std::string& path, std::string_view params, bool wait) {
    const std::string folder = std::filesystem::absolute(g_files.gameFolder).lexically_normal().string();
    int64_t started = 0;
    if (IsAddress(written)) {
        started = g_sys.process.openDocument(SjisToUtf8(written), folder);
    } else {
        const std::string host = ExistingGamePath(path);
        std::error_code ec;
        if (host.empty() || !std::filesystem::exists(host, ec)) return;
        const std::string absolute = std::filesystem::absolute(host).lexically_normal().string();
        started = IsExecutableFile(absolute)
                      ? g_sys.process.launch(absolute, SplitArguments(SjisToUtf8(params)), folder)
                      : g_sys.process.openDocument(absolute, folder);
    }
    if (!wait || started == 0) return;
    while (!g_sys.process.programEnded(started)) g_sys.realClock.sleepMs(kOpenWaitPollMs);
}

}  // namespace

int HandleFileOp() {
    if (DecodeArgs(kOpFileOp) != 0) return -1;
    const std::string path = NormaliseScriptPath(ArgText(kPath));
    const std::string copyTo = NormaliseScriptPath(ArgText(kCopyTo));
    std::string folder = NormaliseScriptPath(ArgText(kFolder));
    // The folder path always names a folder: it ends in a separator (a
    // double-byte character whose trail byte is 0x5C is no separator). An
    // empty one names none (not the root folder).
    if (!folder.empty()) {
        size_t last = std::string::npos;
        for (size_t i = 0; i < folder.size(); i += SjisCharLen(folder, i)) last = i;
        if (last == std::string::npos || SjisCharLen(folder, last) != 1 || folder[last] != '\\') folder += '\\';
    }
    const Format format = ChosenFormat();

    if (ArgGiven(kPreloadImage)) Preload(kPreloadImage, path);
    if (ArgGiven(kPreloadSound)) Preload(kPreloadSound, path);
    if (ArgGiven(kExportLayer) && Export(path, format) != 0) return -1;
    if (ArgGiven(kMakeFolder) && !folder.empty() && MakeFolders(folder) != 0) return -1;
    if (ArgGiven(kCopy) && !path.empty() && !copyTo.empty() && Copy(path, copyTo) != 0) return -1;
    if (ArgGiven(kDelete) && Delete(path, folder) != 0) return -1;
    if (!path.empty() && (ArgGiven(kOpen) || ArgGiven(kOpenWait)))
        Open(ArgText(kPath), path, ArgText(kArguments), !ArgGiven(kOpen));
    return 0;
}

}  // namespace nv

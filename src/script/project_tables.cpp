#include "script/project_tables.h"

#include "base/bytes.h"
#include "core/report.h"
#include "resource/file_access.h"

namespace nv {

namespace {

int Unreadable(const char* file) { return SystemError(Msg::FileUnreadable, Then::Stop, {file}); }

// Config layout: fixed fields up to the title length at 64, title from 66.
constexpr size_t kConfigFixedSize = 66;
// Smallest source list record: index, length, no name, 16 reserved bytes.
constexpr size_t kScriptRecordMin = 4 + 4 + 16;

}  // namespace

uint32_t TextureWorkSize(uint32_t side) {
    uint32_t size = 256;
    while (size < side && size < 4096) size *= 2;
    return size;
}

int ParseProjectHeader(std::span<const uint8_t> image, ProjectHeader* out) {
    ByteReader r(image, 4);
    ProjectHeader h;
    h.version = r.u32();
    h.highestVariable = r.u32();
    h.projectCount = r.u32();
    if (r.failed) return Unreadable(kProjectHeaderFile);
    if (h.version != kProjectVersion) return SystemError(Msg::ProjectVersionMismatch, Then::Stop);
    *out = h;
    return 0;
}

int ParseScriptList(std::span<const uint8_t> image, ScriptList* out) {
    ByteReader r(image, 8);
    uint32_t count = r.u32();
    if (r.failed) return Unreadable(kScriptListFile);
    // Every record takes at least 24 bytes, so a count the image cannot hold
    // is refused before anything is allocated for it.
    if (count > r.remaining() / kScriptRecordMin) return Unreadable(kScriptListFile);

    ScriptList list;
    list.names.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t index = r.u32();
        uint32_t length = r.u32();
        auto name = r.bytes(length);
        r.skip(16);
        if (r.failed) return Unreadable(kScriptListFile);
        if (index >= count) return SystemError(Msg::BadScriptListIndex, Then::Stop);
        list.names[index].assign(reinterpret_cast<const char*>(name.data()), name.size());
    }
    *out = std::move(list);
    return 0;
}

int ParseProjectConfig(std::span<const uint8_t> image, DesktopSize desktop, ProjectConfig* out) {
    if (image.size() < kConfigFixedSize) return Unreadable(kProjectConfigFile);
    ByteReader r(image, 16);
    ProjectConfig c;
    uint32_t width = r.u32();
    uint32_t height = r.u32();
    uint32_t show = r.u32();
    auto images = r.bytes(8);
    auto sounds = r.bytes(4);
    uint32_t frameThread = r.u32();
    uint32_t debug = r.u32();
    uint32_t sound = r.u32();
    uint32_t frame = r.u32();
    uint32_t resizable = r.u32();
    r.skip(4);
    uint16_t titleLength = r.u16();
    if (r.failed) return Unreadable(kProjectConfigFile);

    // Once either side is given, both must be usable sizes; 0 x 0 alone means
    // "the desktop size".
    if (width != 0 || height != 0) {
        if (width < kMinScreenWidth || width > kMaxScreenSide || height < kMinScreenHeight ||
            height > kMaxScreenSide) {
            return SystemError(Msg::BadConfigValue, Then::Stop);
        }
        c.width = width;
        c.height = height;
    } else {
        c.width = desktop.width;
        c.height = desktop.height;
        c.desktopSize = 1;
    }
    // A byte field in a u32: the main window shows on the first frame when it is 1.
    c.showAtFirstFrame = static_cast<uint8_t>(show);
    for (size_t i = 0; i < 4; ++i) {
        c.imageExtOrder[i] = images[i];
        c.soundExtOrder[i] = sounds[i];
    }

    if (titleLength > kMaxTitleBytes) return SystemError(Msg::TitleTooLong, Then::Stop);
    auto title = r.bytes(titleLength);
    if (r.failed) return Unreadable(kProjectConfigFile);
    c.title.assign(reinterpret_cast<const char*>(title.data()), title.size());
    if (c.title.empty()) c.title = " ";

    if (frameThread > 1) return SystemError(Msg::BadConfigValue, Then::Stop);
    c.frameThread = static_cast<uint8_t>(frameThread);
    // The flags are stored as 0/1 whatever nonzero value the file holds.
    c.debugMode = debug != 0;
    c.soundEnabled = sound != 0;
    c.windowFrame = frame != 0;
    c.resizable = resizable != 0;

    c.textureWidth = TextureWorkSize(c.width);
    c.textureHeight = TextureWorkSize(c.height);
    *out = std::move(c);
    return 0;
}

int LoadProjectConfig(DesktopSize desktop) {
    FileRef ref;
    if (LoadProjectFile(ref, kProjectConfigFile) != kLoadOk) return -1;
    return ParseProjectConfig(ref.data, desktop, &g_project.config);
}

const std::string& ScriptSourceName(size_t fileIndex) {
    static const std::string kNone;
    const auto& names = g_project.scripts.names;
    return fileIndex < names.size() ? names[fileIndex] : kNone;
}

}  // namespace nv

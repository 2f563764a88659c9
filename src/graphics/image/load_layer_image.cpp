// LoadLayerImage: from an image name to a decoded layer picture.
#include <cstring>
#include <string>

#include "base/text_util.h"
#include "core/report.h"
#include "graphics/image/image_decode.h"
#include "graphics/layer/layer_record.h"
#include "resource/file_access.h"
#include "script/command_table.h"
#include "script/opcodes.h"
#include "script/project_tables.h"

namespace nv {

namespace {

// Suffixes are matched without regard to case, in table order. A name matching none of them gives
// `kKindOther`.
uint8_t KindFromExtension(std::string_view name) {
    static constexpr std::pair<std::string_view, uint8_t> kExt[] = {
        {".bmp", kKindBmp}, {".png", kKindPng}, {".jpg", kKindJpg}, {".gif", kKindGif},
        {".wav", kKindWav}, {".ogg", kKindOgg}, {".psd", kKindPsd},
    };
    for (const auto& [ext, kind] : kExt)
        if (EndsWithNoCase(name, ext)) return kind;
    return kKindOther;
}

bool HasImageExtension(std::string_view name) {
    const uint8_t k = KindFromExtension(name);
    return k >= kKindBmp && k <= kKindGif;
}

// Extension of a code of the project's image order (0: no entry).
std::string_view OrderExtension(uint8_t code) {
    switch (code) {
        case 1: return ".png";
        case 2: return ".bmp";
        case 3: return ".jpg";
        case 4: return ".gif";
        default: return {};
    }
}

// A 1x1 picture whose pixel is transparent.
int MakeEmptyPicture(LayerRecord& record) {
    DecodedImage img;
    if (!img.Allocate(1, 1)) return SystemError(Msg::OutOfMemory, Then::Stop);
    // All four bytes zero gives B, G, R and alpha all 0, a fully transparent pixel.
    std::memset(img.pixels, 0, 4);
    img.hasAlpha = 1;
    ApplyTransparentColour(img);
    TakeDecodedImage(record, img);
    return 0;
}

std::string_view LayerCommandName() {
    const std::string_view n = CommandName(kOpLayer);
    // When the command table gives no name, the message uses "LAYER".
    return n.empty() ? std::string_view("LAYER") : n;
}

}  // namespace

bool ResolveImageFile(std::string_view name, std::string* resolved, uint8_t* kind) {
    // Forward slashes become backslashes before any lookup.
    std::string base(name);
    for (char& c : base)
        if (c == '/') c = '\\';
    std::string candidates[4];
    int count = 0;
    // A name with an image extension is tried exactly as given. Otherwise each extension of the
    // project's order is appended; for example "bg" with order {1, 3, 0, 0} tries "bg.png", then
    // "bg.jpg".
    if (HasImageExtension(base)) {
        candidates[count++] = base;
    } else {
        for (uint8_t code : g_project.config.imageExtOrder) {
            const std::string_view ext = OrderExtension(code);
            if (!ext.empty()) candidates[count++] = base + std::string(ext);
        }
    }
    for (int i = 0; i < count; ++i) {
        FileRef ref;
        const int source = LocateProjectFile(ref, candidates[i]);
        // The first candidate that is found wins, and later ones are not looked up.
        if (source == kSourceNone) continue;
        *resolved = candidates[i];
        // Pack and preloaded files carry their own kind, a memory file counts as `kKindOther`, and
        // any other source is judged by the extension.
        if (source == kSourcePack || source == kSourcePreloaded) *kind = ref.kind;
        else if (source == kSourceMemory) *kind = kKindOther;
        else *kind = KindFromExtension(candidates[i]);
        return true;
    }
    return false;
}

int LoadLayerImage(LayerRecord& record, std::string_view name) {
    std::string file;
    uint8_t kind = kKindOther;
    // A missing or empty name is not an error: the layer gets a 1×1 transparent picture.
    if (name.empty() || !ResolveImageFile(name, &file, &kind)) return MakeEmptyPicture(record);
    // Non-picture kinds such as sound files are reported with the command's name and the image
    // name.
    if (kind != kKindBmp && kind != kKindPng && kind != kKindJpg && kind != kKindGif && kind != kKindPsd)
        return SystemError(Msg::UnusableFileKind, Then::Stop, {LayerCommandName(), name});
    FileRef ref;
    if (LoadProjectFile(ref, file, true, true) != kLoadOk) return -1;
    // A PSD is loaded first and only then reported as unsupported.
    if (kind == kKindPsd) return ScriptError(Msg::PsdNotSupported, Then::Stop, {file});
    DecodedImage img;
    int rc = -1;
    switch (kind) {
        case kKindBmp: rc = DecodeBmp(ref.data, file, img); break;
        case kKindPng: rc = DecodePng(ref.data, file, img); break;
        case kKindJpg: rc = DecodeJpeg(ref.data, file, img); break;
        // Only GIF reaches the default case, since every other kind has been filtered out above.
        default: rc = DecodeGif(ref.data, file, img); break;
    }
    // The decoders report their own errors, so only -1 is passed on here.
    if (rc != 0) return -1;
    ApplyTransparentColour(img);
    TakeDecodedImage(record, img);
    return 0;
}

}  // namespace nv

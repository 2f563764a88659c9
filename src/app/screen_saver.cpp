/*
 * Turns a screen-saver build's arguments into a request and carries out the requests that are not
 * the game itself. ClassifySaverArguments matches the switch letter and the argument count, uses
 * ParseWindowHandle for the preview target, and leaves every other shape as Run. RunSaverPreview
 * decodes the appended preview BMP and hands it to the system layer's window. ShowSaverAbout shows
 * a fixed information box.
 */
#include "app/screen_saver.h"

#include <cstdio>

#include "base/textconv.h"
#include "sys/sys_ops.h"

namespace nv {

namespace {

// "/x" or "-x" with the letter in either case, followed by anything.
bool IsSwitch(const std::string& a, char letter) {
    if (a.size() < 2 || (a[0] != '/' && a[0] != '-')) return false;
    const char c = a[1];
    // Upper-casing by offset assumes a lower-case letter is passed: 'p' also matches 'P'.
    return c == letter || c == letter - 'a' + 'A';
}

}  // namespace

bool ParseWindowHandle(const std::string& text, uint64_t* out) {
    // Ten digits covers every 32-bit value and keeps v from overflowing; "4294967296" passes this
    // check but fails the UINT32_MAX test below.
    if (text.empty() || text.size() > 10) return false;
    uint64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    // X11 window ids (like the handles they stand for) are 32-bit values.
    if (v == 0 || v > UINT32_MAX) return false;
    *out = v;
    return true;
}

SaverRequest ClassifySaverArguments(const std::vector<std::string>& args) {
    SaverRequest r;
    if (args.size() == 2 && IsSwitch(args[0], 'p')) {
        r.action = SaverAction::Preview;
        // An unreadable handle still yields Preview, so RunSaverPreview reports the error.
        r.windowValid = ParseWindowHandle(args[1], &r.window);
    } else if (args.size() == 2 && IsSwitch(args[0], 'a')) {
        r.action = SaverAction::End;
    } else if (args.empty() || (args.size() == 1 && IsSwitch(args[0], 'c'))) {
        r.action = SaverAction::About;
    }
    return r;
}

bool LoadPreviewPicture(const std::string& programPath, const AppendedData& d, DecodedImage& out) {
    std::vector<uint8_t> bmp;
    if (!ReadPreviewPicture(programPath, d, bmp)) return false;
    return DecodeBmp(bmp, "preview", out) == 0;
}

int RunSaverPreview(const std::string& programPath, const AppendedData& d, const SaverRequest& request) {
    if (!request.windowValid) {
        std::fprintf(stderr, "nvrun: /p needs the decimal id of the preview window\n");
        return 1;
    }
    DecodedImage picture;
    // A picture that cannot be read leaves the preview black.
    const bool have = LoadPreviewPicture(programPath, d, picture);
    const int w = have ? picture.width : 0, h = have ? picture.height : 0;
    // The row stride is four bytes per pixel; without a picture, null pixels and a 0×0 size are
    // passed.
    if (!g_sys.windows.showPreview(request.window, have ? picture.pixels : nullptr, w, h, w * 4)) {
        std::fprintf(stderr, "nvrun: cannot show the preview in window %llu\n",
                     static_cast<unsigned long long>(request.window));
        return 1;
    }
    return 0;
}

void ShowSaverAbout() {
    g_sys.dialogs.messageBox(Utf8ToSjis("スクリーンセーバー\n\nVersion 1.00").value_or(""),
                             Utf8ToSjis("情報").value_or(""), SysButtons::Ok, SysIcon::None, 1);
}

}  // namespace nv

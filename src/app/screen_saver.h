// Screen-saver builds: a packed program whose appended data carries a
// preview picture. The system's screen-saver settings start it with
//   /p HANDLE   show the preview picture inside the settings' window HANDLE
//   /a HANDLE   change the password (nothing to do: the program ends)
//   /c          configure: an information box (also with no argument)
//   /s          run the screen saver: the game, like an ordinary build
// ("-" may stand for "/", and the letter may be upper case).
//
// In a screen-saver build the game's picture covers the desktop (logical size
// = desktop size), its framed windows stay on top, no input-method window
// appears, and the scripts' screen-saver permission is not applied (the
// program is the screen saver).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/image/image_decode.h"
#include "resource/embedded.h"

namespace nv {

enum class SaverAction : uint8_t { Run, Preview, End, About };

struct SaverRequest {
    SaverAction action = SaverAction::Run;
    uint64_t window = 0;   // Preview: the system window to show the picture in
    bool windowValid = false;
};

// What the arguments (after the program name) ask a screen-saver build to do.
SaverRequest ClassifySaverArguments(const std::vector<std::string>& args);

// The decimal window handle of "/p"; false for anything but 1..2^32-1 in
// plain decimal digits.
bool ParseWindowHandle(const std::string& text, uint64_t* out);

// The program file's preview picture decoded to B, G, R, A rows. false when
// it is missing or cannot be read (the preview then stays black).
bool LoadPreviewPicture(const std::string& programPath, const AppendedData& d, DecodedImage& out);

// Shows the preview (the system layer must be open): the picture inside the
// system window until that window goes away. 0, or 1 when the window could
// not be used (a note goes to stderr).
int RunSaverPreview(const std::string& programPath, const AppendedData& d, const SaverRequest& request);

// The configuration request's box: caption "情報", text
// "スクリーンセーバー\n\nVersion 1.00".
void ShowSaverAbout();

}  // namespace nv

// The user's text editor, as this desktop names it: $VISUAL, else $EDITOR
// (either may carry arguments after the program: "code --wait"), else the
// desktop's default application for text/plain (mimeapps.list and the
// application's .desktop file, XDG base directories). A bare program name
// is looked up on $PATH; a program that cannot be found is passed over.
#pragma once

#include <string>
#include <vector>

namespace nv {

// The editor's program (an absolute path when it was found on $PATH)
// followed by the arguments it is always given; empty when there is none.
std::vector<std::string> PosixTextEditor();

// The desktop's default application for a MIME type (mimeapps.list in the
// XDG configuration and data folders, then the application's .desktop
// file): its program, found on $PATH, and fixed arguments; empty when none.
std::vector<std::string> PosixDefaultApplication(const std::string& mimeType);

// A file's MIME type from its name, by the shared MIME-info globs
// (mime/globs2 in the XDG data folders); "" when no pattern matches.
std::string PosixMimeTypeOf(const std::string& path);

}  // namespace nv

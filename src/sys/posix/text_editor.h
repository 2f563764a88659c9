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

}  // namespace nv

// Message pages for readers outside the game: `nvrun --text-out PATH|-`
// writes the text of every page as UTF-8 as soon as the display starts it,
// one line per line break the text itself holds (wraps at the layer's edge
// are not line breaks) and a blank line after each page, flushed at once so
// that a tool following the file or pipe sees the page while it is on
// screen. `--copy-pages` puts each page on the clipboard as well (through
// the system layer; off by default), and self-voicing reads it aloud
// (app/voicing.h). Scripts see none of it.
#pragma once

#include <string>
#include <string_view>

namespace nv {

struct PageOutputOptions {
    std::string textOut;        // a file, "-" for standard output, empty for none
    bool copyToClipboard = false;
    bool voicing = false;       // pages may be read aloud (app/voicing.h)
};

// Opens the output and installs the display's page hook when anything is
// asked for. False, with `error` set, when the file cannot be written.
bool OpenPageOutput(const PageOutputOptions& options, std::string* error);

// The text of the page shown last (Shift-JIS), or "" before the first.
std::string_view LastPageText();

// Ends an unfinished page, closes the file and removes the hook.
void ClosePageOutput();

// The hook itself (message.h, MessagePageHook): text of the current page
// in Shift-JIS, and whether a page clear ends it.
void TakePageText(std::string_view sjis, bool pageEnds);

}  // namespace nv

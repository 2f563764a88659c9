#include "app/page_output.h"

#include <cstdio>

#include "app/voicing.h"
#include "base/textconv.h"
#include "graphics/text/message.h"
#include "sys/sys_ops.h"

namespace nv {

namespace {

struct PageOutput {
    FILE* file = nullptr;
    bool ownsFile = false;     // not standard output
    bool copyToClipboard = false;
    bool voicing = false;
    bool pageOpen = false;     // text of the current page has been taken
    bool lineOpen = false;     // the last line written has no line end yet
    std::string pageSjis;      // the current page so far (clipboard)
};
PageOutput g_pageOutput;

void EndPage(PageOutput& o) {
    if (!o.pageOpen) return;
    if (o.file) {
        if (o.lineOpen) std::fputc('\n', o.file);
        std::fputc('\n', o.file);
    }
    o.pageOpen = false;
    o.lineOpen = false;
}

void WriteText(PageOutput& o, std::string_view sjis) {
    const std::string utf8 = SjisToUtf8(sjis);
    for (const char c : utf8) {
        // A carriage return in the text would split a line for some readers
        // and not for others: line breaks are '\n' only.
        if (c == '\r') continue;
        std::fputc(c, o.file);
        o.lineOpen = c != '\n';
    }
}

}  // namespace

void TakePageText(std::string_view sjis, bool pageEnds) {
    PageOutput& o = g_pageOutput;
    if (!sjis.empty()) {
        const bool newPage = !o.pageOpen;
        if (newPage) o.pageSjis.clear();
        o.pageOpen = true;
        if (o.voicing) VoicePage(sjis, newPage);
        o.pageSjis.append(sjis);
        if (o.file) WriteText(o, sjis);
        if (o.copyToClipboard) {
            // The page as it reads, without the line end a page's last line
            // usually carries.
            std::string_view page = o.pageSjis;
            while (!page.empty() && (page.back() == '\n' || page.back() == '\r')) page.remove_suffix(1);
            g_sys.clipboard.setText(page);
        }
    }
    if (pageEnds) EndPage(o);
    if (o.file) std::fflush(o.file);
}

bool OpenPageOutput(const PageOutputOptions& options, std::string* error) {
    ClosePageOutput();
    PageOutput& o = g_pageOutput;
    if (options.textOut == "-") {
        o.file = stdout;
    } else if (!options.textOut.empty()) {
        o.file = std::fopen(options.textOut.c_str(), "w");
        if (!o.file) {
            *error = "cannot write " + options.textOut;
            return false;
        }
        o.ownsFile = true;
    }
    o.copyToClipboard = options.copyToClipboard;
    o.voicing = options.voicing;
    if (o.file || o.copyToClipboard || o.voicing) g_messagePageHook = TakePageText;
    return true;
}

std::string_view LastPageText() { return g_pageOutput.pageSjis; }

void ClosePageOutput() {
    PageOutput& o = g_pageOutput;
    EndPage(o);
    if (o.file) {
        if (o.ownsFile) std::fclose(o.file);
        else std::fflush(o.file);
    }
    g_messagePageHook = nullptr;
    o = PageOutput{};
}

}  // namespace nv

/*
 * Works out the user's editor, a MIME type's default application and a file's MIME type from
 * environment variables and XDG files. PosixTextEditor tries $VISUAL and $EDITOR through
 * FromCommand, then PosixDefaultApplication. That collects .desktop names for the type from every
 * mimeapps.list and defaults.list through IniValue and takes the first whose Exec line names a
 * program FindProgram can locate. PosixMimeTypeOf reads mime/globs2 in the same data folders.
 */
#include "sys/posix/text_editor.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "base/command_line.h"
#include "sys/posix/child_program.h"

namespace nv {

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    // An unset variable reads as "".
    return v ? v : "";
}

std::vector<std::string> SplitList(const std::string& list, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(sep, start);
        if (end == std::string::npos) end = list.size();
        // Empty items are dropped: "a;;b;" gives a and b.
        if (end > start) out.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string Home() { return Env("HOME"); }

std::string DirOr(const char* var, const std::string& fallback) {
    const std::string v = Env(var);
    return v.empty() ? fallback : v;
}

std::vector<std::string> FromCommand(const std::string& command) {
    std::vector<std::string> words = SplitArguments(command);
    if (words.empty()) return {};
    // The first word becomes the path FindProgram finds; when it finds none, the whole command is
    // rejected.
    words[0] = FindProgram(words[0]);
    if (words[0].empty()) return {};
    return words;
}

// The value of `key` in `section` of an ini-style file ("" when absent).
// Lines are read one at a time and long ones cut; nothing in the file can
// make this read past what it holds.
std::string IniValue(const std::string& path, std::string_view section, std::string_view key) {
    std::ifstream in(path);
    std::string line;
    bool inSection = false;
    // At most 100000 lines are read and each is cut to 4096 bytes; a file that cannot be opened
    // yields "".
    for (int lines = 0; lines < 100000 && std::getline(in, line); ++lines) {
        if (line.size() > 4096) line.resize(4096);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            // The header must match exactly, brackets included, with no spaces inside.
            inSection = line == "[" + std::string(section) + "]";
            continue;
        }
        // The key must start the line and be followed by something; "ExecStart=x" does not match
        // key "Exec", since the character after the key is neither a space nor '='.
        if (!inSection || line.size() <= key.size() || line.compare(0, key.size(), key) != 0) continue;
        size_t at = key.size();
        while (at < line.size() && line[at] == ' ') ++at;
        // Everything after '=' is returned as it is: "text/plain=a.desktop;b.desktop;" gives
        // "a.desktop;b.desktop;".
        if (at < line.size() && line[at] == '=') return line.substr(at + 1);
    }
    return "";
}

std::vector<std::string> DataDirs() {
    // The user's data folder comes first, then each system folder in list order.
    std::vector<std::string> dirs{DirOr("XDG_DATA_HOME", Home() + "/.local/share")};
    for (const std::string& d : SplitList(DirOr("XDG_DATA_DIRS", "/usr/local/share:/usr/share"), ':'))
        dirs.push_back(d);
    return dirs;
}

// The .desktop names listed for a MIME type, in the order the XDG lookup
// gives them.
std::vector<std::string> DefaultApplications(const std::string& mimeType) {
    // The lookup order is the user's config file, each config folder, then each data folder's
    // mimeapps.list and defaults.list; names are appended in that order and duplicates are kept.
    std::vector<std::string> lists{DirOr("XDG_CONFIG_HOME", Home() + "/.config") + "/mimeapps.list"};
    for (const std::string& d : SplitList(DirOr("XDG_CONFIG_DIRS", "/etc/xdg"), ':')) lists.push_back(d + "/mimeapps.list");
    for (const std::string& d : DataDirs()) {
        lists.push_back(d + "/applications/mimeapps.list");
        lists.push_back(d + "/applications/defaults.list");
    }
    std::vector<std::string> apps;
    for (const std::string& list : lists) {
        const std::string value = IniValue(list, "Default Applications", mimeType);
        for (const std::string& app : SplitList(value, ';')) apps.push_back(app);
    }
    return apps;
}

// The program and fixed arguments of an application's Exec line, without
// its field codes (%f, %U, …).
std::vector<std::string> ExecOf(const std::string& desktopName) {
    // A name containing '/' is refused, so the lookup stays inside the applications folders.
    if (desktopName.find('/') != std::string::npos) return {};
    for (const std::string& d : DataDirs()) {
        const std::string exec = IniValue(d + "/applications/" + desktopName, "Desktop Entry", "Exec");
        if (exec.empty()) continue;
        std::vector<std::string> words;
        for (std::string& w : SplitArguments(exec))
            if (!(w.size() == 2 && w[0] == '%')) words.push_back(std::move(w));
        // The first data folder with a non-empty Exec decides; if its program is missing, later
        // folders are not tried.
        if (words.empty()) return {};
        words[0] = FindProgram(words[0]);
        if (words[0].empty()) return {};
        return words;
    }
    return {};
}

}  // namespace

std::vector<std::string> PosixTextEditor() {
    for (const char* var : {"VISUAL", "EDITOR"}) {
        // A variable naming a program that is not there is passed over.
        std::vector<std::string> editor = FromCommand(Env(var));
        if (!editor.empty()) return editor;
    }
    return PosixDefaultApplication("text/plain");
}

std::vector<std::string> PosixDefaultApplication(const std::string& mimeType) {
    for (const std::string& app : DefaultApplications(mimeType)) {
        std::vector<std::string> exec = ExecOf(app);
        if (!exec.empty()) return exec;
    }
    return {};
}

std::string PosixMimeTypeOf(const std::string& path) {
    // Only the file name after the last '/' is matched, lowercased: "Dir/Report.TXT" becomes
    // "report.txt".
    std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // globs2 lines are "weight:type:pattern"; the heaviest match wins, then
    // the longest pattern. Only names and "*.suffix" patterns are matched.
    std::string best;
    int bestWeight = -1;
    size_t bestLength = 0;
    for (const std::string& d : DataDirs()) {
        std::ifstream in(d + "/mime/globs2");
        std::string line;
        // Each globs2 file is read for at most 200000 lines; every data folder is searched and the
        // best match across all of them is kept.
        for (int lines = 0; lines < 200000 && std::getline(in, line); ++lines) {
            if (line.empty() || line[0] == '#') continue;
            const size_t a = line.find(':'), b = a == std::string::npos ? a : line.find(':', a + 1);
            if (b == std::string::npos) continue;
            const std::string type = line.substr(a + 1, b - a - 1);
            std::string pattern = line.substr(b + 1);
            // A fourth field of flags after the pattern is cut off.
            if (const size_t flags = pattern.find(':'); flags != std::string::npos) pattern.resize(flags);
            for (char& c : pattern) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            bool match = false;
            if (pattern.size() > 2 && pattern[0] == '*' && pattern[1] == '.' &&
                pattern.find_first_of("*?[", 1) == std::string::npos)
                match = name.size() > pattern.size() - 1 && name.ends_with(std::string_view(pattern).substr(1));
            else if (pattern.find_first_of("*?[") == std::string::npos)
                match = name == pattern;
            if (!match) continue;
            // atoi reads the leading weight and stops at the first colon.
            const int weight = std::atoi(line.c_str());
            // On equal weight and length the match seen first is kept.
            if (weight > bestWeight || (weight == bestWeight && pattern.size() > bestLength)) {
                best = type;
                bestWeight = weight;
                bestLength = pattern.size();
            }
        }
    }
    return best;
}

}  // namespace nv

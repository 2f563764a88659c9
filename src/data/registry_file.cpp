/*
 * Scans the text of one registry.ini file line by line for a key section and a value name, and
 * hands back the first match as Shift-JIS. Each section header is converted from UTF-8 to
 * Shift-JIS and brought to KeyForm before a case-blind compare with the wanted path. A single flag
 * carries whether the lines that follow belong to that key. The loop keeps no other state than
 * that flag and the unread rest of the text.
 */
#include "data/registry_file.h"

#include <optional>

#include "base/sjis.h"
#include "base/textconv.h"

namespace nv {
namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// '/' as '\' and no trailing separators, so "A\B\" and "A/B" name one key.
// Runs on Shift-JIS text: a trail byte 0x5C is left alone.
std::string KeyForm(std::string_view sjis) {
    std::string out;
    out.reserve(sjis.size());
    // keep marks the end of the last character that is not a separator, so the final resize drops
    // trailing separators: "A/B/" becomes "A\B", and a path of separators only becomes empty.
    size_t keep = 0;
    for (size_t i = 0; i < sjis.size();) {
        // Only single-byte characters are tested for '/' or '\', so a 0x5C trail byte inside a
        // two-byte character is copied unchanged.
        const size_t len = SjisCharLen(sjis, i);
        if (len == 1 && (sjis[i] == '/' || sjis[i] == '\\')) {
            out += '\\';
        } else {
            out.append(sjis.substr(i, len));
            keep = out.size();
        }
        i += len;
    }
    out.resize(keep);
    return out;
}

}  // namespace

bool FindRegistryValue(std::string_view fileText, std::string_view keyPath, std::string_view valueName,
                       std::string* value) {
    if (fileText.substr(0, 3) == "\xEF\xBB\xBF") fileText.remove_prefix(3);  // byte order mark
    const std::string wantedKey = KeyForm(keyPath);
    // An empty name asks for the key's default value, which the file stores under the name "@".
    const std::string_view wantedName = valueName.empty() ? std::string_view("@") : valueName;
    bool inKey = false;
    while (!fileText.empty()) {
        const size_t end = fileText.find('\n');
        std::string_view line = fileText.substr(0, end);
        // With no newline left, this is the last line: the rest becomes empty and the loop ends
        // after it.
        fileText = end == std::string_view::npos ? std::string_view() : fileText.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = Trim(line);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            inKey = false;
            if (line.back() != ']') continue;  // not a header: the lines after it belong to no key
            const std::optional<std::string> key = Utf8ToSjis(Trim(line.substr(1, line.size() - 2)));
            // The header text is trimmed and converted first, so "[ HKEY_CURRENT_USER/Software/X/
            // ]" matches the path "hkey_current_user\software\x".
            inKey = key && SjisEqualNoCase(KeyForm(*key), wantedKey);
            continue;
        }
        if (!inKey) continue;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::optional<std::string> name = Utf8ToSjis(Trim(line.substr(0, eq)));
        if (!name || !SjisEqualNoCase(*name, wantedName)) continue;
        const std::optional<std::string> text = Utf8ToSjis(Trim(line.substr(eq + 1)));
        if (!text) continue;
        *value = std::string(SjisTruncate(*text, kRegistryValueLimit));
        return true;
    }
    return false;
}

}  // namespace nv

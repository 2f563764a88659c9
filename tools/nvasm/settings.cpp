/*
 * Parses and formats the two project text files, project.cfg and messages.txt. Both parsers walk
 * the text with ForEachLine, which skips blank and '#' lines and stops at the first line a
 * callback rejects. That line's number and reason are left in SettingsError. The parsed result is
 * built in a local and copied to the output only on full success. The Format functions write text
 * that the parsers accept, and both use EscapeSjisForSource to turn stored bytes back into source
 * escapes. MergeMessages lays overrides over DefaultMessages.
 */
#include "nvasm/settings.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>

#include "base/sjis.h"
#include "base/textconv.h"
#include "nvasm/lexer.h"

namespace nv {

namespace {

// Strips only spaces, tabs and carriage returns; other whitespace stays part of the value.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

template <class Fn>
bool ForEachLine(std::string_view text, Fn fn) {
    int lineNo = 0;
    size_t pos = 0;
    // Uses <= so that the text after the last '\n' is still visited. After a final newline that
    // piece is empty and skipped.
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view line = text.substr(pos, nl == std::string_view::npos ? text.size() - pos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A '#' only starts a comment at the beginning of a trimmed line. A '#' after a value
        // stays part of that value.
        if (Trim(line).empty() || Trim(line).front() == '#') continue;
        if (!fn(lineNo, line)) return false;
    }
    return true;
}

bool ParseU32(std::string_view s, uint32_t lo, uint32_t hi, uint32_t* out) {
    uint32_t v = 0;
    // from_chars rejects an empty string, a leading '+' or whitespace, and overflow. The
    // end-pointer check also rejects trailing characters, so "12x" fails, and so does "5" when the
    // bounds are 0 and 1.
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// Index 0 is an empty placeholder, so a code of 0 means "no entry". The codes 1.. are what
// ParseOrder stores and what FormatProjectSettings maps back to names.
constexpr std::string_view kImageExt[] = {"", "png", "bmp", "jpg", "gif"};
constexpr std::string_view kSoundExt[] = {"", "ogg", "wav"};

template <size_t N, size_t M>
bool ParseOrder(std::string_view value, const std::string_view (&names)[M], std::array<uint8_t, N>* out) {
    std::array<uint8_t, N> order{};
    size_t n = 0;
    size_t pos = 0;
    while (pos < value.size()) {
        while (pos < value.size() && (value[pos] == ' ' || value[pos] == ',')) ++pos;
        size_t end = pos;
        while (end < value.size() && value[end] != ' ' && value[end] != ',') ++end;
        if (end == pos) break;
        std::string_view word = value.substr(pos, end - pos);
        if (!word.empty() && word[0] == '.') word.remove_prefix(1);
        uint8_t code = 0;
        for (size_t k = 1; k < M; ++k)
            if (word == names[k]) code = static_cast<uint8_t>(k);
        // The duplicate search looks only at the n codes stored so far, not at the zero-filled
        // rest of the array.
        if (!code || n >= N || std::find(order.begin(), order.begin() + n, code) != order.begin() + n) return false;
        order[n++] = code;
        pos = end;
    }
    *out = order;
    return true;
}

}  // namespace

bool ParseProjectSettings(std::string_view text, ProjectSettings* out, SettingsError* err) {
    ProjectSettings s;
    // Each recognised key overwrites any earlier line with the same key, so the last one wins. An
    // unknown key fails at once.
    bool ok = ForEachLine(text, [&](int line, std::string_view l) {
        size_t eq = l.find('=');
        if (eq == std::string_view::npos) {
            *err = {line, "expected key = value"};
            return false;
        }
        std::string key(Trim(l.substr(0, eq)));
        std::string_view value = Trim(l.substr(eq + 1));
        // The six on/off keys share one path, and each accepts only the exact text 0 or 1.
        struct Flag {
            const char* name;
            uint32_t* field;
        } flags[] = {{"show_window", &s.showWindow}, {"frame_thread", &s.frameThread}, {"debug", &s.debug},
                     {"sound", &s.sound},            {"frame", &s.frame},              {"resizable", &s.resizable}};
        for (auto& f : flags) {
            if (key == f.name) {
                if (!ParseU32(value, 0, 1, f.field)) {
                    *err = {line, key + " must be 0 or 1"};
                    return false;
                }
                return true;
            }
        }
        if (key == "title") {
            // Written as is or in quotes (to keep spaces at its ends); the
            // text escapes \n \t \\ \" \xHH work in both forms.
            std::string_view body = value;
            // The quotes are stripped only when the value both starts and ends with one. A lone
            // quote character, or text quoted on one side only, is decoded with its quote marks.
            if (body.size() >= 2 && body.front() == '"' && body.back() == '"') body = body.substr(1, body.size() - 2);
            std::string decoded;
            LexError lerr;
            // The escapes are decoded before the NUL and length checks, so "\x00" in a title is
            // caught as a NUL byte. The 128-byte limit counts the decoded bytes.
            if (!DecodeEscapedText(body, 1, &decoded, &lerr)) {
                *err = {line, "title: " + lerr.message};
                return false;
            }
            std::optional<std::string> sjis = decoded;
            if (decoded.find('\0') != std::string::npos) {
                *err = {line, "the title cannot contain a NUL byte"};
                return false;
            }
            if (sjis->size() > 128) {
                *err = {line, "the title may be at most 128 bytes in Shift-JIS (this one is " +
                                  std::to_string(sjis->size()) + ")"};
                return false;
            }
            // An empty title is stored as a single space, and FormatProjectSettings prints " "
            // back as "". A title that is exactly one space therefore reads back as empty.
            s.title = sjis->empty() ? " " : *sjis;
        } else if (key == "width" || key == "height") {
            uint32_t* field = key == "width" ? &s.width : &s.height;
            // Zero is accepted here. The check after the loop decides whether a zero is allowed.
            if (!ParseU32(value, 0, 8192, field)) {
                *err = {line, key + " must be a number 0..8192"};
                return false;
            }
        } else if (key == "image_order") {
            if (!ParseOrder(value, kImageExt, &s.imageOrder)) {
                *err = {line, "image_order lists png, bmp, jpg and gif, each at most once"};
                return false;
            }
        } else if (key == "sound_order") {
            if (!ParseOrder(value, kSoundExt, &s.soundOrder)) {
                *err = {line, "sound_order lists ogg and wav, each at most once"};
                return false;
            }
        } else if (key == "project_number") {
            if (!ParseU32(value, 0, UINT32_MAX, &s.projectNumber)) {
                *err = {line, "project_number must be a number 0..4294967295"};
                return false;
            }
        } else {
            *err = {line, "unknown setting '" + key + "'"};
            return false;
        }
        return true;
    });
    if (!ok) return false;
    if ((s.width != 0 || s.height != 0) && (s.width < 128 || s.height < 16)) {
        *err = {0, "the screen must be at least 128 x 16 (or width = 0 and height = 0 for the desktop size)"};
        return false;
    }
    *out = s;
    return true;
}

// Writes every key, defaults included, one per line, in a fixed order that ParseProjectSettings
// reads back to the same record.
std::string FormatProjectSettings(const ProjectSettings& s) {
    auto order = [](auto& arr, auto& names) {
        std::string o;
        for (uint8_t c : arr) {
            // Zero slots and codes past the name table are left out, so an all-zero order prints
            // as an empty value.
            if (c == 0 || c >= std::size(names)) continue;
            if (!o.empty()) o += ' ';
            o += names[c];
        }
        return o;
    };
    std::string out;
    // Passes true so that quote marks inside the title are escaped and cannot end the quoted value
    // early.
    out += "title = \"" + EscapeSjisForSource(s.title == " " ? std::string() : s.title, true) + "\"\n";
    out += "width = " + std::to_string(s.width) + "\n";
    out += "height = " + std::to_string(s.height) + "\n";
    out += "show_window = " + std::to_string(s.showWindow) + "\n";
    out += "image_order = " + order(s.imageOrder, kImageExt) + "\n";
    out += "sound_order = " + order(s.soundOrder, kSoundExt) + "\n";
    out += "frame_thread = " + std::to_string(s.frameThread) + "\n";
    out += "debug = " + std::to_string(s.debug) + "\n";
    out += "sound = " + std::to_string(s.sound) + "\n";
    out += "frame = " + std::to_string(s.frame) + "\n";
    out += "resizable = " + std::to_string(s.resizable) + "\n";
    out += "project_number = " + std::to_string(s.projectNumber) + "\n";
    return out;
}

// Each line is the code, a space or tab, then the text. A code with nothing after it has no
// separator and is rejected. The map sorts the entries by code, whatever their order in the file.
bool ParseMessageOverrides(std::string_view text, MessageEntries* out, SettingsError* err) {
    std::map<uint32_t, std::string> entries;
    bool ok = ForEachLine(text, [&](int line, std::string_view l) {
        l = Trim(l);
        size_t sp = l.find_first_of(" \t");
        uint32_t code = 0;
        if (sp == std::string_view::npos || !ParseU32(l.substr(0, sp), 0, UINT32_MAX, &code)) {
            *err = {line, "expected a message code, a space and the text"};
            return false;
        }
        // The text is trimmed, so plain spaces at its ends are lost. Any spaces between the code
        // and the text are dropped with them.
        std::string_view body = Trim(l.substr(sp + 1));
        std::string sjis;
        LexError lerr;
        if (!DecodeEscapedText(body, 1, &sjis, &lerr)) {
            *err = {line, lerr.message};
            return false;
        }
        if (sjis.find('\0') != std::string::npos) {
            *err = {line, "a message text cannot contain a NUL byte"};
            return false;
        }
        // A code that appears twice is an error rather than a silent overwrite.
        if (entries.count(code)) {
            *err = {line, "message " + std::to_string(code) + " is given twice"};
            return false;
        }
        entries[code] = sjis;
        return true;
    });
    if (!ok) return false;
    out->assign(entries.begin(), entries.end());
    return true;
}

std::string FormatMessageOverrides(const MessageEntries& entries) {
    std::string out;
    // Writes the same "CODE text" form the parser reads. Quote marks are not escaped here because
    // message texts are not quoted.
    for (const auto& [code, text] : entries) out += std::to_string(code) + " " + EscapeSjisForSource(text, false) + "\n";
    return out;
}

MessageEntries MergeMessages(const MessageEntries& overrides) {
    // Builds a code-sorted map of the defaults, then assigns the overrides over it. An override
    // replaces the default text for its code, and an override with a new code is added.
    std::map<uint32_t, std::string> all(DefaultMessages().begin(), DefaultMessages().end());
    for (const auto& [code, text] : overrides) all[code] = text;
    return MessageEntries(all.begin(), all.end());
}

std::string EscapeSjisForSource(std::string_view sjis, bool quoteMarks) {
    std::string out;
    auto hex = [&](uint8_t b) {
        static const char* d = "0123456789ABCDEF";
        out += "\\x";
        out += d[b >> 4];
        out += d[b & 15];
    };
    // Output is UTF-8 source text. Bytes and characters that cannot be reproduced exactly by
    // converting that text back to Shift-JIS are written as \xHH escapes.
    for (size_t i = 0; i < sjis.size();) {
        uint8_t c = static_cast<uint8_t>(sjis[i]);
        size_t len = SjisCharLen(sjis, i);
        // A two-byte character is written as UTF-8 only when converting it back gives the same two
        // bytes. Otherwise both bytes become escapes, so the source still compiles to the original
        // bytes.
        if (len == 2) {
            std::string_view ch = sjis.substr(i, 2);
            std::string utf8 = SjisToUtf8(ch);
            auto back = Utf8ToSjis(utf8);
            if (back && *back == ch) out += utf8;
            else { hex(c); hex(static_cast<uint8_t>(sjis[i + 1])); }
            i += 2;
            continue;
        }
        ++i;
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\r') out += "\\r";
        else if (c == '"' && quoteMarks) out += "\\\"";
        else if (c < 0x20 || c == 0x7F) hex(c);
        else if (c < 0x80) out += static_cast<char>(c);
        else {
            // Single-byte characters above 0x7F (half-width katakana) or lone
            // lead bytes: keep them only when they survive the round trip.
            std::string utf8 = SjisToUtf8(std::string_view(sjis.data() + i - 1, 1));
            auto back = Utf8ToSjis(utf8);
            // A lead byte with no valid trail byte is always escaped, even when its conversion
            // happens to round-trip. This keeps it from joining with the following character when
            // the text is read back.
            if (back && back->size() == 1 && static_cast<uint8_t>((*back)[0]) == c && !IsSjisLead(c)) out += utf8;
            else hex(c);
        }
    }
    return out;
}

}  // namespace nv

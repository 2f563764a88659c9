/*
 * Turns the script text into events: each line loses everything from '#', is split into
 * blank-separated words, and ParseLine matches the words against the line forms, filling one
 * ScriptedInput. Answer lines have no frame, so they keep frame 0. The final stable sort by frame
 * puts them first, in file order, ahead of any framed event.
 */
#include "sys/headless/input_script.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <utility>

#include "sys/vkeys.h"

namespace nv {

namespace {

// Bytes go through unsigned char because std::isspace on a negative char (a Shift-JIS or UTF-8
// byte) is undefined. A blank line gives no words, and '\r' counts as blank, so CRLF files read
// the same as LF files.
std::vector<std::string_view> SplitWords(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        const size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// The leading '+' is removed because std::from_chars does not accept one; this is how "+1" reads
// as 1. Text that is empty, only "+", partly numeric ("12x"), out of range, or negative for an
// unsigned target all return false.
template <typename T>
bool ParseWhole(std::string_view s, T* out) {
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
    return ec == std::errc() && p == s.data() + s.size() && !s.empty();
}

// Each byte is compared after ASCII tolower, and the lengths must match first. So "Mouse" equals
// "mouse", but "mouse " does not.
bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Coordinates are kept within a range no window can exceed, so later
// arithmetic (client to desktop, scaling) cannot overflow.
constexpr int kCoordLimit = 1 << 20;

}  // namespace

// Only the "text=" prefix is lowered, and the words after it stay as written. For example,
// "TEXT=Hello" becomes "text=Hello", while "YES" becomes "yes". A bare "text=" with nothing after
// it is accepted.
bool NormaliseAnswerWord(std::string* word) {
    if (word->size() >= 5 && EqualNoCase(std::string_view(*word).substr(0, 5), "text=")) {
        word->replace(0, 5, "text=");
        return true;
    }
    for (const std::string_view known : {"yes", "no", "ok", "cancel", "exit", "edit"})
        if (EqualNoCase(*word, known)) {
            *word = known;
            return true;
        }
    return false;
}

namespace {

// The order of checks matters. "answer" lines are tried first because they have no frame. The
// two-word "FRAME close" comes next. Every other form needs a frame and at least three words.
bool ParseLine(const std::vector<std::string_view>& w, ScriptedInput* ev) {
    if (w.size() >= 2 && EqualNoCase(w[0], "answer")) {
        // text=WORDS may hold spaces: the words after "answer", one space apart.
        std::string word(w[1]);
        // Runs of blanks collapse here: "answer text=a   b" gives "text=a b".
        for (size_t i = 2; i < w.size(); ++i) word += " " + std::string(w[i]);
        // More than one word after "answer" is allowed only for text=, so "answer yes please"
        // fails.
        if (!NormaliseAnswerWord(&word) || (w.size() > 2 && !word.starts_with("text="))) return false;
        ev->kind = ScriptedInput::Kind::Answer;
        ev->answer = std::move(word);
        return true;
    }
    if (w.size() == 2 && ParseWhole(w[0], &ev->frame) && EqualNoCase(w[1], "close")) {
        ev->kind = ScriptedInput::Kind::Close;
        return true;
    }
    if (w.size() < 3 || !ParseWhole(w[0], &ev->frame)) return false;
    if (EqualNoCase(w[1], "mouse") || EqualNoCase(w[1], "click")) {
        if (w.size() != 4 || !ParseWhole(w[2], &ev->x) || !ParseWhole(w[3], &ev->y)) return false;
        // The limit is ±1048576 on each axis, inclusive.
        if (ev->x < -kCoordLimit || ev->x > kCoordLimit || ev->y < -kCoordLimit || ev->y > kCoordLimit)
            return false;
        ev->kind = EqualNoCase(w[1], "mouse") ? ScriptedInput::Kind::Mouse : ScriptedInput::Kind::Click;
        return true;
    }
    if (EqualNoCase(w[1], "button")) {
        if (w.size() != 4) return false;
        // These codes are the ones ScriptedInput::key documents for ButtonDown/Up. An unknown name
        // leaves key at 0, which is rejected below.
        static constexpr std::pair<std::string_view, int> kButtons[] = {{"left", 1}, {"right", 2}, {"middle", 4}};
        ev->key = 0;
        for (const auto& [name, code] : kButtons)
            if (EqualNoCase(w[2], name)) ev->key = code;
        if (ev->key == 0) return false;
        if (EqualNoCase(w[3], "down")) ev->kind = ScriptedInput::Kind::ButtonDown;
        else if (EqualNoCase(w[3], "up")) ev->kind = ScriptedInput::Kind::ButtonUp;
        else return false;
        return true;
    }
    // Every form that is left (menu, tray, wheel, key) has exactly three words.
    if (w.size() != 3) return false;
    if (EqualNoCase(w[1], "menu")) {
        ev->kind = ScriptedInput::Kind::Menu;
        // Menu ID 0 parses too; it is the dismissing choice.
        return ParseWhole(w[2], &ev->menuId);
    }
    if (EqualNoCase(w[1], "tray")) {
        static constexpr std::pair<std::string_view, int> kClicks[] = {{"left", 1}, {"right", 2}, {"double", 3}};
        ev->kind = ScriptedInput::Kind::Tray;
        ev->key = 0;
        for (const auto& [name, code] : kClicks)
            if (EqualNoCase(w[2], name)) ev->key = code;
        return ev->key != 0;
    }
    if (EqualNoCase(w[1], "wheel")) {
        // "+1" and "-1" pass, but "2" or "0" fail.
        if (!ParseWhole(w[2], &ev->wheel) || (ev->wheel != 1 && ev->wheel != -1)) return false;
        ev->kind = ScriptedInput::Kind::Wheel;
        return true;
    }
    // Any other second word is taken as a key name. VkFromName returns a negative value for names
    // it does not know.
    ev->key = VkFromName(w[1]);
    if (ev->key < 0) return false;
    if (EqualNoCase(w[2], "down")) {
        ev->kind = ScriptedInput::Kind::KeyDown;
    } else if (EqualNoCase(w[2], "up")) {
        ev->kind = ScriptedInput::Kind::KeyUp;
    } else {
        return false;
    }
    return true;
}

}  // namespace

// Parsing stops at the first bad line. The error gives its 1-based number and its text with the
// comment already removed. `out` is still sorted then.
bool ParseInputScript(std::string_view text, std::vector<ScriptedInput>& out, std::string* error) {
    out.clear();
    size_t lineNo = 0;
    bool ok = true;
    while (!text.empty()) {
        ++lineNo;
        const size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // A last line with no '\n' is still read. A trailing '\n' empties the text, so no extra
        // empty line is counted.
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        const std::vector<std::string_view> words = SplitWords(line);
        if (words.empty()) continue;
        ScriptedInput ev;
        if (!ParseLine(words, &ev)) {
            if (error) *error = "input line " + std::to_string(lineNo) + ": cannot read \"" + std::string(line) + "\"";
            ok = false;
            break;
        }
        out.push_back(ev);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const ScriptedInput& a, const ScriptedInput& b) { return a.frame < b.frame; });
    return ok;
}

}  // namespace nv

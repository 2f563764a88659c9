/*
 * Breaks one UTF-8 source line into tokens, converting text literals to Shift-JIS on the way.
 * LexLine scans left to right and chooses a branch by the first byte of each token. Sigils give
 * variables, letters or bytes from 0x80 give names, and digits give numbers. '"' gives a text
 * decoded by DecodeEscapedText, and anything else must match the punctuation table. ColumnOf turns
 * byte offsets into the character columns used by tokens and errors, and every line that lexes
 * successfully ends with an End token.
 */
#include "nvasm/lexer.h"

#include <charconv>
#include <cmath>

#include "base/textconv.h"

namespace nv {

namespace {

// Every byte from 0x80 counts, so all bytes of a multi-byte UTF-8 character stay inside a name.
bool IsIdentStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; }
bool IsIdentChar(unsigned char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Two-character spellings come before their one-character prefixes, so the first match in order is
// the longest. "<=" is therefore taken whole, never as "<" then "=".
constexpr std::string_view kPuncts[] = {
    "->", "==", "!=", "<=", ">=", "&&", "||", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=",
    "+",  "-",  "*",  "/",  "%",  "<",  ">",  "&",  "|",  "^",  "=",  "(",  ")",  "[",  "]",
    ",",  "{",  "}",  ":",  ".",
};

}  // namespace

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). In "é=1" the é takes bytes 0
// and 1, so ColumnOf(line, 2) is 2, the column of '='. An offset past the end stops at the line's
// length.
int ColumnOf(std::string_view line, size_t byteOff) {
    int col = 1;
    for (size_t i = 0; i < byteOff && i < line.size(); ++i)
        if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++col;
    return col;
}

// Every error is reported at `col`, the column passed in, not at the position of the bad escape.
bool DecodeEscapedText(std::string_view body, int col, std::string* sjis, LexError* err) {
    // Runs of UTF-8 are converted as a whole; escapes add bytes directly.
    std::string run;
    // Converts the pending UTF-8 run in one piece and appends it. When the conversion fails, the
    // message names the whole run.
    auto flush = [&]() -> bool {
        if (run.empty()) return true;
        auto conv = Utf8ToSjis(run);
        if (!conv) {
            err->col = col;
            err->message = "text \"" + run + "\" has a character with no Shift-JIS form (or is not UTF-8)";
            return false;
        }
        sjis->append(*conv);
        run.clear();
        return true;
    };
    sjis->clear();
    // For example, a\x82b converts "a", appends the raw byte 0x82, then converts "b" at the end.
    // Escaped bytes never pass through the UTF-8 conversion.
    for (size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        if (c != '\\') {
            run.push_back(c);
            continue;
        }
        if (i + 1 >= body.size()) {
            err->col = col;
            err->message = "a backslash at the end of a text needs a character after it (write \\\\ for a backslash)";
            return false;
        }
        char n = body[++i];
        char byte;
        switch (n) {
            case 'n': byte = '\n'; break;
            case 't': byte = '\t'; break;
            case 'r': byte = '\r'; break;
            case '\\': byte = '\\'; break;
            case '"': byte = '"'; break;
            case 'x': {
                int h1 = i + 1 < body.size() ? HexValue(body[i + 1]) : -1;
                int h2 = i + 2 < body.size() ? HexValue(body[i + 2]) : -1;
                if (h1 < 0 || h2 < 0) {
                    err->col = col;
                    err->message = "\\x needs two hex digits";
                    return false;
                }
                byte = static_cast<char>(h1 * 16 + h2);
                i += 2;
                break;
            }
            default:
                err->col = col;
                err->message = std::string("unknown escape \\") + n + " (use \\n \\t \\r \\\\ \\\" or \\xHH)";
                return false;
        }
        // The run before the escape is flushed first, so the bytes keep their order.
        if (!flush()) return false;
        sjis->push_back(byte);
    }
    return flush();
}

// Clears `out` first. On failure `out` holds the tokens before the bad one, and `err` holds the
// column and message.
bool LexLine(std::string_view line, std::vector<Token>* out, LexError* err) {
    out->clear();
    size_t i = 0;
    auto fail = [&](size_t at, std::string msg) {
        err->col = ColumnOf(line, at);
        err->message = std::move(msg);
        return false;
    };
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        // Texts are consumed whole by their own branch, so a '#' reached here is outside any text
        // and ends the line.
        if (c == '#') break;
        Token t;
        t.col = ColumnOf(line, i);
        size_t start = i;
        if (c == '$' || c == '@') {
            ++i;
            size_t b = i;
            // '@' followed by a digit keeps the digits as text, so @12 gives "12". '$' must always
            // be followed by a name start, so $1 fails.
            if (c == '@' && i < line.size() && IsDigit(line[i])) {
                while (i < line.size() && IsDigit(line[i])) ++i;
            } else {
                if (i >= line.size() || !IsIdentStart(static_cast<unsigned char>(line[i])))
                    return fail(start, std::string("a name must follow '") + c + "'");
                while (i < line.size() && IsIdentChar(static_cast<unsigned char>(line[i]))) ++i;
            }
            t.kind = c == '$' ? Tok::Var : Tok::SysVar;
            t.text = std::string(line.substr(b, i - b));
        } else if (IsIdentStart(static_cast<unsigned char>(c))) {
            while (i < line.size() && IsIdentChar(static_cast<unsigned char>(line[i]))) ++i;
            t.kind = Tok::Ident;
            t.text = std::string(line.substr(start, i - start));
        } else if (IsDigit(c)) {
            // Up to 16 hex digits fit in 64 bits. The value is not bounded by INT64_MAX here, and
            // the token's text is set to "hex".
            if (c == '0' && i + 1 < line.size() && (line[i + 1] == 'x' || line[i + 1] == 'X')) {
                i += 2;
                uint64_t v = 0;
                int digits = 0;
                while (i < line.size() && HexValue(line[i]) >= 0) {
                    v = v * 16 + HexValue(line[i]);
                    ++i;
                    ++digits;
                }
                if (digits == 0 || digits > 16) return fail(start, "a hex number needs 1 to 16 digits");
                t.kind = Tok::Int;
                t.u = v;
                t.text = "hex";
            } else {
                while (i < line.size() && IsDigit(line[i])) ++i;
                bool real = false;
                // A '.' counts only when a digit follows it, so "1." lexes as Int 1 then Punct
                // ".".
                if (i + 1 < line.size() && line[i] == '.' && IsDigit(line[i + 1])) {
                    real = true;
                    ++i;
                    while (i < line.size() && IsDigit(line[i])) ++i;
                }
                // The exponent, with its optional sign, is taken only when digits follow. In "2e"
                // it is not taken, and the 'e' then fails the check after the number.
                if (i < line.size() && (line[i] == 'e' || line[i] == 'E')) {
                    size_t j = i + 1;
                    if (j < line.size() && (line[j] == '+' || line[j] == '-')) ++j;
                    if (j < line.size() && IsDigit(line[j])) {
                        real = true;
                        i = j;
                        while (i < line.size() && IsDigit(line[i])) ++i;
                    }
                }
                std::string_view s = line.substr(start, i - start);
                if (real) {
                    double d = 0;
                    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
                    // from_chars leaves d unchanged on a range error, so the value is set here:
                    // 1e400 becomes infinity and 1e-400 becomes zero. s[e + 1] exists because an
                    // 'e' is kept in s only when a sign or digit follows it.
                    if (ec == std::errc::result_out_of_range) {
                        // Too large is infinity; too small is zero.
                        size_t e = s.find_first_of("eE");
                        d = (e != std::string_view::npos && s[e + 1] != '-') ? HUGE_VAL : 0.0;
                    } else if (ec != std::errc() || p != s.data() + s.size()) {
                        return fail(start, "malformed real number");
                    }
                    t.kind = Tok::Real;
                    t.d = d;
                } else {
                    uint64_t v = 0;
                    for (char ch : s) {
                        unsigned digit = ch - '0';
                        // The check comes before multiplying, so v*10+digit never exceeds
                        // UINT64_MAX and v never wraps.
                        if (v > (UINT64_MAX - digit) / 10) return fail(start, "integer literal is too large");
                        v = v * 10 + digit;
                    }
                    // One above INT64_MAX is allowed so that -9223372036854775808 can be written
                    // as minus its magnitude.
                    if (v > static_cast<uint64_t>(INT64_MAX) + 1)
                        return fail(start, "integer literal is too large for 64 bits");
                    t.kind = Tok::Int;
                    t.u = v;
                }
                // Rejects forms like 12abc or 2e instead of splitting them into a number and a
                // name.
                if (i < line.size() && IsIdentChar(static_cast<unsigned char>(line[i])))
                    return fail(i, "unexpected character after a number");
            }
        } else if (c == '"') {
            ++i;
            size_t b = i;
            // A backslash skips the byte after it, so \" does not close the text. The escapes are
            // decoded afterwards from the raw body.
            while (i < line.size() && line[i] != '"') {
                if (line[i] == '\\' && i + 1 < line.size()) ++i;
                ++i;
            }
            // Also reached when the line ends right after a backslash.
            if (i >= line.size()) return fail(start, "text has no closing quote");
            t.kind = Tok::Text;
            if (!DecodeEscapedText(line.substr(b, i - b), t.col, &t.text, err)) return false;
            ++i;
        } else {
            bool matched = false;
            for (std::string_view p : kPuncts) {
                if (line.substr(i, p.size()) == p) {
                    t.kind = Tok::Punct;
                    t.text = std::string(p);
                    i += p.size();
                    matched = true;
                    break;
                }
            }
            if (!matched) return fail(i, std::string("unexpected character '") + c + "'");
        }
        out->push_back(std::move(t));
    }
    // The End token is always added, at the column just after the last character. An empty or
    // comment-only line gives End alone.
    Token end;
    end.kind = Tok::End;
    end.col = ColumnOf(line, line.size());
    out->push_back(end);
    return true;
}

}  // namespace nv

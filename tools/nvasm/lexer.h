// Splits one source line (UTF-8) into tokens. Texts are converted to
// Shift-JIS here, so everything after the lexer works on the engine's bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nv {

enum class Tok : uint8_t {
    End,
    Ident,    // name (commands, keywords, labels, parameters); UTF-8
    Var,      // $name; text = name
    SysVar,   // @name or @number; text = name or digits
    Int,      // integer literal; u = magnitude (may exceed INT64_MAX by one for -9223372036854775808)
    Real,     // real literal
    Text,     // "..." with escapes; text = Shift-JIS bytes
    Punct,    // operators and punctuation; text = spelling
};

struct Token {
    Tok kind = Tok::End;
    std::string text;
    uint64_t u = 0;
    double d = 0;
    int col = 1;  // 1-based character column
};

struct LexError {
    int col = 0;
    std::string message;
};

// Tokenises `line` (without its line break). A '#' outside a text starts a
// comment. False with `*err` on a malformed token.
bool LexLine(std::string_view line, std::vector<Token>* out, LexError* err);

// Converts UTF-8 text with escapes already removed to Shift-JIS, keeping raw
// bytes given by \xHH escapes (marked by `rawMask`, one flag per byte).
// Shared by text literals and message text lines.
bool DecodeEscapedText(std::string_view body, int col, std::string* sjis, LexError* err);

// 1-based character column of byte offset `byteOff` in a UTF-8 line.
int ColumnOf(std::string_view line, size_t byteOff);

}  // namespace nv

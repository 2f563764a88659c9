/*
 * Turns the text of the command table and the system-variable list into CommandTableDef and
 * SysVarRow values. DataLines first cuts the text into numbered data lines split on tabs.
 * ParseCommandTsv and ParseSysVarTsv then walk those lines, check each field with the small
 * helpers, and stop at the first bad row through Fail, which writes "line N: …" when an error
 * string is given. Each parser builds its result in a local and moves it into *out only after
 * every row has passed, so a failed parse leaves *out as it was. The Read functions load a file
 * whole and then parse it.
 */
#include "nvasm/command_table.h"

#include <fstream>
#include <set>
#include <sstream>

namespace nv {

namespace {

// One data line. number is the 1-based physical line, counting blank and comment lines, so
// messages point at the line an editor shows. fields are views into the caller's text and live
// only as long as that text does.
struct Line {
    int number = 0;
    std::vector<std::string_view> fields;
};

// Splits the text into its data lines (comments and blank lines dropped) and
// each line into tab-separated fields.
std::vector<Line> DataLines(std::string_view text) {
    std::vector<Line> lines;
    int number = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline is taken whole and empties the text. A text ending in '\n'
        // ends the loop without producing an extra blank line.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        // Without this, files saved with CRLF endings would leave '\r' at the end of the last
        // field.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
        // Only a '#' in the first column marks a comment; an indented line starting with '#' is
        // read as data.
        if (line.front() == '#') continue;
        Line l;
        l.number = number;
        size_t start = 0;
        for (;;) {
            size_t tab = line.find('\t', start);
            // Empty fields are kept, so "a\t\tb" gives three fields and a trailing tab gives an
            // empty last field; the parsers' field-count checks rely on this.
            l.fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
            if (tab == std::string_view::npos) break;
            start = tab + 1;
        }
        lines.push_back(std::move(l));
    }
    return lines;
}

// Always returns false, so a parser can write return Fail(...). A null error pointer only loses
// the message.
bool Fail(std::string* error, int line, const std::string& what) {
    if (error) *error = "line " + std::to_string(line) + ": " + what;
    return false;
}

// A decimal number in [lo, hi], digits only.
bool ParseNumber(std::string_view s, int lo, int hi, int* out) {
    // At most six digits keeps v below 1000000, so the int cannot overflow. Signs are rejected and
    // leading zeros are accepted, e.g. "007" gives 7.
    if (s.empty() || s.size() > 6) return false;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v < lo || v > hi) return false;
    *out = v;
    return true;
}

// E.g. "SET_2" passes, while "2SET" and "Set" fail.
bool IsCommandName(std::string_view s) {
    if (s.empty() || s.front() < 'A' || s.front() > 'Z') return false;
    for (char c : s) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

bool IsSnakeName(std::string_view s) {
    if (s.empty() || s.front() < 'a' || s.front() > 'z') return false;
    for (char c : s) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

std::optional<ParamKind> KindFromName(std::string_view s) {
    if (s == "num") return ParamKind::Numeric;
    if (s == "str") return ParamKind::String;
    if (s == "raw") return ParamKind::Raw;
    return std::nullopt;
}

// Binary mode keeps the bytes as stored; DataLines removes any '\r'.
bool ReadWhole(const std::string& path, std::string* text, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    std::ostringstream s;
    s << in.rdbuf();
    *text = s.str();
    return true;
}

}  // namespace

const char* ParamKindName(ParamKind kind) {
    switch (kind) {
        case ParamKind::Numeric: return "num";
        case ParamKind::String: return "str";
        case ParamKind::Raw: return "raw";
    }
    // Reached only for a byte outside the three enumerators.
    return "?";
}

const CommandDef* CommandTableDef::Find(std::string_view commandName) const {
    for (const auto& c : commands) {
        if (c && c->name == commandName) return &*c;
    }
    return nullptr;
}

bool ParseCommandTsv(std::string_view text, CommandTableDef* out, std::string* error) {
    CommandTableDef table;
    std::array<bool, kCommandSlots> closed{};      // the command's rows have ended
    std::array<bool, kCommandSlots> noParams{};    // the command was given a '-' row
    std::array<std::set<std::string>, kCommandSlots> names;
    int current = -1;

    for (const Line& line : DataLines(text)) {
        const int n = line.number;
        if (line.fields.size() != 6) {
            return Fail(error, n, "expected 6 tab-separated fields, found " +
                                      std::to_string(line.fields.size()));
        }
        const auto& f = line.fields;
        int opcode;
        if (!ParseNumber(f[0], 0, kCommandSlots - 1, &opcode)) {
            return Fail(error, n, "opcode '" + std::string(f[0]) + "' is not a number 0..99");
        }
        if (!IsCommandName(f[1])) {
            return Fail(error, n, "command name '" + std::string(f[1]) +
                                      "' is not upper-case letters, digits and '_'");
        }
        // current is the opcode of the previous row. When a row's opcode differs, the previous
        // command is closed, and a closed opcode seen again fails. Each command's rows must
        // therefore stand together, although commands may come in any order: rows with opcodes 5,
        // 5, 3, 5 fail on the fourth row.
        if (opcode != current) {
            if (current >= 0) closed[current] = true;
            if (closed[opcode]) {
                return Fail(error, n, "rows of opcode " + std::to_string(opcode) +
                                          " are not together");
            }
            // Checked before the slot is filled, so a name already used by another opcode is
            // refused.
            const CommandDef* other = table.Find(f[1]);
            if (other) {
                return Fail(error, n, "command " + std::string(f[1]) + " is already opcode " +
                                          std::to_string(other->opcode));
            }
            table.commands[opcode] = CommandDef{opcode, std::string(f[1]), {}};
            current = opcode;
        }
        CommandDef& cmd = *table.commands[opcode];
        // Rows after the first must repeat the name that opened the opcode.
        if (cmd.name != f[1]) {
            return Fail(error, n, "opcode " + std::to_string(opcode) + " is named both " +
                                      cmd.name + " and " + std::string(f[1]));
        }
        // Any row after a '-' row fails, including a second '-' row.
        if (noParams[opcode]) {
            return Fail(error, n, cmd.name + " has a '-' row and also parameter rows");
        }

        if (f[2] == "-") {
            if (!cmd.params.empty()) {
                return Fail(error, n, cmd.name + " has parameter rows and also a '-' row");
            }
            if (f[3] != "-" || f[4] != "-" || f[5] != "-") {
                return Fail(error, n, "a '-' row has '-' for name, kind and range");
            }
            noParams[opcode] = true;
            continue;
        }

        int param;
        if (!ParseNumber(f[2], 0, kMaxParameters - 1, &param)) {
            return Fail(error, n, "parameter number '" + std::string(f[2]) + "' is not 0..99");
        }
        // The parameter number must equal the count so far: rows 0 then 2 fail at 2, where only
        // one parameter exists.
        if (param != static_cast<int>(cmd.params.size())) {
            return Fail(error, n, cmd.name + " parameter " + std::to_string(param) +
                                      " follows " + std::to_string(cmd.params.size()) +
                                      " parameters: numbers must run from 0 without gaps");
        }
        if (!IsSnakeName(f[3])) {
            return Fail(error, n, "parameter name '" + std::string(f[3]) +
                                      "' is not lower-case snake_case");
        }
        // Duplicate names are refused per opcode; different commands may use the same name.
        if (!names[opcode].insert(std::string(f[3])).second) {
            return Fail(error, n, cmd.name + " has two parameters named " + std::string(f[3]));
        }
        auto kind = KindFromName(f[4]);
        if (!kind) return Fail(error, n, "kind '" + std::string(f[4]) + "' is not num, str or raw");
        int range;
        if (!ParseNumber(f[5], 0, kMaxRangeCode, &range)) {
            return Fail(error, n, "range code '" + std::string(f[5]) + "' is not 0..27");
        }
        // A placeholder's number must match its row, e.g. parameter 3 must be unused_3 with kind
        // num and range 0. IsSnakeName has already accepted the name.
        if (f[3].starts_with("unused_")) {
            if (f[3] != "unused_" + std::to_string(param) || *kind != ParamKind::Numeric || range != 0) {
                return Fail(error, n, "a placeholder is named unused_" + std::to_string(param) +
                                          " with kind num and range 0");
            }
        }
        cmd.params.push_back(ParamDef{std::string(f[3]), *kind, static_cast<uint8_t>(range)});
    }
    *out = std::move(table);
    return true;
}

// Each row needs a number 0..999 and a name, each unique across the file, a type of int, real or
// text, and a note with something other than spaces.
bool ParseSysVarTsv(std::string_view text, std::vector<SysVarRow>* out, std::string* error) {
    std::vector<SysVarRow> vars;
    std::set<int> numbers;
    std::set<std::string> names;
    for (const Line& line : DataLines(text)) {
        const int n = line.number;
        if (line.fields.size() != 4) {
            return Fail(error, n, "expected 4 tab-separated fields, found " +
                                      std::to_string(line.fields.size()));
        }
        const auto& f = line.fields;
        SysVarRow v;
        if (!ParseNumber(f[0], 0, 999, &v.number)) {
            return Fail(error, n, "number '" + std::string(f[0]) + "' is not 0..999");
        }
        if (!numbers.insert(v.number).second) {
            return Fail(error, n, "number " + std::to_string(v.number) + " is listed twice");
        }
        if (!IsSnakeName(f[1])) {
            return Fail(error, n, "name '" + std::string(f[1]) + "' is not lower-case snake_case");
        }
        if (!names.insert(std::string(f[1])).second) {
            return Fail(error, n, "name " + std::string(f[1]) + " is used twice");
        }
        v.name = f[1];
        if (f[2] == "int") {
            v.type = SysVarType::Int;
        } else if (f[2] == "real") {
            v.type = SysVarType::Real;
        } else if (f[2] == "text") {
            v.type = SysVarType::Text;
        } else {
            return Fail(error, n, "type '" + std::string(f[2]) + "' is not int, real or text");
        }
        // An empty note, or one of spaces only, fails. Tabs cannot occur because they split
        // fields.
        if (f[3].find_first_not_of(' ') == std::string_view::npos) {
            return Fail(error, n, "the note is empty");
        }
        v.note = f[3];
        vars.push_back(std::move(v));
    }
    *out = std::move(vars);
    return true;
}

bool ReadCommandTsv(const std::string& path, CommandTableDef* out, std::string* error) {
    std::string text;
    // A read failure returns before parsing and leaves its own message in *error.
    return ReadWhole(path, &text, error) && ParseCommandTsv(text, out, error);
}

bool ReadSysVarTsv(const std::string& path, std::vector<SysVarRow>* out, std::string* error) {
    std::string text;
    return ReadWhole(path, &text, error) && ParseSysVarTsv(text, out, error);
}

}  // namespace nv

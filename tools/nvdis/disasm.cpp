/*
 * Turns a compiled project back into source and checks the result. The compiled files come through
 * a reader callback and are parsed with the runtime's parsers and the compiled-format readers.
 * From them it rebuilds the settings and the message overrides that differ from the defaults, and
 * chooses between the standard command table and the project's own. It then builds a ProjectView
 * of variable names, types and label names that each FilePrinter reads and adds problems to.
 * FilePrinter prints one script file, keeping printed lines aligned with the recorded line
 * numbers, indenting blocks and tracking open if/loop blocks. After printing, the source is
 * compiled again and each rebuilt file is compared byte for byte with the original.
 */
#include "nvdis/disasm.h"

#include "nvdis/expr_print.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "base/bytes.h"
#include "base/sjis.h"
#include "base/textconv.h"
#include "core/report.h"
#include "core/run_flags.h"
#include "nvasm/compiler.h"
#include "nvasm/settings.h"
#include "script/labels.h"
#include "script/project_tables.h"

namespace nv {

namespace {

// The first byte must be a letter, '_' or any byte 0x80 and above, so multibyte UTF-8 names pass.
// Later bytes may also be digits. "_x1" is accepted and "9a" is not.
bool IsIdentName(std::string_view utf8) {
    if (utf8.empty()) return false;
    auto start = [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; };
    if (!start(static_cast<unsigned char>(utf8[0]))) return false;
    for (unsigned char c : utf8)
        if (!start(c) && !(c >= '0' && c <= '9')) return false;
    return true;
}

// A name in source form, when its Shift-JIS bytes survive the trip through UTF-8.
std::optional<std::string> SourceName(const std::string& sjis) {
    // Requiring the exact round trip means the printed name compiles back to the same Shift-JIS
    // bytes the label table holds.
    std::string utf8 = SjisToUtf8(sjis);
    auto back = Utf8ToSjis(utf8);
    if (!back || *back != sjis || !IsIdentName(utf8)) return std::nullopt;
    return utf8;
}

// Indexed by an argument's op field. LET accepts all nine entries, while Generic accepts only the
// first five.
constexpr std::string_view kAssignOps[] = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^="};

// One view is shared by all files and both printing passes. The name and type maps are filled
// before printing starts, and problems accumulate across the files.
struct ProjectView {
    const CommandTableDef* commands = nullptr;
    const SysVarTable* sysvars = nullptr;
    std::map<int, ValueType> varTypes;
    std::set<std::string> labelNames;  // Shift-JIS
    std::map<int, std::string> varNames;  // printed names of script variables, without '$'
    std::vector<std::string> problems;
};

// Reads the symbol file. Names that are not plain names, or that could be
// taken for the generated "v<number>" names, are left out.
std::map<int, std::string> ReadSymbols(std::span<const uint8_t> file, std::string* error) {
    std::map<int, std::string> names;
    ByteReader r(file);
    auto magic = r.bytes(8);
    uint32_t count = r.u32();
    // ByteReader sets failed on any short read, so a file under 12 bytes fails here together with
    // a wrong magic.
    if (r.failed || std::string_view(reinterpret_cast<const char*>(magic.data()), 8) != std::string_view("nvsym\0\0\1", 8)) {
        *error = "not a symbol file";
        return {};
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t number = r.u16();
        uint8_t len = r.u8();
        auto bytes = r.bytes(len);
        if (r.failed) {
            *error = "symbol " + std::to_string(i) + " runs past the end of the file";
            return {};
        }
        std::string name(bytes.begin(), bytes.end());
        // Names such as "v12" are dropped so they cannot collide with the "$v<number>" fallback
        // Name prints. A plain "v" or "v1a" is kept.
        bool generated = name.size() > 1 && name[0] == 'v' &&
                         name.find_first_not_of("0123456789", 1) == std::string::npos;
        // Invalid names are skipped, and for a repeated number the first name wins. Neither case
        // is reported as a problem.
        if (IsIdentName(name) && !generated && !names.count(number)) names[number] = name;
    }
    return names;
}

// Prints one script file. Declaration is called for the file's variables first, then Body prints
// the instructions once. Text returns the result, and a separate printer is made for each pass.
class FilePrinter {
public:
    FilePrinter(ProjectView& view, const std::string& fileName, const ScriptImage& img, bool listing)
        : v_(view), file_(fileName), img_(img), listing_(listing) {}

    void Declaration(const DeclRecord& d);
    void Body(const std::vector<const Label*>& labels, const std::vector<uint32_t>& labelAt);
    std::string Text() const { return out_; }

private:
    ProjectView& v_;
    std::string file_;
    const ScriptImage& img_;
    bool listing_;
    std::string out_;
    int phys_ = 1;     // physical line of the next printed line
    int offset_ = 0;   // line number = physical + offset
    int indent_ = 1;  // statements sit one step in from their labels

    // One open IF or LOOP. The end field holds the instruction index of its closing IF_END or
    // LOOP_END, which must match exactly for the block to close.
    struct Open {
        bool isIf;
        uint32_t end;
        uint32_t nextElse;  // IF: the instruction of the next ELSE, 0 when none
    };
    std::vector<Open> open_;

    void Problem(const std::string& what) { v_.problems.push_back(file_ + ": " + what); }
    // An empty text gets no indentation, so blank lines stay empty. In a listing, the "# comment"
    // starts at display column 50 or later.
    void Emit(const std::string& text, const std::string& comment = {}, int indentDelta = 0) {
        std::string line(text.empty() ? 0 : static_cast<size_t>(std::max(0, indent_ + indentDelta)) * 2, ' ');
        line += text;
        if (listing_ && !comment.empty()) {
            // Pad by display columns: a double-width character takes two.
            size_t cols = 0;
            // Counts UTF-8 continuation bytes as 0 columns, lead bytes of three- or four-byte
            // sequences (0xE0 and up) as 2 and all others as 1. "あa" is 3 columns.
            for (unsigned char c : line) cols += (c & 0xC0) == 0x80 ? 0 : (c >= 0xE0 ? 2 : 1);
            if (cols < 48) line.append(48 - cols, ' ');
            line += "  # " + comment;
        }
        out_ += line + "\n";
        ++phys_;
    }
    // Numbers below kFirstScriptVariable are system variables and print as @name, or @number when
    // the table does not know them. Script variables print as $name when the view has a safe name,
    // else as $v<number>.
    std::string Name(int var) const {
        if (var < kFirstScriptVariable) {
            if (const SysVarDef* s = v_.sysvars->FindNumber(var)) return "@" + s->name;
            return "@" + std::to_string(var);
        }
        auto it = v_.varNames.find(var);
        return it != v_.varNames.end() ? "$" + it->second : "$v" + std::to_string(var);
    }
    ValueType TypeOf(int var) const {
        auto it = v_.varTypes.find(var);
        return it == v_.varTypes.end() ? ValueType::None : it->second;
    }
    // The type lookup lets DecodeExpr give each variable reference its declared type. Unknown
    // numbers get ValueType::None.
    bool Decode(const ScriptArg& a, Expr* e, std::string* why) const {
        bool ok;
        auto code = img_.Code(a, &ok);
        if (!ok) {
            *why = "the argument points outside the data area";
            return false;
        }
        return DecodeExpr(code, [this](int n) { return TypeOf(n); }, e, why);
    }
    std::string Show(const Expr& e) const {
        return PrintExpr(e, 0, [this](int n) { return Name(n); });
    }
    std::string LabelTarget(const ScriptArg& a, bool* ok);
    std::string Statement(size_t i, size_t* consumed, int* indentAfter, int* indentHere);
    std::string Generic(const ScriptInstr& in, bool* ok);
    std::string Values(const ScriptInstr& in, size_t first, int intBase, int realBase, int textBase, bool* ok);
    std::string OneCount(const char* word, const ScriptInstr& in, bool* ok);
    std::string MessageText(const ScriptInstr& in, bool* ok);
    void MoveTo(int line, int labelLines);
    // The modulo keeps the table index in range before the bounds check runs. Out-of-range opcodes
    // still print as "opcode N".
    std::string OpName(uint8_t opcode) const {
        const auto& c = v_.commands->commands[opcode % kCommandSlots];
        return opcode < kCommandSlots && c ? c->name : "opcode " + std::to_string(opcode);
    }
};

void FilePrinter::Declaration(const DeclRecord& d) {
    std::string s = d.scope == 1 ? "global " : "";
    s += d.type == ValueType::Int ? "int " : d.type == ValueType::Real ? "real " : "text ";
    s += Name(d.number);
    for (uint32_t dim : d.dims) s += "[" + std::to_string(dim) + "]";
    if (d.type == ValueType::Int && d.intValue != 0) s += " = " + std::to_string(d.intValue);
    if (d.type == ValueType::Real) {
        uint64_t bits;
        std::memcpy(&bits, &d.realValue, 8);
        if (bits != 0) s += " = " + FormatReal(d.realValue);
    }
    if (d.type == ValueType::Text && !d.textCode.empty()) {
        Expr e;
        std::string why;
        if (DecodeExpr(d.textCode, [this](int n) { return TypeOf(n); }, &e, &why)) {
            s += " = " + Show(e);
        } else {
            Problem("the initial text of " + Name(d.number) + " cannot be read: " + why);
        }
    }
    Emit(s, "variable " + std::to_string(d.number), -indent_);
}

void FilePrinter::MoveTo(int line, int labelLines) {
    int here = phys_ + offset_;
    int start = line - labelLines;
    if (start >= here && start - here <= 8) {
        while (phys_ + offset_ < start) Emit("");
    } else if (start != here && start >= 1) {
        Emit(".line " + std::to_string(start));
        offset_ = start - phys_;
    }
}

// A text constant naming a known label prints as the bare name when that round-trips, or else as
// the quoted text. Any other expression is a computed target and is wrapped in parentheses.
std::string FilePrinter::LabelTarget(const ScriptArg& a, bool* ok) {
    Expr e;
    std::string why;
    if (!Decode(a, &e, &why)) {
        *ok = false;
        return "";
    }
    if (e.kind == Expr::Kind::Text && v_.labelNames.count(e.text)) {
        if (auto name = SourceName(e.text)) return *name;
        return Show(e);
    }
    return "(" + Show(e) + ")";
}

// Argument params come in banks of ten for int, real and text values, starting at the given bases.
// Each argument must use a strictly higher slot than the one before, have op 0, and have an
// inferred type that matches both its bank and its stored type byte. With CALL's bases, param 12
// is real slot 1. Any mismatch clears ok, so the caller falls back to the generic form.
std::string FilePrinter::Values(const ScriptInstr& in, size_t first, int intBase, int realBase, int textBase,
                                bool* ok) {
    std::vector<std::string> slots(10);
    int last = -1;
    for (size_t k = first; k < in.args.size(); ++k) {
        const ScriptArg& a = in.args[k];
        int group, pos;
        if (a.param >= textBase && a.param < textBase + 10) group = 3, pos = a.param - textBase;
        else if (a.param >= realBase && a.param < realBase + 10) group = 2, pos = a.param - realBase;
        else if (a.param >= intBase && a.param < intBase + 10) group = 1, pos = a.param - intBase;
        else return *ok = false, "";
        if (pos <= last || a.op != 0) return *ok = false, "";
        Expr e;
        std::string why;
        if (!Decode(a, &e, &why)) return *ok = false, "";
        ExprType t = InferType(e);
        int want = t.result == ValueType::Text ? 3 : (t.result == ValueType::Real || t.real) ? 2 : 1;
        if (want != group || ExprTypeByte(t) != a.type) return *ok = false, "";
        slots[pos] = Show(e);
        last = pos;
    }
    std::string s;
    for (int p = 0; p <= last; ++p) s += (p ? ", " : " ") + slots[p];
    return s;
}

// With no arguments the bare keyword is printed. Otherwise it needs exactly one param-0, op-0
// argument, whose value follows the keyword.
std::string FilePrinter::OneCount(const char* word, const ScriptInstr& in, bool* ok) {
    if (in.args.empty()) return word;
    const ScriptArg& a = in.args[0];
    Expr e;
    std::string why;
    if (in.args.size() != 1 || a.param != 0 || a.op != 0 || !Decode(a, &e, &why)) return *ok = false, "";
    return std::string(word) + " " + Show(e);
}

// The argument's bytes are the message text itself, not an encoded expression, so they are escaped
// directly after the "| " marker.
std::string FilePrinter::MessageText(const ScriptInstr& in, bool* ok) {
    if (in.args.size() != 1 || in.args[0].param != 0) return *ok = false, "";
    bool inside;
    auto bytes = img_.Code(in.args[0], &inside);
    if (!inside) return *ok = false, "";
    std::string text(bytes.begin(), bytes.end());
    return "| " + EscapeSjisForSource(text, false);
}

// The fallback form for any command in the table: the command name, then "param=value", or
// "param->target" for outputs. An output is a plain variable reference, or a text-array element
// given to a numeric parameter. Params beyond the definition print as %N.
std::string FilePrinter::Generic(const ScriptInstr& in, bool* ok) {
    const auto& slot = v_.commands->commands[in.opcode % kCommandSlots];
    if (in.opcode >= kCommandSlots || !slot) {
        *ok = false;
        return "";
    }
    const CommandDef& cmd = *slot;
    std::string s = cmd.name;
    // A MESSAGE_END with its single argument prints as the bare command name.
    if (in.opcode == kOpMessageEnd && in.args.size() == 1) return s;
    for (const auto& a : in.args) {
        std::string pname = a.param < cmd.params.size() ? cmd.params[a.param].name : "%" + std::to_string(a.param);
        Expr e;
        std::string why;
        if (!Decode(a, &e, &why) || a.op > 4) {
            *ok = false;
            return "";
        }
        bool numeric = a.param < cmd.params.size() && cmd.params[a.param].kind == ParamKind::Numeric;
        bool output = e.kind == Expr::Kind::Ref ||
                      (e.kind == Expr::Kind::Element && numeric && e.varType == ValueType::Text);
        if (output) s += " " + pname + "->" + Show(e);
        else s += " " + pname + std::string(kAssignOps[a.op]) + Show(e);
    }
    return s;
}

// The source statement for instruction i (and, for an ELSE pair, i + 1).
std::string FilePrinter::Statement(size_t i, size_t* consumed, int* indentAfter, int* indentHere) {
    // Outputs: consumed is 1, or 2 for an ELSE_JUMP/ELSE pair. indentHere shifts only this line,
    // and indentAfter shifts the lines that follow.
    const ScriptInstr& in = img_.instructions[i];
    *consumed = 1;
    *indentAfter = 0;
    *indentHere = 0;
    bool ok = true;
    std::string why;
    auto cond = [&](const ScriptArg& a) {
        Expr e;
        if (a.param != 0 || a.op != 0 || !Decode(a, &e, &why)) {
            ok = false;
            return std::string();
        }
        return Show(e);
    };
    std::string s;
    switch (in.opcode) {
        // IF carries its condition in the first argument. The length fields of the second and
        // third arguments hold the instruction indexes of the next ELSE and of the IF_END. An end
        // index outside the file falls back to the raw form.
        case kOpIf:
            if (in.args.size() != 3 || in.args[2].length >= img_.instructions.size()) break;
            s = "if " + cond(in.args[0]) + " {";
            if (!ok) break;
            open_.push_back({true, in.args[2].length, in.args[1].length});
            *indentAfter = 1;
            return s;
        case kOpElseJump: {
            // The pair is printed as else only when the innermost open block is an IF that expects
            // its next ELSE at exactly i + 1.
            if (open_.empty() || !open_.back().isIf || i + 1 >= img_.instructions.size()) break;
            const ScriptInstr& next = img_.instructions[i + 1];
            if (next.opcode != kOpElse || open_.back().nextElse != i + 1) break;
            // An ELSE with no arguments is a plain else and leaves no further else pending. One
            // with two arguments is "else if", and its second argument's length gives the next
            // ELSE's index.
            if (next.args.empty()) {
                s = "} else {";
                open_.back().nextElse = 0;
            } else if (next.args.size() == 2) {
                s = "} else if " + cond(next.args[0]) + " {";
                if (!ok) break;
                open_.back().nextElse = next.args[1].length;
            } else {
                break;
            }
            *consumed = 2;
            *indentHere = -1;
            return s;
        }
        case kOpIfEnd:
            // An IF_END closes the innermost block only when that block is an IF ending here with
            // no else still pending. Otherwise it is shown raw.
            if (open_.empty() || !open_.back().isIf || open_.back().end != i || open_.back().nextElse != 0) break;
            open_.pop_back();
            *indentHere = -1;
            *indentAfter = -1;
            return "}";
        case kOpLoop: {
            if (in.args.size() != 2 || in.args[1].length >= img_.instructions.size()) break;
            Expr e;
            if (in.args[0].param != 0 || !Decode(in.args[0], &e, &why)) break;
            // A count of -1 is printed as the endless "loop {". Any other count expression is
            // printed after the keyword.
            s = (e.kind == Expr::Kind::Int && e.i == -1) ? "loop {" : "loop " + Show(e) + " {";
            open_.push_back({false, in.args[1].length, 0});
            *indentAfter = 1;
            return s;
        }
        case kOpLoopEnd:
            if (open_.empty() || open_.back().isIf || open_.back().end != i) break;
            open_.pop_back();
            *indentHere = -1;
            *indentAfter = -1;
            return "}";
        // An ELSE is only printable as part of an ELSE_JUMP pair. On its own it takes the raw
        // path.
        case kOpElse: break;  // only after ELSE_JUMP
        case kOpJump:
            // The direct form needs one param-0, op-0 argument of type 3. Anything else is tried
            // as a generic command.
            if (in.args.size() == 1 && in.args[0].param == 0 && in.args[0].type == 3 && in.args[0].op == 0) {
                s = "jump " + LabelTarget(in.args[0], &ok);
                if (ok) return s;
            }
            // LabelTarget may have cleared ok, so it is reset before the generic attempt.
            ok = true;
            s = Generic(in, &ok);
            if (ok) return s;
            break;
        case kOpCall:
            if (!in.args.empty() && in.args[0].param == 0 && in.args[0].type == 3 && in.args[0].op == 0) {
                s = "call " + LabelTarget(in.args[0], &ok);
                if (ok) s += Values(in, 1, 1, 11, 21, &ok);
                if (ok) return s;
            }
            ok = true;
            s = Generic(in, &ok);
            if (ok) return s;
            break;
        case kOpReturn:
            s = "return" + Values(in, 0, 0, 10, 20, &ok);
            if (ok) return s;
            ok = true;
            s = Generic(in, &ok);
            if (ok) return s;
            break;
        case kOpBreak: s = OneCount("break", in, &ok); if (ok) return s; break;
        case kOpContinue: s = OneCount("continue", in, &ok); if (ok) return s; break;
        case kOpIfExit: s = OneCount("if_exit", in, &ok); if (ok) return s; break;
        case kOpIfRepeat: s = OneCount("if_repeat", in, &ok); if (ok) return s; break;
        case kOpLet: {
            // The target is param 0 and the value is param 1. The target's op picks the operator
            // from kAssignOps, so op 1 prints "+=".
            if (in.args.size() != 2 || in.args[0].param != 0 || in.args[1].param != 1 || in.args[0].op > 8) break;
            Expr target, value;
            if (!Decode(in.args[0], &target, &why) || !Decode(in.args[1], &value, &why)) break;
            if (target.kind != Expr::Kind::Ref && target.kind != Expr::Kind::Element) break;
            return Show(target) + " " + std::string(kAssignOps[in.args[0].op]) + " " + Show(value);
        }
        case kOpMessageText:
            s = MessageText(in, &ok);
            if (ok) return s;
            break;
        default:
            s = Generic(in, &ok);
            if (ok) return s;
            break;
    }
    // Not expressible in the language: shown as a comment.
    std::string raw = "# " + OpName(in.opcode) + " (opcode " + std::to_string(in.opcode) + ")";
    for (const auto& a : in.args)
        raw += " [p" + std::to_string(a.param) + " t" + std::to_string(a.type) + " op" + std::to_string(a.op) + " len " +
               std::to_string(a.length) + " at " + std::to_string(a.offset) + "]";
    Problem("instruction " + std::to_string(i) + " (" + OpName(in.opcode) + ") has no source form" +
            (why.empty() ? "" : ": " + why));
    return raw;
}

// Walks the instructions once. The labels that sit at an instruction are printed just above it.
// MoveTo is told how many there are so they fit before the statement's recorded line.
void FilePrinter::Body(const std::vector<const Label*>& labels, const std::vector<uint32_t>& labelAt) {
    size_t nextLabel = 0;
    auto labelLine = [&](const Label& l) {
        auto name = SourceName(l.name);
        std::string text = name ? *name + ":" : "\"" + EscapeSjisForSource(l.name, true) + "\":";
        Emit(text, "label, if depth " + std::to_string(l.ifDepth) + ", loop depth " + std::to_string(l.loopDepth), -indent_);
    };
    for (size_t i = 0; i < img_.instructions.size();) {
        int labelLines = 0;
        size_t scan = nextLabel;
        while (scan < labels.size() && labelAt[scan] == i) ++scan, ++labelLines;
        MoveTo(static_cast<int>(img_.instructions[i].line), labelLines);
        for (; nextLabel < scan; ++nextLabel) labelLine(*labels[nextLabel]);
        // If the padding could not reach the recorded line (for example after moving backwards), a
        // .line directive realigns the numbering.
        if (phys_ + offset_ != static_cast<int>(img_.instructions[i].line)) {
            Emit(".line " + std::to_string(img_.instructions[i].line));
            offset_ = static_cast<int>(img_.instructions[i].line) - phys_;
        }
        size_t consumed;
        int after, here;
        std::string text = Statement(i, &consumed, &after, &here);
        std::string comment = "[" + std::to_string(i) + (consumed > 1 ? "-" + std::to_string(i + 1) : "") + "] line " +
                              std::to_string(img_.instructions[i].line);
        // Lines beginning with '|' are message text, so the listing comment is suppressed for that
        // one line and then restored.
        if (!text.empty() && text[0] == '|') {
            // A comment would become part of the text.
            bool keep = listing_;
            listing_ = false;
            Emit(text, "", here);
            listing_ = keep;
        } else {
            Emit(text, comment, here);
        }
        // Indentation never drops below one step, even after an unmatched closing brace.
        indent_ = std::max(1, indent_ + after);
        i += consumed;
    }
    // Labels at or past the last instruction (labelAt is clamped to the instruction count) are
    // printed after the body.
    for (; nextLabel < labels.size(); ++nextLabel) labelLine(*labels[nextLabel]);
    if (!open_.empty()) Problem(std::to_string(open_.size()) + " block(s) are never closed");
}

// Must match the names WriteProjectFiles gives the script images, zero-padded to five digits.
std::string NbnName(size_t index) {
    char name[64];
    std::snprintf(name, sizeof name, "nvbin\\nvt%05zu.nbn", index);
    return name;
}

// Two tables are the same when every slot is either empty in both or has the same name and the
// same parameter names, kinds and ranges.
bool SameCommandTable(const CommandTableDef& a, const CommandTableDef& b) {
    for (int op = 0; op < kCommandSlots; ++op) {
        const auto &x = a.commands[op], &y = b.commands[op];
        if (x.has_value() != y.has_value()) return false;
        if (!x) continue;
        if (x->name != y->name || x->params.size() != y->params.size()) return false;
        for (size_t k = 0; k < x->params.size(); ++k)
            if (x->params[k].name != y->params[k].name || x->params[k].kind != y->params[k].kind ||
                x->params[k].range != y->params[k].range)
                return false;
    }
    return true;
}

}  // namespace

// Returns false only when a required file is missing or unreadable. Every other fault becomes an
// entry in problems, and the printed source is still returned.
bool DisassembleProject(const ProjectFileReader& read, const LanguageTables& standard, const DisasmOptions& options,
                        Disassembly* out) {
    auto& problems = out->problems;
    auto need = [&](const std::string& name) -> std::optional<std::vector<uint8_t>> {
        auto data = read(name);
        // need logs each missing file but leaves the decision to fail to the caller.
        if (!data) problems.push_back(name + ": missing or unreadable");
        return data;
    };
    // The runtime's parsers report through the error reporter; keep their
    // words and show them as problems here.
    auto runtimeReport = [&]() {
        // Takes what the runtime parser wrote into the global reporter, in UTF-8, and clears it so
        // the next parse starts empty.
        std::string text = SjisToUtf8(g_report.buffer);
        ResetReports();
        return text;
    };
    // The runtime's parsers report through the process-wide reporter and may
    // set the stop flag; keep both as they were (a test or tool may have a
    // run going) and turn the reports into problems instead.
    struct SavedState {
        // The destructor restores the reporter and run flags on every return path. The no-op
        // present keeps parser errors from being shown while they are turned into problems.
        ReportState report = g_report;
        RunFlags run = g_run;
        SavedState() {
            ResetReports();
            g_report.present = [](int, const std::string&) {};
        }
        ~SavedState() {
            g_report = report;
            g_run = run;
        }
    } saved;

    auto nvc = need("nvbin\\nvc.nbn");
    auto nvt = need("nvbin\\nvt.nbn");
    auto list = need("nvbin\\nvt_list.nbn");
    auto nvv = need("nvbin\\nvv.nbn");
    auto nvl = need("nvbin\\nvl.nbn");
    auto nve = need("nvbin\\nve.nbn");
    auto cfg = need("nvbin\\nvcfg.nbn");
    // The message and config files are optional. Without them the defaults are printed and a
    // problem is logged.
    if (!nvc || !nvt || !list || !nvv || !nvl) return false;

    std::string error;
    auto commands = ReadCommandTableFile(*nvc, &error);
    if (!commands) {
        problems.push_back("nvbin\\nvc.nbn: " + error);
        return false;
    }
    ProjectHeader header;
    ScriptList scripts;
    LabelTable labels;
    // A bad header is only reported. The project number then comes from the header as left by the
    // failed parse.
    if (ParseProjectHeader(*nvt, &header) != 0) problems.push_back("nvbin\\nvt.nbn: " + runtimeReport());
    if (ParseScriptList(*list, &scripts) != 0) {
        problems.push_back("nvbin\\nvt_list.nbn: " + runtimeReport());
        return false;
    }
    if (ParseLabelTable(*nvl, &labels) != 0) {
        problems.push_back("nvbin\\nvl.nbn: " + runtimeReport());
        return false;
    }
    auto decls = ReadDeclarationFile(*nvv, &error);
    if (!decls) {
        problems.push_back("nvbin\\nvv.nbn: " + error);
        return false;
    }

    ProjectSettings settings;
    settings.projectNumber = header.projectCount;
    if (cfg) {
        ProjectConfig pc;
        if (ParseProjectConfig(*cfg, DesktopSize{0, 0}, &pc) == 0) {
            // When the config asks for the desktop size, width and height are printed as 0, which
            // ParseProjectSettings accepts as "desktop size".
            settings.width = pc.desktopSize ? 0 : pc.width;
            settings.height = pc.desktopSize ? 0 : pc.height;
            settings.title = pc.title;
            settings.showWindow = pc.showAtFirstFrame;
            settings.imageOrder = pc.imageExtOrder;
            settings.soundOrder = {pc.soundExtOrder[0], pc.soundExtOrder[1]};
            settings.frameThread = pc.frameThread;
            settings.debug = pc.debugMode;
            settings.sound = pc.soundEnabled;
            settings.frame = pc.windowFrame;
            settings.resizable = pc.resizable;
        } else {
            problems.push_back("nvbin\\nvcfg.nbn: " + runtimeReport());
        }
    }
    MessageEntries overrides;
    if (nve) {
        auto entries = ReadMessageFile(*nve, &error);
        if (!entries) {
            problems.push_back("nvbin\\nve.nbn: " + error);
        } else {
            // A message is printed as an override only when its code is not a default one or its
            // text differs from the default. Default codes missing from the file are reported,
            // because recompiling would add their default texts.
            std::map<uint32_t, std::string> defaults(DefaultMessages().begin(), DefaultMessages().end());
            std::set<uint32_t> present;
            for (const auto& [code, text] : *entries) {
                present.insert(code);
                auto it = defaults.find(code);
                if (it == defaults.end() || it->second != text) overrides.emplace_back(code, text);
            }
            for (const auto& [code, text] : defaults)
                if (!present.count(code))
                    problems.push_back("nvbin\\nve.nbn: has no text for message " + std::to_string(code) +
                                       "; a rebuild adds nvasm's");
        }
    }

    // With a non-standard table the project's own table is used for printing, and it is emitted as
    // commandsTsv so a rebuild uses it too.
    bool ownTable = !SameCommandTable(commands->table, standard.commands);
    ProjectView view;
    view.commands = ownTable ? &commands->table : &standard.commands;
    view.sysvars = &standard.sysvars;
    for (const auto& d : *decls) view.varTypes[d.number] = d.type;
    if (auto sym = read(kSymbolFile)) {
        std::string why;
        std::map<int, std::string> names = ReadSymbols(*sym, &why);
        if (!why.empty()) problems.push_back(std::string(kSymbolFile) + ": " + why + "; variables are shown by number");
        // A name is used only where it cannot be mistaken: unique among the
        // globals and the file-locals of every file that sees it.
        std::map<std::string, std::vector<const DeclRecord*>> byName;
        for (const auto& d : *decls)
            if (d.number >= kFirstScriptVariable && names.count(d.number)) byName[names[d.number]].push_back(&d);
        for (const auto& [name, list] : byName) {
            for (const DeclRecord* a : list) {
                bool clash = false;
                for (const DeclRecord* b : list) {
                    if (a == b) continue;
                    // Two declarations with the same name clash when either is global or both are
                    // in one file. Two file-locals named x in different files keep the name, while
                    // a global x and a local x both fall back to $v<number>.
                    bool seeEachOther = a->scope == 1 || b->scope == 1 || a->file == b->file;
                    clash = clash || seeEachOther;
                }
                if (!clash) view.varNames[a->number] = name;
            }
        }
    }
    for (const auto& l : labels.labels) view.labelNames.insert(l.name);
    if (ownTable) out->commandsTsv = FormatCommandsTsv(commands->table);

    // Labels per file, in instruction order (definition order is lost; the
    // table is sorted by hash, which does not depend on it).
    size_t fileCount = scripts.names.size();
    std::vector<std::vector<const Label*>> fileLabels(fileCount);
    // Labels are grouped by file. A label whose file index is past the script list is reported and
    // not printed.
    for (const auto& l : labels.labels) {
        if (l.file < fileCount) fileLabels[l.file].push_back(&l);
        else problems.push_back("nvbin\\nvl.nbn: label " + SjisToUtf8(l.name) + " is in file " + std::to_string(l.file) +
                                ", beyond the " + std::to_string(fileCount) + " listed files");
    }

    std::string listing;
    // The listing begins with the settings, header values, differing messages, table kind and all
    // labels, each as a '#' comment.
    if (options.listing) {
        listing += "# ---- project.cfg\n";
        for (const std::string& line : {FormatProjectSettings(settings)}) {
            size_t pos = 0;
            while (pos < line.size()) {
                size_t nl = line.find('\n', pos);
                listing += "#   " + line.substr(pos, nl - pos) + "\n";
                pos = nl + 1;
            }
        }
        listing += "# project header: version " + std::to_string(header.version) + ", highest variable " +
                   std::to_string(header.highestVariable) + "\n";
        listing += "# ---- messages differing from nvasm's defaults: " + std::to_string(overrides.size()) + "\n";
        for (const auto& [code, text] : overrides) listing += "#   " + std::to_string(code) + " " + EscapeSjisForSource(text, false) + "\n";
        listing += "# ---- command table: " + std::string(ownTable ? "the project's own (differs from tools/commands.tsv)" : "standard") + "\n";
        listing += "# ---- labels: " + std::to_string(labels.labels.size()) + "\n";
        for (const auto& l : labels.labels) {
            std::string where = l.file < fileCount ? SjisToUtf8(scripts.names[l.file]) : "file " + std::to_string(l.file);
            listing += "#   " + SjisToUtf8(l.name) + "  " + where + " [" + std::to_string(l.instruction) + "] if " +
                       std::to_string(l.ifDepth) + " loop " + std::to_string(l.loopDepth) + "\n";
        }
    }

    for (size_t f = 0; f < fileCount; ++f) {
        std::string name = SjisToUtf8(scripts.names[f]);
        // A missing or unreadable image leaves an empty instruction list, so only the file's
        // declarations and labels are printed.
        auto image = need(NbnName(f));
        ScriptImage img;
        if (image) {
            auto parsed = ReadScriptImage(*image, &error);
            if (parsed) img = std::move(*parsed);
            else problems.push_back(NbnName(f) + ": " + error);
        }
        std::sort(fileLabels[f].begin(), fileLabels[f].end(), [](const Label* a, const Label* b) {
            return a->instruction < b->instruction;
        });
        std::vector<uint32_t> at;
        // Label positions are clamped to the instruction count so Body still prints out-of-range
        // labels at the end.
        for (const Label* l : fileLabels[f]) at.push_back(std::min<uint32_t>(l->instruction, static_cast<uint32_t>(img.instructions.size())));
        std::string texts[2];
        // Pass 0 is the plain source and pass 1 the listing with comments. The problems of pass 1
        // are dropped because they repeat those of pass 0.
        for (int pass = 0; pass < (options.listing ? 2 : 1); ++pass) {
            bool withComments = pass == 1;
            size_t before = view.problems.size();
            FilePrinter p(view, name, img, withComments);
            for (const auto& d : *decls) {
                // System variables are never declared in source, so only script variables are
                // printed.
                if (d.number < kFirstScriptVariable) continue;
                if (d.file == f) p.Declaration(d);
            }
            p.Body(fileLabels[f], at);
            texts[pass] = p.Text();
            if (pass == 1) view.problems.resize(before);  // each problem once
        }
        out->source.files.push_back({name, texts[0]});
        if (options.listing) {
            listing += "# ==== " + name + " (" + NbnName(f) + ", " + std::to_string(img.instructions.size()) +
                       " instructions)\n" + texts[1];
        }
    }
    // Declarations of files that are not listed are never printed, so they are reported here.
    for (const auto& d : *decls) {
        if (d.number >= kFirstScriptVariable && d.file >= fileCount)
            problems.push_back("nvbin\\nvv.nbn: variable " + std::to_string(d.number) + " belongs to file " +
                               std::to_string(d.file) + ", beyond the listed files");
    }
    problems.insert(problems.end(), view.problems.begin(), view.problems.end());
    out->source.settings = FormatProjectSettings(settings);
    out->source.messages = FormatMessageOverrides(overrides);
    out->listing = std::move(listing);

    // Compile what was printed and compare with the project.
    LanguageTables tables = standard;
    // The recompile uses the same command table the printing used.
    if (ownTable) tables.commands = commands->table;
    ProjectFiles rebuilt;
    std::vector<Diagnostic> diags;
    // A compile failure is reported as problems but still returns true, because the printed source
    // is the result.
    if (!CompileProject(out->source, tables, &rebuilt, &diags)) {
        for (const auto& d : diags) problems.push_back("the disassembly does not compile: " + d.Format());
        return true;
    }
    for (const auto& [fname, bytes] : rebuilt) {
        auto original = read(fname);
        // Only files present in the original are compared. A rebuilt symbol file with no original
        // is ignored.
        if (!original) continue;
        if (*original != bytes) {
            size_t k = 0;
            while (k < bytes.size() && k < original->size() && bytes[k] == (*original)[k]) ++k;
            problems.push_back(fname + ": compiling the disassembly gives different bytes (from byte " +
                               std::to_string(k) + ")");
        }
    }
    return true;
}

}  // namespace nv

// Compiled projects for the interpreter's tests: the command table, message
// table, header, source list, declarations, labels, configuration and
// scrambled script files, written into a temporary game folder with the
// compiled-format writers nvasm uses (tools/compiled). Those writers are held
// to the file layouts byte for byte by tests/tools/compiled_format_test.cpp.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "compiled/expr_tokens.h"
#include "compiled/label_table.h"
#include "compiled/project_tables.h"
#include "compiled/script_image.h"
#include "script/opcodes.h"

namespace nv::vmtest {

// ---- expression code ---------------------------------------------------------
using Code = compiled::ExprCode;
Code Int(int64_t v);                       // 'L'
Code Real(double v);                       // 'F'
Code Text(const std::string& s);           // 'M' with '"' quotes
Code Var(uint16_t number);                 // 'H'
Code Ref(uint16_t number);                 // 'v'
Code Elem(uint16_t number, const Code& subscript);  // 'V' subscript ')'
Code Tok(char op);                          // a binary/unary operator token
Code Cat(std::initializer_list<Code> parts);

// ---- instructions ------------------------------------------------------------
// An argument record: parameter, expression type 1..4, assignment operator
// and code, or (fixed) a value in the length field such as a jump target.
using Arg = compiled::ArgRecord;

inline Arg A(uint8_t param, Code code, uint8_t type = 1) { return Arg{param, type, 0, std::move(code)}; }
inline Arg AT(uint8_t param, const std::string& s) { return Arg{param, 3, 0, Text(s)}; }

using Instr = compiled::Instruction;
using LabelDef = compiled::LabelDef;

// Builds one script file; blocks are written with their targets patched.
class ScriptBuilder {
public:
    explicit ScriptBuilder(uint16_t file) : file_(file) {}

    uint32_t Emit(uint8_t opcode, std::vector<Arg> args = {});
    void Label(const std::string& name);
    void Let(uint16_t var, Code value, uint8_t op = 0, uint8_t type = 1);
    void Int(uint16_t var, int64_t init = 0);  // declaration command (INT)
    void If(Code cond);
    void ElseIf(Code cond);
    void Else();
    void IfEnd();
    void Loop(Code count);
    void LoopEnd();
    void Jump(const std::string& label);
    void End() { Emit(kOpEnd); }

    uint32_t Size() const { return static_cast<uint32_t>(code_.size()); }
    std::vector<Instr>& Code_() { return code_; }
    const std::vector<LabelDef>& Labels() const { return labels_; }
    // Overrides the length field of argument `arg` of instruction `i`.
    void SetFixed(uint32_t i, size_t arg, uint32_t value);

private:
    struct OpenIf {
        uint32_t ifIndex;
        uint32_t lastFalse;  // instruction whose record 1 waits for the next ELSE
    };
    uint16_t file_;
    std::vector<Instr> code_;
    std::vector<LabelDef> labels_;
    std::vector<OpenIf> ifs_;
    std::vector<uint32_t> loops_;
};

using Decl = compiled::Declaration;

struct Project {
    std::vector<std::string> sourceNames;
    std::map<uint16_t, std::vector<Instr>> scripts;
    std::vector<uint8_t> rawScript;  // when set, written as file 0 instead
    std::vector<LabelDef> labels;
    std::vector<Decl> decls;
    uint32_t highestVariable = 1100;
    uint32_t version = 470;
    uint8_t debugMode = 0;
    std::map<int, std::string> messages;  // code -> UTF-8 text (nve.nbn)

    void Add(const ScriptBuilder& b, uint16_t file);
};

// The first opcode tools/commands.tsv gives no command (its slot keeps the
// default handler).
uint8_t UnassignedOpcode();

// Writes the project under a fresh temporary folder and returns its path.
std::string WriteProject(const Project& p);

// Starts the project like the runner does (headless, fixed clock): resets the
// engine state, points the file reader at the folder, creates the task tree
// and runs StartScriptSystem. Returns its result.
int StartProject(const std::string& folder);

// Runs frames until the stop flag is set or `maxFrames` ran. Frames run.
int RunFrames(int maxFrames);

}  // namespace nv::vmtest

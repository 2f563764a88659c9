// A small writer of compiled projects for the interpreter's tests: the
// command table, message table, header, source list, declarations, labels,
// configuration and scrambled script files, written into a temporary game
// folder. It is written from the file formats alone, independently of the
// project builder, so the two meet only in the files.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace nv::vmtest {

// ---- expression code ---------------------------------------------------------
using Code = std::vector<uint8_t>;
Code Int(int64_t v);                       // 'L'
Code Real(double v);                       // 'F'
Code Text(const std::string& s);           // 'M' with '"' quotes
Code Var(uint16_t number);                 // 'H'
Code Ref(uint16_t number);                 // 'v'
Code Elem(uint16_t number, const Code& subscript);  // 'V' subscript ')'
Code Tok(char op);                          // a binary/unary operator token
Code Cat(std::initializer_list<Code> parts);

// ---- instructions ------------------------------------------------------------
struct Arg {
    uint8_t param = 0;
    uint8_t type = 1;      // expression type 1..4
    uint8_t op = 0;        // assignment operator
    Code code;
    bool fixed = false;    // length field holds `value` (a jump target); no code
    uint32_t value = 0;
};

inline Arg A(uint8_t param, Code code, uint8_t type = 1) { return Arg{param, type, 0, std::move(code)}; }
inline Arg AT(uint8_t param, const std::string& s) { return Arg{param, 3, 0, Text(s)}; }

struct Instr {
    uint8_t opcode = 0;
    std::vector<Arg> args;
    uint32_t line = 0;
};

struct LabelDef {
    std::string name;
    uint32_t instruction = 0;
    uint16_t file = 0;
    uint8_t ifDepth = 0;
    uint8_t loopDepth = 0;
};

// Builds one script file; blocks are written with their targets patched.
class ScriptBuilder {
public:
    explicit ScriptBuilder(uint16_t file) : file_(file) {}

    uint32_t Emit(uint8_t opcode, std::vector<Arg> args = {});
    void Label(const std::string& name);
    void Let(uint16_t var, Code value, uint8_t op = 0, uint8_t type = 1);
    void Int(uint16_t var, int64_t init = 0);  // declaration command (opcode 36)
    void If(Code cond);
    void ElseIf(Code cond);
    void Else();
    void IfEnd();
    void Loop(Code count);
    void LoopEnd();
    void Jump(const std::string& label);
    void End() { Emit(12); }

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

// Scrambled script file image.
std::vector<uint8_t> ScriptImage(const std::vector<Instr>& code);

struct Decl {
    uint8_t scope = 1;
    uint16_t file = 0;
    uint16_t number = 0;
    uint8_t type = 1;  // 1 int, 2 real, 3 text
    std::vector<uint32_t> dims;
    int64_t ival = 0;
    double rval = 0;
    Code text;
};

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

// Writes the project under a fresh temporary folder and returns its path.
std::string WriteProject(const Project& p);

// Starts the project like the runner does (headless, fixed clock): resets the
// engine state, points the file reader at the folder, creates the task tree
// and runs StartScriptSystem. Returns its result.
int StartProject(const std::string& folder);

// Runs frames until the stop flag is set or `maxFrames` ran. Frames run.
int RunFrames(int maxFrames);

}  // namespace nv::vmtest

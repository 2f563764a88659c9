// Argument decoding: every command handler's first step.
//
// DecodeArgs evaluates each argument of the current instruction according to
// its parameter's kind in the command table, stores the results in numbered
// slots, maps parameter numbers to slots (paramSlot) and applies each
// parameter's range check. Optional parameters are simply absent.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace nv {

struct ExprForm;

inline constexpr int kArgSlots = 100;        // slots 1..99 (0 unused)
inline constexpr int kParamNumbers = 100;    // parameter numbers 0..99
inline constexpr size_t kArgRecordBytes = 12;

// One 12-byte argument record of a script file, as stored.
struct ArgRecord {
    uint8_t param = 0;     // parameter number k
    uint8_t type = 0;      // expression type 1..4 (CALL: bytes 2-3 cache a label)
    uint8_t op = 0;        // assignment operator (0 =, 1 +=, 2 -=, 3 *=, 4 /=; LET up to 8)
    uint32_t size = 0;     // expression length
    uint32_t offset = 0;   // offset in the expression data area
};
// Inline: it runs several times per instruction, and built out of line the
// record's byte fields went through the stack and stalled every read.
inline ArgRecord ReadArgRecord(const uint8_t* p) {
    ArgRecord r;
    r.param = p[0];
    r.type = p[2];
    r.op = p[3];
    r.size = static_cast<uint32_t>(p[4]) | (static_cast<uint32_t>(p[5]) << 8) |
             (static_cast<uint32_t>(p[6]) << 16) | (static_cast<uint32_t>(p[7]) << 24);
    r.offset = static_cast<uint32_t>(p[8]) | (static_cast<uint32_t>(p[9]) << 8) |
               (static_cast<uint32_t>(p[10]) << 16) | (static_cast<uint32_t>(p[11]) << 24);
    return r;
}

// The argument records of the instruction being executed and its file's
// expression data area.
struct InstructionArgs {
    const uint8_t* records = nullptr;  // count * 12 bytes
    uint32_t count = 0;
    std::span<const uint8_t> data;
    // The records' expressions as the loader read them (expr_forms.h), one per
    // record; null evaluates the token code directly.
    const ExprForm* forms = nullptr;
};

// The expression code of a record, or nullopt-like false when offset + size
// leave the data area.
bool RecordCode(const InstructionArgs& in, const ArgRecord& r, std::span<const uint8_t>* code);

struct ArgSlot {
    int param = 0;
    int type = 0;          // expression type
    int op = 0;            // assignment operator
    uint32_t size = 0;
    uint32_t offset = 0;
    std::span<const uint8_t> code;  // the checked expression code
    const ExprForm* form = nullptr; // its form, when the instruction has forms
    int64_t value = 0;              // numeric parameters
    std::unique_ptr<char[]> text;   // string parameters: 4096 bytes, made on first use
    size_t textLength = 0;
    const uint8_t* raw = nullptr;   // raw parameters: data area + offset
    int64_t varNumber = 0;          // last variable of the expression (0: none)
    int64_t element = 0;
    uint8_t isRef = 0;
};

struct ArgState {
    uint32_t count = 0;
    std::array<uint8_t, kParamNumbers> paramSlot{};  // 0 = not given
    std::array<ArgSlot, kArgSlots> slots;
};

inline ArgState g_args;

// Where decoding finds the current instruction and the command table. The
// interpreter and the command table install these once.
struct ArgSources {
    InstructionArgs (*current)() = nullptr;
    // Kind (0 numeric, 1 string, 2 raw) and range code of parameter k of op;
    // false when the table does not describe it.
    bool (*param)(int op, int k, uint8_t* kind, uint8_t* range) = nullptr;
    std::string_view (*commandName)(int op) = nullptr;
    std::string_view (*paramName)(int op, int k) = nullptr;
    int32_t screenWidth = 640;   // range codes 25 and 26 (project's logical screen)
    int32_t screenHeight = 480;
};

inline ArgSources g_argSources;

// Names for reports: the command name of op and the name of its parameter k,
// from the sources above (the loaded command table when none is set for the
// command name; empty when nothing describes them).
std::string_view CmdName(int op);
std::string_view ParName(int op, int k);

// Decodes the current instruction's arguments for opcode op. 0, or -1 after a
// report (range violation, evaluation error, malformed record).
int DecodeArgs(int op);
// The CALL/RETURN variant: string parameters always use the fixed string
// evaluator whatever byte 2 holds.
int DecodeCallArgs(int op);
// The same over explicit records (tests, and the two entries above).
int DecodeArgsFrom(int op, const InstructionArgs& in, bool fixedStrings);

// Handler-side access.
inline bool ArgGiven(int k) { return k >= 0 && k < kParamNumbers && g_args.paramSlot[k] != 0; }
inline const ArgSlot& ArgOf(int k) { return g_args.slots[g_args.paramSlot[k]]; }
inline int64_t ArgInt(int k, int64_t fallback = 0) { return ArgGiven(k) ? ArgOf(k).value : fallback; }
inline std::string_view ArgText(int k) {
    if (!ArgGiven(k) || !ArgOf(k).text) return {};
    return {ArgOf(k).text.get(), ArgOf(k).textLength};
}

// Relative arguments: combines a property's current value with a parameter
// by its operator (= replaces, += adds, -= subtracts, *= multiplies, /=
// divides; /= 0 keeps the current value). Integer arithmetic wraps.
int64_t ApplyRelative(int op, int64_t current, int64_t value);
double ApplyRelative(int op, double current, double value);

// Range check of code 0..27 on a value; 0, or -1 after the report naming the
// command and parameter.
int CheckRange(int op, int k, int range, int64_t value);

}  // namespace nv

// The expression evaluator's stack machine and its operator routines.
//
// Numbers live on the integer stack in integer mode and while subscripts are
// being evaluated (whatever the mode), on the real stack in real mode; a slot's
// tag says whether it holds a text instead (the number of its text buffer).
// One routine per operator byte, chosen through a 256-entry table filled once.
#include "script/evaluator.h"

#include <array>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>

#include "base/bytes.h"
#include "base/sjis.h"
#include "core/report.h"
#include "script/sysvars.h"
#include "script/variables.h"

namespace nv {
namespace {

// Text values hold at most this many bytes so the terminating NUL always fits in a kTextBufferSize
// buffer; PushText and OpAdd cut longer texts to it with SjisTruncate, which avoids splitting a
// double-byte character.
constexpr int kTextMax = static_cast<int>(kTextBufferSize) - 1;  // bytes before the NUL

// One open array reference. OpArrayOpen pushes a placeholder at base, the subscripts follow it on
// the stack, and OpArrayClose reads them from base + 1 up to sp before putting the element's value
// back at base.
struct Frame {
    int base;        // stack position of the placeholder
    int64_t var;     // variable number
};

// The single evaluator state. Run resets sp, depth, nextText and the mode on every call, while the
// text buffers keep their allocations across runs. ints, reals and tags run in parallel by slot; a
// number sits in ints or reals depending on Real() when it was pushed.
struct EvalMachine {
    // The operators look only at realMode; modes 3 and 4 matter to the entry functions, which read
    // the bottom slot as text.
    int mode = 1;            // 1 integer, 2 real, 3 text/integer, 4 text/real
    bool realMode = false;   // mode 2 or 4
    int sp = 0;              // slots in use
    int depth = 0;           // open array references
    // Buffer numbers go upward from 1 and restart at each Run, so a tag of 0 can mean "number";
    // one run can create at most kEvalTextBuffers texts, since consumed buffers are not handed
    // back.
    int nextText = 1;        // next free text buffer number
    const uint8_t* operand = nullptr;
    uint32_t operandLen = 0;
    std::array<int64_t, kEvalStackSlots> ints{};
    std::array<double, kEvalStackSlots> reals{};
    std::array<uint16_t, kEvalStackSlots> tags{};     // 0 number, k text buffer k
    // Entry 0 is never used. The pointers point into g_textStore and are filled on first use by
    // NewText.
    std::array<char*, kEvalTextBuffers + 1> text{};    // buffers, index 1..1023
    std::array<uint16_t, kEvalTextBuffers + 1> textLen{};
    std::array<Frame, kEvalStackSlots> frames{};
    // RegisterEvaluator reserves kTextBufferSize bytes, so reading a system text does not
    // reallocate each time.
    std::string sysText;     // scratch for system-variable texts (capacity kept)
};

EvalMachine g;
// Owns the buffers whose raw pointers g.text holds; an entry stays allocated once created.
std::array<std::unique_ptr<char[]>, kEvalTextBuffers + 1> g_textStore;

using TokenFn = bool (*)();
// The token dispatch tables, indexed by token byte. The load-time table is the runtime one with
// the variable tokens replaced, so a load-time run stops at the first variable and marks the
// expression as not constant.
std::array<TokenFn, 256> g_runtimeOps{};
std::array<TokenFn, 256> g_loadOps{};
// Null until RegisterEvaluator runs; Run calls RegisterEvaluator when it is still null.
const std::array<TokenFn, 256>* g_ops = nullptr;

// Numbers go to the real stack only in real mode outside subscripts.
inline bool Real() { return g.realMode && g.depth == 0; }

// Reports with stop and returns false, so a token routine can end with return Fail(...); Run then
// sets g_evalOut.failed.
bool Fail(Msg code) {
    ScriptError(code, Then::Stop);
    return false;
}
bool Malformed() { return Fail(Msg::MalformedExpression); }
// Used for every stack, frame and text-buffer overflow in this file.
bool Capacity() { return Fail(Msg::UnknownOperator); }

// In real mode outside subscripts the integer is converted to double, otherwise it is stored as
// is; tag 0 marks the slot as a number. Only the array the mode uses is written.
inline bool PushInt(int64_t v) {
    if (g.sp >= kEvalStackSlots) return Capacity();
    if (Real()) g.reals[g.sp] = static_cast<double>(v);
    else g.ints[g.sp] = v;
    g.tags[g.sp] = 0;
    ++g.sp;
    return true;
}

// Where an integer is wanted (integer mode or inside a subscript), the real is converted with
// TruncToInt.
inline bool PushReal(double d) {
    if (g.sp >= kEvalStackSlots) return Capacity();
    if (Real()) g.reals[g.sp] = d;
    else g.ints[g.sp] = TruncToInt(d);
    g.tags[g.sp] = 0;
    ++g.sp;
    return true;
}

// Takes the next text buffer; null after a capacity report.
char* NewText(int* number) {
    // All buffer numbers of this run are taken.
    if (g.nextText > kEvalTextBuffers) {
        Capacity();
        return nullptr;
    }
    int k = g.nextText++;
    // A buffer is allocated only the first time its number is used; nothrow turns a failed
    // allocation into an OutOfMemory report instead of an exception.
    if (!g.text[k]) {
        g_textStore[k].reset(new (std::nothrow) char[kTextBufferSize]);
        if (!g_textStore[k]) {
            ScriptError(Msg::OutOfMemory, Then::Stop);
            return nullptr;
        }
        g.text[k] = g_textStore[k].get();
    }
    *number = k;
    return g.text[k];
}

// Copies s into a fresh text buffer and tags the new slot with that buffer's number; both number
// fields are zeroed, so a text slot never carries a stale number.
bool PushText(std::string_view s) {
    if (g.sp >= kEvalStackSlots) return Capacity();
    int k;
    char* b = NewText(&k);
    if (!b) return false;
    s = SjisTruncate(s, kTextMax);
    std::memcpy(b, s.data(), s.size());
    b[s.size()] = 0;
    g.textLen[k] = static_cast<uint16_t>(s.size());
    g.tags[g.sp] = static_cast<uint16_t>(k);
    g.ints[g.sp] = 0;
    g.reals[g.sp] = 0;
    ++g.sp;
    return true;
}

// Only meaningful when tags[i] is nonzero; tag 0 would read the unused buffer 0.
inline std::string_view SlotText(int i) {
    int k = g.tags[i];
    return {g.text[k], g.textLen[k]};
}

// Reads the operand's variable number (marker byte, u16).
inline bool VarOperand(int64_t* v) {
    // Byte 0 of the operand is a marker and bytes 1-2 hold the variable number; a shorter operand
    // is malformed.
    if (g.operandLen < 3) return Malformed();
    *v = LoadU16(g.operand + 1);
    return true;
}

// Variables of 1000 and above must have been declared.
bool CheckUserVariable(int64_t v) {
    // System variables (below kFirstUserVariable) pass here; PushVariable handles their missing or
    // invalid elements itself.
    if (v < kFirstUserVariable) return true;
    const VariableRecord* r = FindVariable(v);
    if (!r || r->type == kVarUndeclared) {
        ScriptError(Msg::UndeclaredVariable, Then::Stop, {v});
        return false;
    }
    return true;
}

// Pushes element e of v (e already checked) in the current mode.
bool PushVariable(int64_t v, int64_t e) {
    // User variables are read straight from g_vars.records; the caller has already checked the
    // element (0 for a plain 'H', a computed index for ')').
    if (v >= kFirstUserVariable) {
        const VariableRecord& r = g_vars.records[v];
        switch (r.type) {
        case kVarInteger:
            return PushInt(r.ints[e]);
        case kVarReal:
            return PushReal(r.reals[e]);
        case kVarText:
            return PushText(r.texts[e]);
        default:
            ScriptError(Msg::UndeclaredVariable, Then::Stop, {v});
            return false;
        }
    }
    // For system variables, an element that ValidElement rejects reads as 0, 0.0 or an empty text
    // rather than reporting; a type with no case pushes integer 0.
    switch (VariableType(v)) {
    case kVarInteger:
        return PushInt(ValidElement(v, e) ? ReadSystemInteger(v, e) : 0);
    case kVarReal:
        return PushReal(ValidElement(v, e) ? ReadSystemReal(v, e) : 0.0);
    case kVarText:
        // Cleared first so an invalid element pushes an empty text, not the previous read.
        g.sysText.clear();
        if (ValidElement(v, e)) ReadSystemText(v, e, g.sysText);
        return PushText(g.sysText);
    default:
        return PushInt(0);
    }
}

// Records the most recent variable token for the evaluator's caller, which reads it from
// g_evalOut.last after the run; isRef is 1 only for 'v' tokens.
inline void SetLast(int64_t v, int64_t e, uint8_t ref) {
    g_evalOut.last.number = v;
    g_evalOut.last.element = e;
    g_evalOut.last.isRef = ref;
    g_evalOut.last.found = 1;
}

// ---- operand tokens --------------------------------------------------------

bool OpText() {  // 'M': quote, text, quote
    // The literal is decoded straight into the new buffer; DecodeTextLiteral stops at
    // kTextBufferSize - 1 bytes, so b[n] stays inside the buffer.
    if (g.sp >= kEvalStackSlots) return Capacity();
    int k;
    char* b = NewText(&k);
    if (!b) return false;
    const size_t n = DecodeTextLiteral({g.operand, g.operandLen}, b);
    b[n] = 0;
    g.textLen[k] = static_cast<uint16_t>(n);
    g.tags[g.sp] = static_cast<uint16_t>(k);
    g.ints[g.sp] = 0;
    g.reals[g.sp] = 0;
    ++g.sp;
    return true;
}

// Number tokens are sign-extended from their width: a 'B' operand byte 0xFF pushes -1, and a 'W'
// operand 0xFFFF pushes -1 too.
bool OpByte() {  // 'B'
    if (g.operandLen < 1) return Malformed();
    return PushInt(static_cast<int8_t>(g.operand[0]));
}
bool OpWord() {  // 'W'
    if (g.operandLen < 2) return Malformed();
    return PushInt(static_cast<int16_t>(LoadU16(g.operand)));
}
bool OpInt32() {  // 'I'
    if (g.operandLen < 4) return Malformed();
    return PushInt(static_cast<int32_t>(LoadU32(g.operand)));
}
bool OpInt64() {  // 'L'
    if (g.operandLen < 8) return Malformed();
    // Two 32-bit reads, with the low half first.
    uint64_t v = LoadU32(g.operand) | (static_cast<uint64_t>(LoadU32(g.operand + 4)) << 32);
    return PushInt(static_cast<int64_t>(v));
}
bool OpFloat() {  // 'F'
    if (g.operandLen < 8) return Malformed();
    // The 8 bytes are assembled like an 'L' operand and then copied bitwise into a double.
    uint64_t bits = LoadU32(g.operand) | (static_cast<uint64_t>(LoadU32(g.operand + 4)) << 32);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return PushReal(d);
}

bool OpVariable() {  // 'H'
    int64_t v;
    if (!VarOperand(&v)) return false;
    // While declaring, a top-level variable token only names the variable being declared: there is
    // no declaration check and nothing is pushed. Inside subscripts the variable is read normally.
    if (g_evalOut.declaring && g.depth == 0) {
        g_evalOut.declared = v;
        SetLast(v, 0, 0);
        return true;
    }
    if (!CheckUserVariable(v)) return false;
    SetLast(v, 0, 0);
    return PushVariable(v, 0);
}

// Opens an array reference: a zeroed placeholder slot is pushed and a frame remembers where it is.
// The subscripts are evaluated onto the stack after it until ')'.
bool OpArrayOpen() {  // 'V'
    int64_t v;
    if (!VarOperand(&v)) return false;
    // A top-level array being declared may not exist yet, so it skips the declaration check.
    if (!(g_evalOut.declaring && g.depth == 0) && !CheckUserVariable(v)) return false;
    // Frames share the stack's slot limit.
    if (g.sp >= kEvalStackSlots || g.depth >= kEvalStackSlots) return Capacity();
    g.frames[g.depth] = Frame{g.sp, v};
    g.ints[g.sp] = 0;
    g.reals[g.sp] = 0;
    g.tags[g.sp] = 0;
    ++g.sp;
    ++g.depth;
    return true;
}

// Closes the innermost array reference. A ')' with no open reference is malformed.
bool OpArrayClose() {  // ')'
    if (g.depth == 0) return Malformed();
    --g.depth;
    const Frame f = g.frames[g.depth];
    const int first = f.base + 1;
    const int n = g.sp - first;
    // Every subscript must be a number; a text subscript fails with TextNumberMix.
    for (int i = first; i < g.sp; ++i)
        if (g.tags[i]) return Fail(Msg::TextNumberMix);
    // When declaring at top level, the subscripts become the dimensions and the stack drops back
    // to the placeholder's position with nothing pushed, so a declaration leaves no value behind.
    if (g_evalOut.declaring && g.depth == 0) {
        if (n > kMaxDimensions) return Capacity();
        g_evalOut.dimCount = n;
        for (int j = 0; j < n; ++j) g_evalOut.dims[j] = g.ints[first + j];
        g_evalOut.declared = f.var;
        SetLast(f.var, 0, 0);
        g.sp = f.base;
        return true;
    }
    int64_t e = 0;
    const VariableRecord* r = FindVariable(f.var);
    if (f.var < kFirstUserVariable && (!r || r->type == kVarUndeclared)) {
        // A system variable the project did not declare: one subscript, the
        // component number; its owner checks the range.
        if (n != 1 || g.ints[first] < 0 || g.ints[first] >= kMaxElements)
            return Fail(Msg::SubscriptOutOfRange);
        e = g.ints[first];
    } else {
        // The element index is row-major: with dims {3, 4}, subscripts (2, 1) give e = 2 and then
        // 2 * 4 + 1 = 9. Casting to unsigned makes a negative subscript huge, so the same
        // comparison rejects it.
        if (!r || n > kMaxDimensions) return Fail(Msg::SubscriptOutOfRange);
        for (int j = 0; j < n; ++j) {
            // Subscripts beyond the declared dimensions must be 0.
            int64_t dim = j < r->dimCount ? r->dims[j] : 1;
            uint64_t s = static_cast<uint64_t>(g.ints[first + j]);
            if (dim <= 0 || s > static_cast<uint64_t>(dim - 1))
                return Fail(Msg::SubscriptOutOfRange);
            e = e * dim + static_cast<int64_t>(s);
        }
        // The final index is also checked against the variable's element count.
        if (e < 0 || e >= r->count) return Fail(Msg::SubscriptOutOfRange);
    }
    SetLast(f.var, e, 0);
    // The placeholder and the subscripts are dropped and the element's value takes the
    // placeholder's slot.
    g.sp = f.base;
    return PushVariable(f.var, e);
}

// A 'v' token marks the variable as a reference (isRef 1) and pushes 0 as its value; it has no
// declaration check.
bool OpReference() {  // 'v'
    int64_t v;
    if (!VarOperand(&v)) return false;
    if (g_evalOut.declaring && g.depth == 0) g_evalOut.declared = v;
    SetLast(v, 0, 1);
    return PushInt(0);
}

// Returns false without a report; Run still sets failed, and notConstant tells the caller why.
bool OpNotConstant() {  // variable tokens in the load-time variant
    g_evalOut.notConstant = 1;
    return false;
}

// ---- unary -----------------------------------------------------------------

bool OpNegate() {  // 'R'
    // The negation goes through unsigned arithmetic, so negating the most negative int64 wraps to
    // itself instead of being undefined.
    if (g.sp < 1) return Malformed();
    int t = g.sp - 1;
    if (g.tags[t]) return Fail(Msg::TextNumberMix);
    if (Real()) g.reals[t] = -g.reals[t];
    else g.ints[t] = static_cast<int64_t>(0 - static_cast<uint64_t>(g.ints[t]));
    return true;
}

// A number is formatted in the current mode and replaces its own slot: the slot is popped and
// PushText pushes the text into the same position.
bool OpToText() {  // 's'
    if (g.sp < 1) return Malformed();
    int t = g.sp - 1;
    if (g.tags[t]) return true;  // already a text
    char tmp[400];
    // FormatScriptReal returns 0 on failure, which gives an empty text.
    size_t len = Real() ? FormatScriptReal(g.reals[t], tmp) : FormatScriptInteger(g.ints[t], tmp);
    --g.sp;
    return PushText(std::string_view(tmp, len));
}

// A text with a dot becomes a real and any other number an integer, and then Push* converts it to
// the current mode: "2.5" in integer mode goes through TruncToInt.
bool OpToNumber() {  // 'i'
    if (g.sp < 1) return Malformed();
    int t = g.sp - 1;
    if (!g.tags[t]) return true;  // already a number
    bool isReal;
    int64_t iv;
    double rv;
    if (!ParseScriptNumber(SlotText(t), &isReal, &iv, &rv)) return Fail(Msg::NotANumber);
    --g.sp;
    return isReal ? PushReal(rv) : PushInt(iv);
}

// ---- binary ----------------------------------------------------------------

// Pops the right operand; both must be numbers. Leaves l = left slot index.
inline bool Numbers(int* l) {
    // The right operand is popped by lowering sp; its data is not cleared, so callers still read
    // it at l + 1.
    if (g.sp < 2) return Malformed();
    int r = g.sp - 1;
    if (g.tags[r] | g.tags[r - 1]) return Fail(Msg::TextNumberMix);
    g.sp = r;
    *l = r - 1;
    return true;
}

// Writes 1 or 0 into whichever array the current mode uses.
inline void SetBool(int l, bool b) {
    if (Real()) g.reals[l] = b ? 1.0 : 0.0;
    else g.ints[l] = b ? 1 : 0;
}

// Two texts are joined in the left operand's buffer, and the right text is cut to the room left:
// if the left already holds kTextMax - 2 bytes, at most 2 more are kept (fewer if that would split
// a double-byte character).
bool OpAdd() {  // '+'
    if (g.sp < 2) return Malformed();
    int r = g.sp - 1, l = r - 1;
    if (g.tags[l] && g.tags[r]) {
        int k = g.tags[l];
        std::string_view right = SlotText(r);
        size_t room = static_cast<size_t>(kTextMax - g.textLen[k]);
        right = SjisTruncate(right, room);
        std::memcpy(g.text[k] + g.textLen[k], right.data(), right.size());
        g.textLen[k] = static_cast<uint16_t>(g.textLen[k] + right.size());
        g.text[k][g.textLen[k]] = 0;
        g.sp = r;
        return true;
    }
    if (g.tags[l] || g.tags[r]) return Fail(Msg::TextNumberMix);
    g.sp = r;
    if (Real()) g.reals[l] += g.reals[r];
    else g.ints[l] = static_cast<int64_t>(static_cast<uint64_t>(g.ints[l]) + static_cast<uint64_t>(g.ints[r]));
    return true;
}

bool OpSub() {
    int l;
    if (!Numbers(&l)) return false;
    if (Real()) g.reals[l] -= g.reals[l + 1];
    else g.ints[l] = static_cast<int64_t>(static_cast<uint64_t>(g.ints[l]) - static_cast<uint64_t>(g.ints[l + 1]));
    return true;
}

bool OpMul() {
    int l;
    if (!Numbers(&l)) return false;
    if (Real()) g.reals[l] *= g.reals[l + 1];
    else g.ints[l] = static_cast<int64_t>(static_cast<uint64_t>(g.ints[l]) * static_cast<uint64_t>(g.ints[l + 1]));
    return true;
}

// Dividing by zero gives 0 in both modes instead of a report. An integer divisor of -1 is done as
// negation, so the most negative int64 divided by -1 wraps to itself rather than trapping.
bool OpDiv() {
    int l;
    if (!Numbers(&l)) return false;
    if (Real()) {
        double b = g.reals[l + 1];
        g.reals[l] = b == 0.0 ? 0.0 : g.reals[l] / b;
    } else {
        int64_t a = g.ints[l], b = g.ints[l + 1];
        if (b == 0) g.ints[l] = 0;
        else if (b == -1) g.ints[l] = static_cast<int64_t>(0 - static_cast<uint64_t>(a));
        else g.ints[l] = a / b;
    }
    return true;
}

// In integer mode a divisor of 0 or -1 gives 0; any other result takes the dividend's sign, so -7
// % 3 is -1.
bool OpRem() {
    int l;
    if (!Numbers(&l)) return false;
    if (Real()) return true;  // the right operand is dropped
    int64_t a = g.ints[l], b = g.ints[l + 1];
    g.ints[l] = (b == 0 || b == -1) ? 0 : a % b;
    return true;
}

// Two texts are equal when their bytes match exactly. The result overwrites the left slot as a
// number in both ints and reals with its tag cleared, so it reads correctly whichever mode is
// active.
bool CompareEqual(bool wantEqual) {
    if (g.sp < 2) return Malformed();
    int r = g.sp - 1, l = r - 1;
    if (g.tags[l] && g.tags[r]) {
        std::string_view a = SlotText(l), b = SlotText(r);
        bool eq = a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
        int64_t v = eq == wantEqual ? 1 : 0;
        g.tags[l] = 0;
        g.ints[l] = v;
        g.reals[l] = static_cast<double>(v);
        g.sp = r;
        return true;
    }
    if (g.tags[l] || g.tags[r]) return Fail(Msg::TextNumberMix);
    g.sp = r;
    bool eq = Real() ? g.reals[l] == g.reals[r] : g.ints[l] == g.ints[r];
    SetBool(l, eq == wantEqual);
    return true;
}
bool OpEq() { return CompareEqual(true); }
bool OpNe() { return CompareEqual(false); }

// Compares in the representation of the current mode and leaves 1 or 0 in the left slot.
template <typename Cmp>
inline bool Compare(Cmp cmp) {
    int l;
    if (!Numbers(&l)) return false;
    SetBool(l, Real() ? cmp(g.reals[l], g.reals[l + 1]) : cmp(g.ints[l], g.ints[l + 1]));
    return true;
}
bool OpGt() { return Compare([](auto a, auto b) { return a > b; }); }
bool OpLt() { return Compare([](auto a, auto b) { return a < b; }); }
bool OpGe() { return Compare([](auto a, auto b) { return a >= b; }); }
bool OpLe() { return Compare([](auto a, auto b) { return a <= b; }); }

template <typename Bit>
inline bool Bitwise(Bit bit) {
    int l;
    if (!Numbers(&l)) return false;
    if (!Real()) g.ints[l] = bit(g.ints[l], g.ints[l + 1]);
    return true;  // real mode: the right operand is dropped, the left kept
}
bool OpAnd() { return Bitwise([](int64_t a, int64_t b) { return a & b; }); }
bool OpOr() { return Bitwise([](int64_t a, int64_t b) { return a | b; }); }
bool OpXor() { return Bitwise([](int64_t a, int64_t b) { return a ^ b; }); }

// Both operands have already been evaluated; nothing is short-circuited.
bool OpLogicalAnd() {
    int l;
    if (!Numbers(&l)) return false;
    SetBool(l, Real() ? (g.reals[l] != 0.0 && g.reals[l + 1] != 0.0) : (g.ints[l] != 0 && g.ints[l + 1] != 0));
    return true;
}
bool OpLogicalOr() {
    int l;
    if (!Numbers(&l)) return false;
    SetBool(l, Real() ? (g.reals[l] != 0.0 || g.reals[l + 1] != 0.0) : (g.ints[l] != 0 || g.ints[l + 1] != 0));
    return true;
}

// A ',' separates subscripts or values and leaves the stack as it is.
bool OpSeparator() { return true; }
bool OpUnknown() { return Fail(Msg::UnknownOperator); }

// Every byte first maps to OpUnknown, so any token not listed reports UnknownOperator. The
// load-time table copies the runtime one and changes only the three variable tokens.
void FillTables() {
    for (auto& t : g_runtimeOps) t = OpUnknown;
    auto& o = g_runtimeOps;
    o['M'] = OpText;
    o['B'] = OpByte;
    o['W'] = OpWord;
    o['I'] = OpInt32;
    o['L'] = OpInt64;
    o['F'] = OpFloat;
    o['H'] = OpVariable;
    o['V'] = OpArrayOpen;
    o[')'] = OpArrayClose;
    o['v'] = OpReference;
    o['R'] = OpNegate;
    o['s'] = OpToText;
    o['i'] = OpToNumber;
    o['+'] = OpAdd;
    o['-'] = OpSub;
    o['*'] = OpMul;
    o['/'] = OpDiv;
    o['%'] = OpRem;
    o['='] = OpEq;
    o['!'] = OpNe;
    o['>'] = OpGt;
    o['<'] = OpLt;
    o['Z'] = OpGe;
    o['S'] = OpLe;
    o['A'] = OpAnd;
    o['O'] = OpOr;
    o['^'] = OpXor;
    o['&'] = OpLogicalAnd;
    o['|'] = OpLogicalOr;
    o[','] = OpSeparator;
    g_loadOps = g_runtimeOps;
    g_loadOps['H'] = OpNotConstant;
    g_loadOps['V'] = OpNotConstant;
    g_loadOps['v'] = OpNotConstant;
}

// The commonest expression in scripts, a declared integer variable and a whole
// number under one operator ("i + 1", "i == -1"), worked out in integer mode
// without the token loop. The result, the stack and the last-variable record
// are what the tokens would leave; any other shape returns false untouched.
bool RunVariableOpNumber(std::span<const uint8_t> code) {
    // Each token is a byte, a u16 operand length and the operand. This path expects an 'H' token
    // with a 3-byte operand (6 bytes), a number token, and an operator token with no operand: "i +
    // 1" with a 'B' number is 6 + 3 + 1 + 3 = 13 bytes, the smallest length accepted.
    const uint8_t* p = code.data();
    const size_t len = code.size();
    // 'H' with a 3-byte operand, a number token, an operator without operand.
    if (len < 6 + 3 + 1 + 3 || p[0] != 'H' || LoadU16(p + 1) != 3) return false;
    // The variable number is the 'H' operand's bytes 1-2, after its marker byte.
    const int64_t v = LoadU16(p + 4);
    if (v < kFirstUserVariable) return false;
    const VariableRecord* r = FindVariable(v);
    // Only declared integer variables with at least one element qualify; element 0 is read, as a
    // plain 'H' token reads it.
    if (!r || r->type != kVarInteger || r->count < 1) return false;
    const uint8_t* n = p + 6;
    const uint32_t m = LoadU16(n + 1);
    // The code must be exactly these three tokens; anything more goes to the token loop.
    if (len != 6 + 3 + size_t{m} + 3) return false;
    const uint8_t* x = n + 3;
    int64_t b;
    switch (n[0]) {
    case 'B': if (m != 1) return false; b = static_cast<int8_t>(x[0]); break;
    case 'W': if (m != 2) return false; b = static_cast<int16_t>(LoadU16(x)); break;
    case 'I': if (m != 4) return false; b = static_cast<int32_t>(LoadU32(x)); break;
    case 'L':
        if (m != 8) return false;
        b = static_cast<int64_t>(LoadU32(x) | (static_cast<uint64_t>(LoadU32(x + 4)) << 32));
        break;
    default: return false;
    }
    const uint8_t* o = x + m;
    if (LoadU16(o + 1) != 0) return false;
    const int64_t a = r->ints[0];
    const uint64_t ua = static_cast<uint64_t>(a), ub = static_cast<uint64_t>(b);
    int64_t result;
    // '/' and '%' are not handled here and fall to the default, so division and remainder always
    // run through the token loop.
    switch (o[0]) {
    case '+': result = static_cast<int64_t>(ua + ub); break;
    case '-': result = static_cast<int64_t>(ua - ub); break;
    case '*': result = static_cast<int64_t>(ua * ub); break;
    case '=': result = a == b; break;
    case '!': result = a != b; break;
    case '>': result = a > b; break;
    case '<': result = a < b; break;
    case 'Z': result = a >= b; break;
    case 'S': result = a <= b; break;
    case 'A': result = a & b; break;
    case 'O': result = a | b; break;
    case '^': result = a ^ b; break;
    case '&': result = a != 0 && b != 0; break;
    case '|': result = a != 0 || b != 0; break;
    default: return false;
    }
    // Leaves the stack as the token loop would: the result in slot 0, the right operand still in
    // slot 1 as Numbers leaves it, and sp at 1.
    g.ints[0] = result;
    g.tags[0] = 0;
    g.ints[1] = b;
    g.tags[1] = 0;
    g.sp = 1;
    g.operand = o + 3;
    g.operandLen = 0;
    SetLast(v, 0, 0);
    return true;
}

// Resets the state for mode `mode` and runs the code.
void Run(int mode, std::span<const uint8_t> code) {
    if (!g_ops) RegisterEvaluator();
    g.mode = mode;
    g.realMode = mode == 2 || mode == 4;
    g.sp = 0;
    g.depth = 0;
    g.nextText = 1;
    // The per-run outputs are cleared so a failed or short run cannot leave values from the
    // previous expression.
    g_evalOut.last = LastVariable{};
    g_evalOut.failed = 0;
    g_evalOut.notConstant = 0;
    g_evalOut.dimCount = 0;
    g_evalOut.declared = 0;
    // The shortcut is used only in integer mode with the runtime table, outside declarations, and
    // only while g_evalShortcuts is set.
    if (mode == 1 && g_ops == &g_runtimeOps && !g_evalOut.declaring && g_evalShortcuts && RunVariableOpNumber(code))
        return;
    const std::array<TokenFn, 256>& ops = *g_ops;
    const uint8_t* p = code.data();
    const size_t len = code.size();
    size_t pos = 0;
    while (pos < len) {
        // Every token needs its 3-byte header; 1 or 2 trailing bytes are malformed.
        if (len - pos < 3) {
            Malformed();
            g_evalOut.failed = 1;
            return;
        }
        uint32_t m = LoadU16(p + pos + 1);
        // The operand length must fit in the bytes that remain.
        if (m > len - pos - 3) {
            Malformed();
            g_evalOut.failed = 1;
            return;
        }
        g.operand = p + pos + 3;
        g.operandLen = m;
        // Dispatches on the token byte. A false return ends the run with failed set; the routine
        // has already reported, except OpNotConstant, which only marks notConstant.
        if (!ops[p[pos]]()) {
            g_evalOut.failed = 1;
            return;
        }
        pos += 3 + m;
    }
}

// The result is the bottom slot; extra slots left after separators are ignored. An empty stack or
// a text result gives 0 to the numeric entries.
inline bool BottomIsNumber() { return g.sp > 0 && g.tags[0] == 0; }

int64_t IntOfIntMode(std::span<const uint8_t> c) {
    Run(1, c);
    return BottomIsNumber() ? g.ints[0] : 0;
}
int64_t IntOfRealMode(std::span<const uint8_t> c) {
    Run(2, c);
    return BottomIsNumber() ? TruncToInt(g.reals[0]) : 0;
}
double RealOfIntMode(std::span<const uint8_t> c) {
    Run(1, c);
    return BottomIsNumber() ? static_cast<double>(g.ints[0]) : 0.0;
}
double RealOfRealMode(std::span<const uint8_t> c) {
    Run(2, c);
    return BottomIsNumber() ? g.reals[0] : 0.0;
}
// Copies the bottom slot's text, cut to out.size() - 1 bytes and always NUL-terminated: with a
// 4-byte out, "hello" gives "hel" and returns 3. A numeric or empty result gives an empty text.
size_t TextResult(std::span<char> out) {
    if (out.empty()) return 0;
    if (g.sp == 0 || g.tags[0] == 0) {
        out[0] = 0;
        return 0;
    }
    std::string_view s = SlotText(0);
    size_t n = s.size() < out.size() - 1 ? s.size() : out.size() - 1;
    std::memcpy(out.data(), s.data(), n);
    out[n] = 0;
    return n;
}
size_t TextOfIntMode(std::span<const uint8_t> c, std::span<char> out) {
    Run(3, c);
    return TextResult(out);
}
size_t TextOfRealMode(std::span<const uint8_t> c, std::span<char> out) {
    Run(4, c);
    return TextResult(out);
}

// Chosen for a type outside 1..4; Run is never called, so these set failed themselves.
int64_t IntBadType(std::span<const uint8_t>) {
    Malformed();
    g_evalOut.failed = 1;
    return 0;
}
double RealBadType(std::span<const uint8_t>) {
    Malformed();
    g_evalOut.failed = 1;
    return 0.0;
}
size_t TextBadType(std::span<const uint8_t>, std::span<char> out) {
    Malformed();
    g_evalOut.failed = 1;
    if (!out.empty()) out[0] = 0;
    return 0;
}

// The entry tables, by expression type (entry 0 is not a valid type).
using IntEntry = int64_t (*)(std::span<const uint8_t>);
using RealEntry = double (*)(std::span<const uint8_t>);
using TextEntry = size_t (*)(std::span<const uint8_t>, std::span<char>);
// Types 1 and 3 evaluate in integer mode, 2 and 4 in real mode. For a text result only type 4 runs
// in real mode (mode 4); types 1-3 run in mode 3.
constexpr std::array<IntEntry, 5> kIntEntries{IntBadType, IntOfIntMode, IntOfRealMode, IntOfIntMode,
                                              IntOfRealMode};
constexpr std::array<RealEntry, 5> kRealEntries{RealBadType, RealOfIntMode, RealOfRealMode,
                                                RealOfIntMode, RealOfRealMode};
constexpr std::array<TextEntry, 5> kTextEntries{TextBadType, TextOfIntMode, TextOfIntMode,
                                                TextOfIntMode, TextOfRealMode};

// Any type outside 1..4 selects entry 0, the bad-type routines.
inline size_t TypeIndex(int type) { return (type >= 1 && type <= 4) ? static_cast<size_t>(type) : 0; }

}  // namespace

// The operand's first byte is the quote character. Copying stops at the next unescaped quote, at
// the end of the operand, or at kMax bytes. Double-byte pairs are copied whole, so a trail byte
// equal to the quote or a backslash is not taken as one. The operand "a\qb" decodes to "aqb": the
// unknown escape's backslash is dropped and 'q' is copied.
size_t DecodeTextLiteral(std::span<const uint8_t> operand, char* out) {
    constexpr size_t kMax = kTextBufferSize - 1;
    const uint8_t* p = operand.data();
    const size_t m = operand.size();
    size_t n = 0;
    if (m == 0) return 0;
    const uint8_t q = p[0];
    size_t i = 1;
    while (i < m) {
        const uint8_t c = p[i];
        // A lead byte in the operand's last position has no partner and is handled as a single
        // byte.
        if (IsSjisLead(c) && i + 1 < m) {
            // A pair that does not fit whole ends the text, so a double-byte character is never
            // split.
            if (n + 2 > kMax) break;
            out[n++] = static_cast<char>(c);
            out[n++] = static_cast<char>(p[i + 1]);
            i += 2;
            continue;
        }
        if (c == '\\') {
            if (i + 1 >= m) break;  // a lone backslash at the end is dropped
            const uint8_t e = p[i + 1];
            char escaped = 0;
            if (e == 'n') escaped = '\n';
            else if (e == 't') escaped = '\t';
            else if (e == '\\') escaped = '\\';
            if (escaped) {
                if (n + 1 > kMax) break;
                out[n++] = escaped;
                i += 2;
            } else {
                ++i;  // the backslash is dropped; the next byte is handled normally
            }
            continue;
        }
        if (c == q) break;
        if (n + 1 > kMax) break;
        out[n++] = static_cast<char>(c);
        ++i;
    }
    return n;
}

// Reads a script text as a number: "0x" + 1..16 hex digits, or digits, '.'
// and '-' (a double-byte character ends the scan). False for anything else.
bool ParseScriptNumber(std::string_view s, bool* isReal, int64_t* iv, double* rv, bool stopAtDoubleByte) {
    *isReal = false;
    *iv = 0;
    *rv = 0;
    // Only a lowercase "0x" prefix is recognised; the digits may be either case. Sixteen digits
    // fill all 64 bits, so "0xFFFFFFFFFFFFFFFF" gives -1.
    if (s.size() >= 2 && s[0] == '0' && s[1] == 'x') {
        size_t digits = s.size() - 2;
        if (digits < 1 || digits > 16) return false;
        uint64_t v = 0;
        for (size_t i = 2; i < s.size(); ++i) {
            char c = s[i];
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else return false;
            v = (v << 4) | static_cast<uint64_t>(d);
        }
        *iv = static_cast<int64_t>(v);
        return true;
    }
    size_t end = 0;
    bool dot = false;
    // Any dot makes the text a real, and '-' is accepted at any position during this scan. With
    // stopAtDoubleByte, the scan ends at the first lead byte and the rest is ignored.
    for (; end < s.size(); ++end) {
        char c = s[end];
        if (stopAtDoubleByte && IsSjisLead(c)) break;
        if (c == '.') dot = true;
        else if (!((c >= '0' && c <= '9') || c == '-')) return false;
    }
    std::string_view num = s.substr(0, end);
    if (dot) {
        *isReal = true;
        double d = 0;
        // from_chars reads only the longest number it can: "1.2.3" gives 1.2. When nothing parses,
        // as with "-.", the result is 0.0 but the text still counts as a number.
        auto r = std::from_chars(num.data(), num.data() + num.size(), d);
        *rv = r.ec == std::errc() ? d : 0.0;
        return true;
    }
    // Decimal integer: optional minus, digits up to the first other byte;
    // wraps like 64-bit arithmetic.
    size_t i = 0;
    // Only a leading minus counts, and the digits stop at the first other byte: "12-3" gives 12.
    // An empty text gives 0 and true.
    bool neg = false;
    if (i < num.size() && num[i] == '-') {
        neg = true;
        ++i;
    }
    uint64_t v = 0;
    for (; i < num.size() && num[i] >= '0' && num[i] <= '9'; ++i) v = v * 10 + static_cast<uint64_t>(num[i] - '0');
    *iv = static_cast<int64_t>(neg ? 0 - v : v);
    return true;
}

size_t FormatScriptInteger(int64_t v, char* out) {
    // 32 bytes hold any int64 in decimal.
    auto r = std::to_chars(out, out + 32, v);
    return static_cast<size_t>(r.ptr - out);
}

size_t FormatScriptReal(double d, char* out) {
    // Fixed notation with six decimals, so 2.5 gives "2.500000"; 400 bytes hold the largest finite
    // double in fixed form. A conversion error gives length 0.
    auto r = std::to_chars(out, out + 400, d, std::chars_format::fixed, 6);
    return r.ec == std::errc() ? static_cast<size_t>(r.ptr - out) : 0;
}

// Runs once; it picks the table from g_evalVariant as it stands at that moment.
void RegisterEvaluator() {
    if (g_ops) return;
    FillTables();
    g_ops = g_evalVariant == EvalVariant::LoadTime ? &g_loadOps : &g_runtimeOps;
    g.sysText.reserve(kTextBufferSize);
}

// Switching variants later only swaps the active table; both tables are already filled.
void SetEvaluatorVariant(EvalVariant variant) {
    RegisterEvaluator();
    g_evalVariant = variant;
    g_ops = variant == EvalVariant::LoadTime ? &g_loadOps : &g_runtimeOps;
}

// Dispatches on the expression type through the entry tables.
int64_t EvaluateInteger(int type, std::span<const uint8_t> code) { return kIntEntries[TypeIndex(type)](code); }
double EvaluateReal(int type, std::span<const uint8_t> code) { return kRealEntries[TypeIndex(type)](code); }
// Always evaluates in real mode, whatever the expression's type; StoreCallValues uses it for real
// call values.
double EvaluateRealMode(std::span<const uint8_t> code) { return RealOfRealMode(code); }
size_t EvaluateText(int type, std::span<const uint8_t> code, std::span<char> out) {
    return kTextEntries[TypeIndex(type)](code, out);
}

}  // namespace nv

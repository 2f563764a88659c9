// Argument decoding and range checks.
#include "script/arguments.h"

#include <new>

#include "base/bytes.h"
#include "core/report.h"
#include "script/command_table.h"
#include "script/evaluator.h"
#include "script/expr_forms.h"

namespace nv {
namespace {

struct RangeRule {
    int64_t min;
    int64_t max;
};

// Codes 3..24 and 27: bounds; 25/26 take the screen size, 1/2 have no maximum.
constexpr RangeRule kRanges[28] = {
    {0, 0},     {0, 0},     {1, 0},      {0, 1},     {0, 2},     {0, 3},       {1, 3},
    {0, 4},     {1, 8},     {0, 15},     {0, 18},    {0, 256},   {1, 256},     {0, 512},
    {0, 1024},  {1, 1024},  {128, 1024}, {0, 2048},  {1, 2048},  {0, 8192},    {1, 8192},
    {16, 8192}, {128, 8192}, {-1, 16777215}, {0, 16777215}, {0, 0}, {0, 0},   {0, 3},
};

}  // namespace

std::string_view CmdName(int op) {
    return g_argSources.commandName ? g_argSources.commandName(op) : CommandName(op);
}
std::string_view ParName(int op, int k) {
    return g_argSources.paramName ? g_argSources.paramName(op, k) : std::string_view{};
}

bool RecordCode(const InstructionArgs& in, const ArgRecord& r, std::span<const uint8_t>* code) {
    if (r.offset > in.data.size() || r.size > in.data.size() - r.offset) {
        *code = {};
        return false;
    }
    *code = in.data.subspan(r.offset, r.size);
    return true;
}

int CheckRange(int op, int k, int range, int64_t value) {
    if (range <= 0 || range > 27) return 0;
    switch (range) {
    case 1:
    case 2: {
        int64_t min = range == 1 ? 0 : 1;
        if (value < min)
            return ScriptError(Msg::ValueBelowMinimum, Then::Stop,
                               {CmdName(op), ParName(op, k), value, min});
        return 0;
    }
    case 27:
        if (value < 0)
            return ScriptError(Msg::NegativeValue, Then::Stop,
                               {CmdName(op), ParName(op, k), value});
        if (value >= 4)
            return ScriptError(Msg::ValueAboveMaximum, Then::Stop,
                               {CmdName(op), ParName(op, k), value, 3});
        return 0;
    default:
        break;
    }
    int64_t min = kRanges[range].min, max = kRanges[range].max;
    if (range == 25) max = static_cast<int64_t>(g_argSources.screenWidth) - 1;
    if (range == 26) max = static_cast<int64_t>(g_argSources.screenHeight) - 1;
    // Only the low 32 bits take part, compared unsigned after subtracting the
    // minimum, so a negative value fails a range that starts at 0.
    uint32_t low = static_cast<uint32_t>(static_cast<uint64_t>(value));
    uint32_t span = static_cast<uint32_t>(max - min);
    if (max >= min && static_cast<uint32_t>(low - static_cast<uint32_t>(min)) <= span) return 0;
    switch (range) {
    case 23:
        return ScriptError(Msg::NotAColourOrMinusOne, Then::Stop,
                           {CmdName(op), ParName(op, k), value});
    case 24:
        return ScriptError(Msg::NotAColour, Then::Stop, {CmdName(op), ParName(op, k), value});
    default:
        return ScriptError(Msg::ValueOutOfRange, Then::Stop,
                           {CmdName(op), ParName(op, k), value, min, max});
    }
}

int DecodeArgsFrom(int op, const InstructionArgs& in, bool fixedStrings) {
    // Only the parameters of the last decode can be in the map (a slot's
    // parameter is stored before its map entry), so those are cleared rather
    // than all hundred entries for every command.
    for (uint32_t i = 1; i <= g_args.count; ++i) g_args.paramSlot[g_args.slots[i].param] = 0;
    g_args.count = 0;
    if (in.count > kArgSlots - 1 || (in.count > 0 && !in.records))
        return ScriptError(Msg::MalformedArguments, Then::Stop);
    g_args.count = in.count;
    for (uint32_t i = 1; i <= in.count; ++i) {
        const ArgRecord r = ReadArgRecord(in.records + (i - 1) * kArgRecordBytes);
        ArgSlot& s = g_args.slots[i];
        if (r.param >= kParamNumbers) return ScriptError(Msg::MalformedArguments, Then::Stop);
        s.param = r.param;
        s.type = r.type;
        s.op = r.op;
        s.size = r.size;
        s.offset = r.offset;
        s.value = 0;
        s.textLength = 0;
        s.raw = nullptr;
        s.varNumber = 0;
        s.element = 0;
        s.isRef = 0;
        s.form = in.forms ? &in.forms[i - 1] : nullptr;
        g_args.paramSlot[r.param] = static_cast<uint8_t>(i);
        uint8_t kind = 0, range = 0;
        if (!g_argSources.param || !g_argSources.param(op, r.param, &kind, &range)) {
            kind = 0;
            range = 0;
        }
        // A raw parameter is a place in the data area, and block commands
        // keep jump targets in its length field: only its offset must lie in
        // the area (its code view is empty when the length does not fit).
        if (!RecordCode(in, r, &s.code) && (kind != 2 || r.offset > in.data.size()))
            return ScriptError(Msg::MalformedArguments, Then::Stop);
        switch (kind) {
        case 1: {
            if (!s.text) {
                s.text.reset(new (std::nothrow) char[kTextBufferSize]);
                if (!s.text) return ScriptError(Msg::OutOfMemory, Then::Stop);
            }
            const int type = fixedStrings ? 3 : r.type;
            const std::span<char> out(s.text.get(), kTextBufferSize);
            s.textLength = s.form ? FormText(*s.form, type, out) : EvaluateText(type, s.code, out);
            break;
        }
        case 2:
            s.raw = in.data.data() + r.offset;
            continue;
        default:
            s.value = s.form ? FormInteger(*s.form, r.type) : EvaluateInteger(r.type, s.code);
            break;
        }
        s.varNumber = g_evalOut.last.number;
        s.element = g_evalOut.last.element;
        s.isRef = g_evalOut.last.isRef;
        if (g_evalOut.failed) return -1;  // reported by the evaluator
        // Range codes describe numbers; a string parameter has none to check.
        if (kind == 0 && CheckRange(op, r.param, range, s.value) != 0) return -1;
    }
    return 0;
}

int DecodeArgs(int op) {
    if (!g_argSources.current) return DecodeArgsFrom(op, InstructionArgs{}, false);
    return DecodeArgsFrom(op, g_argSources.current(), false);
}

int DecodeCallArgs(int op) {
    if (!g_argSources.current) return DecodeArgsFrom(op, InstructionArgs{}, true);
    return DecodeArgsFrom(op, g_argSources.current(), true);
}

int64_t ApplyRelative(int op, int64_t current, int64_t value) {
    uint64_t c = static_cast<uint64_t>(current), v = static_cast<uint64_t>(value);
    switch (op) {
    case 1:
        return static_cast<int64_t>(c + v);
    case 2:
        return static_cast<int64_t>(c - v);
    case 3:
        return static_cast<int64_t>(c * v);
    case 4:
        if (value == 0) return current;
        if (value == -1) return static_cast<int64_t>(0 - c);
        return current / value;
    default:
        return value;
    }
}

double ApplyRelative(int op, double current, double value) {
    switch (op) {
    case 1:
        return current + value;
    case 2:
        return current - value;
    case 3:
        return current * value;
    case 4:
        return value == 0.0 ? current : current / value;
    default:
        return value;
    }
}

}  // namespace nv

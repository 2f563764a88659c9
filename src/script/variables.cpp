// The variable store: records, declarations, element access.
#include "script/variables.h"

#include <new>

#include "base/bytes.h"
#include "core/report.h"
#include "script/evaluator.h"
#include "script/sysvars.h"

namespace nv {
namespace {

// Shared by every system variable without a text record, so a view GetText returned for one is
// overwritten by the next such read.
std::string g_sysTextScratch;  // system texts of variables without text storage

// The types that accept SetInteger and SetReal.
bool SetsInteger(uint8_t type) { return type == kVarInteger || type == kVarReal; }

// A declaration record's fixed part.
struct Declaration {
    uint8_t scope = 0;
    uint16_t file = 0;
    uint16_t number = 0;
    uint8_t type = 0;
    uint8_t dimCount = 0;
    int64_t dims[kMaxDimensions] = {};
    int64_t ival = 0;
    double rval = 0;
    std::span<const uint8_t> textCode;
};

// Reads one declaration; false when the image ends inside it or it is not a
// record this runtime can size (type outside 1..3, more than 8 dimensions).
bool ReadDeclaration(ByteReader& r, Declaration* d) {
    // Layout: scope byte, 16-bit file, 16-bit number, type byte, dimension count byte, one 32-bit
    // size per dimension, then the initial value by type.
    d->scope = r.u8();
    d->file = r.u16();
    d->number = r.u16();
    d->type = r.u8();
    d->dimCount = r.u8();
    // Checked before the size loop so dims is never written past its 8 entries.
    if (r.failed || d->dimCount > kMaxDimensions) return false;
    // A zero size is read as is and left for FillVariable to report.
    for (int j = 0; j < d->dimCount; ++j) d->dims[j] = r.u32();
    switch (d->type) {
    case kVarInteger:
        d->ival = r.i64();
        break;
    case kVarReal:
        d->rval = r.f64();
        break;
    case kVarText: {
        // A text value is a 16-bit length followed by that many bytes of code, evaluated when the
        // declaration is applied.
        uint16_t len = r.u16();
        d->textCode = r.bytes(len);
        break;
    }
    default:
        return false;
    }
    // Any short read along the way leaves failed set.
    return !r.failed;
}

}  // namespace

void AllocateVariables(uint32_t maxNumber) {
    // Cleared first so that resize builds every record fresh instead of keeping old ones;
    // maxNumber + 1 makes numbers 0..maxNumber valid.
    g_vars.records.clear();
    g_vars.records.resize(static_cast<size_t>(maxNumber) + 1);
}

void SetDeclarationImage(std::vector<uint8_t> image) { g_vars.declarations = std::move(image); }

int ApplyDeclarations(int fileIndex) {
    if (g_vars.declarations.empty()) return 0;
    ByteReader r(g_vars.declarations);
    // The record count sits at byte 8; the bytes before it are not read here.
    r.seek(8);
    uint16_t count = r.u16();
    if (r.failed) return SystemError(Msg::MalformedDeclarations, Then::Stop);
    char text[kTextBufferSize];
    for (uint32_t i = 0; i < count; ++i) {
        Declaration d;
        if (!ReadDeclaration(r, &d)) return SystemError(Msg::MalformedDeclarations, Then::Stop);
        // Checked before scope, so a number beyond the table stops the load whatever file it
        // belongs to.
        if (d.number >= g_vars.records.size())
            return SystemError(Msg::DeclarationBeyondVariables, Then::Stop, {d.number});
        // Example: fileIndex -1 takes scope 1 records only; fileIndex 3 takes scope 2 records with
        // file 3. Other scope values never apply.
        bool applies = (fileIndex == -1 && d.scope == 1) ||
                       (d.scope == 2 && fileIndex >= 0 && d.file == static_cast<uint32_t>(fileIndex));
        if (!applies) continue;
        size_t len = 0;
        // Other types pass length 0, so the unfilled buffer is never read.
        if (d.type == kVarText) len = EvaluateFixedText(d.textCode, text);
        if (FillVariable(d.number, d.type, std::span<const int64_t>(d.dims, d.dimCount), d.ival, d.rval,
                         std::string_view(text, len)) != 0)
            return -1;
    }
    return 0;
}

int FillVariable(int64_t v, uint8_t type, std::span<const int64_t> dims, int64_t ival, double rval,
                 std::string_view text) {
    VariableRecord* rec = FindVariable(v);
    if (!rec) return ScriptError(Msg::UndeclaredVariable, Then::Stop, {v});
    if (type < kVarInteger || type > kVarText || dims.size() > kMaxDimensions)
        return ScriptError(Msg::WrongVariableType, Then::Stop);
    // Every dimension must be at least 1: a product of negative sizes could
    // otherwise look valid and open subscripts to any value.
    int64_t count = 1;
    // Empty dims leave count 1, a scalar. Each factor is at most 4000000 and count is checked
    // after every product, so at most 4000000 × 4000000 = 1.6e13 is ever formed, well inside
    // int64.
    for (int64_t d : dims) {
        if (d <= 0) return ScriptError(Msg::NoElements, Then::Stop);
        if (d > kMaxElements) return ScriptError(Msg::TooManyElements, Then::Stop, {kMaxElements});
        count *= d;
        if (count > kMaxElements)
            return ScriptError(Msg::TooManyElements, Then::Stop, {kMaxElements});
    }
    // The record is emptied and marked undeclared before allocating, so an out-of-memory report
    // leaves it undeclared rather than half built.
    rec->ints = {};
    rec->reals = {};
    rec->texts = {};
    rec->type = kVarUndeclared;
    rec->count = 0;
    rec->dimCount = 0;
    rec->dims.fill(0);
    try {
        switch (type) {
        case kVarInteger:
            rec->ints.assign(static_cast<size_t>(count), ival);
            break;
        case kVarReal:
            rec->reals.assign(static_cast<size_t>(count), rval);
            break;
        default:
            rec->texts.assign(static_cast<size_t>(count), std::string(text));
            break;
        }
    } catch (const std::bad_alloc&) {
        return ScriptError(Msg::OutOfMemory, Then::Stop);
    }
    rec->type = type;
    rec->count = count;
    rec->dimCount = static_cast<uint8_t>(dims.size());
    // Each size is at most 4000000, so it fits int32.
    for (size_t j = 0; j < dims.size(); ++j) rec->dims[j] = static_cast<int32_t>(dims[j]);
    return 0;
}

uint8_t VariableType(int64_t v) {
    const VariableRecord* r = FindVariable(v);
    // A declared record's type wins; otherwise system numbers fall back to the registered type.
    if (r && r->type != kVarUndeclared) return r->type;
    if (v >= 0 && v < kFirstUserVariable) return SystemVariableAt(v).type;
    return kVarUndeclared;
}

bool ValidElement(int64_t v, int64_t e) {
    const VariableRecord* r = FindVariable(v);
    // For a declared record, e must lie in 0..count-1.
    if (r && r->type != kVarUndeclared) return e >= 0 && e < r->count;
    if (v >= 0 && v < kFirstUserVariable) return e >= 0 && e < kMaxElements;
    return false;
}

int64_t GetInteger(int64_t v, int64_t e) {
    if (!ValidElement(v, e)) return 0;
    // System variables are always read through their hooks, even when they have a declared record.
    if (v < kFirstUserVariable) return ReadSystemInteger(v, e);
    const VariableRecord& r = g_vars.records[v];
    if (r.type == kVarInteger) return r.ints[e];
    // A real is truncated toward zero; a text element reads 0.
    if (r.type == kVarReal) return TruncToInt(r.reals[e]);
    return 0;
}

double GetReal(int64_t v, int64_t e) {
    if (!ValidElement(v, e)) return 0.0;
    if (v < kFirstUserVariable) return ReadSystemReal(v, e);
    const VariableRecord& r = g_vars.records[v];
    if (r.type == kVarInteger) return static_cast<double>(r.ints[e]);
    if (r.type == kVarReal) return r.reals[e];
    return 0.0;
}

std::string_view GetText(int64_t v, int64_t e) {
    if (!ValidElement(v, e)) return {};
    VariableRecord* r = FindVariable(v);
    if (v < kFirstUserVariable) {
        // With a text record, the computed text is stored into that element and the view points
        // there.
        if (r && r->type == kVarText) {
            ReadSystemText(v, e, r->texts[e]);
            return r->texts[e];
        }
        ReadSystemText(v, e, g_sysTextScratch);
        return g_sysTextScratch;
    }
    // r is not null here: ValidElement accepts a number from 1000 up only when it has a record.
    if (r->type == kVarText) return r->texts[e];
    return {};
}

int SetInteger(int64_t v, int64_t e, int64_t value) {
    // Only user numbers outside the table report; a negative number goes on to ValidElement, which
    // turns it into a quiet no-op.
    if (!FindVariable(v) && v >= kFirstUserVariable)
        return ScriptError(Msg::UndeclaredVariable, Then::Stop, {v});
    // The index is checked before the type, so an invalid index on a text variable returns 0
    // without a report.
    if (!ValidElement(v, e)) return 0;
    uint8_t type = VariableType(v);
    if (!SetsInteger(type)) return ScriptError(Msg::WrongVariableType, Then::Stop);
    if (v < kFirstUserVariable) {
        // A read-only system variable ignores the write.
        if (IsWritableSystemVariable(v)) WriteSystemInteger(v, e, value);
        return 0;
    }
    VariableRecord& r = g_vars.records[v];
    if (type == kVarInteger) r.ints[e] = value;
    else r.reals[e] = static_cast<double>(value);
    return 0;
}

int SetReal(int64_t v, int64_t e, double value) {
    if (!FindVariable(v) && v >= kFirstUserVariable)
        return ScriptError(Msg::UndeclaredVariable, Then::Stop, {v});
    if (!ValidElement(v, e)) return 0;
    uint8_t type = VariableType(v);
    if (!SetsInteger(type)) return ScriptError(Msg::WrongVariableType, Then::Stop);
    if (v < kFirstUserVariable) {
        // A real system variable takes nothing; only an integer one gets the truncated value.
        if (IsWritableSystemVariable(v) && type == kVarInteger) WriteSystemInteger(v, e, TruncToInt(value));
        return 0;
    }
    VariableRecord& r = g_vars.records[v];
    if (type == kVarInteger) r.ints[e] = TruncToInt(value);
    else r.reals[e] = value;
    return 0;
}

int SetText(int64_t v, int64_t e, std::string_view text) {
    if (!FindVariable(v) && v >= kFirstUserVariable)
        return ScriptError(Msg::UndeclaredVariable, Then::Stop, {v});
    if (!ValidElement(v, e)) return 0;
    if (VariableType(v) != kVarText) return ScriptError(Msg::WrongVariableType, Then::Stop);
    if (v < kFirstUserVariable) {
        if (IsWritableSystemVariable(v)) WriteSystemText(v, e, text);
        return 0;
    }
    try {
        // The element's buffer is kept and grows only when the text does not fit.
        g_vars.records[v].texts[e].assign(text);
    } catch (const std::bad_alloc&) {
        return ScriptError(Msg::OutOfMemory, Then::Stop);
    }
    return 0;
}

}  // namespace nv

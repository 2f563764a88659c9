// The variable store: numbered, typed array variables.
//
// The compiler numbers every variable of the project (global and file-local
// alike) and declares its type, dimensions and initial value in
// "nvbin\nvv.nbn". The runtime keeps one VariableRecord per number 0..V (V from
// the project header). Numbers below 1000 are system variables: their values
// are computed by the engine on each read (script/sysvars.h); their records
// only carry the declared type and dimensions.
//
// Element access checks the element index first: an invalid index makes reads
// give 0, 0.0 or the empty text and makes writes do nothing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nv {

enum VarType : uint8_t {
    kVarUndeclared = 0,
    kVarInteger = 1,
    kVarReal = 2,
    kVarText = 3,
};

inline constexpr int kMaxDimensions = 8;
inline constexpr int64_t kMaxElements = 4000000;
inline constexpr int kFirstUserVariable = 1000;

struct VariableRecord {
    uint8_t type = kVarUndeclared;
    uint8_t dimCount = 0;                       // 0 for a scalar
    std::array<int32_t, kMaxDimensions> dims{};  // the first dimCount entries are used
    int64_t count = 0;                           // element count (1 for a scalar)
    std::vector<int64_t> ints;                   // kVarInteger
    std::vector<double> reals;                   // kVarReal
    // kVarText: each element owns its buffer; a buffer grows to fit and is
    // never shrunk (std::string keeps its capacity on shorter assignments).
    std::vector<std::string> texts;
};

struct VariableTable {
    std::vector<VariableRecord> records;  // V + 1 records, by number
    std::vector<uint8_t> declarations;    // "nvbin\nvv.nbn", kept for the run
};

inline VariableTable g_vars;

// Start-up: V + 1 empty records (drops every previous record).
void AllocateVariables(uint32_t maxNumber);

// Keeps the declaration file image for the run (start-up; later script-file
// loads apply that file's local declarations from it).
void SetDeclarationImage(std::vector<uint8_t> image);

// Applies declarations from the kept image: fileIndex -1 applies every global
// (scope 1) record; a file index applies the file-local (scope 2) records of
// that file. 0, or -1 after a report (900070 for a number beyond V, 900071
// for a malformed image; both stop).
int ApplyDeclarations(int fileIndex);

// The record of variable v, or null when v is outside the table.
inline VariableRecord* FindVariable(int64_t v) {
    return (v >= 0 && static_cast<uint64_t>(v) < g_vars.records.size()) ? &g_vars.records[v]
                                                                         : nullptr;
}

// FindVariable for the 16-bit numbers of the argument forms, on the paths
// every instruction takes. Compares byte offsets: the record count itself
// costs a division by the record's size, which is not a power of two.
inline VariableRecord* FindVariable16(uint16_t v) {
    VariableRecord* first = g_vars.records.data();
    const size_t bytes = static_cast<size_t>(reinterpret_cast<const char*>(std::to_address(g_vars.records.end())) -
                                             reinterpret_cast<const char*>(first));
    return size_t{v} * sizeof(VariableRecord) < bytes ? first + v : nullptr;
}

// Declares variable v with `type` and dimensions (empty span = scalar) and sets
// every element to the initial value of its type (ival, rval or text). 0, or -1
// after a report: 101100 (more than 4000000 elements), 101110 (zero or
// negative count), 108010 (v outside the table), 100010 (out of memory).
int FillVariable(int64_t v, uint8_t type, std::span<const int64_t> dims, int64_t ival, double rval,
                 std::string_view text);

// Element access for commands. v < 1000 reads and writes system variables
// through their registered hooks.
int64_t GetInteger(int64_t v, int64_t e);
double GetReal(int64_t v, int64_t e);
// The text of element e. For a system variable the text is computed and also
// stored into the element when the record has one. The view stays valid until
// the element (or that system variable's scratch text) changes.
std::string_view GetText(int64_t v, int64_t e);

// The value type of variable v: the declared type, or for an undeclared system
// variable the type its owner registered.
uint8_t VariableType(int64_t v);

// True when e addresses an element of v (for an undeclared system variable:
// any e in 0..kMaxElements-1; its owner checks the rest).
bool ValidElement(int64_t v, int64_t e);

// Setters: 0, or -1 after a report. An invalid element index does nothing
// (returns 0). SetInteger/SetReal on a text variable and SetText on a number
// report 101140 (stop). SetReal truncates toward zero into an integer
// variable (NaN gives 0, out-of-range values saturate).
int SetInteger(int64_t v, int64_t e, int64_t value);
int SetReal(int64_t v, int64_t e, double value);
int SetText(int64_t v, int64_t e, std::string_view text);
inline int SetTextBytes(int64_t v, int64_t e, const char* bytes, size_t length) {
    return SetText(v, e, std::string_view(bytes, length));
}

// Real -> integer as everywhere in the scripts: toward zero; NaN gives 0 and
// values beyond the 64-bit range saturate.
inline int64_t TruncToInt(double d) {
    if (!(d == d)) return 0;
    if (d >= 9223372036854775807.0) return INT64_MAX;
    if (d <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(d);
}

}  // namespace nv

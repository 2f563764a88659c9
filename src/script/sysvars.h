// System variables (numbers 0..999): values computed by the engine on each read.
//
// Each number belongs to the subsystem that owns its state (the clock, the
// interpreter, input, windows, ...). The owner registers read (and, for the
// few writable numbers, write) routines for its numbers once at start-up; a
// number nobody registered reads as 0, 0.0 or the empty text. Registering a
// number again replaces its routines.
//
// The element index selects a component (a date field, a timer, a CALL
// position, ...). Getters receive it unchecked when the project did not declare
// the variable, so they check it themselves.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace nv {

inline constexpr int kSystemVariableCount = 1000;

using SysIntGetter = int64_t (*)(int64_t element);
using SysRealGetter = double (*)(int64_t element);
using SysTextGetter = void (*)(int64_t element, std::string& out);  // out is cleared first
using SysIntSetter = void (*)(int64_t element, int64_t value);
using SysTextSetter = void (*)(int64_t element, std::string_view value);

struct SystemVariable {
    uint8_t type = 0;  // kVarInteger / kVarReal / kVarText; 0 = nobody registered it
    SysIntGetter getInt = nullptr;
    SysRealGetter getReal = nullptr;
    SysTextGetter getText = nullptr;
    SysIntSetter setInt = nullptr;
    SysTextSetter setText = nullptr;
};

void RegisterSystemInteger(int number, SysIntGetter get, SysIntSetter set = nullptr);
void RegisterSystemReal(int number, SysRealGetter get);
void RegisterSystemText(int number, SysTextGetter get, SysTextSetter set = nullptr);

// The routines of a number (an empty record for an unregistered number or one
// outside 0..999).
const SystemVariable& SystemVariableAt(int64_t number);

// Numbers that LET may assign: 15, 85..88, 100, 112..382 (integers) and 90, 91,
// 96, 99 (texts). Assigning another system variable reports 101150.
bool IsWritableSystemVariable(int64_t number);

// Reads of a system variable in the value type the caller needs (converted
// from the registered type; an unregistered number gives 0 / 0.0 / "").
int64_t ReadSystemInteger(int64_t number, int64_t element);
double ReadSystemReal(int64_t number, int64_t element);
// Fills `out` (cleared first).
void ReadSystemText(int64_t number, int64_t element, std::string& out);

// Writes through the owner's setter; a writable number without a registered
// setter ignores the value.
void WriteSystemInteger(int64_t number, int64_t element, int64_t value);
void WriteSystemText(int64_t number, int64_t element, std::string_view value);

// Clock sources of the runtime's own time variables (0 and 1); null uses the
// system layer's millisecond clock and the local wall-clock time. Replaceable
// so that a headless run with a fixed clock reads fixed values.
struct ScriptClock {
    uint32_t (*nowMs)() = nullptr;             // the millisecond clock
    void (*localTime)(int64_t fields[8]) = nullptr;  // year, month, day, weekday, h, m, s, ms
};

inline ScriptClock g_scriptClock;

uint32_t ScriptNowMs();  // g_scriptClock.nowMs, else the system layer's clock

// Registers the numbers the script runtime itself defines: 0 (date and time),
// 1 (element 0 the millisecond clock; the interpreter re-registers it with its
// timers), 5..7 (memory), 10 (pi), 49 (999), 76 (470), 95 (one-byte text of the
// element index), 98 (path base for task names, empty). Called at start-up
// before the owners of other numbers register theirs.
void RegisterScriptSystemVariables();

// Forgets every registration (tests).
void ResetSystemVariables();

}  // namespace nv

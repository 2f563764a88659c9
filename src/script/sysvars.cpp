// The system-variable registry and the numbers the script runtime defines.
#include "script/sysvars.h"

#include <unistd.h>

#include <array>
#include <chrono>
#include <ctime>

#include "script/variables.h"
#include "sys/sys_ops.h"

namespace nv {
namespace {

// One record per number 0..999, value-initialised so that every slot starts with type 0 and all
// routines null, which the readers treat as unregistered.
std::array<SystemVariable, kSystemVariableCount> g_sysvars{};
// Returned by SystemVariableAt for numbers outside the table, so callers always get a record to
// inspect rather than a null pointer.
const SystemVariable kNone{};

// Null for a number outside 0..kSystemVariableCount-1, so the Register functions ignore such
// numbers silently.
inline SystemVariable* Slot(int number) {
    return (number >= 0 && number < kSystemVariableCount) ? &g_sysvars[number] : nullptr;
}

// ---- the runtime's own numbers --------------------------------------------

void DefaultLocalTime(int64_t f[8]) {
    using namespace std::chrono;
    // One instant feeds both the broken-down fields and the milliseconds, so field 7 belongs to
    // the second in f[6].
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    // tm_year counts from 1900 and tm_mon from 0, hence the adjustments below; tm_wday is 0 for
    // Sunday.
    localtime_r(&t, &tm);
    f[0] = tm.tm_year + 1900;
    f[1] = tm.tm_mon + 1;
    f[2] = tm.tm_mday;
    f[3] = tm.tm_wday;
    f[4] = tm.tm_hour;
    f[5] = tm.tm_min;
    f[6] = tm.tm_sec;
    // Milliseconds within the current second, 0..999, taken from the epoch count.
    f[7] = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
}

// Element e picks one of the eight fields in the order DefaultLocalTime fills them, so e = 1 gives
// the month 1..12. An element outside 0..7 reads 0 without calling any clock.
int64_t ReadDateTime(int64_t e) {  // 0
    if (e < 0 || e > 7) return 0;
    int64_t f[8] = {};
    (g_scriptClock.localTime ? g_scriptClock.localTime : DefaultLocalTime)(f);
    return f[e];
}

// Only element 0 has a value here; every other element reads 0.
int64_t ReadClock(int64_t e) {  // 1: element 0; the interpreter adds the timers
    return e == 0 ? static_cast<int64_t>(ScriptNowMs()) : 0;
}

// Physical memory in bytes and the load in percent, as the system reports them.
int64_t ReadTotalMemory(int64_t) {  // 5
    // sysconf returns -1 when a value is unavailable, so either failure gives 0 instead of a
    // negative product; the product is formed in 64 bits.
    long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? static_cast<int64_t>(pages) * size : 0;
}
int64_t ReadAvailableMemory(int64_t) {  // 7
    long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? static_cast<int64_t>(pages) * size : 0;
}
// The used share in percent, by integer division: with 8 GiB total and 2 GiB available, 2*100/8 =
// 25 and the result is 75. A total of 0 reads 0 instead of dividing by zero.
int64_t ReadMemoryLoad(int64_t) {  // 6
    int64_t total = ReadTotalMemory(0);
    if (total <= 0) return 0;
    return 100 - ReadAvailableMemory(0) * 100 / total;
}

double ReadPi(int64_t) { return 3.141592653589793; }             // 10
int64_t Read999(int64_t) { return 999; }                          // 49
int64_t ReadFormatVersion(int64_t) { return 470; }                // 76
// One byte whose value is the element; an element outside 0..255 leaves out empty.
void ReadByteText(int64_t e, std::string& out) {                  // 95
    if (e >= 0 && e <= 255) out.push_back(static_cast<char>(e));
}
void ReadTaskPathBase(int64_t, std::string&) {}                   // 98: always empty

}  // namespace

// The script clock's override wins when it is set, so a fixed clock replaces the system layer's
// clock for every caller.
uint32_t ScriptNowMs() {
    if (g_scriptClock.nowMs) return g_scriptClock.nowMs();
    return g_sys.clock.nowMs();
}

// Replaces the whole record, so registering a number again as integer drops any real or text
// routines it had.
void RegisterSystemInteger(int number, SysIntGetter get, SysIntSetter set) {
    if (SystemVariable* s = Slot(number)) *s = SystemVariable{kVarInteger, get, nullptr, nullptr, set, nullptr};
}
void RegisterSystemReal(int number, SysRealGetter get) {
    if (SystemVariable* s = Slot(number)) *s = SystemVariable{kVarReal, nullptr, get, nullptr, nullptr, nullptr};
}
void RegisterSystemText(int number, SysTextGetter get, SysTextSetter set) {
    if (SystemVariable* s = Slot(number)) *s = SystemVariable{kVarText, nullptr, nullptr, get, nullptr, set};
}

const SystemVariable& SystemVariableAt(int64_t number) {
    return (number >= 0 && number < kSystemVariableCount) ? g_sysvars[number] : kNone;
}

// A fixed list, independent of what is registered: a listed number with no setter still passes,
// and the Write functions then ignore the value.
bool IsWritableSystemVariable(int64_t n) {
    return n == 15 || (n >= 85 && n <= 88) || n == 100 || (n >= 112 && n <= 382) || n == 90 || n == 91 ||
           n == 96 || n == 99;
}

int64_t ReadSystemInteger(int64_t number, int64_t element) {
    const SystemVariable& s = SystemVariableAt(number);
    switch (s.type) {
    case kVarInteger:
        return s.getInt ? s.getInt(element) : 0;
    case kVarReal:
        // A real registration read as an integer goes through TruncToInt.
        return s.getReal ? TruncToInt(s.getReal(element)) : 0;
    default:
        return 0;
    }
}

double ReadSystemReal(int64_t number, int64_t element) {
    const SystemVariable& s = SystemVariableAt(number);
    switch (s.type) {
    case kVarInteger:
        return s.getInt ? static_cast<double>(s.getInt(element)) : 0.0;
    case kVarReal:
        return s.getReal ? s.getReal(element) : 0.0;
    default:
        return 0.0;
    }
}

// Clearing first means that a non-text registration or a null getter yields an empty out, and a
// getter starts from an empty string.
void ReadSystemText(int64_t number, int64_t element, std::string& out) {
    out.clear();
    const SystemVariable& s = SystemVariableAt(number);
    if (s.type == kVarText && s.getText) s.getText(element, out);
}

// Writes go only by the setter pointer; no type, range or writability check is made here.
void WriteSystemInteger(int64_t number, int64_t element, int64_t value) {
    const SystemVariable& s = SystemVariableAt(number);
    if (s.setInt) s.setInt(element, value);
}

void WriteSystemText(int64_t number, int64_t element, std::string_view value) {
    const SystemVariable& s = SystemVariableAt(number);
    if (s.setText) s.setText(element, value);
}

// Each call overwrites these ten slots. An owner that registers one of these numbers afterwards,
// as the interpreter does for 1, replaces the entry.
void RegisterScriptSystemVariables() {
    RegisterSystemInteger(0, ReadDateTime);
    RegisterSystemInteger(1, ReadClock);
    RegisterSystemInteger(5, ReadTotalMemory);
    RegisterSystemInteger(6, ReadMemoryLoad);
    RegisterSystemInteger(7, ReadAvailableMemory);
    RegisterSystemReal(10, ReadPi);
    RegisterSystemInteger(49, Read999);
    RegisterSystemInteger(76, ReadFormatVersion);
    RegisterSystemText(95, ReadByteText);
    RegisterSystemText(98, ReadTaskPathBase);
}

// Puts every slot back to type 0 with null routines; RegisterScriptSystemVariables must run again
// before any number reads nonzero.
void ResetSystemVariables() { g_sysvars.fill(SystemVariable{}); }

}  // namespace nv

// Small helpers shared by the handlers of the interpreter's own commands
// (control flow, tasks, waits): raw access to the current instruction's
// argument records and checked jumps.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/bytes.h"
#include "script/interp.h"
#include "script/script_file.h"

namespace nv {

// Argument record r (by position) of the running instruction, or null when
// the instruction has fewer records.
inline uint8_t* CurrentRecord(int r) {
    const ScriptTask* task = g_interp.task;
    const int32_t i = g_interp.index;
    const ScriptInstruction& in = task->file->code[i];
    if (r < 0 || r >= in.argCount) return nullptr;
    return in.args + kArgRecordSize * r;
}

// The length field of a record: a jump target in the records of block commands.
inline uint32_t RecordLength(const uint8_t* rec) { return rec ? LoadU32(rec + 4) : 0; }

// Evaluates a record with the integer evaluator of its expression type. False
// after a report (missing record, code outside the data area, evaluation error).
bool EvalRecordInteger(const uint8_t* rec, int64_t* out);

// Evaluates a record with the fixed string evaluator. False after a report.
bool EvalRecordText(const uint8_t* rec, std::string& out);

// Moves the running task to `target` in its current file. False after a
// report (a target past the end of the file).
inline bool JumpTo(ScriptTask* task, int64_t target) {
    if (!CheckJumpTarget(*task->file, target)) return false;
    task->index = static_cast<int32_t>(target);
    return true;
}
inline bool JumpTo(int64_t target) { return JumpTo(g_interp.task, target); }

// Moves `task` to the label's instruction, loading and switching to the
// label's file when needed. False after a report.
bool JumpToLabel(ScriptTask* task, int label);

}  // namespace nv

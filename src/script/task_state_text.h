// The task state text: a task's complete control state (block stacks, call
// stack, position and script file) as a text, written by TASK_INFO and read
// back by TASK. Saved games store script positions this way.
//
// After the 8 signature bytes 1..8, numbers are letters: each 4-bit nibble n
// becomes 'a' + n, most significant first (a byte is 2 letters, a 32-bit value
// 8). Then come the source file name's length and its bytes as they are.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "script/task.h"

namespace nv {

// The part of a task the text carries.
struct TaskStateSnapshot {
    int ifDepth = 0;
    std::array<IfLevel, kMaxBlockDepth> ifs{};
    int callDepth = 0;
    std::array<CallLevel, kMaxBlockDepth> calls{};
    int loopDepth = 0;
    std::array<LoopLevel, kMaxBlockDepth> loops{};
    std::array<uint8_t, 2> reserved{};
    uint32_t messagePos = 0;
    int32_t index = 0;
    std::string sourceName;  // at most 262 bytes are used
};

// Appends the state text of `task` (with its current file's source name).
void EncodeTaskState(const ScriptTask& task, std::string_view sourceName, std::string& out);

// Parses a state text. 0, or -1 when it is not one: wrong signature, a
// non-letter where a number belongs, a depth beyond the stacks, or a text
// that ends early. `out` is complete only on success.
int DecodeTaskState(std::string_view text, TaskStateSnapshot* out);

// Applies a parsed state to a task (the fields the text carries; calls'
// lines are not in the text and become 0).
void ApplyTaskState(const TaskStateSnapshot& state, ScriptTask* task);

}  // namespace nv

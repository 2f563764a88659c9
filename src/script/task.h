// Script tasks: the cooperative threads of control of the scripts, and the
// task tree they live in.
//
// A task is the payload of a node of the task tree (a NamedNode tree with its
// own root). Each task has its instruction position, its IF/LOOP block stacks,
// a call stack with the values passed by CALL and RETURN, and its waits.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/named_tree.h"
#include "script/command_table.h"

namespace nv {

struct ScriptFile;

inline constexpr int kMaxBlockDepth = 64;   // IF, LOOP and call stacks
inline constexpr int kCallValueCount = 10;  // positions 1..10 of CALL/RETURN

struct IfLevel {
    uint8_t loopDepth = 0;   // LOOP depth at entry
    uint32_t ifIndex = 0;    // index of the IF instruction
    uint32_t endTarget = 0;  // index of its IF_END
};

struct CallLevel {
    uint8_t ifDepth = 0;       // depths of the caller at the call
    uint8_t loopDepth = 0;
    uint32_t returnIndex = 0;  // instruction after the CALL
    uint16_t returnFile = 0;
    uint32_t callLine = 0;     // source line of the CALL
};

struct LoopLevel {
    uint8_t ifDepth = 0;     // IF depth at entry
    uint32_t bodyStart = 0;  // first instruction of the body
    uint32_t endTarget = 0;  // index of its LOOP_END
    int64_t counter = 0;     // 1..count while running
    int64_t count = 0;       // -1 = endless
};

// Values passed by CALL or RETURN; index 0 is position 1.
struct CallValues {
    std::array<int64_t, kCallValueCount> ints{};
    std::array<double, kCallValueCount> reals{};
    std::array<std::string, kCallValueCount> texts{};
    std::array<uint8_t, kCallValueCount> given{};
    // Positions from `stored` on are clear (all four fields), so storing a
    // call's values clears only what an earlier call left.
    uint8_t stored = 0;

    void Clear(int pos) {
        ints[pos] = 0;
        reals[pos] = 0.0;
        texts[pos].clear();
        given[pos] = 0;
    }
};

// The values of call level `level` (0..63) in one of a task's value tables,
// growing it to hold that level.
inline CallValues& CallValuesAt(std::vector<CallValues>& table, int level) {
    if (table.size() <= static_cast<size_t>(level)) table.resize(static_cast<size_t>(level) + 1);
    return table[static_cast<size_t>(level)];
}

struct ScriptTask {
    uint64_t lastStep = 0;     // step-pass counter at the last visit
    uint8_t system = 0;        // 1 only for "SYSTEM"
    uint8_t messageWait = 0;   // blocked by MESSAGE_END until its text is shown
    uint8_t removed = 0;       // unlinked by RemoveTask; never runs again

    int8_t ifDepth = 0;        // A: IF level a lives in ifs[a - 1]
    std::array<IfLevel, kMaxBlockDepth> ifs{};
    int8_t callDepth = 0;      // D: call level d lives in calls[d - 1]
    std::array<CallLevel, kMaxBlockDepth> calls{};
    // Indexed by call level 0..63: callParams[D] are the values of the
    // current call, returnValues[D] those the last RETURN passed to level D.
    // Grown on first use (CallValuesAt), so a task that calls nothing stays small.
    std::vector<CallValues> callParams;
    std::vector<CallValues> returnValues;
    int8_t loopDepth = 0;      // B: LOOP level b lives in loops[b - 1]
    std::array<LoopLevel, kMaxBlockDepth> loops{};

    // Start parameters set by TASK (positions 1..10 at index 0..9).
    std::array<int64_t, kCallValueCount> startInts{};
    std::array<double, kCallValueCount> startReals{};
    std::array<std::string, kCallValueCount> startTexts{};

    std::array<uint32_t, 2> messagePos{};  // copied by MESSAGE_END
    std::array<uint8_t, 2> reserved{};     // kept only by the task state text
    std::array<uint8_t, 2> enable{1, 1};   // runs only while both are nonzero

    int32_t waitFrames = 0;
    uint32_t waitUntil = 0;                // absolute ms; 0 = none

    int32_t index = 0;                     // next instruction
    // The current script file and its handler arrays (cached from the file).
    ScriptFile* file = nullptr;
    const CommandHandler* handlers[2] = {nullptr, nullptr};
    uint16_t fileIndex = 0;
};

struct TaskTree {
    NamedNode* root = nullptr;    // carries a task record too
    NamedNode* system = nullptr;  // the "SYSTEM" task node
};

inline TaskTree g_tasks;

// The task record of a task-tree node (null for a node without one).
inline ScriptTask* TaskOf(const NamedNode* node) {
    return node && node->payloadKind == PayloadKind::Task ? static_cast<ScriptTask*>(node->payload)
                                                         : nullptr;
}

// Creates the task tree: the root, the group "" and the task "SYSTEM" (both
// priority 100, SYSTEM with its system flag). Deletes an existing tree first.
void CreateTaskTree();

// Deletes the whole task tree and its records.
void DestroyTaskTree();

// A fresh task record on `node` (both enable bytes 1, everything else zero).
ScriptTask* AttachTask(NamedNode* node);

// Points the task at file f (loaded) at instruction `index`: caches the
// file's handler arrays. The caller has loaded and checked both.
void SwitchTaskFile(ScriptTask* task, ScriptFile* file);

// Unlinks a task node from the tree. Its record is kept until the tree is
// destroyed (a handler of that task may still be running).
void RemoveTask(NamedNode* node);

// Frees the nodes RemoveTask unlinked. Only between passes (no handler runs).
void PurgeRemovedTasks();

}  // namespace nv

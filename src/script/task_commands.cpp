// TASK, TASK_DELETE and TASK_INFO: creating, controlling, inspecting and
// deleting tasks by path, and the task state text round trip.
#include <algorithm>

#include "core/report.h"
#include "script/arguments.h"
#include "script/flow_commands.h"
#include "script/handler_util.h"
#include "script/labels.h"
#include "script/opcodes.h"
#include "script/project_tables.h"
#include "script/task_state_text.h"
#include "script/variables.h"

namespace nv {

namespace {

// TASK parameters.
constexpr int kTaskPath = 0, kTaskEnableA = 1, kTaskEnableB = 2, kTaskPriority = 3;
// Start integers occupy parameters 4..13 and start reals 14..23, one for each position 1..10.
constexpr int kTaskStartInts = 4, kTaskStartReals = 14;
constexpr int kTaskLabel = 34, kTaskState = 35, kTaskRestep = 37;

// Result of ResolveTask: either the running task (current) or a normalised path; for a group path,
// node stays null.
struct TaskTarget {
    NamedNode* node = nullptr;  // null when the task does not exist
    std::string path;           // normalised ("" for the current task)
    bool group = false;         // the path names a group
    bool current = false;       // no path: the running task
};

// The node of a normalised path, without reporting missing folders: asking
// about a task that does not exist is not an error.
NamedNode* FindTaskNode(std::string_view path) {
    // Walks one path segment per step from the root. Every segment but the last must be a group
    // and the last a leaf, so "a/b" finds group a and then leaf b. A null from FindChild ends the
    // loop.
    NamedNode* node = g_tasks.root;
    while (node && !path.empty()) {
        const size_t slash = path.find('/');
        const bool last = slash == std::string_view::npos;
        node = FindChild(node, path.substr(0, slash), last ? NodeKind::Leaf : NodeKind::Group);
        path = last ? std::string_view{} : path.substr(slash + 1);
    }
    // An empty path leaves node at the root, which is not a task target, so it reads as missing.
    return node == g_tasks.root ? nullptr : node;
}

// Resolves parameter 0. False after a reported path error.
bool ResolveTask(TaskTarget* out) {
    // With no path the target is the running task; its node is whatever g_interp.node holds,
    // possibly null.
    if (!ArgGiven(kTaskPath)) {
        out->node = g_interp.node;
        out->current = true;
        return true;
    }
    // NormalizePath writes the normalised text into out->path; a group result skips the lookup, so
    // node stays null.
    const int kind = NormalizePath(ArgText(kTaskPath), "", true, out->path);
    if (kind == kPathError) return false;
    out->group = kind == kPathGroup;
    if (!out->group) out->node = FindTaskNode(out->path);
    return true;
}

// Priority from parameter 3 applied to `base`: = sets, += adds; -=, *= and /=
// never go below 1; /= 0 keeps the value.
int64_t RelativePriority(int64_t base) {
    const ArgSlot& arg = ArgOf(kTaskPriority);
    const int64_t v = arg.value;
    switch (arg.op) {
        // Unsigned arithmetic wraps instead of overflowing a signed value, and the result is taken
        // as wrapped.
        case 1: return static_cast<int64_t>(static_cast<uint64_t>(base) + static_cast<uint64_t>(v));
        case 2: return std::max<int64_t>(1, static_cast<int64_t>(static_cast<uint64_t>(base) - static_cast<uint64_t>(v)));
        case 3: return std::max<int64_t>(1, static_cast<int64_t>(static_cast<uint64_t>(base) * static_cast<uint64_t>(v)));
        case 4:
            if (v == 0) return base;
            // Dividing INT64_MIN by -1 would overflow, so -1 negates instead, with INT64_MIN
            // mapped to INT64_MAX; any positive base therefore ends at 1.
            if (v == -1) return std::max<int64_t>(1, base == INT64_MIN ? INT64_MAX : -base);
            // Division truncates toward zero, so base 7 /= 2 gives 3; a result below 1 is raised
            // to 1.
            return std::max<int64_t>(1, base / v);
        default: return v;
    }
}

// Restores a task from a state text; loads and switches its file. False
// after a report.
bool RestoreTaskState(ScriptTask* task, std::string_view text) {
    TaskStateSnapshot state;
    // Decoding into a local snapshot leaves the task untouched when the text is rejected.
    if (DecodeTaskState(text, &state) != 0) {
        SystemError(Msg::StoredFormatInvalid, Then::Stop);
        return false;
    }
    int file = -1;
    const auto& names = g_project.scripts.names;
    // Takes the first project script whose name matches sourceName apart from ASCII letter case;
    // the loop stops at that first match.
    for (size_t f = 0; f < names.size() && file < 0; ++f) {
        const std::string& n = names[f];
        if (n.size() == state.sourceName.size() &&
            std::equal(n.begin(), n.end(), state.sourceName.begin(), [](char a, char b) {
                // Only A..Z are folded, so every other byte must match exactly.
                auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
                return lower(a) == lower(b);
            }))
            file = static_cast<int>(f);
    }
    if (file < 0) {
        SystemError(Msg::TaskScriptNotFound, Then::Stop, {CommandName(kOpTask), state.sourceName});
        return false;
    }
    // LoadScriptFile's failure ends the restore here without a further report.
    if (!LoadScriptFile(file)) return false;
    ScriptFile* loaded = LoadedScriptFile(file);
    // The position must lie inside its file; block targets are checked when
    // they are jumped to.
    if (state.index < 0 || static_cast<uint32_t>(state.index) > loaded->count) {
        SystemError(Msg::StoredFormatInvalid, Then::Stop);
        return false;
    }
    // Applied only after every check has passed, so a rejected text never leaves a partly applied
    // state.
    ApplyTaskState(state, task);
    // The handler cache is refreshed only when the file changed; SwitchTaskFile takes the index
    // and handlers from the loaded file.
    if (task->file != loaded) SwitchTaskFile(task, loaded);
    return true;
}

}  // namespace

int HandleTask() {
    if (DecodeArgs(kOpTask)) return -1;
    const std::string_view name = CommandName(kOpTask);
    TaskTarget target;
    if (!ResolveTask(&target)) return -1;
    if (target.group) return ScriptError(Msg::GroupAsTaskName, Then::Stop, {name, target.path});
    NamedNode* node = target.node;

    // A new task starts from priority 1, so "+= 5" for a missing task gives 6.
    int64_t priority = node ? node->priority : 1;
    if (ArgGiven(kTaskPriority)) {
        priority = RelativePriority(priority);
        // An existing node's priority is changed here, before the label is looked up, so it stays
        // changed even if the label lookup later fails.
        if (node) ChangePriority(node, priority);
    }
    // A missing task can only be created, and creating one needs a label.
    if (!node && !ArgGiven(kTaskLabel))
        return ScriptError(Msg::NoSuchTask, Then::Stop, {name, target.path});

    if (ArgGiven(kTaskLabel)) {
        const std::string_view labelName = ArgText(kTaskLabel);
        const int label = FindLabel(labelName);
        if (label < 0) return ScriptError(Msg::LabelNotFound, Then::Stop, {labelName});
        if (!node) {
            // The new node gets the priority computed above.
            node = CreateLeafNode(g_tasks.root, target.path, false, priority);
            if (!node) return -1;
            AttachTask(node);
        }
        ScriptTask* task = TaskOf(node);
        if (!JumpToLabel(task, label)) return -1;
        // Every labelled TASK rewrites all ten start positions: integers and reals that were not
        // given become 0, and every text is emptied.
        for (int p = 0; p < kCallValueCount; ++p) {
            task->startInts[p] = ArgGiven(kTaskStartInts + p) ? ArgOf(kTaskStartInts + p).value : 0;
            // Decoded as integers, then converted: a fraction is lost.
            task->startReals[p] = ArgGiven(kTaskStartReals + p)
                                      ? static_cast<double>(ArgOf(kTaskStartReals + p).value)
                                      : 0.0;
            task->startTexts[p].clear();
        }
    }
    ScriptTask* task = TaskOf(node);
    // Covers a node found by path that carries no task record.
    if (!task) return ScriptError(Msg::NoSuchTask, Then::Stop, {name, target.path});
    // Only the low 8 bits of the value are kept, so 256 stores 0, and a zero enable byte keeps the
    // task from running.
    if (ArgGiven(kTaskEnableA)) task->enable[0] = static_cast<uint8_t>(ArgOf(kTaskEnableA).value);
    if (ArgGiven(kTaskEnableB)) task->enable[1] = static_cast<uint8_t>(ArgOf(kTaskEnableB).value);
    // A state text is applied after the label, so its position overrides the one JumpToLabel set.
    if (ArgGiven(kTaskState) && !RestoreTaskState(task, ArgText(kTaskState))) return -1;
    // A re-step request applies the priority once more, from where the task
    // stands now: "+= 10" with it moves a task by 20.
    if (ArgGiven(kTaskRestep)) {
        g_interp.restep = 1;
        if (ArgGiven(kTaskPriority)) ChangePriority(node, RelativePriority(node->priority));
    }
    return 0;
}

int HandleTaskDelete() {
    if (DecodeArgs(kOpTaskDelete)) return -1;
    const std::string_view name = CommandName(kOpTaskDelete);
    TaskTarget target;
    if (!ResolveTask(&target)) return -1;
    NamedNode* node = target.node;
    // SYSTEM is refused both by node and by path text, so the path is refused even when the lookup
    // found nothing.
    if (node == g_tasks.system || (!target.current && target.path == "SYSTEM"))
        return ScriptError(Msg::DeleteSystemTask, Then::Stop, {name});
    if (!node) return ScriptError(Msg::NoSuchTask, Then::Stop, {name, target.path});
    // The running task is recognised by its node or by an equal name; for it the handler returns
    // -1 instead of 0 after unlinking.
    const bool self = node == g_interp.node || (g_interp.node && node->name == g_interp.node->name);
    RemoveTask(node);
    return self ? -1 : 0;
}

int HandleTaskInfo() {
    if (DecodeArgs(kOpTaskInfo)) return -1;
    TaskTarget target;
    if (!ResolveTask(&target)) return -1;
    // Parameter 1 is the output variable; without it there is nothing to store.
    if (!ArgGiven(1)) return 0;
    const int64_t v = ArgOf(1).varNumber, e = ArgOf(1).element;
    const NamedNode* node = target.node;
    const ScriptTask* task = TaskOf(node);
    if (!task) {
        // A missing task stores an empty text or 0, whichever suits the variable's type, so asking
        // about it is not an error.
        const int rc = VariableType(v) == kVarText ? SetText(v, e, {}) : SetInteger(v, e, 0);
        return rc ? -1 : 0;
    }
    const bool outer = task->callDepth > 0;
    // With calls on the stack, calls[0] holds the return file and CALL line of the outermost call;
    // otherwise the current file is used.
    const uint16_t outerFile = outer ? task->calls[0].returnFile : task->fileIndex;
    // For the running task the interpreter's index is used; for any other task the instruction
    // before index, which is its next instruction.
    const int64_t at = target.current || node == g_interp.node ? g_interp.index : task->index - 1;
    const int64_t line = task->file ? InstructionLine(*task->file, at) : 0;

    // The first selector given in this order decides and later ones are ignored; for example 9
    // wins over 8 when both are given.
    static const int kOrder[] = {2, 3, 4, 5, 6, 9, 8, 11, 12, 13, 16, 17, 18, 7, 10, 19};
    int selector = 0;
    for (int s : kOrder)
        if (ArgGiven(s)) {
            selector = s;
            break;
        }
    int rc = 0;
    switch (selector) {
        case 2: rc = SetInteger(v, e, 1); break;
        case 3: rc = SetInteger(v, e, task->enable[0]); break;
        case 4: rc = SetInteger(v, e, task->enable[1]); break;
        case 5: rc = SetInteger(v, e, node->priority); break;
        case 6: rc = SetText(v, e, ScriptSourceName(task->fileIndex)); break;
        case 9: rc = SetText(v, e, ScriptSourceName(outerFile)); break;
        case 8: rc = SetInteger(v, e, line); break;
        case 11: rc = SetInteger(v, e, outer ? task->calls[0].callLine : line); break;
        case 12: rc = SetInteger(v, e, task->messagePos[0]); break;
        case 13: rc = SetInteger(v, e, task->messagePos[1]); break;
        case 16: rc = SetInteger(v, e, task->ifDepth); break;
        case 17: rc = SetInteger(v, e, task->callDepth); break;
        case 18: rc = SetInteger(v, e, task->loopDepth); break;
        case 7: rc = SetInteger(v, e, task->fileIndex); break;
        case 10: rc = SetInteger(v, e, outerFile); break;
        case 19: {
            // A reused static buffer, cleared because EncodeTaskState appends.
            static std::string text;
            text.clear();
            EncodeTaskState(*task, ScriptSourceName(task->fileIndex), text);
            rc = SetText(v, e, text);
            break;
        }
        // With no selector given, nothing is stored and the command succeeds.
        default: break;
    }
    return rc ? -1 : 0;
}

}  // namespace nv

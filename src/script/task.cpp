/*
 * Manages the life of task records on task-tree nodes. AttachTask hangs a fresh ScriptTask on a
 * node. RemoveTask unlinks a node and queues it, and PurgeRemovedTasks frees the queued subtrees
 * between passes. CreateTaskTree builds the root, the unnamed group and SYSTEM, after tearing down
 * any old tree through DestroyTaskTree, which also clears the interpreter's current task and node.
 */
#include "script/task.h"

#include <vector>

#include "script/interp.h"
#include "script/script_file.h"

namespace nv {

namespace {

// Task nodes unlinked while a pass runs: the running handler may still use
// them, so they are freed only between passes (PurgeRemovedTasks).
std::vector<NamedNode*> g_removedTasks;

// Callback for DeleteNamedSubtree: it deletes the payload only when the node carries a task
// record, then leaves the node with no payload.
void ReleaseTask(NamedNode* node, void*) {
    if (node->payloadKind == PayloadKind::Task) delete static_cast<ScriptTask*>(node->payload);
    node->payload = nullptr;
    node->payloadKind = PayloadKind::None;
}

}  // namespace

ScriptTask* AttachTask(NamedNode* node) {
    auto* task = new ScriptTask();
    node->payload = task;
    node->payloadKind = PayloadKind::Task;
    return task;
}

void PurgeRemovedTasks() {
    for (NamedNode* node : g_removedTasks) DeleteNamedSubtree(node, ReleaseTask, nullptr);
    g_removedTasks.clear();
}

void DestroyTaskTree() {
    // Queued nodes are already unlinked, so deleting from the root would not reach them; they are
    // freed here first.
    PurgeRemovedTasks();
    if (g_tasks.root) DeleteNamedSubtree(g_tasks.root, ReleaseTask, nullptr);
    g_tasks = TaskTree{};
    // Cleared so the interpreter keeps no pointers into the freed tree.
    g_interp.task = nullptr;
    g_interp.node = nullptr;
}

void CreateTaskTree() {
    DestroyTaskTree();
    g_tasks.root = NewNamedNode("", true, 0);
    AttachTask(g_tasks.root);
    NamedNode* group = NewNamedNode("", true, 100);
    AttachTask(group);
    InsertByPriority(g_tasks.root, group, 100);
    NamedNode* system = NewNamedNode("SYSTEM", false, 100);
    AttachTask(system)->system = 1;
    InsertByPriority(g_tasks.root, system, 100);
    g_tasks.system = system;
}

void SwitchTaskFile(ScriptTask* task, ScriptFile* file) {
    task->file = file;
    task->fileIndex = file->index;
    // Caches raw pointers into the file's handler vectors; they stay valid only while those
    // vectors are neither resized nor freed.
    task->handlers[0] = file->handlers[0].data();
    task->handlers[1] = file->handlers[1].data();
}

void RemoveTask(NamedNode* node) {
    if (!node || node == g_tasks.root) return;
    // The linear scan keeps a node from being queued twice, which would free it twice in
    // PurgeRemovedTasks.
    for (NamedNode* n : g_removedTasks)
        if (n == node) return;
    if (ScriptTask* task = TaskOf(node)) task->removed = 1;
    UnlinkNode(node);
    g_removedTasks.push_back(node);
}

}  // namespace nv

// StartScriptSystem: loads the compiled project files in their fixed order and
// places the task "SYSTEM" at the label "SYSTEM_START".
#include "script/startup.h"

#include "core/report.h"
#include "resource/file_access.h"
#include "script/command_table.h"
#include "script/interp.h"
#include "script/labels.h"
#include "script/message_table_load.h"
#include "script/project_tables.h"
#include "script/script_file.h"
#include "script/variables.h"

namespace nv {

namespace {

// Reads a project file whole; the file reader reports a missing or unreadable
// file (stop).
bool ReadProjectFile(const char* name, std::vector<uint8_t>* out) {
    FileRef ref;
    // Any result other than kLoadOk has already been reported by the reader, so callers only pass
    // on -1.
    if (LoadProjectFile(ref, name, true, true) != kLoadOk) return false;
    *out = std::move(ref.data);
    return true;
}

// Variable numbers travel as u16 in declarations and expressions; a header
// asking for far more records than that is damaged.
constexpr uint32_t kMaxVariableNumber = (1u << 20) - 1;

}  // namespace

int LoadCommandTable() {
    std::vector<uint8_t> image;
    if (!ReadProjectFile(kCommandTableFile, &image)) return -1;
    // The parser takes the image and reports nothing itself; any nonzero result is reported here
    // as an unreadable command table file.
    if (ParseCommandTable(std::move(image)) != 0) {
        SystemError(Msg::FileUnreadable, Then::Stop, {kCommandTableFile});
        return -1;
    }
    return 0;
}

int LoadProjectHeaderFile() {
    std::vector<uint8_t> image;
    if (!ReadProjectFile(kProjectHeaderFile, &image)) return -1;
    if (ParseProjectHeader(image, &g_project.header) != 0) return -1;
    // V is capped at 2^20 - 1 before anything is allocated, so V + 1 records cannot overflow and
    // the table stays bounded; a larger V is reported as out of memory.
    if (g_project.header.highestVariable > kMaxVariableNumber) {
        SystemError(Msg::OutOfMemory, Then::Stop);
        return -1;
    }
    // The value passed is the highest variable number V, not the record count of V + 1.
    AllocateVariables(g_project.header.highestVariable);
    return 0;
}

int LoadScriptListFile() {
    std::vector<uint8_t> image;
    if (!ReadProjectFile(kScriptListFile, &image)) return -1;
    if (ParseScriptList(image, &g_project.scripts) != 0) return -1;
    // There is one slot per listed name, and LoadScriptFile rejects any file index at or past this
    // count.
    ResetScriptFiles(g_project.scripts.names.size());
    return 0;
}

int LoadLabelTableFile() {
    std::vector<uint8_t> image;
    if (!ReadProjectFile(kLabelFile, &image)) return -1;
    return ParseLabelTable(image, &g_labels) != 0 ? -1 : 0;
}

int StartScriptSystem() {
    if (LoadMessageTable() != 0) return -1;
    if (LoadCommandTable() != 0) return -1;
    if (LoadProjectHeaderFile() != 0) return -1;
    if (LoadScriptListFile() != 0) return -1;
    std::vector<uint8_t> declarations;
    if (!ReadProjectFile(kDeclarationFile, &declarations)) return -1;
    SetDeclarationImage(std::move(declarations));
    // The file index -1 applies the global declarations from the kept image; each script file's
    // local declarations are applied when LoadScriptFile loads it.
    if (ApplyDeclarations(-1) != 0) return -1;
    if (LoadLabelTableFile() != 0) return -1;

    // This lookup needs the label table loaded just above, and the LoadScriptFile call below needs
    // the slots made by the script list step.
    const int start = FindLabel(kStartLabel);
    if (start < 0) {
        SystemError(Msg::LabelNotFound, Then::Stop, {kStartLabel});
        return -1;
    }
    const Label& label = g_labels.labels[start];
    NamedNode* system = g_tasks.root ? FindChild(g_tasks.root, "SYSTEM", NodeKind::Leaf) : nullptr;
    ScriptTask* task = TaskOf(system);
    // When TaskOf yields no task, start-up fails here without a report of its own.
    if (!task) return -1;
    // LoadScriptFile reports its own failures; when it returns 1 the slot holds the file, so
    // `file` below is not null.
    if (!LoadScriptFile(label.file)) return -1;
    ScriptFile* file = LoadedScriptFile(label.file);
    // An index equal to the instruction count is accepted, because it lands on the extra
    // end-of-script handler just as CheckJumpTarget allows.
    if (label.instruction > file->count) {
        SystemError(Msg::BadInstructionIndex, Then::Stop,
                    {ScriptSourceName(label.file), label.instruction, file->count});
        return -1;
    }
    // The depths must stay below kMaxBlockDepth before they are narrowed to int8 fields; a label
    // past that limit is reported as a damaged label file.
    if (label.ifDepth >= kMaxBlockDepth || label.loopDepth >= kMaxBlockDepth) {
        SystemError(Msg::FileUnreadable, Then::Stop, {kLabelFile});
        return -1;
    }
    SwitchTaskFile(task, file);
    task->index = static_cast<int32_t>(label.instruction);
    task->ifDepth = static_cast<int8_t>(label.ifDepth);
    task->loopDepth = static_cast<int8_t>(label.loopDepth);
    return 0;
}

}  // namespace nv

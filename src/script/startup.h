// Script-system start-up: the compiled project files in their fixed order.
#pragma once

namespace nv {

inline constexpr const char* kCommandTableFile = "nvbin\\nvc.nbn";
inline constexpr const char* kDeclarationFile = "nvbin\\nvv.nbn";
inline constexpr const char* kStartLabel = "SYSTEM_START";

// In this order, stopping at the first failure (each step reports its own
// message): message table, command table and handler table, project header
// and variable table, script source list and the table of loaded script
// files, the declaration file (kept), global declarations, label table, the
// label "SYSTEM_START" (108180 when missing), and the task "SYSTEM" placed
// there with its file loaded. The task tree must exist. 0, or -1.
int StartScriptSystem();

// The single steps (each 0, or -1 after a report).
int LoadProjectHeaderFile();
int LoadScriptListFile();
int LoadLabelTableFile();

}  // namespace nv

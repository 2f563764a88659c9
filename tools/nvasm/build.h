// Building a project folder: every *.nvs below the source folder, the
// settings (project.cfg), the message overrides (messages.txt) and the
// resources, into an output folder ready for nvrun.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "nvasm/command_file.h"
#include "nvasm/compiler.h"
#include "nvasm/project_files.h"

namespace nv {

inline constexpr const char* kSettingsFileName = "project.cfg";
inline constexpr const char* kMessagesFileName = "messages.txt";
inline constexpr const char* kSourceExtension = ".nvs";
inline constexpr const char* kPackFileName = "game.npf";
inline constexpr const char* kOwnCommandsFileName = "commands.tsv";

// The standard command and system-variable tables.
struct LanguageTables {
    CommandTableDef commands;
    SysVarTable sysvars;
};
// Reads commands.tsv and sysvars.tsv from `dir`. nullopt with `*error`.
std::optional<LanguageTables> LoadLanguageTables(const std::string& dir, std::string* error);

// A project held in memory (tests, and the folder build below).
struct ProjectSource {
    std::vector<SourceFile> files;  // in file-index order
    std::string settings;           // project.cfg text ("" = defaults)
    std::string messages;           // messages.txt text
};

// Compiles a project into its compiled files ("nvbin\…" names). False with
// the errors in `diags`.
bool CompileProject(const ProjectSource& src, const LanguageTables& tables, ProjectFiles* files,
                    std::vector<Diagnostic>* diags);

// Writes compiled files below `dir` (backslashes become folders).
bool WriteFilesTo(const ProjectFiles& files, const std::string& dir, std::string* error);

// Reads and compiles the source folder (the standard tables from
// `tablesDir`, "" = StandardTablesDir(), or the project's own commands.tsv).
// `resources` receives the other files; nothing is written.
bool CompileProjectFolder(const std::string& srcDir, const std::string& tablesDir, const std::string& excludeDir,
                          ProjectFiles* files, std::vector<std::string>* resources, std::vector<Diagnostic>* diags);

struct BuildOptions {
    std::string tablesDir;  // "" = StandardTablesDir()
    bool pack = false;      // resources and compiled files go into one pack
};

// Builds SRC_DIR into OUT_DIR. Everything is written into a temporary folder
// beside OUT_DIR first and moved into place only when the whole build
// succeeded, so a failed build never leaves a half-written project.
bool BuildProjectFolder(const std::string& srcDir, const std::string& outDir, const BuildOptions& options,
                        std::vector<Diagnostic>* diags);

// Reads the source folder: the sources (sorted by name), settings and
// messages. `resources` receives the other files (relative paths).
bool ReadProjectFolder(const std::string& srcDir, const std::string& excludeDir, ProjectSource* src,
                       std::vector<std::string>* resources, std::vector<Diagnostic>* diags);

}  // namespace nv

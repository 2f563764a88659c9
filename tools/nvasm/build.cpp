/*
 * Drives a project build. LoadLanguageTables reads the command and system-variable tables,
 * ReadProjectFolder collects sources, settings, messages and resource paths from disk, and
 * CompileProject parses settings and messages and compiles the sources into named compiled files.
 * BuildProjectFolder then writes those files and the resources, either loose or as one pack, into
 * a hidden temporary folder beside the output and renames it into place. Each step reports
 * problems as Diagnostic entries and returns false at the first failure. CompileProjectFolder
 * combines reading and compiling without writing anything.
 */
#include "nvasm/build.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "debug/compiler_link.h"
#include "nvpack/pack_writer.h"

namespace nv {

namespace fs = std::filesystem;

namespace {

// Fills only the file and message; line and column keep their defaults.
Diagnostic FolderError(const std::string& file, std::string message) {
    Diagnostic d;
    d.file = file;
    d.message = std::move(message);
    return d;
}

// Compares path components lexically, without touching the disk or resolving links. It is true
// when every component of parent begins child, so /a/b counts as inside /a, and equal paths count
// as well.
bool IsInside(const fs::path& child, const fs::path& parent) {
    auto c = child.lexically_normal();
    auto p = parent.lexically_normal();
    auto [pe, ce] = std::mismatch(p.begin(), p.end(), c.begin(), c.end());
    return pe == p.end();
}

// A random number of up to nine digits keeps the temporary and old-folder names from colliding
// with leftovers of an earlier run.
std::string UniqueSuffix() {
    std::random_device rd;
    return std::to_string(rd() % 1000000000u);
}

}  // namespace

std::optional<LanguageTables> LoadLanguageTables(const std::string& dir, std::string* error) {
    LanguageTables t;
    std::vector<SysVarRow> rows;
    // On failure the reader's message is prefixed with the file's path.
    if (!ReadCommandTsv(dir + "/commands.tsv", &t.commands, error)) {
        *error = dir + "/commands.tsv: " + *error;
        return std::nullopt;
    }
    if (!ReadSysVarTsv(dir + "/sysvars.tsv", &rows, error)) {
        *error = dir + "/sysvars.tsv: " + *error;
        return std::nullopt;
    }
    t.sysvars = MakeSysVarTable(rows);
    return t;
}

bool CompileProject(const ProjectSource& src, const LanguageTables& tables, ProjectFiles* files,
                    std::vector<Diagnostic>* diags) {
    ProjectSettings settings;
    SettingsError serr;
    if (!src.settings.empty() && !ParseProjectSettings(src.settings, &settings, &serr)) {
        // Settings errors point at project.cfg on the parser's line, column 1.
        diags->push_back({kSettingsFileName, serr.line, 1, serr.message});
        return false;
    }
    MessageEntries overrides;
    if (!src.messages.empty() && !ParseMessageOverrides(src.messages, &overrides, &serr)) {
        diags->push_back({kMessagesFileName, serr.line, 1, serr.message});
        return false;
    }
    // The limit applies to the merged table, so overrides count together with whatever
    // MergeMessages combines them with.
    if (MergeMessages(overrides).size() > 256) {
        diags->push_back({kMessagesFileName, 0, 0, "the message table may hold at most 256 entries"});
        return false;
    }
    CompileResult compiled;
    if (!CompileSources(src.files, tables.commands, tables.sysvars, &compiled, diags)) return false;
    *files = WriteProjectFiles(compiled, src.files, tables.commands, settings, overrides);
    return true;
}

bool WriteFilesTo(const ProjectFiles& files, const std::string& dir, std::string* error) {
    for (const auto& [name, bytes] : files) {
        std::string rel = name;
        // Compiled names use backslashes ("nvbin\…"); turning them into '/' makes each segment a
        // folder on every platform.
        std::replace(rel.begin(), rel.end(), '\\', '/');
        fs::path path = fs::path(dir) / rel;
        std::error_code ec;
        // This error is ignored because a folder that could not be created shows up as the write
        // failure below.
        fs::create_directories(path.parent_path(), ec);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        // Checking after close also catches a failure while flushing.
        if (!out) {
            *error = "cannot write " + path.string();
            return false;
        }
    }
    return true;
}

bool ReadProjectFolder(const std::string& srcDir, const std::string& excludeDir, ProjectSource* src,
                       std::vector<std::string>* resources, std::vector<Diagnostic>* diags) {
    std::error_code ec;
    if (!fs::is_directory(srcDir, ec)) {
        diags->push_back(FolderError(srcDir, "the source folder does not exist"));
        return false;
    }
    std::vector<std::string> sources;
    fs::path root(srcDir);
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path& p = it->path();
        std::string name = p.filename().string();
        // Dot-named entries are skipped, and dot-named folders are not descended into, which also
        // hides this tool's temporary and old output folders.
        if (!name.empty() && name[0] == '.') {
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (it->is_directory()) {
            // The existing output folder is not scanned, so a previous build's files never become
            // resources.
            if (!excludeDir.empty() && fs::equivalent(p, excludeDir, ec)) it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file()) continue;
        // The relative path uses '/', so only the top-level project.cfg, messages.txt and
        // commands.tsv match the special names; copies in subfolders count as resources.
        std::string rel = fs::relative(p, root).generic_string();
        if (p.extension() == kSourceExtension) sources.push_back(rel);
        else if (rel == kSettingsFileName || rel == kMessagesFileName || rel == kOwnCommandsFileName) continue;
        else if (rel == kCompilerProgram) continue;  // a development folder's launcher (`nvasm dev`)
        else resources->push_back(rel);
    }
    if (ec) {
        diags->push_back(FolderError(srcDir, "cannot list the source folder: " + ec.message()));
        return false;
    }
    // Sorting makes the file index order, and with it every script's file number, independent of
    // directory listing order.
    std::sort(sources.begin(), sources.end());
    std::sort(resources->begin(), resources->end());
    if (sources.empty()) {
        diags->push_back(FolderError(srcDir, "no *.nvs source files in the source folder"));
        return false;
    }
    for (const auto& rel : sources) {
        auto text = ReadTextFile((root / rel).string());
        if (!text) {
            diags->push_back(FolderError(rel, "cannot read the file"));
            return false;
        }
        src->files.push_back({rel, *text});
    }
    // An unreadable settings or messages file becomes empty text, which CompileProject treats as
    // absent.
    if (fs::exists(root / kSettingsFileName, ec)) src->settings = ReadTextFile((root / kSettingsFileName).string()).value_or("");
    if (fs::exists(root / kMessagesFileName, ec)) src->messages = ReadTextFile((root / kMessagesFileName).string()).value_or("");
    return true;
}

bool CompileProjectFolder(const std::string& srcDir, const std::string& tablesDir, const std::string& excludeDir,
                          ProjectFiles* files, std::vector<std::string>* resources, std::vector<Diagnostic>* diags) {
    std::string error;
    auto tables = LoadLanguageTables(StandardTablesDir(tablesDir), &error);
    if (!tables) {
        diags->push_back(FolderError("", error));
        return false;
    }
    // A project may bring its own command table (the disassembler writes one
    // for a project built with a table other than the standard one).
    std::error_code ec;
    // The project's commands.tsv is read into the command table after the standard tables have
    // loaded.
    if (fs::exists(fs::path(srcDir) / kOwnCommandsFileName, ec)) {
        std::string path = (fs::path(srcDir) / kOwnCommandsFileName).string();
        if (!ReadCommandTsv(path, &tables->commands, &error)) {
            diags->push_back(FolderError(path, error));
            return false;
        }
    }
    ProjectSource src;
    if (!ReadProjectFolder(srcDir, excludeDir, &src, resources, diags)) return false;
    return CompileProject(src, *tables, files, diags);
}

bool BuildProjectFolder(const std::string& srcDir, const std::string& outDir, const BuildOptions& options,
                        std::vector<Diagnostic>* diags) {
    std::string error;
    // A trailing separator leaves an empty filename after normalizing, so it is dropped to let
    // filename() and parent_path() name the output folder itself.
    fs::path out = fs::absolute(outDir).lexically_normal();
    if (out.filename().empty()) out = out.parent_path();
    // The build replaces the whole output folder, so a source folder inside it (or equal to it) is
    // refused.
    if (IsInside(fs::absolute(srcDir), out)) {
        diags->push_back(FolderError(outDir, "the output folder cannot contain the source folder"));
        return false;
    }
    std::error_code ec;
    std::vector<std::string> resources;
    // An existing output folder is excluded from the scan, since it may lie inside the source
    // folder.
    std::string exclude = fs::exists(out, ec) ? out.string() : std::string();
    ProjectFiles files;
    if (!CompileProjectFolder(srcDir, options.tablesDir, exclude, &files, &resources, diags)) return false;

    fs::create_directories(out.parent_path(), ec);
    fs::path tmp = out.parent_path() / ("." + out.filename().string() + ".building-" + UniqueSuffix());
    // Every failure after this point removes the temporary folder and reports against the output
    // path.
    auto fail = [&](std::string msg) {
        fs::remove_all(tmp, ec);
        diags->push_back(FolderError(out.string(), std::move(msg)));
        return false;
    };
    if (!fs::create_directories(tmp, ec)) return fail("cannot create " + tmp.string() + ": " + ec.message());
    fs::path root(srcDir);
    if (options.pack) {
        std::vector<PackSourceFile> entries;
        for (const auto& [name, bytes] : files) {
            std::string rel = name;
            std::replace(rel.begin(), rel.end(), '\\', '/');
            auto entry = PackEntryNameFromHost(rel);
            if (!entry) return fail("cannot name pack entry " + rel);
            // Compiled files carry their bytes and an empty source path, while resources (below)
            // carry their host path and no bytes.
            entries.push_back({*entry, PackKindFromName(rel), "", bytes});
        }
        for (const auto& rel : resources) {
            auto entry = PackEntryNameFromHost(rel);
            if (!entry) return fail("resource " + rel + " has a name that a pack cannot store");
            entries.push_back({*entry, PackKindFromName(rel), (root / rel).string(), {}});
        }
        // Sorting by entry name keeps the pack's order independent of scan and compile order.
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
        if (!WritePackFile((tmp / kPackFileName).string(), entries, PackWriteOptions{}, &error)) return fail(error);
    } else {
        if (!WriteFilesTo(files, tmp.string(), &error)) return fail(error);
        for (const auto& rel : resources) {
            fs::create_directories((tmp / rel).parent_path(), ec);
            if (!fs::copy_file(root / rel, tmp / rel, fs::copy_options::overwrite_existing, ec))
                return fail("cannot copy resource " + rel + ": " + ec.message());
        }
    }
    // Swap the finished folder into place.
    fs::path old;
    if (fs::exists(out, ec)) {
        old = out.parent_path() / ("." + out.filename().string() + ".old-" + UniqueSuffix());
        // The old output is moved aside rather than deleted, so it can be restored if the new one
        // fails to move in.
        fs::rename(out, old, ec);
        if (ec) return fail("cannot replace " + out.string() + ": " + ec.message());
    }
    fs::rename(tmp, out, ec);
    if (ec) {
        // Puts the previous output back when the new build cannot take its place.
        if (!old.empty()) fs::rename(old, out, ec);
        return fail("cannot move the build into place");
    }
    // The old output is removed only once the new one is in place, and a failure to remove it is
    // ignored.
    if (!old.empty()) fs::remove_all(old, ec);
    return true;
}

}  // namespace nv

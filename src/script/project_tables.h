// The small compiled project tables: project header ("nvbin\nvt.nbn"), script
// source list ("nvbin\nvt_list.nbn") and project configuration
// ("nvbin\nvcfg.nbn").
//
// Each table has a pure parser over the file image (no file access, no global
// state; reports go through SystemError with the stop flag) and a Load…
// wrapper that reads the file through LoadProjectFile, parses it and keeps
// the result in g_project for the rest of the run.
//
// Malformed images (too short, counts that run past the data) are reported
// with 104010 "[%s]ファイルを\n読み込めませんでした。" naming the file, so a
// damaged project always stops with a message and never reads outside the
// image.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace nv {

inline constexpr const char* kProjectHeaderFile = "nvbin\\nvt.nbn";
inline constexpr const char* kScriptListFile = "nvbin\\nvt_list.nbn";
inline constexpr const char* kProjectConfigFile = "nvbin\\nvcfg.nbn";

// The only project format this runtime runs.
inline constexpr uint32_t kProjectVersion = 470;

struct ProjectHeader {
    uint32_t version = 0;
    // Highest variable number V. The variable table needs V + 1 records
    // (numbers 0..V); V may be as large as 0xFFFFFFFF in a hostile file, so
    // the allocating caller computes V + 1 in 64 bits and reports 100010
    // when it cannot have that many.
    uint32_t highestVariable = 0;
    // Project-wide count that scripts read as integer system variable 92.
    uint32_t projectCount = 0;
};

// Source file names by compiled script file index. The table of loaded script
// files has names.size() (= N) slots. A record that names an index twice
// replaces the earlier name; an index no record names keeps an empty name.
struct ScriptList {
    std::vector<std::string> names;  // Shift-JIS, as the author knows them
};

inline constexpr uint32_t kMinScreenWidth = 128;
inline constexpr uint32_t kMinScreenHeight = 16;
inline constexpr uint32_t kMaxScreenSide = 8192;
inline constexpr size_t kMaxTitleBytes = 128;

struct ProjectConfig {
    // Logical screen size. When the file gives 0 × 0 these hold the desktop
    // size passed to the parser and `desktopSize` is set.
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t desktopSize = 0;
    uint8_t showAtFirstFrame = 0;  // 1: the main window is shown on the first frame
    // Extension search orders: codes 1..4 tried in this order for a resource
    // name without an extension. Checked by the resource locators, not here.
    std::array<uint8_t, 4> imageExtOrder{};
    std::array<uint8_t, 4> soundExtOrder{};
    uint8_t frameThread = 0;    // run the frames on their own thread
    uint8_t debugMode = 0;      // debug features (corner check, compiler link)
    uint8_t soundEnabled = 0;   // 0: the game runs without sound
    uint8_t windowFrame = 0;    // 0: the main window is a borderless popup
    uint8_t resizable = 0;
    std::string title;          // Shift-JIS, 1..128 bytes (an empty title is " ")
    // Texture work sizes derived from width/height: the smallest of 256, 512,
    // 1024, 2048, 4096 not below the side (4096 above 2048). The start-up
    // sequence uses them only where the engine settings left their own at 0.
    uint32_t textureWidth = 0;
    uint32_t textureHeight = 0;
};

// Smallest texture side of 256..4096 that holds `side` pixels (4096 for
// anything above 2048).
uint32_t TextureWorkSize(uint32_t side);

struct DesktopSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

// Pure parsers. Each returns 0 and fills `out`, or -1 after a SystemError
// with the stop flag (the code of the failed check, or 104010 for an image
// that is too short or whose counts run past the data). `out` is left
// unchanged on failure.
int ParseProjectHeader(std::span<const uint8_t> image, ProjectHeader* out);
int ParseScriptList(std::span<const uint8_t> image, ScriptList* out);
int ParseProjectConfig(std::span<const uint8_t> image, DesktopSize desktop, ProjectConfig* out);

// The tables of the running project. Filled once during start-up and kept
// for the run.
struct ProjectTables {
    ProjectHeader header;
    ScriptList scripts;
    ProjectConfig config;
};

inline ProjectTables g_project;

// Reads "nvbin\nvcfg.nbn" with LoadProjectFile (a missing or unreadable file is
// reported there, with the stop flag) and parses it into g_project.config.
// Called by the start-up sequence before the main window exists, with the
// desktop size for a 0 x 0 screen; it copies nothing into the window slot
// itself: start-up takes width, height and showAtFirstFrame from
// g_project.config. 0, or -1 after a report.
//
// The header, source list and label files are read by the script-system
// start-up (script/startup.h), which also allocates the variable table and
// the table of loaded script files from what they hold.
int LoadProjectConfig(DesktopSize desktop);

// The source file name of a compiled script file, or "" for an index outside
// the list (error reports, TASK_INFO, the task state text).
const std::string& ScriptSourceName(size_t fileIndex);

}  // namespace nv

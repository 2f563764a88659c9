// The compiled command table ("nvbin\nvc.nbn") and the 100-slot opcode
// handler table.
//
// The runtime knows commands only by opcode; names, parameter names, kinds and
// range codes come from the project's table. The texts stay inside the loaded
// file image, which lives until the program ends.
//
// Handlers take no arguments: they read the current task and instruction from
// g_interp (script/interp.h) and their decoded arguments from the argument
// slots. They return 0 to go on with the next instruction in the same turn and
// nonzero (-1) to end the task's turn for this frame, also after a report.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace nv {

using CommandHandler = int (*)();

inline constexpr int kOpcodeSlots = 100;
inline constexpr int kLibraryErrorTexts = 37;
inline constexpr int kKeyTableSize = 256;

// Parameter kinds (byte in the table).
inline constexpr uint8_t kParamNumeric = 0;
inline constexpr uint8_t kParamString = 1;
inline constexpr uint8_t kParamRaw = 2;

struct CommandParam {
    std::string_view name;  // inside the table image
    uint8_t kind = 0;       // kParamNumeric / kParamString / kParamRaw
    uint8_t range = 0;      // range code 0..27
};

struct CommandInfo {
    std::string_view name;
    std::vector<CommandParam> params;  // index = parameter number
};

struct CommandTable {
    std::vector<uint8_t> image;                // the file, kept for the run
    std::vector<CommandInfo> commands;         // index = opcode (may hold more or fewer than 100)
    std::array<std::string_view, kLibraryErrorTexts> libraryErrors{};
    std::array<uint8_t, kKeyTableSize> keyTable{};  // named-key codes for the input variables
};

inline CommandTable g_commands;

// The opcode handler table. Filled at start-up, before the script system
// starts, by the folder that knows every command's owner
// (app/handler_table.h); every script file copies its instructions' handlers
// from here when it is loaded.
inline std::array<CommandHandler, kOpcodeSlots> g_handlers{};

// Parses a command table image into g_commands (which keeps the image).
// 0, or -1 when the image is malformed (g_commands is then left empty).
int ParseCommandTable(std::vector<uint8_t> image);

// Reads "nvbin\nvc.nbn" (reported by the file reader when missing; stop) and
// parses it (a malformed table reports 104010 with the name; stop). 0, or -1.
int LoadCommandTable();

// Lookups; an opcode or parameter number the table does not describe gives an
// empty name / null.
std::string_view CommandName(int op);
const CommandParam* FindCommandParam(int op, int param);

// The shared handlers.
int DefaultHandler();     // SystemError 900050 (stop), yields
int DoNothingHandler();   // returns 0

}  // namespace nv

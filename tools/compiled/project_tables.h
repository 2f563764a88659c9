// Writers of the small compiled project tables under nvbin: the project
// header (nvt.nbn), the script source list (nvt_list.nbn), the variable
// declarations (nvv.nbn), the message table (nve.nbn), the project
// configuration (nvcfg.nbn) and the command table (nvc.nbn).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace nv::compiled {

inline constexpr uint32_t kProjectFormatVersion = 470;

// 4 zero bytes, u32 format version, u32 highest variable number, u32 project
// number.
std::vector<uint8_t> WriteProjectHeader(uint32_t highestVariable, uint32_t projectNumber,
                                        uint32_t version = kProjectFormatVersion);

// 8 zero bytes, u32 count, then per file u32 index (its position here), u32
// name length, the Shift-JIS name and 16 zero bytes.
std::vector<uint8_t> WriteScriptList(std::span<const std::string> sjisNames);

// Variable types as the compiled files number them.
enum class ValueType : uint8_t { None = 0, Int = 1, Real = 2, Text = 3 };

struct Declaration {
    uint8_t scope = 1;  // 1 global, 2 file-local
    uint16_t file = 0;
    uint16_t number = 0;
    ValueType type = ValueType::Int;
    std::vector<uint32_t> dims;
    int64_t intValue = 0;
    double realValue = 0;
    std::vector<uint8_t> textCode;  // text expression code of the initial value
};

// 8 zero bytes, u16 count, then per declaration u8 scope, u16 file, u16
// number, u8 type, u8 dimension count, u32 per dimension, and the initial
// value: i64, f64, or u16 length and text expression code.
std::vector<uint8_t> WriteDeclarations(std::span<const Declaration> decls);

// Message table entries: code and Shift-JIS text.
using MessageEntries = std::vector<std::pair<uint32_t, std::string>>;

// 8 zero bytes, u32 count, 4 zero bytes, then per entry u32 code and the
// NUL-terminated text.
std::vector<uint8_t> WriteMessageTable(std::span<const std::pair<uint32_t, std::string>> entries);

// The project configuration; nvasm reads it from project.cfg.
struct ProjectSettings {
    std::string title = " ";   // Shift-JIS, at most 128 bytes
    uint32_t width = 640;       // 0 with height 0: the desktop size
    uint32_t height = 480;
    uint32_t showWindow = 1;    // show the main window from the first frame
    std::array<uint8_t, 4> imageOrder{1, 3, 2, 4};  // 1 png, 2 bmp, 3 jpg, 4 gif
    std::array<uint8_t, 2> soundOrder{1, 2};        // 1 ogg, 2 wav
    uint32_t frameThread = 0;
    uint32_t debug = 0;
    uint32_t sound = 1;
    uint32_t frame = 1;
    uint32_t resizable = 0;
    uint32_t projectNumber = 0;  // goes to the project header; read by scripts as system variable 92
};

// 16 zero bytes, u32 width, height, show-window, the image order (4 bytes and
// 4 zero bytes), the sound order (2 bytes and 2 zero bytes), u32 frame
// thread, debug, sound, frame, resizable, 4 zero bytes, u16 title length and
// the title.
std::vector<uint8_t> WriteProjectConfig(const ProjectSettings& s);

struct CommandParamRecord {
    std::string name;  // Shift-JIS
    uint8_t kind = 0;  // 0 numeric, 1 string, 2 raw
    uint8_t range = 0;
};
struct CommandRecord {
    std::string name;  // Shift-JIS; empty for an opcode without a command
    std::vector<CommandParamRecord> params;
};

// 8 zero bytes, u32 command count, 4 zero bytes, then per opcode the
// NUL-terminated name, u8 parameter count and per parameter the name, u8 kind
// and u8 range code; then the 37 run-time library error texts
// (NUL-terminated) and the 256-byte named-key table.
std::vector<uint8_t> WriteCommandTableImage(std::span<const CommandRecord> commands,
                                            std::span<const std::string, 37> libraryErrors,
                                            std::span<const uint8_t, 256> keyTable);

}  // namespace nv::compiled

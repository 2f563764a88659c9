// Compiled script files ("nvbin\nvt%05d.nbn"): the loader and the table of
// loaded files.
//
// A file is a flat array of instructions (opcode, argument count), their
// 12-byte argument records and a shared expression data area, all scrambled
// with the script key. Loading descrambles the image once, builds the
// per-instruction tables and resolves constant JUMP/CALL label names; the
// image and tables then live until the program ends.
//
// Every handler array has one entry more than the file has instructions: the
// extra entry, reached only by running off the end of the file or by a jump to
// index I, reports the end of the script and stops the script system. The
// interpreter therefore never reads outside a file whatever the script does,
// as long as jump targets are checked to be at most I (CheckJumpTarget).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "script/command_table.h"
#include "script/expr_forms.h"

namespace nv {

inline constexpr size_t kScriptHeaderSize = 32;
inline constexpr size_t kArgRecordSize = 12;
// JUMP's first argument holds kResolvedLabelFlag + label index in its length
// field once the loader has resolved a constant label name.
inline constexpr uint32_t kResolvedLabelFlag = 0x10000000;

// One instruction as handlers read it, in one record.
struct ScriptInstruction {
    uint8_t* args = nullptr;          // its first argument record (argCount of them)
    const ExprForm* forms = nullptr;  // their forms, in the same order
    uint8_t argCount = 0;
    uint8_t opcode = 0;
    // LET as nvasm writes it: record 0 (parameter 0) a bare reference, record
    // 1 (parameter 1) the value, both inside the data area.
    uint8_t plainLet = 0;
    // LET as nvasm writes it to an array element: the same, but record 0 an
    // element of a script variable with one subscript, in integer mode.
    uint8_t elementLet = 0;
    // CALL as nvasm writes it with integer values: one label record
    // (parameter 0) whose constant label the loader resolved, every other
    // record an integer position (parameters 1..10), all inside the data area.
    uint8_t plainCall = 0;
};

struct ScriptFile {
    uint16_t index = 0;            // file number (the %05d of its name)
    uint32_t count = 0;            // instructions I
    std::vector<uint8_t> image;    // descrambled file image
    // handlers[0]: the pause-aware wrapper for every entry; handlers[1]: the
    // opcode handler of each instruction. I + 1 entries each (see above).
    std::array<std::vector<CommandHandler>, 2> handlers;
    std::vector<ScriptInstruction> code;  // I entries
    std::span<const uint8_t> data;    // expression data area
    std::span<const uint8_t> lines;   // line table, 4 bytes per instruction
    // Every argument record's expression, read once at load (expr_forms.h):
    // forms[r] belongs to the record at argArea + 12 r.
    const uint8_t* argArea = nullptr;
    std::vector<ExprForm> forms;
    FormTextPool formTexts;
};

// The forms of the records from `record` on (a record inside, or the end of,
// the file's argument area).
inline const ExprForm* RecordForms(const ScriptFile& file, const uint8_t* record) {
    return file.forms.data() + static_cast<size_t>(record - file.argArea) / kArgRecordSize;
}

struct ScriptFiles {
    std::vector<std::unique_ptr<ScriptFile>> slots;  // N slots, by file index
};

inline ScriptFiles g_scriptFiles;

// Empties the table and makes n empty slots (start-up, from the source list).
void ResetScriptFiles(size_t n);

// The loaded file in slot f, or null.
ScriptFile* LoadedScriptFile(int f);

// Builds a ScriptFile for file index f from a scrambled file image (the loader
// minus the file read). Null after reporting a malformed file (104010 with
// the file's name, stop). Does not apply the file's local declarations.
std::unique_ptr<ScriptFile> BuildScriptFile(uint16_t f, std::vector<uint8_t> image);

// 1 when file f is (or already was) loaded, 0 when it cannot be used: an
// index outside the source list, a missing file (104060 with the name) or a
// malformed one (104010) — all reported with the stop flag. The slot then
// stays empty.
int LoadScriptFile(int f);

// The source line of instruction i (0 when the line table lacks it).
uint32_t InstructionLine(const ScriptFile& file, int64_t i);

// The expression code of an argument record, checked against the data area:
// false after reporting 900062 (stop) when offset + size leave the area.
bool ArgumentCode(const ScriptFile& file, const uint8_t* record, std::span<const uint8_t>* code);

// Reports 900060 (stop) for a jump target outside the file; false.
bool ReportBadJumpTarget(const ScriptFile& file, int64_t target);

// Checks a jump target against the file's instruction count. False after
// reporting 900060 (stop): a target past the end of the file.
inline bool CheckJumpTarget(const ScriptFile& file, int64_t target) {
    return (target >= 0 && target <= file.count) || ReportBadJumpTarget(file, target);
}

}  // namespace nv

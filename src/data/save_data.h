// The operations behind SAVE_DATA, LOAD_DATA and CLEAR_SAVE_SLOTS, with their
// reports: save-file names, filling a pending slot from a variable or a layer,
// writing the pending slots into a file, and loading one record into a
// variable or a layer. `op` is the calling command's opcode (its name and
// parameter names appear in the reports).
//
// Every routine returns 0 when done and -1 after a report. Loading checks the
// whole record before it changes anything: a target variable or layer is left
// as it was unless the load succeeds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "data/save_format.h"

namespace nv {

struct NamedNode;

// A save file named by a script.
struct SavePath {
    std::string name;    // Shift-JIS, as reports show it: "save\" + name + ".sd"
    std::string folder;  // host path of the save folder (below the game folder)
    std::string host;    // host path of the file
};

// Name handling shared by both file commands: ASCII letters lower-cased
// (trail bytes of double-byte characters untouched), '/' taken as '\', more
// than 32 bytes refused (102160), any '\' refused (102150), ".sd" appended
// unless already there; the file lives in the folder "save" of the game folder.
int MakeSavePath(int op, std::string_view name, SavePath& out);

// Resolves a layer name (parameter 3) to its image layer node: relative to
// the current layer path, spaces not allowed; a missing folder reports 100230
// and a missing layer 101250 (command name, resolved name).
NamedNode* ResolveSaveLayer(int op, std::string_view name);

// Fills pending slot k (1..1024) from element e of variable v, or from the
// whole variable when `whole`. 102170 when the slot is already pending.
int FillSlotFromVariable(int op, int slot, int64_t v, int64_t e, bool whole);
// Fills pending slot k from a layer's record and pixels.
int FillSlotFromLayer(int op, int slot, const NamedNode* layer);

// Writes every pending slot into the file and frees them. An error leaves
// the file as it was and the slots pending.
int WriteSaveFile(int op, const SavePath& path);

// What a record is loaded into: a layer node (replaced by a fresh node of the
// same name), or variable v from element e (whole: the whole variable).
struct LoadTarget {
    NamedNode* layer = nullptr;
    int64_t variable = 0;
    int64_t element = 0;
    bool whole = false;
};

// Loads slot k of a save file into the target.
int LoadSaveRecord(int op, const SaveSource& source, int slot, const LoadTarget& target);

// Built-in message-box texts (Shift-JIS).
inline constexpr std::string_view kCompressErrorText = "Compress Error.";
inline constexpr std::string_view kLoadErrorText = "Load Error.";
// "[Load]メモリ不足エラーです。"
inline constexpr std::string_view kLoadMemoryText =
    "[Load]\x83\x81\x83\x82\x83\x8A\x95\x73\x91\xAB\x83\x47\x83\x89\x81\x5B\x82\xC5\x82\xB7\x81\x42";

}  // namespace nv

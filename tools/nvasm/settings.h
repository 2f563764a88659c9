// The project settings file ("project.cfg" in the source folder) and the
// project's message overrides ("messages.txt"), both UTF-8.
//
// project.cfg: one "key = value" per line, '#' comments. Keys: title, width,
// height, show_window, image_order, sound_order, frame_thread, debug, sound,
// frame, resizable, project_number (see docs/authoring.md).
// messages.txt: "CODE text" per line; the text may use \n \t \\ escapes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compiled/project_tables.h"

namespace nv {

// The settings are the compiled configuration record (plus the project
// number, which goes to the project header).
using compiled::ProjectSettings;

struct SettingsError {
    int line = 0;
    std::string message;
};

// Parses project.cfg text. False with the first error.
bool ParseProjectSettings(std::string_view text, ProjectSettings* out, SettingsError* err);

// Writes project.cfg text for settings (the disassembler's output).
std::string FormatProjectSettings(const ProjectSettings& s);

// Message table entries: code and Shift-JIS text.
using compiled::MessageEntries;

bool ParseMessageOverrides(std::string_view text, MessageEntries* out, SettingsError* err);
std::string FormatMessageOverrides(const MessageEntries& entries);

// The default message table: a clear text for every message code the engine
// reports (Shift-JIS), sorted by code.
const MessageEntries& DefaultMessages();

// The same table with the arguments each code is reported with: s text,
// d integer, L 64-bit integer (UTF-8 texts).
struct DefaultMessage {
    uint32_t code;
    const char* args;
    const char* text;
};
std::span<const DefaultMessage> DefaultMessageDefs();

// Default table with the project's entries replacing or adding codes; sorted
// by code.
MessageEntries MergeMessages(const MessageEntries& overrides);

// Escaping shared by messages.txt and the disassembler: \n \t \r \\ and \xHH
// for bytes that do not survive the trip through UTF-8.
std::string EscapeSjisForSource(std::string_view sjis, bool quoteMarks);

}  // namespace nv

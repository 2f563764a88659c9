// Numbered error messages and the two reporters.
//
// Message texts come from the project's message table "nvbin\nve.nbn"; a few
// codes that can occur before or while that table is read have built-in texts,
// and those win over the table. ScriptError prefixes a header naming the
// current script file and line; SystemError does not. Only the first report of
// a run is shown; later ones update the stop flag and the report buffer.
//
// Format texts come from a project file, so they are outside data: reports are
// formatted by our own formatter over typed arguments (ReportArg), never by
// handing the text to printf. A conversion without a matching argument prints
// nothing, and a kind mismatch prints the argument in its own kind.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/report_codes.h"

namespace nv {

struct ReportArg {
    enum class Kind : uint8_t { Int, Real, Text };
    Kind kind;
    int64_t i = 0;
    double d = 0;
    std::string_view s;

    ReportArg(int v) : kind(Kind::Int), i(v) {}
    ReportArg(long v) : kind(Kind::Int), i(v) {}
    ReportArg(long long v) : kind(Kind::Int), i(v) {}
    ReportArg(unsigned v) : kind(Kind::Int), i(v) {}
    ReportArg(unsigned long v) : kind(Kind::Int), i(static_cast<int64_t>(v)) {}
    ReportArg(unsigned long long v) : kind(Kind::Int), i(static_cast<int64_t>(v)) {}
    ReportArg(double v) : kind(Kind::Real), d(v) {}
    ReportArg(const char* v) : kind(Kind::Text), s(v ? v : "") {}
    ReportArg(std::string_view v) : kind(Kind::Text), s(v) {}
    ReportArg(const std::string& v) : kind(Kind::Text), s(v) {}
};

// Where the current instruction is, for ScriptError's header. Set by the
// interpreter; returns false when no task is running (no header then).
using ReportLocator = bool (*)(std::string* sourceFile, int* line);
// Shows the first report of a run (the error dialog). The text is Shift-JIS.
using ReportPresenter = void (*)(int code, const std::string& report);

struct ReportState {
    std::vector<std::pair<uint32_t, std::string>> table;  // project texts, file order
    std::string buffer;       // the last formatted report (Shift-JIS)
    std::string lastFile;     // file of the last ScriptError ("" for SystemError)
    int lastLine = 1;
    int lastCode = 0;
    int reportCount = 0;      // reports made this run; only the first is shown
    ReportLocator locate = nullptr;
    ReportPresenter present = nullptr;  // nullptr: write the report to stderr as UTF-8
};

inline ReportState g_report;

// At most this many table entries are kept; later ones are ignored.
inline constexpr size_t kMessageTableLimit = 256;

// Parses a message table image ("nvbin\nve.nbn"). Returns 0, or -1 when the
// image is malformed (the table is then left empty).
int ParseMessageTable(std::span<const uint8_t> image);

// The text for a code: built-in text, table text, or the internal-error text.
// Shift-JIS. The number form is for codes that come from outside (the
// dialog, a project's table).
std::string_view MessageText(int code);
inline std::string_view MessageText(Msg code) { return MessageText(MsgNumber(code)); }

// Formats a report text with typed arguments (printf-style conversions).
std::string FormatReport(std::string_view format, std::span<const ReportArg> args);

// Report a numbered message; set the stop flag from `then`. Always return -1
// so a handler can `return ScriptError(...)`.
int ScriptError(Msg code, Then then, std::initializer_list<ReportArg> args = {});
int SystemError(Msg code, Then then, std::initializer_list<ReportArg> args = {});

// Forget the table and the run's reports (tests, restart).
void ResetReports();

}  // namespace nv

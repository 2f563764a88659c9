/*
 * Turns the text of os-release, /proc/cpuinfo and /proc/meminfo into the fields of a
 * SysMachineFacts. Each parser walks its text with ForEachLine, splits lines at a separator with
 * SplitLine and stops early once it has what it wants. PosixMachineFacts reads the files with
 * ReadText, adds uname and the effective user, and falls back to sysinfo when meminfo does not
 * give both memory figures.
 */
#include "sys/posix/machine_facts.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace nv {

namespace {

// One line at a time; the last line may lack its line feed.
template <typename Fn>
void ForEachLine(std::string_view text, Fn fn) {
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // The callback returns false to stop the walk before the end of the text.
        if (!fn(line)) return;
        if (end == std::string_view::npos) return;
        text.remove_prefix(end + 1);
    }
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// "key<sep>value": the trimmed key and value; false without the separator.
bool SplitLine(std::string_view line, char sep, std::string_view* key, std::string_view* value) {
    const size_t at = line.find(sep);
    if (at == std::string_view::npos) return false;
    *key = Trim(line.substr(0, at));
    *value = Trim(line.substr(at + 1));
    return true;
}

// Words are separated by single spaces and compared whole, so "sse" does not match inside "sse2".
bool HasWord(std::string_view words, std::string_view word) {
    size_t at = 0;
    while (at < words.size()) {
        const size_t end = std::min(words.find(' ', at), words.size());
        if (words.substr(at, end - at) == word) return true;
        at = end + 1;
    }
    return false;
}

std::string ReadText(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    // /proc files report size 0: read to the end, at most 1 MiB (a machine
    // with hundreds of processors stays well below that).
    std::string text;
    char buf[4096];
    // The size is checked before each read, so the text can pass 1 MiB by at most one buffer less
    // a byte.
    while (in && text.size() < (1u << 20)) {
        in.read(buf, sizeof buf);
        text.append(buf, static_cast<size_t>(in.gcount()));
    }
    return text;
}

}  // namespace

void ParseCpuInfo(std::string_view text, SysMachineFacts* out) {
    bool haveName = false, haveFlags = false;
    ForEachLine(text, [&](std::string_view line) {
        std::string_view key, value;
        if (!SplitLine(line, ':', &key, &value)) return true;
        // Only the first "model name" and the first "flags" are kept, which are those of the first
        // processor listed; a text without a "flags" line leaves mmx, sse and sse2 as they were.
        if (!haveName && key == "model name") {
            out->cpuName = std::string(value);
            haveName = true;
        } else if (!haveFlags && key == "flags") {
            out->mmx = HasWord(value, "mmx");
            out->sse = HasWord(value, "sse");
            out->sse2 = HasWord(value, "sse2");
            haveFlags = true;
        }
        // Returning false ends the walk once both are found.
        return !(haveName && haveFlags);
    });
}

bool ParseMemInfo(std::string_view text, uint64_t* totalBytes, uint64_t* availBytes) {
    bool haveTotal = false, haveAvail = false;
    ForEachLine(text, [&](std::string_view line) {
        std::string_view key, value;
        if (!SplitLine(line, ':', &key, &value)) return true;
        if (key != "MemTotal" && key != "MemAvailable") return true;
        // "<digits> kB"; more than 16 digits would overflow the byte count.
        uint64_t kb = 0;
        size_t digits = 0;
        while (digits < value.size() && value[digits] >= '0' && value[digits] <= '9') {
            kb = kb * 10 + static_cast<uint64_t>(value[digits] - '0');
            // A value with more than 16 digits is skipped as if the line were absent.
            if (++digits > 16) return true;
        }
        // For example "MemTotal:  16318480 kB" gives 16318480 * 1024 = 16710123520 bytes; a line
        // with no digits or with a unit other than "kB" is skipped.
        if (digits == 0 || Trim(value.substr(digits)) != "kB") return true;
        if (key == "MemTotal") {
            *totalBytes = kb * 1024;
            haveTotal = true;
        } else {
            *availBytes = kb * 1024;
            haveAvail = true;
        }
        return !(haveTotal && haveAvail);
    });
    return haveTotal && haveAvail;
}

std::string ParseOsRelease(std::string_view text) {
    std::string pretty, name;
    ForEachLine(text, [&](std::string_view line) {
        std::string_view key, value;
        if (!SplitLine(line, '=', &key, &value)) return true;
        // Matching quotes are removed: NAME="Example OS" gives Example OS, while a lone or
        // mismatched quote stays in the value.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        // The first occurrence of each key wins.
        if (key == "PRETTY_NAME" && pretty.empty()) pretty = std::string(value);
        if (key == "NAME" && name.empty()) name = std::string(value);
        return true;
    });
    return pretty.empty() ? name : pretty;
}

SysMachineFacts PosixMachineFacts() {
    SysMachineFacts f;
    std::string release = ReadText("/etc/os-release");
    if (release.empty()) release = ReadText("/usr/lib/os-release");
    f.osName = ParseOsRelease(release);
    utsname u{};
    // Joins the system name, release and machine with spaces.
    if (uname(&u) == 0) f.kernel = std::string(u.sysname) + " " + u.release + " " + u.machine;
    ParseCpuInfo(ReadText("/proc/cpuinfo"), &f);
    // sysinfo is used only when meminfo lacks either figure, and then both figures are replaced;
    // available memory there is free plus buffer memory, scaled by mem_unit.
    if (!ParseMemInfo(ReadText("/proc/meminfo"), &f.memTotalBytes, &f.memAvailBytes)) {
        struct sysinfo si {};
        if (sysinfo(&si) == 0) {
            f.memTotalBytes = static_cast<uint64_t>(si.totalram) * si.mem_unit;
            f.memAvailBytes = static_cast<uint64_t>(si.freeram + si.bufferram) * si.mem_unit;
        }
    }
    // Administrator means an effective user id of 0.
    f.admin = geteuid() == 0;
    return f;
}

}  // namespace nv

// Fake programs for tests of starting programs: each records where it was
// started and what it was given, so a test sees the argument vector exactly.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/process.h"

namespace nv::test {

// A shell script at `path` that, after `delay` seconds, writes its working
// folder and then its arguments, one per line, to `path`.args. The record is
// written beside and renamed, so it appears whole.
inline void WriteRecordingProgram(const std::filesystem::path& path, const char* delay = "0") {
    std::ofstream(path) << "#!/bin/sh\nsleep " << delay
                        << "\n{ pwd; printf '%s\\n' \"$@\"; } > \"$0.args.tmp\" && mv \"$0.args.tmp\" \"$0.args\"\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// The record of the program at `path` once it has run: its working folder,
// then its arguments ("" when it did not run within five seconds).
inline std::string RecordedBy(const std::filesystem::path& path) {
    const std::filesystem::path args = path.string() + ".args";
    for (int i = 0; i < 500 && !std::filesystem::exists(args); ++i) usleep(10000);
    return ReadAll(args);
}

// The arguments alone, one per line.
inline std::string RecordedArguments(const std::filesystem::path& path) {
    const std::string record = RecordedBy(path);
    const size_t firstLine = record.find('\n');
    return firstLine == std::string::npos ? "" : record.substr(firstLine + 1);
}

}  // namespace nv::test

// A stand-in for the compiler program of the compiler link, for tests: the
// test binary itself, started with NV_FAKE_COMPILER naming a plan file, acts
// as the compiler before any test runs and ends (see fake_compiler.cpp).
//
// Plan file lines (key=value):
//   mode=ok|fail|early   ok: hand over, result 1; fail: signal result 0;
//                        early: end without signalling
//   files=DIR            every file below DIR is handed over, named by its
//                        relative path with '\' separators (none: no files)
//   count=N              the file count stated (none: the real count)
//   folder=PATH          the project folder handed back (none: unchanged)
//   log=PATH             what the compiler saw, one key=value a line:
//                        arg (each argument), cwd, protocol, folder,
//                        mode1/mode2 (octal), size2, ino1/ino2
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace nv::test {

// Writes GAME/system/VOZiz/VOZiz as a launcher of the fake compiler with
// this plan (the plan file goes beside it).
void WriteFakeCompiler(const std::filesystem::path& game, const std::map<std::string, std::string>& plan);

// The fake compiler's log as a multimap of its lines.
std::multimap<std::string, std::string> ReadFakeCompilerLog(const std::filesystem::path& log);

}  // namespace nv::test

// How the Edit button of the error dialog opens a script at its line: the
// editor's program file name (compared ignoring ASCII case) picks a command
// line form from a table of known editors. The forms of the editors authors
// used on Windows are kept beside those of the Linux editors.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nv {

// The command line the table gives for `program` (its file-name part is
// taken), the source path and the line: " \"F\" -Y=120" for sakura.exe,
// " F" for an editor the table does not know.
std::string EditorCommandLine(std::string_view program, std::string_view path, int line);

// The same as an argument vector (without the program): the command line
// split at runs of spaces with "…" grouping, except that the path always
// stays whole, whatever spaces or quotes it holds.
std::vector<std::string> EditorArguments(std::string_view program, std::string_view path, int line);

// The file-name part of a native program path: after the last '/' (UTF-8
// has no '/' byte inside a character).
std::string_view ProgramFileName(std::string_view program);

}  // namespace nv

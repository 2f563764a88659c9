/*
 * Splits a parameter line in one pass, tracking whether an argument is open and whether quotes are
 * open.
 */
#include "base/command_line.h"

namespace nv {

std::vector<std::string> SplitArguments(std::string_view text) {
    std::vector<std::string> args;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (const char c : text) {
        if (c == '"') {
            quoted = !quoted;
            inArgument = true;  // "" is an empty argument
        } else if (c == ' ' && !quoted) {
            // Spaces only close an open argument, so runs of spaces add nothing: a  "b c"d gives a
            // and b cd.
            if (inArgument) args.push_back(std::move(current));
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument) args.push_back(std::move(current));
    return args;
}

}  // namespace nv

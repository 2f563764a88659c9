// Splitting a parameter text into an argument vector, the way programs are
// started here (never through a shell): arguments are separated by runs of
// spaces, and "…" groups spaces into one argument (the quotes themselves are
// dropped; quoted and unquoted pieces next to each other join).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nv {

std::vector<std::string> SplitArguments(std::string_view text);

}  // namespace nv

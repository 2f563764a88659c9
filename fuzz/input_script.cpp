// Scripted input files of the headless backend.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sys/headless/input_script.h"

// Parses arbitrary bytes as a scripted input file into events and an error text; the result goes
// unchecked, so only a crash shows.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<nv::ScriptedInput> events;
    std::string error;
    nv::ParseInputScript(std::string_view(reinterpret_cast<const char*>(data), size), events, &error);
    return 0;
}

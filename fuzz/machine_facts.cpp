// /proc/cpuinfo, /proc/meminfo and os-release are read as outside input:
// the same bytes go to each parser. Checks that the values taken stay
// within one line and that memory is a whole number of KiB.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sys/posix/machine_facts.h"

using namespace nv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);

    SysMachineFacts f;
    ParseCpuInfo(in, &f);
    if (f.cpuName.find('\n') != std::string::npos || f.cpuName.size() > size) std::abort();

    uint64_t total = 0, avail = 0;
    if (ParseMemInfo(in, &total, &avail) && (total % 1024 != 0 || avail % 1024 != 0)) std::abort();

    const std::string name = ParseOsRelease(in);
    if (name.find('\n') != std::string::npos || name.size() > size) std::abort();
    return 0;
}

// CSV files are project data that players may edit. Input: the file. Checks
// that every element is the line marker or a slice of the input within the
// field limit that holds no line end, that slices come in file order, and
// that the count agrees with the scan.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "data/csv_scan.h"

using namespace nv;

namespace {

struct Check {
    std::span<const uint8_t> input;
    const char* lastEnd = nullptr;  // end of the previous slice
    int64_t count = 0;
};

bool Element(void* context, std::string_view e) {
    auto* c = static_cast<Check*>(context);
    ++c->count;
    // Known by its text: a field never holds a CR, and the marker's address
    // may differ between files (each may keep its own copy of the literal).
    if (e == kCsvLineMarker) return true;
    const char* begin = reinterpret_cast<const char*>(c->input.data());
    if (e.size() > kCsvFieldLimit) std::abort();
    if (e.data() < begin || e.data() + e.size() > begin + c->input.size()) std::abort();
    if (e.data() < c->lastEnd) std::abort();
    if (e.find('\r') != std::string_view::npos || e.find('\n') != std::string_view::npos) std::abort();
    c->lastEnd = e.data() + e.size();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Check c{{data, size}};
    if (!ScanCsv(c.input, &c, Element)) std::abort();
    if (CountCsvElements(c.input) != c.count) std::abort();
    return 0;
}

/*
 * Walks the bytes once and hands each field and line marker to the caller's sink in order.
 * CountCsvElements runs the same walk with a counting sink, so its count always matches what
 * CSV_READ receives. Flags for quotes, for whether a field has begun, and for a separator or
 * content on the current line carry state from byte to byte. All of them except the single-quote
 * flag reset at each line end. Field texts are views into the scanned bytes.
 */
#include "data/csv_scan.h"

#include "base/sjis.h"

namespace nv {
namespace {

bool IsBlank(uint8_t c) { return c == ' ' || c == '\t'; }

// A field's text, cut to the limit without splitting a double-byte character.
std::string_view FieldText(std::span<const uint8_t> bytes, size_t start, size_t end) {
    // The element is a view into the caller's buffer, so a sink that keeps it past the call must
    // copy it.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()) + start, end - start);
    return text.size() > kCsvFieldLimit ? SjisTruncate(text, kCsvFieldLimit) : text;
}

}  // namespace

bool ScanCsv(std::span<const uint8_t> bytes, void* context, CsvSink sink) {
    bool inDouble = false, inSingle = false;  // single quotes survive line ends
    bool fieldBegun = false, lineHasSeparator = false, lineHasContent = false;
    size_t fieldStart = 0;
    const size_t n = bytes.size();
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = bytes[i];
        if (c == '\r' || c == '\n') {
            // With no field begun the slice runs from i to i and is empty, so "a,\n" gives "a" and
            // then "".
            if (lineHasSeparator && !sink(context, FieldText(bytes, fieldBegun ? fieldStart : i, i))) return false;
            if (lineHasContent && !sink(context, kCsvLineMarker)) return false;
            // CR LF counts as one line end; without skipping the LF it would end a second, empty
            // line.
            if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n') ++i;
            inDouble = fieldBegun = lineHasSeparator = lineHasContent = false;
            continue;
        }
        if (!fieldBegun) {
            if (IsBlank(c)) continue;
            fieldBegun = true;
            fieldStart = i;
        }
        // Quote characters neither start nor mark content, so a line of quotes only gives no
        // marker.
        if (c == '"') {
            inDouble = !inDouble;
        } else if (c == '\'') {
            inSingle = !inSingle;
        } else if (c == ',' && !inDouble && !inSingle) {
            if (!sink(context, FieldText(bytes, fieldStart, i))) return false;
            lineHasSeparator = true;
            fieldBegun = false;
        } else if (!IsBlank(c)) {
            lineHasContent = true;
        }
    }
    return true;
}

int64_t CountCsvElements(std::span<const uint8_t> bytes) {
    int64_t count = 0;
    // The lambda captures nothing, so it converts to the CsvSink function pointer.
    ScanCsv(bytes, &count, [](void* context, std::string_view) {
        ++*static_cast<int64_t*>(context);
        return true;
    });
    return count;
}

}  // namespace nv

// The comma-separated text files of CSV_READ and CSV_COUNT, scanned into
// the elements a script array receives.
//
// The format is the engine's own, not RFC 4180: quote characters (" and ')
// stay part of the field text and only protect commas; a line end always
// ends the line; every line with visible content is followed by a line
// marker element (a single CR), so scripts can find the rows in one flat
// array.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace nv {

// Longest field text an element receives. Longer fields are cut to this
// many bytes at a character boundary (a double-byte character is never
// split); the rest of the field is dropped and scanning goes on after it.
inline constexpr size_t kCsvFieldLimit = 4095;

// The text of the line marker element.
inline constexpr std::string_view kCsvLineMarker = "\r";

// Receives each element in order: a field's text (a slice of the scanned
// bytes) or kCsvLineMarker. Returning false ends the scan.
using CsvSink = bool (*)(void* context, std::string_view element);

// Scans the bytes:
// - spaces and tabs before a field's first other byte are skipped;
// - a comma outside both kinds of quotes ends a field (its text runs from the
//   field's start to the comma) and marks the line as having a separator;
// - CR LF, a lone CR or a lone LF ends a line, quotes or not. At a line end
//   a line that had a separator gives the text after its last separator
//   (even when empty), then a line with any byte other than spaces, tabs,
//   quotes and separating commas gives the line marker. Double quotes close
//   at every line end; single quotes stay open across lines;
// - the last line gives nothing after its last separator, and no marker,
//   unless a line break ends it.
// Returns false when the sink ended the scan.
bool ScanCsv(std::span<const uint8_t> bytes, void* context, CsvSink sink);

// The number of elements ScanCsv gives for the bytes.
int64_t CountCsvElements(std::span<const uint8_t> bytes);

}  // namespace nv

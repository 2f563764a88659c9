// CSV_READ and CSV_COUNT: a comma-separated project file read into a text
// array, or the number of elements it would give (the scanning rules are in
// data/csv_scan.h).
#pragma once

namespace nv {

int HandleCsvRead();   // 7
int HandleCsvCount();  // 8

}  // namespace nv

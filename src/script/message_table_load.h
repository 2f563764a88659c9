// Loading the project's message table: the file read goes through the
// resource layer, so it lives here rather than beside the report service
// (core/report.h), which only parses the image.
#pragma once

namespace nv {

// Reads "nvbin\nve.nbn" through LoadProjectFile and parses it. 0, or -1 after
// a report.
int LoadMessageTable();

}  // namespace nv

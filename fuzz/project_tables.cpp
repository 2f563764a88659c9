// Fuzzes the parsers of the small compiled project tables: project header,
// script source list, project configuration and label table. Every image is
// fed to all four; a parsed label table is also searched.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/report.h"
#include "core/run_flags.h"
#include "script/labels.h"
#include "script/project_tables.h"

namespace {
void Quiet(int, const std::string&) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    nv::g_report.present = &Quiet;
    std::span<const uint8_t> image(data, size);

    nv::ProjectHeader header;
    nv::ParseProjectHeader(image, &header);
    nv::ScriptList list;
    nv::ParseScriptList(image, &list);
    nv::ProjectConfig config;
    if (nv::ParseProjectConfig(image, {1920, 1080}, &config) == 0) {
        if (config.title.empty() || config.title.size() > nv::kMaxTitleBytes) __builtin_trap();
    }
    nv::LabelTable labels;
    if (nv::ParseLabelTable(image, &labels) == 0) {
        for (const nv::Label& label : labels.labels) {
            int at = nv::FindLabel(labels, label.name);
            if (at >= 0 && labels.labels[static_cast<size_t>(at)].name != label.name) __builtin_trap();
        }
        nv::FindLabel(labels, std::string_view(reinterpret_cast<const char*>(data), size < 64 ? size : 64));
    }
    nv::ResetReports();
    nv::g_run = {};
    return 0;
}

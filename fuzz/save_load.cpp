// Save data files are user-writable: the input is a save file. Its first
// indexed slots are loaded into variables of every kind (whole and single
// elements) and into an image layer, and pending slots are merged into it as
// a write would.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/report.h"
#include "core/run_flags.h"
#include "data/save_data.h"
#include "data/save_format.h"
#include "graphics/layer/layer_tree.h"
#include "script/variables.h"
#include "sys/headless/headless_sys.h"

namespace {

void Quiet(int, const std::string&) {}

void Reset() {
    nv::ResetReports();
    nv::g_run = {};
    nv::g_report.present = &Quiet;
    nv::g_headless.boxLog.clear();
}

void Declare() {
    const int64_t three[] = {3}, twoByTwo[] = {2, 2}, four[] = {4};
    nv::FillVariable(1000, nv::kVarInteger, three, 1, 0, "");
    nv::FillVariable(1001, nv::kVarReal, twoByTwo, 0, 1.5, "");
    nv::FillVariable(1002, nv::kVarText, four, 0, 0, "t");
    nv::FillVariable(1003, nv::kVarInteger, {}, 0, 0, "");
}

bool Setup() {
    nv::UseHeadlessSys(true);
    nv::g_headless.logBoxes = false;
    nv::AllocateVariables(1010);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Setup();
    (void)ready;
    Reset();
    Declare();
    if (nv::InitLayerTree(32, 32) != 0) return 0;
    if (nv::NamedNode* n = nv::CreateLayerNode("W0/L", false, 0)) nv::AttachNewRecord(n);

    const std::span<const uint8_t> bytes(data, size);
    const nv::SaveSource source = nv::MemorySaveSource(&bytes);
    std::vector<int> slots;
    for (int k = 1; k <= nv::kSaveSlotCount && slots.size() < 3; ++k) {
        const size_t at = 12 + 4 * static_cast<size_t>(k);
        if (at + 4 <= size && (data[at] | data[at + 1] | data[at + 2] | data[at + 3])) slots.push_back(k);
    }
    if (slots.empty()) slots.push_back(1);

    const nv::LoadTarget targets[] = {
        {nullptr, 1000, 0, true}, {nullptr, 1001, 0, true}, {nullptr, 1002, 0, true},
        {nullptr, 1000, 2, false}, {nullptr, 1002, 1, false}, {nullptr, 1003, 0, true},
    };
    for (int k : slots) {
        for (const auto& t : targets) {
            Reset();
            nv::LoadSaveRecord(40, source, k, t);
        }
        Reset();
        nv::LoadTarget layer;
        layer.layer = nv::FindLayerNode("W0/L", nv::NodeKind::Leaf);
        if (layer.layer) nv::LoadSaveRecord(40, source, k, layer);
    }

    // Merging pending slots into the file, as SAVE_DATA does before writing.
    nv::SaveSlots pending;
    const uint8_t payload[] = {1, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0};
    const std::span<const uint8_t> pieces[] = {payload};
    nv::CompressRecordBody(nv::kSdVariable, pieces, pending.body[slots[0] - 1]);
    nv::CompressRecordBody(nv::kSdVariable, pieces, pending.body[1023]);
    const std::vector<uint8_t> old(data, data + size);
    std::vector<uint8_t> merged;
    if (nv::MergeSaveFile(&old, pending, merged) == nv::SaveMergeStatus::Ok) {
        const std::span<const uint8_t> m(merged);
        const nv::SaveSource again = nv::MemorySaveSource(&m);
        uint8_t kind = 0;
        std::vector<uint8_t> out;
        // The slot just written must read back whole.
        if (nv::ReadSaveRecord(again, 1024, &kind, out) != nv::SaveReadStatus::Ok || out.size() != sizeof payload)
            __builtin_trap();
    }
    nv::ShutdownLayerTree();
    return 0;
}

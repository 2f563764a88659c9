/*
 * Binds the script commands SAVE_DATA, LOAD_DATA and CLEAR_SAVE_SLOTS to the save routines. Each
 * handler decodes its arguments and calls into the slot and file operations, returning 0, or -1
 * once a report has been made. SAVE_DATA fills a slot before it writes the file, so a slot filled
 * by the same call goes into that file. LOAD_DATA opens the file before it checks for a target, so
 * a bad name or a missing file is reported even when nothing would be loaded.
 */
#include "data/save_commands.h"

#include <cstring>

#include "core/report.h"
#include "data/save_data.h"
#include "data/save_io.h"
#include "script/arguments.h"
#include "script/opcodes.h"

namespace nv {

namespace {

// The slot parameter is range-checked on its low 32 bits (range code 15), so
// those are the slot number.
int SlotArg() { return static_cast<int32_t>(static_cast<uint32_t>(ArgInt(1))); }

}  // namespace

int HandleSaveData() {
    if (DecodeArgs(kOpSaveData) != 0) return -1;
    SavePath path;
    // A file name in parameter 0 is what makes the call write. Without it, the call only fills a
    // pending slot.
    const bool write = ArgGiven(0);
    if (write && MakeSavePath(kOpSaveData, ArgText(0), path) != 0) return -1;
    if (ArgGiven(1)) {
        const int slot = SlotArg();
        // A layer name in parameter 3 takes precedence over a variable in parameter 2.
        if (ArgGiven(3)) {
            const NamedNode* layer = ResolveSaveLayer(kOpSaveData, ArgText(3));
            if (!layer || FillSlotFromLayer(kOpSaveData, slot, layer) != 0) return -1;
        } else if (ArgGiven(2)) {
            const ArgSlot& a = ArgOf(2);
            if (FillSlotFromVariable(kOpSaveData, slot, a.varNumber, a.element, a.isRef != 0) != 0) return -1;
        }
    }
    if (write && WriteSaveFile(kOpSaveData, path) != 0) return -1;
    return 0;
}

int HandleLoadData() {
    if (DecodeArgs(kOpLoadData) != 0) return -1;
    LoadTarget target;
    if (ArgGiven(3)) {
        target.layer = ResolveSaveLayer(kOpLoadData, ArgText(3));
        if (!target.layer) return -1;
    } else if (ArgGiven(2)) {
        const ArgSlot& a = ArgOf(2);
        target.variable = a.varNumber;
        target.element = a.element;
        target.whole = a.isRef != 0;
    }
    SavePath path;
    if (MakeSavePath(kOpLoadData, ArgText(0), path) != 0) return -1;
    const int slot = SlotArg();
    FdSaveSource file;
    int err = 0;
    // A file that cannot be opened is reported with the command, parameter 0 and the report form
    // of the name, not the host path.
    if (!OpenSaveSource(path.host, file, &err)) {
        return ScriptError(Msg::DataFileOpenFailed, Then::Stop,
                           {CmdName(kOpLoadData), ParName(kOpLoadData, 0), path.name});
    }
    if (!target.layer && !ArgGiven(2)) {  // nothing to load into
        CloseSaveSource(file);
        return 0;
    }
    const int rc = LoadSaveRecord(kOpLoadData, file.source, slot, target);
    CloseSaveSource(file);
    return rc;
}

int HandleClearSaveSlots() {
    g_saveSlots.Clear();
    return 0;
}

}  // namespace nv

// Handlers of the save data commands, placed in the opcode table by
// FillHandlerTable: 40 LOAD_DATA, 69 SAVE_DATA, 70 CLEAR_SAVE_SLOTS. Return 0,
// or -1 after a report.
#pragma once

namespace nv {

int HandleLoadData();        // 40
int HandleSaveData();        // 69
int HandleClearSaveSlots();  // 70

}  // namespace nv

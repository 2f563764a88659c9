// Handlers of the save data commands, placed in the opcode table
// (app/handler_table.cpp). Return 0, or -1 after a report.
#pragma once

namespace nv {

int HandleLoadData();        // LOAD_DATA
int HandleSaveData();        // SAVE_DATA
int HandleClearSaveSlots();  // CLEAR_SAVE_SLOTS

}  // namespace nv

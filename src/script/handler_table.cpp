// The opcode handler table, filled once at start-up.
#include "app/frame_driver.h"
#include "data/file_check_command.h"
#include "data/math_commands.h"
#include "debug/report_switches.h"
#include "graphics/commands/layer_commands.h"
#include "graphics/commands/text_commands.h"
#include "graphics/commands/sequence_commands.h"
#include "data/save_commands.h"
#include "script/arguments.h"
#include "script/command_table.h"
#include "script/flow_commands.h"
#include "script/opcodes.h"
#include "script/variable_commands.h"
#include "sound/sound_commands.h"

namespace nv {

namespace {

// Commands whose effects the runtime does not have (yet, or at all) still
// decode their arguments, so that a script's range errors are reported
// exactly as they would be, and then go on.
template <int Op>
int ArgumentOnlyHandler() {
    return DecodeArgs(Op) ? -1 : 0;
}

template <int... Ops>
void SetArgumentOnly(std::integer_sequence<int, Ops...>) {
    ((g_handlers[Ops] = ArgumentOnlyHandler<Ops>), ...);
}

}  // namespace

void FillHandlerTable() {
    g_handlers.fill(DefaultHandler);

    // Argument-only commands.
    SetArgumentOnly(std::integer_sequence<int, 0, 14, 52, 53, 54, 59, 71, 83>{});
    // Accepted and ignored.
    for (int op : {9, 37, 60, 63, 65, 66, 67}) g_handlers[op] = DoNothingHandler;

    // Commands of subsystems the runtime does not drive yet: layers, images,
    // windows, tray icon,
    // files, clipboard/CSV/dialog/registry, input/menus/cursor, movies and
    // Flash, report switches. They check their arguments and go on.
    SetArgumentOnly(std::integer_sequence<int, 5, 6, 7, 8, 10, 15, 16, 17, 18, 19, 35, 48, 49,
                                          50, 51, 55, 56, 57, 58, 61, 82, 87, 88, 89>{});

    // Layers and report switches.
    g_handlers[kOpLayer] = HandleLayer;
    g_handlers[kOpLayerImage] = HandleLayerImage;
    g_handlers[kOpLayerDelete] = HandleLayerDelete;
    g_handlers[kOpLayerGet] = HandleLayerGet;
    g_handlers[kOpReportSwitches] = HandleReportSwitches;

    // Fonts and message text.
    g_handlers[kOpFont] = HandleFont;
    g_handlers[kOpFontGet] = HandleFontGet;
    g_handlers[kOpMessageAppend] = HandleMessageAppend;
    g_handlers[kOpMessageEnd] = HandleMessageEnd;
    g_handlers[kOpMessageSetup] = HandleMessageSetup;
    g_handlers[kOpMessageGet] = HandleMessageGet;
    g_handlers[kOpMessageText] = HandleMessageText;

    // Image-sequence files.
    g_handlers[kOpSequenceFrame] = HandleSequenceFrame;
    g_handlers[kOpSequenceClose] = HandleSequenceClose;
    g_handlers[kOpSequenceGet] = HandleSequenceGet;

    // Sound.
    g_handlers[kOpSound] = HandleSound;
    g_handlers[kOpSoundDelete] = HandleSoundDelete;
    g_handlers[kOpSoundGet] = HandleSoundGet;

    // Control flow.
    g_handlers[kOpElse] = HandleElse;
    g_handlers[kOpEnd] = HandleEnd;
    g_handlers[kOpJump] = HandleJump;
    g_handlers[kOpCall] = HandleCall;
    g_handlers[kOpIf] = HandleIf;
    g_handlers[kOpElseJump] = HandleElseJump;
    g_handlers[kOpIfExit] = HandleIfExit;
    g_handlers[kOpIfRepeat] = HandleIfRepeat;
    g_handlers[kOpIfEnd] = HandleIfEnd;
    g_handlers[kOpLabelTest] = HandleLabelTest;
    g_handlers[kOpLoop] = HandleLoop;
    g_handlers[kOpBreak] = HandleBreak;
    g_handlers[kOpContinue] = HandleContinue;
    g_handlers[kOpLoopEnd] = HandleLoopEnd;
    g_handlers[kOpReturn] = HandleReturn;

    // Variables.
    g_handlers[kOpReal] = HandleReal;
    g_handlers[kOpInt] = HandleInt;
    g_handlers[kOpLet] = HandleLet;
    g_handlers[kOpStr] = HandleStr;
    g_handlers[kOpVarOp] = HandleVarOp;
    g_handlers[kOpVarInfo] = HandleVarInfo;
    g_handlers[kOpMath] = HandleMath;
    g_handlers[kOpFileCheck] = HandleFileCheck;
    g_handlers[kOpPerspectiveCalc] = HandlePerspectiveCalc;

    // Save data.
    g_handlers[kOpLoadData] = HandleLoadData;
    g_handlers[kOpSaveData] = HandleSaveData;
    g_handlers[kOpClearSaveSlots] = HandleClearSaveSlots;

    // Waits, timers, tasks, frame rate.
    g_handlers[kOpTimerControl] = HandleTimerControl;
    g_handlers[kOpWait] = HandleWait;
    g_handlers[kOpTask] = HandleTask;
    g_handlers[kOpTaskDelete] = HandleTaskDelete;
    g_handlers[kOpTaskInfo] = HandleTaskInfo;
    g_handlers[kOpFrameRate] = HandleFrameRate;
}

}  // namespace nv

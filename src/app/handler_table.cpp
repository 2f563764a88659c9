// The opcode handler table, one row per opcode.
#include "app/handler_table.h"

#include <array>
#include <utility>

#include "app/frame_driver.h"
#include "data/clipboard_commands.h"
#include "data/csv_commands.h"
#include "data/file_check_command.h"
#include "data/file_op_command.h"
#include "data/math_commands.h"
#include "data/registry_command.h"
#include "data/save_commands.h"
#include "debug/report_switches.h"
#include "graphics/commands/layer_commands.h"
#include "graphics/commands/sequence_commands.h"
#include "graphics/commands/text_commands.h"
#include "media/movie_commands.h"
#include "platform/cursor_commands.h"
#include "platform/dialog_command.h"
#include "platform/menu_commands.h"
#include "platform/tray_command.h"
#include "platform/window_commands.h"
#include "script/arguments.h"
#include "script/flow_commands.h"
#include "script/variable_commands.h"
#include "sound/sound_commands.h"

namespace nv {

namespace {

using enum SlotKind;

// The argument-only rows are the ARGS_ONLY slots.
constexpr OpcodeRow kOpcodeTable[] = {
    {kOpArgsOnly0, ArgumentsOnly},
    {kOpLayer, HandleLayer},
    {kOpLayerImage, HandleLayerImage},
    {kOpLayerDelete, HandleLayerDelete},
    {kOpLayerGet, HandleLayerGet},
    {kOpClipboardSet, HandleClipboardSet},
    {kOpClipboardGet, HandleClipboardGet},
    {kOpCsvRead, HandleCsvRead},
    {kOpCsvCount, HandleCsvCount},
    {kOpNop9, DoNothing},
    {kOpDialog, HandleDialog},
    {kOpElse, HandleElse},
    {kOpEnd, HandleEnd},
    {kOpReportSwitches, HandleReportSwitches},
    {kOpArgsOnly14, ArgumentsOnly},
    {kOpFileOp, HandleFileOp},
    {kOpFileCheck, HandleFileCheck},
    {kOpFlash, HandleFlash},
    {kOpFlashClose, HandleFlashClose},
    {kOpFlashGet, HandleFlashGet},
    {kOpReal, HandleReal},
    {kOpFont, HandleFont},
    {kOpFontGet, HandleFontGet},
    {kOpFrameRate, HandleFrameRate},
    {kOpJump, HandleJump},
    {kOpCall, HandleCall},
    {kOpIf, HandleIf},
    {kOpElseJump, HandleElseJump},
    {kOpIfExit, HandleIfExit},
    {kOpIfRepeat, HandleIfRepeat},
    {kOpIfEnd, HandleIfEnd},
    {kOpInputEnable, HandleInputEnable},
    {kOpInt, HandleInt},
    {kOpNop37, DoNothing},
    {kOpLabelTest, HandleLabelTest},
    {kOpLet, HandleLet},
    {kOpLoadData, HandleLoadData},
    {kOpLoop, HandleLoop},
    {kOpBreak, HandleBreak},
    {kOpContinue, HandleContinue},
    {kOpLoopEnd, HandleLoopEnd},
    {kOpMath, HandleMath},
    {kOpPerspectiveCalc, HandlePerspectiveCalc},
    {kOpMenu, HandleMenu},
    {kOpMenuPopup, HandleMenuPopup},
    {kOpMenuDelete, HandleMenuDelete},
    {kOpMenuGet, HandleMenuGet},
    {kOpArgsOnly52, ArgumentsOnly},
    {kOpArgsOnly53, ArgumentsOnly},
    {kOpArgsOnly54, ArgumentsOnly},
    {kOpCursor, HandleCursor},
    {kOpMovie, HandleMovie},
    {kOpMovieClose, HandleMovieClose},
    {kOpMovieGet, HandleMovieGet},
    {kOpArgsOnly59, ArgumentsOnly},
    {kOpNop60, DoNothing},
    {kOpRegRead, HandleRegRead},
    {kOpReturn, HandleReturn},
    {kOpNop63, DoNothing},
    {kOpMessageEnd, HandleMessageEnd},
    {kOpNop65, DoNothing},
    {kOpNop66, DoNothing},
    {kOpNop67, DoNothing},
    {kOpSaveData, HandleSaveData},
    {kOpClearSaveSlots, HandleClearSaveSlots},
    {kOpArgsOnly71, ArgumentsOnly},
    {kOpSound, HandleSound},
    {kOpSoundDelete, HandleSoundDelete},
    {kOpSoundGet, HandleSoundGet},
    {kOpStr, HandleStr},
    {kOpTimerControl, HandleTimerControl},
    {kOpTask, HandleTask},
    {kOpTaskDelete, HandleTaskDelete},
    {kOpTaskInfo, HandleTaskInfo},
    {kOpMessageSetup, HandleMessageSetup},
    {kOpMessageGet, HandleMessageGet},
    {kOpTrayIcon, HandleTrayIcon},
    {kOpArgsOnly83, ArgumentsOnly},
    {kOpVarOp, HandleVarOp},
    {kOpVarInfo, HandleVarInfo},
    {kOpWait, HandleWait},
    {kOpWindow, HandleWindow},
    {kOpWindowHide, HandleWindowHide},
    {kOpWindowGet, HandleWindowGet},
    {kOpMessageText, HandleMessageText},
    {kOpSequenceFrame, HandleSequenceFrame},
    {kOpSequenceClose, HandleSequenceClose},
    {kOpSequenceGet, HandleSequenceGet},
    {kOpMessageAppend, HandleMessageAppend},
};

// Every command of tools/commands.tsv has exactly one row: a command added to
// the table without its row fails here.
constexpr bool EveryCommandHasOneRow() {
    // Runs at compile time: for each standard command it counts the table rows with its opcode. A
    // missing or duplicated row makes the whole check false.
    for (const StandardCommand& c : kStandardCommands) {
        int rows = 0;
        for (const OpcodeRow& r : kOpcodeTable) rows += r.op == c.op;
        if (rows != 1) return false;
    }
    // Once each command has been found exactly once, equal sizes also rule out a row whose opcode
    // is no standard command.
    return std::size(kOpcodeTable) == kStandardCommands.size();
}
// A failed check stops the build, so a table edit cannot reach FillHandlerTable unnoticed.
static_assert(EveryCommandHasOneRow(), "every command of tools/commands.tsv needs one row here");

// The argument-only routine of each slot: it needs its opcode to decode the
// arguments, and handlers take none, so each slot has its own instance.
template <int Op>
int ArgumentOnlyHandler() {
    // A nonzero result from DecodeArgs becomes -1, the handlers' error return. Otherwise the
    // command is done, and 0 lets the interpreter go on.
    return DecodeArgs(Op) ? -1 : 0;
}

// Expands the pack into one ArgumentOnlyHandler instance per slot index, 0 to kOpcodeSlots - 1, so
// entry i decodes with opcode i. Entries for slots that are not ArgumentsOnly rows are built but
// never installed.
template <size_t... Ops>
constexpr std::array<CommandHandler, kOpcodeSlots> MakeArgumentOnlyHandlers(std::index_sequence<Ops...>) {
    return {ArgumentOnlyHandler<static_cast<int>(Ops)>...};
}
// Built as a constant, so choosing an instance at run time is only an index into this array.
constexpr auto kArgumentOnlyHandlers = MakeArgumentOnlyHandlers(std::make_index_sequence<kOpcodeSlots>{});

}  // namespace

// The span views the static table, so it stays valid for the whole run.
std::span<const OpcodeRow> OpcodeTable() { return kOpcodeTable; }

void FillHandlerTable() {
    // Default first: every opcode without a row keeps DefaultHandler, and each row then overwrites
    // only its own slot.
    g_handlers.fill(DefaultHandler);
    for (const OpcodeRow& row : kOpcodeTable) {
        switch (row.kind) {
            // Handler rows install the routine the row names. The deleted nullptr constructor
            // keeps that routine from being written as a literal null.
            case Handler: g_handlers[row.op] = row.handler; break;
            // The instance at the opcode's index decodes with that same opcode, so each
            // argument-only slot reports range errors under its own command.
            case ArgumentsOnly: g_handlers[row.op] = kArgumentOnlyHandlers[row.op]; break;
            // One routine is shared by every DoNothing slot, since it needs no opcode.
            case DoNothing: g_handlers[row.op] = DoNothingHandler; break;
        }
    }
}

}  // namespace nv

// The opcode handler table: what each opcode's slot runs, one row per opcode
// (app/handler_table.cpp). It lives here, above every subsystem that owns
// commands, so that the interpreter (script/) needs none of them: it only
// runs the routines FillHandlerTable puts into g_handlers.
//
// Adding a command: its row in tools/commands.tsv (which names its opcode
// kOp<Name>) and one row here with its handler. A command of the table
// without a row here does not build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "script/command_table.h"
#include "script/opcodes.h"

namespace nv {

enum class SlotKind : uint8_t {
    Handler,        // the command's own handler
    ArgumentsOnly,  // decodes its arguments, so a script's range errors are
                    // reported as they would be, and goes on
    DoNothing,      // accepted and ignored; its arguments are not evaluated
};

struct OpcodeRow {
    Op op;
    SlotKind kind;
    CommandHandler handler;  // Handler rows only

    constexpr OpcodeRow(Op o, CommandHandler h) : op(o), kind(SlotKind::Handler), handler(h) {}
    constexpr OpcodeRow(Op o, SlotKind k) : op(o), kind(k), handler(nullptr) {}
    // A handler row names its handler. (Comparing function addresses with
    // null is not a constant expression under the sanitizers, so the table's
    // check below cannot do it.)
    OpcodeRow(Op, std::nullptr_t) = delete;
};

// The rows in opcode order. Opcodes without a row keep DefaultHandler
// (report 900050, stop).
std::span<const OpcodeRow> OpcodeTable();

// Fills g_handlers from the table: DefaultHandler everywhere, then every row.
// Runs before the script system starts, so every script file loaded copies
// its handlers from a complete table.
void FillHandlerTable();

}  // namespace nv

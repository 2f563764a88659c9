// The opcode handler table: every command of tools/commands.tsv gets what its
// row asks for, and the shared slot kinds behave as their names say.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string_view>

#include "app/handler_table.h"
#include "core/report_codes.h"
#include "script/script_file.h"
#include "script/vm_project_util.h"

namespace nv {
namespace {
using namespace vmtest;

TEST(HandlerTable, EverySlotHoldsWhatItsRowAsks) {
    FillHandlerTable();
    std::array<const OpcodeRow*, kOpcodeSlots> rows{};
    for (const OpcodeRow& r : OpcodeTable()) rows[r.op] = &r;
    std::array<std::string_view, kOpcodeSlots> names{};
    for (const StandardCommand& c : kStandardCommands) names[c.op] = c.name;

    std::set<CommandHandler> argumentOnly;
    for (int op = 0; op < kOpcodeSlots; ++op) {
        if (names[op].empty()) {
            EXPECT_EQ(nullptr, rows[op]) << op;
            EXPECT_EQ(&DefaultHandler, g_handlers[op]) << op << ": no command, the default handler";
            continue;
        }
        ASSERT_NE(nullptr, rows[op]) << names[op];
        const OpcodeRow& row = *rows[op];
        // The table's own placeholders keep their meaning.
        if (names[op].starts_with("NOP_")) {
            EXPECT_EQ(SlotKind::DoNothing, row.kind) << names[op];
        }
        if (names[op].starts_with("ARGS_ONLY_")) {
            EXPECT_EQ(SlotKind::ArgumentsOnly, row.kind) << names[op];
        }
        switch (row.kind) {
            case SlotKind::Handler: EXPECT_EQ(row.handler, g_handlers[op]) << names[op]; break;
            case SlotKind::DoNothing: EXPECT_EQ(&DoNothingHandler, g_handlers[op]) << names[op]; break;
            case SlotKind::ArgumentsOnly:
                EXPECT_NE(&DefaultHandler, g_handlers[op]) << names[op];
                EXPECT_NE(&DoNothingHandler, g_handlers[op]) << names[op];
                // Each decodes with its own opcode, so no two share a routine.
                EXPECT_TRUE(argumentOnly.insert(g_handlers[op]).second) << names[op];
                break;
        }
    }
}

using HandlerTableRun = VmFixture;

// An argument-only command decodes its arguments (a broken record is
// reported and stops the scripts); a do-nothing one never looks at them.
TEST_F(HandlerTableRun, ArgumentOnlyDecodesAndDoNothingIgnores) {
    struct Case {
        const char* what;
        Op op;
        bool brokenArgument;
        int code;  // the report, or 0
    };
    const Case cases[] = {
        {"argument-only command", kOpCursor, false, 0},
        {"argument-only command, broken record", kOpCursor, true, MsgNumber(Msg::MalformedArguments)},
        {"ARGS_ONLY slot, broken record", kOpArgsOnly52, true, MsgNumber(Msg::MalformedArguments)},
        {"do-nothing slot, broken record", kOpNop9, true, 0},
    };
    for (const Case& c : cases) {
        Project p = OneFileProject();
        ScriptBuilder b(0);
        b.Label("SYSTEM_START");
        b.Emit(c.op, {A(0, Int(1))});
        if (c.brokenArgument) b.SetFixed(0, 0, 500);  // length 500 at offset 0: outside the data area
        Count(b, 1000);
        b.End();
        p.Add(b, 0);
        ASSERT_EQ(RunScript(p, 2), 0) << c.what;
        EXPECT_EQ(c.code, g_report.reportCount ? g_report.lastCode : 0) << c.what;
        EXPECT_EQ(c.code == 0 ? 1 : 0, V(1000)) << c.what << ": the next instruction ran";
        TearDown();
    }
}

}  // namespace
}  // namespace nv

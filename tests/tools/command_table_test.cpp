/*
 * Tests the TSV readers for the command table and the system-variable list. The checked-in
 * tools/commands.tsv must agree slot for slot with the generated kStandardCommands, and
 * tools/sysvars.tsv must load with the expected types. Hand-written inputs cover the accepted
 * syntax and each kind of rejected row. The Parse functions work on text and report through an
 * error string, and the Read functions take a path.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "nvasm/command_table.h"
#include "script/opcodes.h"

namespace nv {
namespace {

// The build writes the opcode header (kOp<Name>, kStandardCommands) from
// tools/commands.tsv; nvasm reads the same table with its own parser. Both
// must see the same commands at the same opcodes, and nothing else.
TEST(CommandTableTsv, StandardTableMatchesTheOpcodeHeader) {
    CommandTableDef table;
    std::string error;
    ASSERT_TRUE(ReadCommandTsv(NV_SOURCE_DIR "/tools/commands.tsv", &table, &error)) << error;
    // Counts how many kStandardCommands entries claim each slot; the second loop then requires
    // exactly one for every filled slot and none for every empty one, so duplicate header entries
    // and rows missing from the header are both caught.
    std::array<int, kCommandSlots> listed{};
    for (const StandardCommand& c : kStandardCommands) {
        // Checked before indexing, because commands and listed both have kCommandSlots entries.
        ASSERT_LT(c.op, kCommandSlots);
        ASSERT_TRUE(table.commands[c.op].has_value()) << int(c.op);
        EXPECT_EQ(c.name, table.commands[c.op]->name) << int(c.op);
        ++listed[c.op];
    }
    for (int op = 0; op < kCommandSlots; ++op) {
        EXPECT_EQ(table.commands[op].has_value() ? 1 : 0, listed[op]) << op;
    }
}

TEST(CommandTableTsv, StandardSysVarListLoads) {
    std::vector<SysVarRow> vars;
    std::string error;
    ASSERT_TRUE(ReadSysVarTsv(NV_SOURCE_DIR "/tools/sysvars.tsv", &vars, &error)) << error;
    ASSERT_FALSE(vars.empty());
    // The writable text variables and the one real constant keep their types.
    for (const auto& v : vars) {
        // Only the rows with these numbers are checked; the others may have any type.
        if (v.number == 10) {
            EXPECT_EQ(SysVarType::Real, v.type);
        }
        if (v.number == 96 || v.number == 12) {
            EXPECT_EQ(SysVarType::Text, v.type);
        }
    }
}

TEST(CommandTableTsv, WellFormedTextParses) {
    // Comment lines, blank lines and \r\n endings are skipped. A row holds opcode, command,
    // parameter number, name, kind and range, and a row of '-' fields declares a command with no
    // parameters.
    const char* text =
        "# comment\r\n"
        "\r\n"
        "3\tLAYER_DELETE\t0\tpath\tstr\t0\r\n"
        "70\tCLEAR_SAVE_SLOTS\t-\t-\t-\t-\n"
        "72\tSOUND\t0\tpath\tstr\t0\n"
        "72\tSOUND\t1\tunused_1\tnum\t0\n"
        "72\tSOUND\t2\tmode\traw\t27\n";
    CommandTableDef table;
    std::string error;
    ASSERT_TRUE(ParseCommandTsv(text, &table, &error)) << error;
    ASSERT_TRUE(table.commands[70].has_value());
    EXPECT_TRUE(table.commands[70]->params.empty());
    // Find looks a command up by name and gives null when it is absent; rows sharing an opcode
    // gather into one CommandDef with its params in parameter-number order.
    const CommandDef* sound = table.Find("SOUND");
    ASSERT_NE(nullptr, sound);
    EXPECT_EQ(72, sound->opcode);
    ASSERT_EQ(3u, sound->params.size());
    EXPECT_EQ("mode", sound->params[2].name);
    EXPECT_EQ(ParamKind::Raw, sound->params[2].kind);
    EXPECT_EQ(27, sound->params[2].range);
    EXPECT_EQ(ParamKind::String, table.commands[3]->params[0].kind);
}

TEST(CommandTableTsv, MalformedRowsAreRejectedWithTheirLine) {
    const std::string good = "1\tA\t0\tpath\tstr\t0\n";
    struct Case {
        const char* what;
        std::string text;
        int line;
    };
    // The limits follow from the cases: opcodes 0–99, parameters numbered from 0 without gaps or
    // repeats, ranges 0–27, and all rows of one opcode adjacent. A placeholder name must be
    // unused_ plus its own parameter number, with kind num and range 0. Each case names the
    // 1-based line the error must cite.
    const Case cases[] = {
        {"five fields", good + "2\tB\t0\tx\tnum\n", 2},
        {"seven fields", good + "2\tB\t0\tx\tnum\t0\t0\n", 2},
        {"opcode 100", "100\tA\t0\tx\tnum\t0\n", 1},
        {"opcode not a number", "1x\tA\t0\tx\tnum\t0\n", 1},
        {"negative opcode", "-1\tA\t0\tx\tnum\t0\n", 1},
        {"lower-case command", "1\tLayer\t0\tx\tnum\t0\n", 1},
        {"parameters start at 1", "1\tA\t1\tx\tnum\t0\n", 1},
        {"gap in parameters", good + "1\tA\t2\tx\tnum\t0\n", 2},
        {"repeated parameter number", good + "1\tA\t0\tx\tnum\t0\n", 2},
        {"parameter 100", "1\tA\t100\tx\tnum\t0\n", 1},
        {"duplicate name", good + "1\tA\t1\tpath\tnum\t0\n", 2},
        {"name not snake_case", "1\tA\t0\tPath\tnum\t0\n", 1},
        {"empty name", "1\tA\t0\t\tnum\t0\n", 1},
        {"unknown kind", "1\tA\t0\tx\tint\t0\n", 1},
        {"range 28", "1\tA\t0\tx\tnum\t28\n", 1},
        {"range -1", "1\tA\t0\tx\tnum\t-1\n", 1},
        {"rows of an opcode split", good + "2\tB\t0\tx\tnum\t0\n1\tA\t1\ty\tnum\t0\n", 3},
        {"one opcode with two names", good + "1\tB\t1\tx\tnum\t0\n", 2},
        {"one name for two opcodes", good + "2\tA\t0\tx\tnum\t0\n", 2},
        {"'-' row after parameters", good + "1\tA\t-\t-\t-\t-\n", 2},
        {"parameters after a '-' row", "1\tA\t-\t-\t-\t-\n1\tA\t0\tx\tnum\t0\n", 2},
        {"'-' row with a name", "1\tA\t-\tx\t-\t-\n", 1},
        {"placeholder with the wrong number", "1\tA\t0\tunused_1\tnum\t0\n", 1},
        {"placeholder with a kind", "1\tA\t0\tunused_0\tstr\t0\n", 1},
        {"placeholder with a range", "1\tA\t0\tunused_0\tnum\t3\n", 1},
    };
    for (const Case& c : cases) {
        CommandTableDef table;
        std::string error;
        EXPECT_FALSE(ParseCommandTsv(c.text, &table, &error)) << c.what;
        // A find result of 0 means "line N:" begins the message rather than appearing somewhere
        // inside it.
        EXPECT_EQ(0u, error.find("line " + std::to_string(c.line) + ":")) << c.what << ": " << error;
    }
}

TEST(CommandTableTsv, MalformedSysVarRowsAreRejected) {
    const std::string good = "10\tpi\treal\t3.14159\n";
    // Unlike command rows, only a non-empty error is required here, not a line number.
    const std::pair<const char*, std::string> cases[] = {
        {"three fields", "10\tpi\treal\n"},
        {"number 1000", "1000\tx\tint\tnote\n"},
        {"number not a number", "1o\tx\tint\tnote\n"},
        {"number twice", good + "10\tpi_2\treal\tnote\n"},
        {"name twice", good + "11\tpi\treal\tnote\n"},
        {"name not snake_case", "11\tPi\treal\tnote\n"},
        {"unknown type", "11\tx\tinteger\tnote\n"},
        {"empty note", "11\tx\tint\t\n"},
    };
    for (const auto& [what, text] : cases) {
        std::vector<SysVarRow> vars;
        std::string error;
        EXPECT_FALSE(ParseSysVarTsv(text, &vars, &error)) << what;
        EXPECT_FALSE(error.empty()) << what;
    }
    std::vector<SysVarRow> vars;
    std::string error;
    // The comment line is skipped, and the fourth field is kept as raw text in note.
    ASSERT_TRUE(ParseSysVarTsv("# c\n" + good, &vars, &error)) << error;
    ASSERT_EQ(1u, vars.size());
    EXPECT_EQ(10, vars[0].number);
    EXPECT_EQ("3.14159", vars[0].note);
}

TEST(CommandTableTsv, MissingFileIsReported) {
    CommandTableDef table;
    std::string error;
    EXPECT_FALSE(ReadCommandTsv(NV_SOURCE_DIR "/tools/no-such-table.tsv", &table, &error));
    // The message must contain the file name.
    EXPECT_NE(std::string::npos, error.find("no-such-table.tsv"));
}

}  // namespace
}  // namespace nv

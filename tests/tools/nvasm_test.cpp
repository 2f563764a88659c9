// The project builder: compiled files read back with the runtime's own
// parsers where they exist (project tables, labels), script files and
// declarations through the disassembler's bounds-checked readers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/bytes.h"
#include "base/formats.h"
#include "base/textconv.h"
#include "core/report.h"
#include "core/run_flags.h"
#include "nvasm/build.h"
#include "nvasm/expr.h"
#include "nvdis/readers.h"
#include "script/command_table.h"
#include "script/labels.h"
#include "script/project_tables.h"
#include "script/script_file.h"
#include "script/variables.h"

namespace nv {
namespace {

namespace fs = std::filesystem;

// Loads the command and system-variable tables from tools once for all tests. A failed load
// records a failure and falls back to empty tables, so later tests fail on their own assertions.
const LanguageTables& Tables() {
    static const LanguageTables t = [] {
        std::string error;
        auto loaded = LoadLanguageTables(NV_SOURCE_DIR "/tools", &error);
        EXPECT_TRUE(loaded) << error;
        return loaded.value_or(LanguageTables{});
    }();
    return t;
}

// Result of one in-memory build: success and diagnostics from CompileProject, and the output files
// as name and byte pairs.
struct Built {
    bool ok = false;
    ProjectFiles files;
    std::vector<Diagnostic> diags;

    const std::vector<uint8_t>& File(const std::string& name) const {
        for (const auto& [n, bytes] : files)
            if (n == name) return bytes;
        static const std::vector<uint8_t> none;
        ADD_FAILURE() << "no file " << name;
        return none;
    }
    // Script files are named by a five-digit zero-padded index, so 0 is nvbin\nvt00000.nbn; on a
    // parse error the failure is recorded and an empty image returned.
    ScriptImage Script(int index) const {
        char name[64];
        std::snprintf(name, sizeof name, "nvbin\\nvt%05d.nbn", index);
        std::string error;
        auto img = ReadScriptImage(File(name), &error);
        EXPECT_TRUE(img) << error;
        return img.value_or(ScriptImage{});
    }
    std::string Errors() const {
        std::string s;
        for (const auto& d : diags) s += d.Format() + "\n";
        return s;
    }
};

// settings is the project.cfg text and messages the messages.txt text; both default to empty.
Built Build(std::vector<SourceFile> files, std::string settings = "", std::string messages = "") {
    Built b;
    ProjectSource src{std::move(files), std::move(settings), std::move(messages)};
    b.ok = CompileProject(src, Tables(), &b.files, &b.diags);
    return b;
}

Built Build1(const std::string& text) { return Build({{"main.nvs", "SYSTEM_START:\n" + text}}); }

// Takes ints so character literals and byte values can be mixed in one list; each is cut to a
// byte.
std::vector<uint8_t> Code(std::initializer_list<int> bytes) {
    std::vector<uint8_t> v;
    for (int b : bytes) v.push_back(static_cast<uint8_t>(b));
    return v;
}

// ---- project tables, read with the runtime's parsers --------------------------

TEST(NvasmProject, TablesReadBackWithTheRuntimeParsers) {
    // A global in the first file and a 2×3 local array in the second; the settings cover every
    // project.cfg key checked below.
    Built b = Build({{"a/first.nvs", "global int $g = 3\nSYSTEM_START:\n  jump second_file\n"},
                     {"b.nvs", "int $local[2][3] = 7\nsecond_file:\n  $local[1][2] = $g\n  END\n"}},
                    "title = 私のゲーム\nwidth = 800\nheight = 600\nimage_order = jpg png\nsound_order = wav ogg\n"
                    "debug = 1\nframe_thread = 1\nsound = 0\nframe = 0\nresizable = 1\nshow_window = 0\n"
                    "project_number = 42\n");
    ASSERT_TRUE(b.ok) << b.Errors();
    ResetReports();

    ProjectHeader header;
    ASSERT_EQ(0, ParseProjectHeader(b.File("nvbin\\nvt.nbn"), &header));
    EXPECT_EQ(470u, header.version);
    EXPECT_EQ(1001u, header.highestVariable);  // $g = 1000, $local = 1001
    EXPECT_EQ(42u, header.projectCount);

    ScriptList list;
    ASSERT_EQ(0, ParseScriptList(b.File("nvbin\\nvt_list.nbn"), &list));
    ASSERT_EQ(2u, list.names.size());
    EXPECT_EQ("a/first.nvs", list.names[0]);
    EXPECT_EQ("b.nvs", list.names[1]);

    ProjectConfig cfg;
    // A desktop size is passed in, and the configured 800×600 must come through unchanged.
    ASSERT_EQ(0, ParseProjectConfig(b.File("nvbin\\nvcfg.nbn"), DesktopSize{1920, 1080}, &cfg));
    EXPECT_EQ(800u, cfg.width);
    EXPECT_EQ(600u, cfg.height);
    // The title is stored in Shift-JIS, so it is compared with the converted UTF-8 source text.
    EXPECT_EQ(*Utf8ToSjis("私のゲーム"), cfg.title);
    // The listed extensions become codes in the order given, with the unused slots zero.
    EXPECT_EQ((std::array<uint8_t, 4>{3, 1, 0, 0}), cfg.imageExtOrder);
    EXPECT_EQ(2, cfg.soundExtOrder[0]);
    EXPECT_EQ(1, cfg.soundExtOrder[1]);
    EXPECT_EQ(1, cfg.debugMode);
    EXPECT_EQ(1, cfg.frameThread);
    EXPECT_EQ(0, cfg.soundEnabled);
    EXPECT_EQ(0, cfg.windowFrame);
    EXPECT_EQ(1, cfg.resizable);
    EXPECT_EQ(0, cfg.showAtFirstFrame);
}

TEST(NvasmProject, LabelsAreFoundByNameWithTheirDepths) {
    Built b = Build({{"main.nvs",
                      "SYSTEM_START:\n"
                      "  loop 2 {\n"
                      "    if 1 {\n"
                      "in_both:\n"
                      "      WAIT frames=1\n"
                      "    }\n"
                      "in_loop:\n"
                      "  }\n"
                      "  END\n"
                      "\"名前 with spaces\":\n"
                      "Label:\n"
                      "label:\n"
                      "  END\n"},
                     {"other.nvs", "elsewhere:\n  WAIT frames=2\n  END\n"}});
    ASSERT_TRUE(b.ok) << b.Errors();
    LabelTable table;
    ASSERT_EQ(0, ParseLabelTable(b.File("nvbin\\nvl.nbn"), &table));
    // Seven labels: the six in the cases plus the quoted name, which is looked up after Shift-JIS
    // conversion.
    ASSERT_EQ(7u, table.labels.size());
    struct Case {
        const char* name;
        uint32_t instruction;
        uint16_t file;
        uint8_t ifDepth, loopDepth;
    } cases[] = {
        {"SYSTEM_START", 0, 0, 0, 0}, {"in_both", 2, 0, 1, 1}, {"in_loop", 4, 0, 0, 1},
        {"Label", 6, 0, 0, 0},        {"label", 6, 0, 0, 0},   {"elsewhere", 0, 1, 0, 0},
    };
    // A label takes the index of the next instruction, so Label and label, written back to back,
    // both point at instruction 6 and differ only by case.
    for (const auto& c : cases) {
        int i = FindLabel(table, c.name);
        ASSERT_GE(i, 0) << c.name;
        EXPECT_EQ(c.instruction, table.labels[i].instruction) << c.name;
        EXPECT_EQ(c.file, table.labels[i].file) << c.name;
        EXPECT_EQ(c.ifDepth, table.labels[i].ifDepth) << c.name;
        EXPECT_EQ(c.loopDepth, table.labels[i].loopDepth) << c.name;
    }
    EXPECT_GE(FindLabel(table, *Utf8ToSjis("名前 with spaces")), 0);
    // Lookup is case-sensitive: LABEL matches neither Label nor label.
    EXPECT_EQ(-1, FindLabel(table, "LABEL"));
    // The table is sorted by hash, non-decreasing because names may share a hash.
    for (size_t i = 1; i < table.labels.size(); ++i) EXPECT_LE(table.labels[i - 1].hash, table.labels[i].hash);
}

TEST(NvasmProject, DeclarationsCarryScopeDimensionsAndInitialValues) {
    Built b = Build({{"a.nvs", "global real $speed = -1.5\nSYSTEM_START:\n  END\n"},
                     {"b.nvs", "text $names[2][3] = \"名無し\"\nglobal int $big = -9223372036854775808\n"
                               "int $sum = 2 * 3 + 1\ntext $empty\ntext $dir = @project_folder + \"/x\"\n"}});
    ASSERT_TRUE(b.ok) << b.Errors();
    std::string error;
    auto decls = ReadDeclarationFile(b.File("nvbin\\nvv.nbn"), &error);
    ASSERT_TRUE(decls) << error;
    // System variables come first, declared with their types and elements.
    size_t sys = Tables().sysvars.vars.size();
    // Six user declarations follow the system variables, in source order across files.
    ASSERT_EQ(sys + 6, decls->size());
    for (size_t i = 0; i < sys; ++i) {
        EXPECT_EQ(1, (*decls)[i].scope);
        EXPECT_LT((*decls)[i].number, 1000);
    }
    // The first system variable is number 0 with 8 elements.
    const auto& date = (*decls)[0];
    EXPECT_EQ(0, date.number);
    EXPECT_EQ(std::vector<uint32_t>{8}, date.dims);

    const auto* d = &(*decls)[sys];
    EXPECT_EQ(1, d->scope);
    EXPECT_EQ(0, d->file);
    EXPECT_EQ(1000, d->number);
    EXPECT_EQ(ValueType::Real, d->type);
    EXPECT_EQ(-1.5, d->realValue);

    d = &(*decls)[sys + 1];
    // Scope 2 marks a file-local declaration, and file is its index in the script list; globals
    // have scope 1.
    EXPECT_EQ(2, d->scope);
    EXPECT_EQ(1, d->file);
    EXPECT_EQ(1001, d->number);
    EXPECT_EQ((std::vector<uint32_t>{2, 3}), d->dims);
    std::string text;
    // An initial text is stored as expression code: an 'M' token whose 3-byte head comes before
    // the quoted literal, hence subspan(3).
    ASSERT_EQ('M', d->textCode.at(0));
    ASSERT_TRUE(DecodeTextLiteral(std::span<const uint8_t>(d->textCode).subspan(3), &text));
    EXPECT_EQ(*Utf8ToSjis("名無し"), text);

    // The most negative 64-bit value must come through exactly as written.
    EXPECT_EQ(INT64_MIN, (*decls)[sys + 2].intValue);
    EXPECT_EQ(1, (*decls)[sys + 2].scope);
    // A constant initial expression is folded at build time: 2 * 3 + 1 is stored as 7.
    EXPECT_EQ(7, (*decls)[sys + 3].intValue);
    // A text declared without a value gets no code at all.
    EXPECT_TRUE((*decls)[sys + 4].textCode.empty());
    // A system variable in an initial text is read when the declaration is applied.
    EXPECT_EQ('H', (*decls)[sys + 5].textCode.at(0));
    // 'H' with '#' at offset 3 is the system-variable form of a variable token.
    EXPECT_EQ('#', (*decls)[sys + 5].textCode.at(3));
}

// ---- script files ------------------------------------------------------------

TEST(NvasmScript, FileIsScrambledWithTheScriptKey) {
    Built b = Build1("  WAIT frames=1\n");
    ASSERT_TRUE(b.ok) << b.Errors();
    const auto& f = b.File("nvbin\\nvt00000.nbn");
    // 32 header bytes plus at least one 4-byte instruction record.
    ASSERT_GE(f.size(), 36u);
    // Header counts: one instruction, a 4-byte instruction area and a 12-byte argument area. They
    // are read directly, without the key.
    EXPECT_EQ(1u, LoadU32(f.data() + 8));
    EXPECT_EQ(4u, LoadU32(f.data() + 12));
    EXPECT_EQ(12u, LoadU32(f.data() + 16));
    // The areas start at offset 32; XOR with the script key restores the first instruction's
    // opcode and argument count.
    auto key = ComputeScriptKey();
    EXPECT_EQ(86, f[32] ^ key[0]);  // WAIT
    EXPECT_EQ(1, f[33] ^ key[1]);
    EXPECT_EQ(2u, b.Script(0).instructions[0].line);
}

TEST(NvasmScript, IfElseIfElseLowersToTargets) {
    Built b = Build1(
        "  if $x == 1 {\n"       // 0 IF
        "    WAIT frames=1\n"    // 1
        "  } else if $x == 2 {\n"  // 2 ELSE_JUMP, 3 ELSE(cond)
        "    WAIT frames=2\n"    // 4
        "  } else {\n"           // 5 ELSE_JUMP, 6 ELSE
        "    WAIT frames=3\n"    // 7
        "  }\n"                  // 8 IF_END
        "  if 0 {\n"             // 9 IF without else
        "  }\n"                  // 10 IF_END
        "  END\n");
    // $x is undeclared: the build fails and says so.
    EXPECT_FALSE(b.ok);
    ASSERT_FALSE(b.diags.empty());
    EXPECT_EQ("main.nvs", b.diags[0].file);
    EXPECT_EQ(2, b.diags[0].line);
    EXPECT_EQ(6, b.diags[0].col);

    // The same source with $x declared, which moves every statement down one line.
    b = Build({{"main.nvs", "int $x\nSYSTEM_START:\n" + std::string(
        "  if $x == 1 {\n"
        "    WAIT frames=1\n"
        "  } else if $x == 2 {\n"
        "    WAIT frames=2\n"
        "  } else {\n"
        "    WAIT frames=3\n"
        "  }\n"
        "  if 0 {\n"
        "  }\n"
        "  END\n")}});
    ASSERT_TRUE(b.ok) << b.Errors();
    ScriptImage s = b.Script(0);
    std::vector<int> ops;
    for (const auto& in : s.instructions) ops.push_back(in.opcode);
    // Each else branch emits a jump to the end followed by an ELSE instruction; the list matches
    // the numbering in the first source.
    EXPECT_EQ((std::vector<int>{30, 86, 31, 11, 86, 31, 11, 86, 34, 30, 34, 12}), ops);
    EXPECT_EQ(3u, s.instructions[0].args[1].length);  // false: the ELSE-IF
    EXPECT_EQ(8u, s.instructions[0].args[2].length);  // END: the IF_END
    EXPECT_EQ(6u, s.instructions[3].args[1].length);  // ELSE-IF false: the plain ELSE
    EXPECT_TRUE(s.instructions[6].args.empty());
    EXPECT_EQ(0u, s.instructions[9].args[1].length);  // no else: 0
    EXPECT_EQ(10u, s.instructions[9].args[2].length);
    EXPECT_EQ(5u, s.instructions[2].line);
    EXPECT_EQ(5u, s.instructions[3].line);
}

TEST(NvasmScript, LoopsAndTheirExits) {
    Built b = Build1("  loop 3 {\n    break\n    continue 2\n  }\n  loop {\n  }\n  END\n");
    ASSERT_TRUE(b.ok) << b.Errors();
    ScriptImage s = b.Script(0);
    ASSERT_EQ(7u, s.instructions.size());
    EXPECT_EQ(41, s.instructions[0].opcode);
    // A loop's second argument holds the index of its matching end instruction: 3 for the first
    // loop, 5 for the second.
    EXPECT_EQ(3u, s.instructions[0].args[1].length);
    EXPECT_EQ(42, s.instructions[1].opcode);
    EXPECT_TRUE(s.instructions[1].args.empty());
    EXPECT_EQ(43, s.instructions[2].opcode);
    ASSERT_EQ(1u, s.instructions[2].args.size());
    bool ok;
    // continue 2 keeps its count as expression code, a one-byte literal.
    EXPECT_EQ(Code({'B', 1, 0, 2}), std::vector<uint8_t>(s.Code(s.instructions[2].args[0], &ok).begin(),
                                                           s.Code(s.instructions[2].args[0], &ok).end()));
    EXPECT_EQ(44, s.instructions[3].opcode);
    auto endless = s.Code(s.instructions[4].args[0], &ok);
    // A loop without a count gets the byte literal 0xFF.
    EXPECT_EQ(Code({'B', 1, 0, 0xFF}), std::vector<uint8_t>(endless.begin(), endless.end()));
    EXPECT_EQ(5u, s.instructions[4].args[1].length);
}

// Returns the expression bytes of one argument and fails the test when Code clears ok; at() throws
// on a bad instruction or argument index.
std::vector<uint8_t> ArgCode(const ScriptImage& s, size_t instr, size_t arg) {
    bool ok;
    auto c = s.Code(s.instructions.at(instr).args.at(arg), &ok);
    EXPECT_TRUE(ok);
    return std::vector<uint8_t>(c.begin(), c.end());
}

TEST(NvasmScript, ExpressionsCompileToPostfixCode) {
    struct Case {
        const char* expr;
        std::vector<uint8_t> code;
        uint8_t type;
    } cases[] = {
        {"1 + 2 * 3", Code({'B', 1, 0, 1, 'B', 1, 0, 2, 'B', 1, 0, 3, '*', 0, 0, '+', 0, 0}), 1},
        {"(1 - 2) - 3", Code({'B', 1, 0, 1, 'B', 1, 0, 2, '-', 0, 0, 'B', 1, 0, 3, '-', 0, 0}), 1},
        {"1 - (2 - 3)", Code({'B', 1, 0, 1, 'B', 1, 0, 2, 'B', 1, 0, 3, '-', 0, 0, '-', 0, 0}), 1},
        {"-5", Code({'B', 1, 0, 0xFB}), 1},
        {"-(5)", Code({'B', 1, 0, 5, 'R', 0, 0}), 1},
        {"300", Code({'W', 2, 0, 0x2C, 0x01}), 1},
        {"70000", Code({'I', 4, 0, 0x70, 0x11, 0x01, 0x00}), 1},
        {"0x100000000", Code({'L', 8, 0, 0, 0, 0, 0, 1, 0, 0, 0}), 1},
        {"1 < 2 && 3 >= 4 || 5 != 6",
         Code({'B', 1, 0, 1, 'B', 1, 0, 2, '<', 0, 0, 'B', 1, 0, 3, 'B', 1, 0, 4, 'Z', 0, 0, '&', 0, 0,
               'B', 1, 0, 5, 'B', 1, 0, 6, '!', 0, 0, '|', 0, 0}), 1},
        {"7 % 2 & 3 | 4 ^ 1",
         Code({'B', 1, 0, 7, 'B', 1, 0, 2, '%', 0, 0, 'B', 1, 0, 3, 'A', 0, 0, 'B', 1, 0, 4, 'B', 1, 0, 1,
               '^', 0, 0, 'O', 0, 0}), 1},
        {"2 <= 1.5", Code({'B', 1, 0, 2, 'F', 8, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F, 'S', 0, 0}), 2},
        {"num(\"12\") + 1", Code({'M', 4, 0, '"', '1', '2', '"', 'i', 0, 0, 'B', 1, 0, 1, '+', 0, 0}), 1},
    };
    // Each expression is assigned to int $x, variable 1000, so the first argument is the same in
    // every case. The second argument holds the postfix code, and its type becomes 2 once a real
    // operand takes part. "-5" folds to one literal, while "-(5)" keeps the operand and adds an
    // 'R' token.
    for (const auto& c : cases) {
        Built b = Build({{"m.nvs", std::string("int $x\n$x = ") + c.expr + "\n"}});
        ASSERT_TRUE(b.ok) << c.expr << "\n" << b.Errors();
        ScriptImage s = b.Script(0);
        ASSERT_EQ(1u, s.instructions.size());
        EXPECT_EQ(39, s.instructions[0].opcode);
        EXPECT_EQ(c.code, ArgCode(s, 0, 1)) << c.expr;
        EXPECT_EQ(c.type, s.instructions[0].args[1].type) << c.expr;
        EXPECT_EQ(Code({'v', 3, 0, '`', 0xE8, 0x03}), ArgCode(s, 0, 0)) << c.expr;
    }
}

TEST(NvasmScript, AssignmentsTextsAndArrays) {
    Built b = Build({{"m.nvs",
                      "int $a[3][4]\ntext $t\nreal $r\n"
                      "$a[2][3] += 1\n"
                      "$t = \"n=\" + $a[0][1]\n"
                      "$t += str($r)\n"
                      "$r %= 2\n"
                      "@layer_path = \"bg\"\n"}});
    ASSERT_TRUE(b.ok) << b.Errors();
    ScriptImage s = b.Script(0);
    ASSERT_EQ(5u, s.instructions.size());
    // op on the target records the compound operator: 1 for +=, 5 for %=, and 0 for a plain '=' as
    // in LAYER's x=10.
    EXPECT_EQ(1, s.instructions[0].args[0].op);
    // An array element is 'V' with the variable, then each subscript, closed by ')'.
    EXPECT_EQ(Code({'V', 3, 0, '`', 0xE8, 0x03, 'B', 1, 0, 2, 'B', 1, 0, 3, ')', 0, 0}), ArgCode(s, 0, 0));
    // A number joined to a text is converted with 's'.
    EXPECT_EQ(Code({'M', 4, 0, '"', 'n', '=', '"', 'V', 3, 0, '`', 0xE8, 0x03, 'B', 1, 0, 0, 'B', 1, 0, 1, ')', 0, 0,
                    's', 0, 0, '+', 0, 0}),
              ArgCode(s, 1, 1));
    // Type 3 marks text on both sides of the join.
    EXPECT_EQ(3, s.instructions[1].args[0].type);
    EXPECT_EQ(3, s.instructions[1].args[1].type);
    EXPECT_EQ(4, s.instructions[2].args[1].type);  // text made from a real: real arithmetic
    EXPECT_EQ(1, s.instructions[2].args[0].op);
    EXPECT_EQ(5, s.instructions[3].args[0].op);
    EXPECT_EQ(2, s.instructions[3].args[0].type);
    // @layer_path writes system variable 96 with the '#' marker in place of '`'.
    EXPECT_EQ(Code({'v', 3, 0, '#', 96, 0}), ArgCode(s, 4, 0));
}

TEST(NvasmScript, CommandsWithNamedRelativeAndOutputParameters) {
    Built b = Build({{"m.nvs",
                      "int $w\n"
                      "LAYER path=\"bg\" opacity-=16 x=10 priority=-3\n"
                      "LAYER_GET path=\"bg\" width->$w\n"
                      "MESSAGE_END\n"
                      "MESSAGE_END\n"}});
    ASSERT_TRUE(b.ok) << b.Errors();
    ScriptImage s = b.Script(0);
    const auto& layer = s.instructions[0];
    EXPECT_EQ(1, layer.opcode);
    ASSERT_EQ(4u, layer.args.size());
    const CommandDef& command = *Tables().commands.commands[1];
    // param indexes into the command's parameter list, so the names are checked through the
    // definition at opcode 1.
    EXPECT_EQ("path", command.params[layer.args[0].param].name);
    EXPECT_EQ(3, layer.args[0].type);
    EXPECT_EQ("opacity", command.params[layer.args[1].param].name);
    EXPECT_EQ(2, layer.args[1].op);
    EXPECT_EQ("x", command.params[layer.args[2].param].name);
    EXPECT_EQ(0, layer.args[2].op);
    // priority=-3 folds to the signed byte 0xFD.
    EXPECT_EQ(Code({'B', 1, 0, 0xFD}), ArgCode(s, 0, 3));
    const auto& get = s.instructions[1];
    EXPECT_EQ(4, get.opcode);
    // width->$w passes the variable itself as the output argument's code.
    EXPECT_EQ(Code({'v', 3, 0, '`', 0xE8, 0x03}), ArgCode(s, 1, 1));
    // MESSAGE_END carries the text block's serial number in its first record.
    ASSERT_EQ(1u, s.instructions[2].args.size());
    EXPECT_EQ(1u, s.instructions[2].args[0].length);
    // The serial numbers count up from 1 for each MESSAGE_END in the file.
    EXPECT_EQ(2u, s.instructions[3].args[0].length);
}

TEST(NvasmScript, CallAndReturnPickParametersByValueType) {
    Built b = Build({{"m.nvs",
                      "real $r\n"
                      "SYSTEM_START:\n"
                      "  call sub 5, , \"x\", $r, 1 + 0.5\n"
                      "  call (\"s\" + \"ub\")\n"
                      "sub:\n"
                      "  return 1, \"t\"\n"}});
    ASSERT_TRUE(b.ok) << b.Errors();
    ScriptImage s = b.Script(0);
    const auto& call = s.instructions[0];
    EXPECT_EQ(29, call.opcode);
    std::vector<int> params;
    for (const auto& a : call.args) params.push_back(a.param);
    // Parameter 0 takes the label, and the rest are chosen by value type and position; the empty
    // second argument produces no record, leaving five.
    EXPECT_EQ((std::vector<int>{0, 1, 23, 14, 15}), params);
    EXPECT_EQ(3, call.args[0].type);
    // A plain label name is stored as a quoted text literal with type 3.
    EXPECT_EQ(Code({'M', 5, 0, '"', 's', 'u', 'b', '"'}), ArgCode(s, 0, 0));
    const auto& ret = s.instructions[2];
    std::vector<int> rparams;
    for (const auto& a : ret.args) rparams.push_back(a.param);
    EXPECT_EQ((std::vector<int>{0, 21}), rparams);
}

TEST(NvasmScript, MessageTextLinesKeepTheirBytes) {
    Built b = Build1("| 「こんにちは」\\tと言った。\n|  two spaces\n|\n");
    ASSERT_TRUE(b.ok) << b.Errors();
    ScriptImage s = b.Script(0);
    ASSERT_EQ(3u, s.instructions.size());
    // Each '|' line becomes one instruction; only the single space after '|' is dropped, and \t
    // becomes a tab.
    EXPECT_EQ(90, s.instructions[0].opcode);
    auto text = ArgCode(s, 0, 0);
    EXPECT_EQ(*Utf8ToSjis("「こんにちは」\tと言った。"), std::string(text.begin(), text.end()));
    auto two = ArgCode(s, 1, 0);
    EXPECT_EQ(" two spaces", std::string(two.begin(), two.end()));
    // A bare '|' gives an empty text.
    EXPECT_EQ(0u, s.instructions[2].args[0].length);
}

TEST(NvasmText, LiteralsChooseAQuoteAndDoubleBackslashes) {
    struct Case {
        std::string text;
        std::string operand;
    } cases[] = {
        {"abc", "\"abc\""},
        {"say \"hi\"", "'say \"hi\"'"},
        {"a\\b", "\"a\\\\b\""},
        {"\x83\x5C", "\"\x83\x5C\""},  // a trail byte 0x5C is not a backslash
        {"a\nb", "\"a\nb\""},
    };
    // Double quotes are used unless the text contains one, then single quotes. Backslashes are
    // doubled, except a 0x5C that is the trail byte of a two-byte character. Decoding each operand
    // must give the text back.
    for (const auto& c : cases) {
        std::string operand, why;
        ASSERT_TRUE(EncodeTextLiteral(c.text, &operand, &why)) << why;
        EXPECT_EQ(c.operand, operand);
        std::string back;
        ASSERT_TRUE(DecodeTextLiteral({reinterpret_cast<const uint8_t*>(operand.data()), operand.size()}, &back));
        EXPECT_EQ(c.text, back);
    }
    std::string operand, why;
    // An embedded NUL and a lead byte with no trail byte cannot be encoded.
    EXPECT_FALSE(EncodeTextLiteral(std::string("a\0b", 3), &operand, &why));
    EXPECT_FALSE(EncodeTextLiteral("\x83", &operand, &why));
}

// ---- messages ------------------------------------------------------------------

// The argument kinds a format text asks for: s text, d integer, L 64-bit.
std::string Conversions(std::string_view text) {
    // Walks printf-style specs: skips flags, width and precision, marks I64 or ll as wide, skips
    // other length letters, then maps the letter; %% adds nothing. Example: "a %5s %I64d %%" gives
    // "sL".
    std::string kinds;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        ++i;
        if (i < text.size() && text[i] == '%') continue;
        while (i < text.size() && std::strchr("-+ #0123456789.", text[i])) ++i;
        bool wide = false;
        if (text.substr(i, 3) == "I64") wide = true, i += 3;
        else if (text.substr(i, 2) == "ll") wide = true, i += 2;
        else if (i < text.size() && std::strchr("lhz", text[i])) ++i;
        char c = i < text.size() ? text[i] : '?';
        kinds += c == 's' ? 's' : std::strchr("diux", c) ? (wide ? 'L' : 'd') : '?';
    }
    return kinds;
}

TEST(NvasmMessages, DefaultTextsMatchTheirArguments) {
    uint32_t last = 0;
    for (const auto& m : DefaultMessageDefs()) {
        EXPECT_GT(m.code, last) << "codes are sorted and unique";
        last = m.code;
        // m.args spells the expected kinds with the same letters Conversions produces.
        EXPECT_EQ(std::string(m.args), Conversions(m.text)) << m.code << " " << m.text;
        EXPECT_TRUE(Utf8ToSjis(m.text)) << m.code;
    }
    // The default table must fit within kMessageTableLimit entries.
    EXPECT_LE(DefaultMessages().size(), kMessageTableLimit);
    // Where the engine has a text of its own, the table says the same.
    ResetReports();
    for (const auto& [code, text] : DefaultMessages()) {
        std::string_view builtIn = MessageText(static_cast<int>(code));
        if (builtIn != MessageText(1)) {  // 1 has no text: the internal-error text
            EXPECT_EQ(builtIn, text) << code;
        }
    }
}

TEST(NvasmMessages, ProjectEntriesOverrideAndExtendTheTable) {
    // A message line is a code, a space and the text, where \n becomes a newline. 108180 overrides
    // a default, 123456 is new, and 107010 keeps its default.
    Built b = Build({{"m.nvs", "SYSTEM_START:\n  END\n"}}, "",
                    "# comment\n108180 ラベル %s はありません\\n（確認してください）\n123456 独自のメッセージ\n");
    ASSERT_TRUE(b.ok) << b.Errors();
    ResetReports();
    ASSERT_EQ(0, ParseMessageTable(b.File("nvbin\\nve.nbn")));
    EXPECT_EQ(*Utf8ToSjis("ラベル %s はありません\n（確認してください）"), MessageText(108180));
    EXPECT_EQ(*Utf8ToSjis("独自のメッセージ"), MessageText(123456));
    EXPECT_EQ(*Utf8ToSjis("配列の添字が範囲外です。"), MessageText(107010));
    ResetReports();

    Built bad = Build({{"m.nvs", "END\n"}}, "", "108180\n");
    EXPECT_FALSE(bad.ok);
    ASSERT_FALSE(bad.diags.empty());
    EXPECT_EQ("messages.txt", bad.diags[0].file);
    EXPECT_EQ(1, bad.diags[0].line);
}

// ---- errors --------------------------------------------------------------------

TEST(NvasmErrors, NameFileLineColumnAndCause) {
    struct Case {
        const char* source;
        int line, col;
        const char* says;
    } cases[] = {
        {"LAYER path=\"x\" nosuch=1\n", 1, 16, "has no parameter 'nosuch'"},
        {"FOO x=1\n", 1, 1, "unknown command 'FOO'"},
        {"int $x\n$x = \"a\"\n", 2, 6, "not a text"},
        {"int $x\n$x = $x + 1.5 % 2\n", 2, 6, "need integers"},
        {"if 1 {\n", 1, 1, "never closed"},
        {"}\n", 1, 1, "without an open"},
        {"jump nowhere\n", 1, 6, "not defined"},
        {"a:\na:\n", 2, 1, "already defined"},
        {"int $a[2]\n$a = 1\n$a[1][1] = 2\n", 3, 1, "1 dimension(s) but 2"},
        {"text $t\n$t -= \"x\"\n", 2, 4, "only = and +="},
        {"int $x = \"a\"\n", 1, 10, "constant"},
        {"int $big[4000][1001]\n", 1, 16, "4000000"},
        {"$x = 1\n", 1, 1, "not declared"},
        {"@nonsense = 1\n", 1, 1, "unknown system variable"},
        {"$$ = 1\n", 1, 1, "a name must follow"},
        {"LAYER path=\"unterminated\n", 1, 12, "no closing quote"},
        {"LAYER path=\"x\" path=\"y\"\n", 1, 16, "given twice"},
        {"LET\n", 1, 1, "assignments are written"},
        {"| \xff\n", 1, 2, "Shift-JIS"},
    };
    // Only the first diagnostic is checked: file, 1-based line and column, and that its message
    // contains the expected phrase.
    for (const auto& c : cases) {
        Built b = Build({{"e.nvs", c.source}});
        EXPECT_FALSE(b.ok) << c.source;
        ASSERT_FALSE(b.diags.empty()) << c.source;
        EXPECT_EQ("e.nvs", b.diags[0].file);
        EXPECT_EQ(c.line, b.diags[0].line) << c.source << b.Errors();
        EXPECT_EQ(c.col, b.diags[0].col) << c.source << b.Errors();
        EXPECT_NE(std::string::npos, b.diags[0].message.find(c.says)) << c.source << b.Errors();
    }
}

TEST(NvasmErrors, EveryBadLineIsReported) {
    Built b = Build({{"e.nvs", "FOO\nBAR\nint $ok\n$ok = 1\nBAZ\n"}});
    ASSERT_EQ(3u, b.diags.size()) << b.Errors();
    EXPECT_EQ(1, b.diags[0].line);
    EXPECT_EQ(2, b.diags[1].line);
    EXPECT_EQ(5, b.diags[2].line);
}

// ---- the runtime's loaders ---------------------------------------------------------

// Puts the process-wide runtime tables back as they were after a test.
struct RuntimeTablesGuard {
    // Copies the label table and run flags at construction.
    LabelTable labels = g_labels;
    RunFlags run = g_run;
    // Puts the copies back and empties variables, declarations, loaded script files and reports,
    // whatever state a test left.
    ~RuntimeTablesGuard() {
        g_labels = labels;
        g_run = run;
        AllocateVariables(0);
        SetDeclarationImage({});
        ResetScriptFiles(0);
        ResetReports();
    }
};

// Reads examples/tutorial as a folder build does, then compiles it as Build does; the resource
// list is discarded.
Built BuildTutorial() {
    ProjectSource src;
    std::vector<std::string> resources;
    std::vector<Diagnostic> diags;
    EXPECT_TRUE(ReadProjectFolder(NV_SOURCE_DIR "/examples/tutorial", "", &src, &resources, &diags));
    Built b;
    b.ok = CompileProject(src, Tables(), &b.files, &b.diags);
    return b;
}

TEST(NvasmRuntime, ScriptFilesLoadAndResolveTheirLabels) {
    RuntimeTablesGuard guard;
    Built b = BuildTutorial();
    ASSERT_TRUE(b.ok) << b.Errors();
    // The labels go into the process-wide table that the loaded script files are checked against
    // below.
    ASSERT_EQ(0, ParseLabelTable(b.File("nvbin\\nvl.nbn"), &g_labels));
    int resolved = 0;
    // The tutorial has two script files, 0 and 1.
    for (int f = 0; f < 2; ++f) {
        ScriptImage mine = b.Script(f);
        const auto& bytes = b.File(f == 0 ? "nvbin\\nvt00000.nbn" : "nvbin\\nvt00001.nbn");
        auto file = BuildScriptFile(static_cast<uint16_t>(f), bytes);
        ASSERT_TRUE(file) << f;
        ASSERT_EQ(mine.instructions.size(), file->count);
        for (uint32_t i = 0; i < file->count; ++i) {
            EXPECT_EQ(mine.instructions[i].line, InstructionLine(*file, i));
            EXPECT_EQ(mine.instructions[i].args.size(), file->code[i].argCount);
            // Only opcode 28 instructions are examined, and their first argument is a label name.
            if (mine.instructions[i].opcode != 28) continue;
            bool ok;
            auto code = mine.Code(mine.instructions[i].args[0], &ok);
            // The loaded argument record keeps a 32-bit field at offset 4.
            uint32_t field = LoadU32(file->code[i].args + 4);
            // A constant name is a single 'M' token whose 16-bit length plus the 3-byte head
            // covers the whole code; anything else is computed.
            if (code.size() < 3 || code[0] != 'M' || LoadU16(code.data() + 1) + 3u != code.size()) {
                // A name computed while the game runs is looked up then.
                EXPECT_LT(field, 0x10000000u) << "instruction " << i;
                continue;
            }
            // A constant label name is resolved once, at load.
            ASSERT_GE(field, 0x10000000u) << "instruction " << i;
            const Label& l = g_labels.labels.at(field - 0x10000000u);
            std::string name;
            ASSERT_TRUE(DecodeTextLiteral(code.subspan(3), &name));
            EXPECT_EQ(name, l.name);
            ++resolved;
        }
    }
    EXPECT_EQ(3, resolved);  // jump title, jump chapter1, jump clock
    // Loading must leave the stop flag at 0.
    EXPECT_EQ(0, g_run.stop);
}

TEST(NvasmRuntime, DeclarationsApplyGlobalsAtStartAndLocalsPerFile) {
    RuntimeTablesGuard guard;
    Built b = BuildTutorial();
    ASSERT_TRUE(b.ok) << b.Errors();
    ProjectHeader header;
    ASSERT_EQ(0, ParseProjectHeader(b.File("nvbin\\nvt.nbn"), &header));
    // Storage is allocated up to the header's highest variable number before any declaration is
    // applied.
    AllocateVariables(header.highestVariable);
    SetDeclarationImage(b.File("nvbin\\nvv.nbn"));
    // -1 applies the globals and system variables only; locals stay undeclared until their file's
    // number is applied.
    ASSERT_EQ(0, ApplyDeclarations(-1));
    // chapter1.nvs (file 0): $i 1000, $angle 1001, $line 1002; main.nvs (file 1):
    // globals $affection 1003, $flags 1004, $volume 1005, $player 1006, locals
    // $choice 1007 and $menu 1008.
    EXPECT_EQ(kVarInteger, VariableType(1003));
    EXPECT_EQ(0, GetInteger(1003, 0));
    EXPECT_TRUE(ValidElement(1004, 31));
    // $flags has 32 elements, 0 to 31.
    EXPECT_FALSE(ValidElement(1004, 32));
    EXPECT_EQ(0.8, GetReal(1005, 0));
    EXPECT_EQ(*Utf8ToSjis("ハル"), GetText(1006, 0));
    EXPECT_EQ(kVarUndeclared, VariableType(1007));
    EXPECT_EQ(kVarUndeclared, VariableType(1000));
    // System variables are declared with their elements.
    EXPECT_TRUE(ValidElement(0, 7));
    EXPECT_FALSE(ValidElement(0, 8));

    // Applying file 1 declares its locals and leaves file 0's undeclared, which are applied next.
    ASSERT_EQ(0, ApplyDeclarations(1));
    EXPECT_EQ(-1, GetInteger(1007, 0));
    EXPECT_EQ("---", GetText(1008, 2));
    EXPECT_EQ(kVarUndeclared, VariableType(1001));
    ASSERT_EQ(0, ApplyDeclarations(0));
    EXPECT_EQ(-0.05, GetReal(1001, 0));
    EXPECT_EQ(kVarText, VariableType(1002));
    EXPECT_EQ(0, g_run.stop);
}

TEST(NvasmRuntime, CommandTableReadsBackWithTheRuntimeParser) {
    Built b = BuildTutorial();
    ASSERT_TRUE(b.ok) << b.Errors();
    std::string error;
    auto table = ReadCommandTableFile(b.File("nvbin\\nvc.nbn"), &error);
    ASSERT_TRUE(table) << error;
    // Every slot must match the tables from tools in presence, name, and each parameter's name,
    // kind and range.
    for (int op = 0; op < kCommandSlots; ++op) {
        const auto& want = Tables().commands.commands[op];
        const auto& got = table->table.commands[op];
        ASSERT_EQ(want.has_value(), got.has_value()) << op;
        if (!want) continue;
        EXPECT_EQ(want->name, got->name);
        ASSERT_EQ(want->params.size(), got->params.size()) << want->name;
        for (size_t k = 0; k < want->params.size(); ++k) {
            EXPECT_EQ(want->params[k].name, got->params[k].name);
            EXPECT_EQ(want->params[k].kind, got->params[k].kind);
            EXPECT_EQ(want->params[k].range, got->params[k].range);
        }
    }
    // 37 library error texts, converted to Shift-JIS, and the standard key table follow the
    // commands.
    ASSERT_EQ(37u, table->libraryErrors.size());
    EXPECT_EQ(*Utf8ToSjis(LibraryErrorTexts()[2]), table->libraryErrors[2]);
    EXPECT_EQ(StandardKeyTable(), table->keyTable);
    EXPECT_EQ(13, table->keyTable[9]);  // Enter
    // The process-wide table is left as it was.
    EXPECT_TRUE(g_commands.commands.empty() || g_commands.image.size() != b.File("nvbin\\nvc.nbn").size() ||
                g_commands.image != b.File("nvbin\\nvc.nbn"));
}

// ---- the guide's example ---------------------------------------------------------

TEST(NvasmDocs, GuideShowsTheTutorialFilesAsTheyAre) {
    std::ifstream in(NV_SOURCE_DIR "/docs/authoring.md", std::ios::binary);
    ASSERT_TRUE(in);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string doc = ss.str();
    int shown = 0;
    for (const char* file : {"project.cfg", "messages.txt", "main.nvs", "chapter1.nvs"}) {
        // Each file must appear in docs/authoring.md after a "File `examples/tutorial/<name>`:"
        // line, a blank line and an opening fence. The text up to the closing fence must equal the
        // file byte for byte.
        std::string marker = std::string("File `examples/tutorial/") + file + "`:\n\n```\n";
        size_t at = doc.find(marker);
        ASSERT_NE(std::string::npos, at) << file;
        at += marker.size();
        size_t end = doc.find("```\n", at);
        ASSERT_NE(std::string::npos, end) << file;
        std::ifstream f(std::string(NV_SOURCE_DIR "/examples/tutorial/") + file, std::ios::binary);
        std::stringstream fs;
        fs << f.rdbuf();
        EXPECT_EQ(fs.str(), doc.substr(at, end - at)) << file;
        ++shown;
    }
    // Confirms that all four files were compared.
    EXPECT_EQ(4, shown);
    // And the example builds.
    ProjectSource src;
    std::vector<std::string> resources;
    std::vector<Diagnostic> diags;
    ASSERT_TRUE(ReadProjectFolder(NV_SOURCE_DIR "/examples/tutorial", "", &src, &resources, &diags));
    ProjectFiles files;
    EXPECT_TRUE(CompileProject(src, Tables(), &files, &diags));
}

// ---- folder builds -------------------------------------------------------------

struct TempDir {
    fs::path path;
    // mkdtemp fills in the XXXXXX and creates the directory; the path it returns is kept.
    TempDir() {
        char tmpl[] = "/tmp/nvasm_test_XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() {
        // Failures of the removal go to the error code instead of throwing from the destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    // Creates missing parent folders, and writes in binary so the text keeps its exact bytes.
    void Write(const std::string& rel, const std::string& text) const {
        fs::create_directories((path / rel).parent_path());
        std::ofstream(path / rel, std::ios::binary) << text;
    }
};

// Runs the built nvasm from NV_BIN_DIR with all output discarded and returns its exit code.
int RunNvasm(const std::string& args) {
    std::string cmd = std::string(NV_BIN_DIR) + "/nvasm " + args + " >/dev/null 2>&1";
    return WEXITSTATUS(std::system(cmd.c_str()));
}

TEST(NvasmBuild, FolderBuildCopiesResourcesAndReplacesTheOutput) {
    TempDir t;
    t.Write("src/main.nvs", "SYSTEM_START:\n  END\n");
    t.Write("src/cg/room.png", "png bytes");
    t.Write("src/project.cfg", "title = x\n");
    t.Write("out/stale.txt", "old");
    ASSERT_EQ(0, RunNvasm("build " + (t.path / "src").string() + " " + (t.path / "out").string()));
    EXPECT_TRUE(fs::exists(t.path / "out/nvbin/nvt00000.nbn"));
    EXPECT_TRUE(fs::exists(t.path / "out/nvbin/nvc.nbn"));
    EXPECT_TRUE(fs::exists(t.path / "out/cg/room.png"));
    // project.cfg is used by the build but not copied; the missing stale file shows that the old
    // output folder is replaced, not merged.
    EXPECT_FALSE(fs::exists(t.path / "out/project.cfg"));
    EXPECT_FALSE(fs::exists(t.path / "out/stale.txt"));
    // Nothing but the output folder is left beside it.
    int entries = 0;
    // Counts entries other than src: only out may remain, so no temporary build folder is left
    // behind.
    for (auto& e : fs::directory_iterator(t.path)) entries += e.path().filename() != "src";
    EXPECT_EQ(1, entries);
}

TEST(NvasmBuild, FailedBuildLeavesTheOutputAlone) {
    TempDir t;
    t.Write("src/main.nvs", "SYSTEM_START:\n  NOT_A_COMMAND\n");
    t.Write("out/keep.txt", "previous build");
    // A failed build exits with 1; the old output keeps its file and gets no nvbin.
    EXPECT_EQ(1, RunNvasm("build " + (t.path / "src").string() + " " + (t.path / "out").string()));
    EXPECT_TRUE(fs::exists(t.path / "out/keep.txt"));
    EXPECT_FALSE(fs::exists(t.path / "out/nvbin"));
    int entries = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(t.path)) entries += 1;
    // Only src and out exist.
    EXPECT_EQ(2, entries);
    // Missing arguments give exit code 2.
    EXPECT_EQ(2, RunNvasm("build"));
}

TEST(NvasmBuild, PackedBuildHoldsEverythingInOnePack) {
    TempDir t;
    t.Write("src/main.nvs", "SYSTEM_START:\n  END\n");
    t.Write("src/cg/Room.png", "png bytes");
    // --pack writes the output as one file named kPackFileName in place of an nvbin folder.
    ASSERT_EQ(0, RunNvasm("build --pack " + (t.path / "src").string() + " " + (t.path / "out").string()));
    EXPECT_TRUE(fs::exists(t.path / "out" / kPackFileName));
    EXPECT_FALSE(fs::exists(t.path / "out/nvbin"));
}

}  // namespace
}  // namespace nv

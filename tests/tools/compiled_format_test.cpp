// The compiled-format writers (tools/compiled) against the file layouts,
// byte for byte. nvasm, the interpreter tests, the benchmarks and the fuzz
// targets all write their projects with these writers, so the expected bytes
// here are spelled out by hand from the layouts: they are what keeps a writer
// and the runtime's parsers from agreeing on a mistake.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "compiled/expr_tokens.h"
#include "compiled/label_table.h"
#include "compiled/project_tables.h"
#include "compiled/script_image.h"
#include "script/opcodes.h"

namespace nv::compiled {
namespace {

using Bytes = std::vector<uint8_t>;

// The script key, written out.
constexpr uint8_t kKey[4] = {0x05, 0xFE, 0x16, 0x60};

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes Zeros(size_t n) { return Bytes(n, 0); }
Bytes U32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(CompiledScriptImage, EveryAreaIsLaidOutAndScrambledFromItsOwnStart) {
    Instruction let{kOpLet, {}, 5};
    let.args.push_back(ArgRecord{0, 1, 1, {0xAA, 0xBB}});
    let.args.push_back(ArgRecord{1, 3, 0, {0xCC}});
    Instruction iff{kOpIf, {}, 9};
    ArgRecord target{1, 1, 0, {}};
    target.fixed = true;
    target.value = 7;
    iff.args.push_back(target);
    const std::vector<Instruction> code = {let, iff};

    const Bytes instr = {kOpLet, 2, 0, 0, kOpIf, 1, 0, 0};
    const Bytes args = Cat({{0, 0, 1, 1}, U32(2), U32(0),    // data at 0, 2 bytes
                            {1, 0, 3, 0}, U32(1), U32(2),    // data at 2, 1 byte
                            {1, 0, 1, 0}, U32(7), U32(0)});  // the target in the length field
    const Bytes data = {0xAA, 0xBB, 0xCC};
    const Bytes lines = Cat({U32(5), U32(9)});
    Bytes expected = Cat({Zeros(8), U32(2), U32(8), U32(36), U32(3), U32(8), Zeros(4)});
    for (const Bytes* area : {&instr, &args, &data, &lines}) {
        for (size_t j = 0; j < area->size(); ++j) expected.push_back((*area)[j] ^ kKey[j % 4]);
    }
    const Bytes image = WriteScriptImage(code);
    EXPECT_EQ(expected, image);

    // Unscrambling the whole image gives the plain areas back.
    Bytes plain = image;
    ScrambleScriptAreas(plain);
    EXPECT_EQ(Cat({Bytes(image.begin(), image.begin() + 32), instr, args, data, lines}), plain);
}

TEST(CompiledScriptImage, DamagedImagesKeepTheirDamage) {
    // Areas of 4 and 100 bytes claimed, 6 bytes present: the first area is
    // done, the second as far as the image goes (its key restarts at 36).
    Bytes image = Cat({Zeros(12), U32(4), U32(100), U32(0), U32(0), Zeros(4), Zeros(6)});
    ScrambleScriptAreas(image);
    EXPECT_EQ(Bytes({kKey[0], kKey[1], kKey[2], kKey[3], kKey[0], kKey[1]}), Bytes(image.begin() + 32, image.end()));
    // A cut header: nothing is touched.
    Bytes cut = Zeros(20);
    ScrambleScriptAreas(cut);
    EXPECT_EQ(Zeros(20), cut);
}

TEST(CompiledExprTokens, LiteralsVariablesAndOperators) {
    auto Int = [](int64_t v) {
        ExprCode c;
        AppendIntLiteral(&c, v);
        return c;
    };
    const std::pair<ExprCode, Bytes> cases[] = {
        {Int(127), {'B', 1, 0, 0x7F}},
        {Int(-128), {'B', 1, 0, 0x80}},
        {Int(128), {'W', 2, 0, 0x80, 0x00}},
        {Int(-32769), {'I', 4, 0, 0xFF, 0x7F, 0xFF, 0xFF}},
        {Int(2147483648LL), {'L', 8, 0, 0, 0, 0, 0x80, 0, 0, 0, 0}},
        {Int64Literal(1), {'L', 8, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
        {RealLiteral(0.5), {'F', 8, 0, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F}},
        {TextToken("\"ab\""), {'M', 4, 0, '"', 'a', 'b', '"'}},
        {Variable('v', 0x1234), {'v', 3, 0, '`', 0x34, 0x12}},
        {Variable('H', 5, true), {'H', 3, 0, '#', 5, 0}},
        {Token('+'), {'+', 0, 0}},
    };
    for (const auto& [code, bytes] : cases) EXPECT_EQ(bytes, code);
}

TEST(CompiledLabelTable, SortedByHashWithBuckets) {
    // CRC-32: "a" E8B7BE43, "b" 71BEEFF9.
    const std::vector<LabelDef> labels = {{"a", 9, 0, 0, 1}, {"b", 3, 1, 2, 0}};
    Bytes expected = Cat({Zeros(8), U32(2)});
    for (int b = 0; b < 256; ++b) expected = Cat({expected, U32(b <= 0x71 ? 0 : b <= 0xE8 ? 1 : 2)});
    expected = Cat({expected, {1, 'b'}, U32(0x71BEEFF9), U32(3), {1, 0, 2, 0},  //
                    {1, 'a'}, U32(0xE8B7BE43), U32(9), {0, 0, 0, 1}});
    EXPECT_EQ(expected, WriteLabelTable(labels));

    // A given hash is stored, and the buckets follow it.
    const std::vector<LabelDef> one = {{"real", 5}};
    const std::vector<uint32_t> hash = {0x01000000};
    Bytes given = Cat({Zeros(8), U32(1), U32(0), U32(0)});
    for (int b = 2; b < 256; ++b) given = Cat({given, U32(1)});
    given = Cat({given, {4}, Text("real"), U32(0x01000000), U32(5), {0, 0, 0, 0}});
    EXPECT_EQ(given, WriteLabelTable(one, hash));
}

TEST(CompiledProjectTables, SmallTables) {
    EXPECT_EQ(Cat({Zeros(4), U32(469), U32(1100), U32(7)}), WriteProjectHeader(1100, 7, 469));
    EXPECT_EQ(Cat({Zeros(4), U32(470), U32(999), U32(0)}), WriteProjectHeader(999, 0));

    const std::vector<std::string> names = {"a.nvs", ""};
    EXPECT_EQ(Cat({Zeros(8), U32(2), U32(0), U32(5), Text("a.nvs"), Zeros(16), U32(1), U32(0), Zeros(16)}),
              WriteScriptList(names));

    std::vector<Declaration> decls(3);
    decls[0] = {1, 0, 1000, ValueType::Int, {3}, -2};
    decls[1] = {2, 1, 1001, ValueType::Real, {}, 0, 0.5};
    decls[2] = {1, 0, 1002, ValueType::Text, {}, 0, 0, {'M', 0, 0}};
    EXPECT_EQ(Cat({Zeros(8), {3, 0},                                                                      //
                   {1, 0, 0, 0xE8, 0x03, 1, 1}, U32(3), {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  //
                   {2, 1, 0, 0xE9, 0x03, 2, 0}, {0, 0, 0, 0, 0, 0, 0xE0, 0x3F},                            //
                   {1, 0, 0, 0xEA, 0x03, 3, 0}, {3, 0, 'M', 0, 0}}),
              WriteDeclarations(decls));

    const MessageEntries messages = {{100, "x"}, {900050, ""}};
    EXPECT_EQ(Cat({Zeros(8), U32(2), Zeros(4), U32(100), {'x', 0}, U32(900050), {0}}), WriteMessageTable(messages));

    ProjectSettings s;
    s.title = "T";
    s.debug = 1;
    EXPECT_EQ(Cat({Zeros(16), U32(640), U32(480), U32(1), {1, 3, 2, 4}, Zeros(4), {1, 2}, Zeros(2),  //
                   U32(0), U32(1), U32(1), U32(1), U32(0), Zeros(4), {1, 0, 'T'}}),
              WriteProjectConfig(s));
}

TEST(CompiledProjectTables, CommandTable) {
    const std::vector<CommandRecord> commands = {{"", {}}, {"AB", {{"p", 1, 3}, {"q", 2, 0}}}};
    std::array<std::string, 37> errors;
    errors[1] = "e";
    std::array<uint8_t, 256> keys;
    keys.fill(7);
    Bytes expected = Cat({Zeros(8), U32(2), Zeros(4), {0, 0}, Text("AB"), {0, 2}, {'p', 0, 1, 3}, {'q', 0, 2, 0},
                          {0, 'e', 0}, Zeros(35), Bytes(256, 7)});
    EXPECT_EQ(expected, WriteCommandTableImage(commands, errors, keys));
}

}  // namespace
}  // namespace nv::compiled

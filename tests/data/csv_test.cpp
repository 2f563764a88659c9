// CSV_READ and CSV_COUNT: the scanner over a table of files (line markers,
// quotes, the unterminated last line, long fields) and the commands in games
// built with nvasm and run with nvrun.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/csv_scan.h"
#include "support/game_run.h"

namespace {

namespace fs = std::filesystem;

// Each element ScanCsv passes to the callback is appended to out through the context pointer. The
// count check means every scan case also tests CountCsvElements.
std::vector<std::string> Scan(const std::string& text) {
    std::vector<std::string> out;
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    nv::ScanCsv(bytes, &out, [](void* context, std::string_view element) {
        static_cast<std::vector<std::string>*>(context)->emplace_back(element);
        return true;
    });
    EXPECT_EQ(nv::CountCsvElements(bytes), static_cast<int64_t>(out.size())) << "count and scan disagree";
    return out;
}

using Elements = std::vector<std::string>;
// A line end is reported as an element of its own, this single CR byte, whether the file used CR
// LF, a lone CR or a lone LF.
const std::string CR = "\r";

// Each case pairs file bytes with the elements expected in order. As these show, a line without a
// comma contributes only its CR, and a last line without a break loses its unclosed field.
TEST(CsvScan, ElementsOfEachLineShape) {
    struct Case {
        const char* what;
        std::string file;
        Elements want;
    } cases[] = {
        {"two lines, CR LF", "a,b,c\r\nx,y\r\n", {"a", "b", "c", CR, "x", "y", CR}},
        {"no separator", "abc\r\n", {CR}},
        {"only spaces", "  \t \r\n", {}},
        {"last line without a break", "a,b", {"a"}},
        {"last line without a break, no separator", "x,y\nabc", {"x", "y", CR}},
        {"lone CR and lone LF", "a\rb\nc", {CR, CR}},
        {"empty lines between", "a\r\n\r\n\n\rb\n", {CR, CR}},
        {"leading blanks skipped, trailing kept", "  a ,\t b\t\n", {"a ", "b\t", CR}},
        {"quotes kept, commas inside them kept", "\"a,b\",'c,d',e\n", {"\"a,b\"", "'c,d'", "e", CR}},
        {"quote in mid-field", "ab\"c,d\"e,f\n", {"ab\"c,d\"e", "f", CR}},
        {"empty fields, no visible byte", ",,\n", {"", "", ""}},
        {"only quotes and commas", "\"\",''\n", {"\"\"", "''"}},
        {"a quoted comma is content", "\",\"\n", {CR}},
        {"blank field before the line end", "a,  \n", {"a", "", CR}},
        {"double quotes close at a line end", "\"a,b\nc,d\n", {CR, "c", "d", CR}},
        {"single quotes stay open across lines", "'a\nb,c'\nd,e\n", {CR, CR, "d", "e", CR}},
        {"double-byte text", "\x82\xa0,\x95\x5c\r\n", {"\x82\xa0", "\x95\x5c", CR}},
        {"empty file", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Scan(c.file), c.want);
    }
}

// A default span is empty and counts 0. The other counts agree with the scan cases:
// "a,b,c\r\nx,y\r\n" is five fields plus two CRs, 7.
TEST(CsvScan, CountsOfTheDescribedFiles) {
    const std::span<const uint8_t> none;
    EXPECT_EQ(nv::CountCsvElements(none), 0);
    for (const auto& [file, count] : std::vector<std::pair<std::string, int64_t>>{
             {"a,b,c\r\nx,y\r\n", 7}, {"abc\r\n", 1}, {"   \r\n", 0}, {"a,b", 1}}) {
        const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(file.data()), file.size());
        EXPECT_EQ(nv::CountCsvElements(bytes), count) << file;
    }
}

// Fields longer than a text element holds are cut at 4095 bytes, never in
// the middle of a double-byte character; the scan goes on after them.
TEST(CsvScan, LongFieldsAreCutAtACharacterBoundary) {
    const std::string longField(5000, 'x');
    // The first line's 5000-byte field is cut to 4095 bytes before "y" and CR. The second line has
    // no comma, so it yields only its CR.
    Elements got = Scan(longField + ",y\n" + longField + "\n");
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], std::string(4095, 'x'));
    EXPECT_EQ(got[1], "y");
    EXPECT_EQ(got[2], CR);
    EXPECT_EQ(got[3], CR);

    // A double-byte character that would end at byte 4096 is dropped whole.
    got = Scan(std::string(4094, 'x') + "\x82\xa0" + "z,\n");
    // Three elements: the cut field, the empty field after the comma, and CR. The character at
    // bytes 4094-4095 would end past 4095, so it goes.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], std::string(4094, 'x'));
    // 4093 bytes plus the two-byte character end exactly at 4095, so the character stays.
    got = Scan(std::string(4093, 'x') + "\x82\xa0" + "z,\n");
    EXPECT_EQ(got[0], std::string(4093, 'x') + "\x82\xa0");
}

// A game reads a scene table into an array and counts files of each shape.
TEST(CsvGames, ReadIntoAnArrayAndCount) {
    const fs::path dir = nv::test::MakeGameSource("csv", "read", R"(
global text $table[12] = "-"
global text $short[2] = "-"
global int $n[5] = -1

SYSTEM_START:
  CSV_READ file="Data/Scenes.csv" result->$table
  CSV_READ file="data/scenes.csv" result->$short[1]
  CSV_COUNT file="data/scenes.csv" enable result->$n[0]
  CSV_COUNT file="data/one.csv" enable result->$n[1]
  CSV_COUNT file="data/blank.csv" enable result->$n[2]
  CSV_COUNT file="data/open.csv" enable result->$n[3]
  CSV_COUNT file="data/scenes.csv" result->$n[4]
  END
)", "");
    // The CSV files are written into the game source before BuildAndRunGame builds it.
    fs::create_directories(dir / "src" / "data");
    std::ofstream(dir / "src" / "data" / "scenes.csv") << "a,b,c\r\nx,\"y,z\"\r\n";
    std::ofstream(dir / "src" / "data" / "one.csv") << "abc\r\n";
    std::ofstream(dir / "src" / "data" / "blank.csv") << "   \r\n";
    std::ofstream(dir / "src" / "data" / "open.csv") << "a,b";
    const nv::test::GameRun g = nv::test::BuildAndRunGame(dir, "--frames 3");
    ASSERT_EQ(g.exitCode, 0) << g.err;
    // "Data/Scenes.csv" finds scenes.csv, so names match regardless of case. Its 7 elements fill
    // $table[0..6], and the other five keep "-".
    EXPECT_NE(g.vars.find(R"("values": ["a", "b", "c", "\r", "x", "\"y,z\"", "\r", "-", "-", "-", "-", "-"])"),
              std::string::npos)
        << g.vars;
    // Elements go from 0 whatever element the output names; the rest is skipped.
    EXPECT_NE(g.vars.find(R"("values": ["a", "b"])"), std::string::npos) << g.vars;
    // 7, 1, 0 and 1 match the scanner's counts; $n[4] keeps -1 because its CSV_COUNT has no
    // enable.
    EXPECT_NE(g.vars.find(R"("values": [7, 1, 0, 1, -1])"), std::string::npos) << g.vars;
    fs::remove_all(dir);
}

// A missing file is reported while the game exits 0. A number array for CSV_READ or a text output
// for CSV_COUNT gives a variable-type report and exit code 1.
TEST(CsvGames, Reports) {
    struct Case {
        const char* tag;
        const char* body;
        const char* text;  // part of the report (UTF-8)
        int exit;
    } cases[] = {
        // The file layer reports a missing file without stopping the game.
        {"missing", "  CSV_READ file=\"nothing.csv\" result->$t\n", "[nothing.csv]ファイルが", 0},
        {"countmissing", "  CSV_COUNT file=\"nothing.csv\" enable result->$i\n", "[nothing.csv]ファイルが", 0},
        {"numberarray", "  CSV_READ file=\"t.csv\" result->$i\n", "変数の型", 1},
        {"counttext", "  CSV_COUNT file=\"t.csv\" enable result->$t\n", "変数の型", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        const fs::path dir = nv::test::MakeGameSource(
            "csv", c.tag, std::string("global int $i\nglobal text $t\nSYSTEM_START:\n") + c.body + "  END\n", "");
        // Every game gets t.csv, so only the two missing-file cases lack their file.
        std::ofstream(dir / "src" / "t.csv") << "1,2\n";
        const nv::test::GameRun g = nv::test::BuildAndRunGame(dir, "--frames 3");
        EXPECT_EQ(g.exitCode, c.exit) << g.err;
        EXPECT_NE(g.err.find(c.text), std::string::npos) << g.err;
        fs::remove_all(dir);
    }
}

}  // namespace

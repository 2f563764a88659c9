// The disassembler: the tutorial project shown back in full (compared with a
// reviewed listing), the round trip back to identical compiled files, and
// damaged projects reported without crashing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "base/bytes.h"
#include "base/formats.h"
#include "base/textconv.h"
#include "nvasm/build.h"
#include "nvdis/disasm.h"

namespace nv {
namespace {

namespace fs = std::filesystem;

// Loads the language tables once through a function-local static; if loading fails, the error is
// recorded as a test failure and empty tables are returned, so later compiles fail with
// diagnostics instead of crashing.
const LanguageTables& Tables() {
    static const LanguageTables t = [] {
        std::string error;
        auto loaded = LoadLanguageTables(NV_SOURCE_DIR "/tools", &error);
        EXPECT_TRUE(loaded) << error;
        return loaded.value_or(LanguageTables{});
    }();
    return t;
}

using FileMap = std::map<std::string, std::vector<uint8_t>>;

// Each diagnostic goes on its own line of the failure message. Whatever files were produced are
// still returned even when compilation fails, copied into a map sorted by name such as
// "nvbin\\nvt.nbn".
FileMap Compile(const ProjectSource& src) {
    ProjectFiles files;
    std::vector<Diagnostic> diags;
    bool ok = CompileProject(src, Tables(), &files, &diags);
    std::string errors;
    for (const auto& d : diags) errors += d.Format() + "\n";
    EXPECT_TRUE(ok) << errors;
    return FileMap(files.begin(), files.end());
}

// The lambda captures the map by reference, so the map must outlive every use of the reader. A
// name absent from the map yields nullopt, which is how the tests simulate a missing file; a found
// file is returned by value.
ProjectFileReader ReaderOf(const FileMap& files) {
    return [&files](const std::string& name) -> std::optional<std::vector<uint8_t>> {
        auto it = files.find(name);
        if (it == files.end()) return std::nullopt;
        return it->second;
    };
}

// Resources and diagnostics from reading the folder are discarded; only the success flag is
// checked.
ProjectSource Tutorial() {
    ProjectSource src;
    std::vector<std::string> resources;
    std::vector<Diagnostic> diags;
    EXPECT_TRUE(ReadProjectFolder(NV_SOURCE_DIR "/examples/tutorial", "", &src, &resources, &diags));
    return src;
}

// Joins the disassembler's problems one per line so that a failing expectation prints all of them.
std::string Problems(const Disassembly& d) {
    std::string s;
    for (const auto& p : d.problems) s += p + "\n";
    return s;
}

// Compares the full listing, built with default options, against a reviewed fixture file.
TEST(NvdisTutorial, ListingShowsTheWholeProject) {
    FileMap files = Compile(Tutorial());
    Disassembly dis;
    ASSERT_TRUE(DisassembleProject(ReaderOf(files), Tables(), DisasmOptions{}, &dis));
    EXPECT_TRUE(dis.problems.empty()) << Problems(dis);

    const std::string golden = NV_SOURCE_DIR "/tests/tools/fixtures/tutorial.dis";
    // With NV_UPDATE_GOLDEN set, the fixture is rewritten before it is read back, so the
    // comparison passes by construction and the fixture's diff must be reviewed instead.
    if (std::getenv("NV_UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << dis.listing;
    std::ifstream in(golden, std::ios::binary);
    ASSERT_TRUE(in) << golden;
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(expected.str(), dis.listing);
}

TEST(NvdisTutorial, DisassemblyCompilesToTheSameFiles) {
    FileMap files = Compile(Tutorial());
    Disassembly dis;
    // The round-trip tests pass DisasmOptions{false}, while the listing tests use the defaults.
    ASSERT_TRUE(DisassembleProject(ReaderOf(files), Tables(), DisasmOptions{false}, &dis));
    ASSERT_TRUE(dis.problems.empty()) << Problems(dis);
    FileMap again = Compile(dis.source);
    // Checking the counts first catches extra files; a file missing from the rebuild would also
    // fail below, because operator[] inserts an empty vector that compares unequal.
    ASSERT_EQ(files.size(), again.size());
    for (const auto& [name, bytes] : files) EXPECT_TRUE(again[name] == bytes) << name;
    // Disassembling the rebuilt project gives the same text again.
    Disassembly dis2;
    ASSERT_TRUE(DisassembleProject(ReaderOf(again), Tables(), DisasmOptions{false}, &dis2));
    ASSERT_EQ(dis.source.files.size(), dis2.source.files.size());
    for (size_t i = 0; i < dis.source.files.size(); ++i) EXPECT_EQ(dis.source.files[i].text, dis2.source.files[i].text);
    EXPECT_EQ(dis.source.settings, dis2.source.settings);
    EXPECT_EQ(dis.source.messages, dis2.source.messages);
    // Requiring one known entry to appear ensures that the messages were actually recovered,
    // rather than two empty strings comparing equal.
    EXPECT_NE(std::string::npos, dis.source.messages.find("108180 "));
}

// Drives the real command-line tools in a fresh mkdtemp directory: the tutorial is built into a,
// disassembled into src, and src is rebuilt into b.
TEST(NvdisTutorial, ToolsRoundTripThroughFolders) {
    char tmpl[] = "/tmp/nvdis_test_XXXXXX";
    fs::path tmp = mkdtemp(tmpl);
    std::string bin = NV_BIN_DIR;
    // Output is discarded, and the shell's exit status is decoded so that zero means the tool
    // succeeded.
    auto run = [](const std::string& cmd) { return WEXITSTATUS(std::system((cmd + " >/dev/null 2>&1").c_str())); };
    ASSERT_EQ(0, run(bin + "/nvasm build " NV_SOURCE_DIR "/examples/tutorial " + (tmp / "a").string()));
    ASSERT_EQ(0, run(bin + "/nvdis " + (tmp / "a").string() + " -o " + (tmp / "src").string()));
    ASSERT_EQ(0, run(bin + "/nvasm build " + (tmp / "src").string() + " " + (tmp / "b").string()));
    int compared = 0;
    for (const auto& e : fs::directory_iterator(tmp / "a/nvbin")) {
        // If a file is missing from b, its stream reads as empty, so the comparison still fails
        // for any non-empty file in a.
        std::ifstream x(e.path(), std::ios::binary), y(tmp / "b/nvbin" / e.path().filename(), std::ios::binary);
        std::stringstream xs, ys;
        xs << x.rdbuf();
        ys << y.rdbuf();
        EXPECT_EQ(xs.str(), ys.str()) << e.path();
        ++compared;
    }
    // Counting the files guards against an empty or missing output directory passing without any
    // comparison being made.
    EXPECT_EQ(10, compared);  // 7 tables, 2 script files, the symbol file
    // The listing on stdout succeeds too, and a packed build reads the same.
    EXPECT_EQ(0, run(bin + "/nvdis " + (tmp / "a").string()));
    ASSERT_EQ(0, run(bin + "/nvasm build --pack " NV_SOURCE_DIR "/examples/tutorial " + (tmp / "p").string()));
    EXPECT_EQ(0, run(bin + "/nvdis " + (tmp / "p").string()));
    fs::remove_all(tmp);
}

// Each source expression is assigned to $r and must be printed exactly as shown. For example, "-
// -5" comes back as "-(-5)", and "((1 || 2) && 3)" loses only its outer parentheses, while those
// needed for grouping stay.
TEST(NvdisExpr, PrintsWhatParsesBackToTheSameCode) {
    struct Case {
        const char* source;
        const char* shown;
    } cases[] = {
        {"-5", "-5"},
        {"-(5)", "-(5)"},
        {"- -5", "-(-5)"},
        {"-(-(5))", "--(5)"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"9223372036854775807", "9223372036854775807"},
        {"(1 + 2) * (3 - 4) - (5 - 6)", "(1 + 2) * (3 - 4) - (5 - 6)"},
        {"1 - 2 - 3", "1 - 2 - 3"},
        {"1 < 2 == (3 > 4)", "1 < 2 == 3 > 4"},
        {"(1 == 2) < 3", "(1 == 2) < 3"},
        {"1 || 2 && 3 | 4 ^ 5 & 6", "1 || 2 && 3 | 4 ^ 5 & 6"},
        {"((1 || 2) && 3)", "(1 || 2) && 3"},
        {"$r * 0.1", "$r * 0.1"},
        {"$r + 1e300", "$r + 1e+300"},
        {"-0.0 + $r", "-0.0 + $r"},
        {"2.0 * 3", "2.0 * 3"},
        {"-$x + -(1.5)", "-$x + -(1.5)"},
        {"num(\"1\" + str(2)) * 3", "num(\"1\" + str(2)) * 3"},
    };
    for (const auto& c : cases) {
        ProjectSource src;
        // Every case compiles as a fresh one-file project that declares an int $x and a real $r,
        // so both variable kinds can appear in expressions.
        src.files.push_back({"m.nvs", std::string("int $x\nreal $r\n$r = ") + c.source + "\n"});
        FileMap files = Compile(src);
        Disassembly dis;
        ASSERT_TRUE(DisassembleProject(ReaderOf(files), Tables(), DisasmOptions{false}, &dis));
        EXPECT_TRUE(dis.problems.empty()) << c.source << "\n" << Problems(dis);
        ASSERT_EQ(1u, dis.source.files.size());
        EXPECT_NE(std::string::npos, dis.source.files[0].text.find(std::string("$r = ") + c.shown + "\n"))
            << c.source << "\n" << dis.source.files[0].text;
    }
}

// Control bytes, quotes, backslashes and byte pairs that cannot become UTF-8 must stay as escapes,
// in both string literals and label names.
TEST(NvdisText, EscapesEveryByteThatUtf8CannotCarry) {
    ProjectSource src;
    src.files.push_back({"m.nvs",
                         "text $t\n"
                         "$t = \"tab\\tnl\\ncr\\r quote\\\" back\\\\ \\x01 \\x85\\x40 ソ\"\n"
                         "| raw \\x82\\xA0 and \\\\ and \\x7F\n"
                         "\"label with \\\"quotes\\\"\":\n"
                         "  jump \"label with \\\"quotes\\\"\"\n"});
    FileMap files = Compile(src);
    Disassembly dis;
    ASSERT_TRUE(DisassembleProject(ReaderOf(files), Tables(), DisasmOptions{false}, &dis));
    EXPECT_TRUE(dis.problems.empty()) << Problems(dis);
    const std::string& text = dis.source.files[0].text;
    EXPECT_NE(std::string::npos, text.find("\"tab\\tnl\\ncr\\r quote\\\" back\\\\ \\x01 \\x85\\x40 ソ\"")) << text;
    // In a "|" text line, the byte pair written as \x82\xA0 is expected back as the character あ,
    // while the backslash and \x7F stay escaped.
    EXPECT_NE(std::string::npos, text.find("| raw あ and \\\\ and \\x7F")) << text;
}

// Three files mix globals, file-locals that share a name, and a local whose name has the generated
// $vNNNN form.
TEST(NvdisNames, VariablesKeepTheirNamesUnlessTheyWouldBeAmbiguous) {
    ProjectSource src;
    src.files.push_back({"a.nvs", "global int $score\nint $shared\nint $v1234\nSYSTEM_START:\n  $score = $shared + $v1234\n"});
    src.files.push_back({"b.nvs", "int $shared\nglobal text $name\nint $name2\n$shared = $score\n$name = \"x\"\n"});
    src.files.push_back({"c.nvs", "int $name\n$name = 1\n"});
    FileMap files = Compile(src);
    Disassembly dis;
    ASSERT_TRUE(DisassembleProject(ReaderOf(files), Tables(), DisasmOptions{false}, &dis));
    ASSERT_EQ(3u, dis.source.files.size());
    // File-locals of different files may share a name; a global and a local
    // of the same name are shown by number; a name that looks generated too.
    EXPECT_NE(std::string::npos, dis.source.files[0].text.find("$score = $shared + $v1002")) << dis.source.files[0].text;
    EXPECT_NE(std::string::npos, dis.source.files[1].text.find("$shared = $score")) << dis.source.files[1].text;
    // The global $name collides with the local $name in c.nvs, so both are shown by number, as
    // $v1004 and $v1006.
    EXPECT_NE(std::string::npos, dis.source.files[1].text.find("$v1004 = \"x\"")) << dis.source.files[1].text;
    EXPECT_NE(std::string::npos, dis.source.files[2].text.find("$v1006 = 1")) << dis.source.files[2].text;
    // Names shown by number rebuild a symbol file of their own; everything else is identical.
    for (const auto& p : dis.problems) EXPECT_NE(std::string::npos, p.find("nvsym.nbn")) << p;
    FileMap again = Compile(dis.source);
    for (const auto& [name, bytes] : files) {
        if (name != "nvbin\\nvsym.nbn") {
            EXPECT_TRUE(again[name] == bytes) << name;
        }
    }
    // Without a symbol file every variable is shown by number.
    files.erase("nvbin\\nvsym.nbn");
    Disassembly plain;
    ASSERT_TRUE(DisassembleProject(ReaderOf(files), Tables(), DisasmOptions{false}, &plain));
    EXPECT_NE(std::string::npos, plain.source.files[0].text.find("$v1000 = $v1001 + $v1002")) << plain.source.files[0].text;
}

// Settings use extreme values: an escaped title with leading spaces, zero sizes, a list-valued
// order, and a project number above the signed 32-bit limit that still fits in 32 unsigned bits.
TEST(NvdisSettings, EverySettingSurvivesTheRoundTrip) {
    ProjectSource src;
    src.files.push_back({"m.nvs", "SYSTEM_START:\n  END\n"});
    src.settings =
        "title = \"  spaced \\\"quoted\\\" back\\\\slash \\x85\\x40 \"\nwidth = 0\nheight = 0\nshow_window = 0\n"
        "image_order = gif bmp\nsound_order = wav\nframe_thread = 1\ndebug = 1\nsound = 0\nframe = 0\nresizable = 1\n"
        "project_number = 4000000000\n";
    FileMap files = Compile(src);
    Disassembly dis;
    ASSERT_TRUE(DisassembleProject(ReaderOf(files), Tables(), DisasmOptions{false}, &dis));
    EXPECT_TRUE(dis.problems.empty()) << Problems(dis);
    EXPECT_NE(std::string::npos, dis.source.settings.find("title = \"  spaced \\\"quoted\\\" back\\\\slash \\x85\\x40 \"\n"))
        << dis.source.settings;
    EXPECT_NE(std::string::npos, dis.source.settings.find("image_order = gif bmp\n")) << dis.source.settings;
    EXPECT_NE(std::string::npos, dis.source.settings.find("project_number = 4000000000\n")) << dis.source.settings;
    FileMap again = Compile(dis.source);
    // Only these two compiled files are compared, because the settings are expected to affect
    // them.
    EXPECT_TRUE(again["nvbin\\nvcfg.nbn"] == files["nvbin\\nvcfg.nbn"]);
    EXPECT_TRUE(again["nvbin\\nvt.nbn"] == files["nvbin\\nvt.nbn"]);
}

TEST(NvdisDamage, DamagedFilesAreReportedNeverCrash) {
    FileMap good = Compile(Tutorial());
    Disassembly clean;
    ASSERT_TRUE(DisassembleProject(ReaderOf(good), Tables(), DisasmOptions{}, &clean));
    // The fixed seed makes every trial, and any failure it finds, reproducible.
    std::mt19937 rng(12345);
    int reported = 0, runs = 0;
    for (const auto& [name, bytes] : good) {
        for (int trial = 0; trial < 60; ++trial) {
            FileMap bad = good;
            std::vector<uint8_t>& b = bad[name];
            if (trial < 20) {
                // Trials 0 to 19 truncate the file to trial/20 of its length; for a 1000-byte
                // file, trial 5 keeps 250 bytes, and trial 0 empties it.
                b.resize(b.size() * trial / 20);
            } else {
                // Trials 20 to 59 make one to four byte flips. XOR with a value from 1 to 255
                // always changes the byte it hits, but two flips on the same byte can restore it.
                int flips = 1 + trial % 4;
                for (int k = 0; k < flips && !b.empty(); ++k) b[rng() % b.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
            }
            Disassembly dis;
            bool ok = DisassembleProject(ReaderOf(bad), Tables(), DisasmOptions{}, &dis);
            // Trials that left the file unchanged, such as an empty file or cancelling flips, are
            // not counted, so runs covers only real damage.
            if (bad[name] == good.at(name)) continue;
            ++runs;
            // Every change shows: as a problem, or (for a command or message
            // table that is still well formed) as a different table.
            bool shown = !ok || !dis.problems.empty() || dis.listing != clean.listing ||
                         dis.commandsTsv != clean.commandsTsv;
            if (shown) ++reported;
            EXPECT_TRUE(shown) << name << " trial " << trial;
        }
    }
    EXPECT_EQ(runs, reported);
    // A missing required file stops the disassembly with a reason.
    FileMap missing = good;
    // Removing nvl.nbn must make the disassembly return false and name that file in its first
    // problem.
    missing.erase("nvbin\\nvl.nbn");
    Disassembly dis;
    EXPECT_FALSE(DisassembleProject(ReaderOf(missing), Tables(), DisasmOptions{}, &dis));
    ASSERT_FALSE(dis.problems.empty());
    EXPECT_NE(std::string::npos, dis.problems[0].find("nvl.nbn"));
}

TEST(NvdisDamage, CodeNvasmWouldNotWriteIsShownAndFlagged) {
    ProjectSource src;
    src.files.push_back({"m.nvs", "int $x\nSYSTEM_START:\n  $x = 1 + 2\n  WAIT frames=$x\n"});
    FileMap files = Compile(src);
    // Replace the '+' token of the LET's value with the ',' separator.
    auto& f = files["nvbin\\nvt00000.nbn"];
    // Script bytes are stored XORed with a four-byte key that repeats by position, counted from
    // the start of the data area.
    auto key = ComputeScriptKey();
    uint32_t a1 = LoadU32(f.data() + 12), a2 = LoadU32(f.data() + 16);
    // The data area follows a 32-byte header and two sections whose lengths are read from offsets
    // 12 and 16.
    size_t data = 32 + a1 + a2;
    size_t plus = data + 14;  // target 'v' (6 bytes), then 'B' 1 0 1, 'B' 1 0 2, '+'
    // Offset 14 inside the data area uses key byte 14 % 4 = 2; the assertion confirms that the '+'
    // is really there before it is overwritten.
    ASSERT_EQ('+', f[plus] ^ key[14 % 4]);
    f[plus] = static_cast<uint8_t>(',' ^ key[14 % 4]);
    Disassembly dis;
    ASSERT_TRUE(DisassembleProject(ReaderOf(files), Tables(), DisasmOptions{}, &dis));
    ASSERT_FALSE(dis.problems.empty());
    // The altered LET must be reported by its index and name, written into the listing as a raw
    // opcode comment, and decoding must carry on so that the following WAIT still appears.
    EXPECT_NE(std::string::npos, Problems(dis).find("instruction 0 (LET) has no source form")) << Problems(dis);
    EXPECT_NE(std::string::npos, dis.listing.find("# LET (opcode 39)")) << dis.listing;
    EXPECT_NE(std::string::npos, dis.listing.find("WAIT frames=$x")) << dis.listing;
}

}  // namespace
}  // namespace nv

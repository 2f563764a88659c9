/*
 * Tests the message table and error reporting. ParseMessageTable loads code/text pairs from bytes
 * built by Table, and MessageText looks codes up with built-in texts taking precedence.
 * ScriptError and SystemError format a report into g_report.buffer and pass it to
 * g_report.present. FormatReport expands printf-style conversions over typed arguments. Reports,
 * g_run and the hooks are shared globals, so the fixture resets them around every test and routes
 * presentation into Captured.
 */
#include <gtest/gtest.h>

#include "base/bytes.h"
#include "base/textconv.h"
#include "core/report.h"
#include "core/run_flags.h"

namespace nv {
namespace {

// Expected texts are written here in UTF-8 and converted with Utf8ToSjis, so they compare against
// the Shift JIS bytes MessageText returns.
std::string Sjis(std::string_view utf8) { return Utf8ToSjis(utf8).value(); }

// Layout: 8 zero bytes, then the 32-bit entry count at offset 8 (the byte the malformed-table test
// overwrites), then 4 zero bytes, then each entry as a 32-bit code followed by its terminated
// text. One entry {1, "abc"} gives 16 + 4 + 4 = 24 bytes.
std::vector<uint8_t> Table(std::initializer_list<std::pair<uint32_t, std::string>> entries) {
    ByteWriter w;
    w.zeros(8);
    w.u32(static_cast<uint32_t>(entries.size()));
    w.zeros(4);
    for (const auto& [code, text] : entries) {
        w.u32(code);
        w.cstr(text);
    }
    return w.out;
}

// The list is static so that a plain function pointer can be stored in g_report.present; it keeps
// every presented report in order and ignores the int argument.
struct Captured {
    static inline std::vector<std::string> shown;
    static void Present(int, const std::string& report) { shown.push_back(report); }
};

class ReportTest : public ::testing::Test {
protected:
    // With locate null, a report gets no file/line header unless a test installs its own locate.
    void SetUp() override {
        ResetReports();
        g_run = {};
        Captured::shown.clear();
        g_report.present = &Captured::Present;
        g_report.locate = nullptr;
    }
    void TearDown() override {
        ResetReports();
        g_report.present = nullptr;
        g_report.locate = nullptr;
        g_run = {};
    }
};

// Codes 100010 and 104060 keep their built-in texts despite table entries. Of the two 200000
// entries the first is used, and a code found nowhere gives the internal-error text.
TEST_F(ReportTest, BuiltInTextsWinOverTheTableAndUnknownCodesSayso) {
    ASSERT_EQ(0, ParseMessageTable(Table({{100010, "other"}, {200000, "first %d"},
                                          {200000, "second"}, {104060, "x"}})));
    EXPECT_EQ(Sjis("メモリ不足です。"), MessageText(100010));
    EXPECT_EQ(Sjis("[%s]ファイルが\n存在しません。"), MessageText(104060));
    EXPECT_EQ("first %d", MessageText(200000));  // first match in file order
    EXPECT_EQ(Sjis("[内部エラー]\n\nエラー文字列の指定ミスです。\nシステム開発者までお問い合わせください。"),
              MessageText(123456));
}

// A missing terminator, a count larger than the entries present, and a 10-byte buffer shorter than
// the 16-byte header all make parsing return -1.
TEST_F(ReportTest, MalformedTablesAreRejectedAndEntriesPast256Ignored) {
    auto truncated = Table({{1, "abc"}});
    truncated.pop_back();  // text loses its terminator
    EXPECT_EQ(-1, ParseMessageTable(truncated));
    auto lying = Table({{1, "abc"}});
    lying[8] = 2;  // claims two entries
    EXPECT_EQ(-1, ParseMessageTable(lying));
    EXPECT_EQ(-1, ParseMessageTable(std::vector<uint8_t>(10)));

    ByteWriter w;
    w.zeros(8);
    w.u32(300);
    w.zeros(4);
    for (uint32_t i = 0; i < 300; ++i) {
        w.u32(300000 + i);
        w.cstr("t");
    }
    ASSERT_EQ(0, ParseMessageTable(w.out));
    EXPECT_EQ("t", MessageText(300255));
    // 300256 would be the 257th entry, so it resolves like code 1, which the accepted table does
    // not contain.
    EXPECT_EQ(MessageText(1), MessageText(300256));  // 257th entry is not kept
}

// ScriptError prefixes a header built from locate's file and line, records them in
// lastFile/lastLine and returns -1, with Then::Stop setting g_run.stop. SystemError gives the bare
// text, resets lastFile to "" and lastLine to 1, and Then::GoOn clears stop.
TEST_F(ReportTest, ScriptErrorCarriesTheHeaderSystemErrorDoesNot) {
    ASSERT_EQ(0, ParseMessageTable(Table({{108180, "label [%s]"}})));
    g_report.locate = [](std::string* file, int* line) {
        *file = "scene\\a.nvs";
        *line = 42;
        return true;
    };
    EXPECT_EQ(-1, ScriptError(Msg::LabelNotFound, Then::Stop, {"START"}));
    EXPECT_EQ(Sjis("[対象ファイル]\nscene\\a.nvs\n\n[場所]\n42 行目\n\n[内容]\n\n") + "label [START]",
              g_report.buffer);
    EXPECT_EQ("scene\\a.nvs", g_report.lastFile);
    EXPECT_EQ(42, g_report.lastLine);
    EXPECT_EQ(1, g_run.stop);

    // Only the first report is shown; the stop flag follows the last one.
    EXPECT_EQ(-1, SystemError(Msg::LabelNotFound, Then::GoOn, {"B"}));
    EXPECT_EQ("label [B]", g_report.buffer);
    EXPECT_EQ("", g_report.lastFile);
    EXPECT_EQ(1, g_report.lastLine);
    EXPECT_EQ(0, g_run.stop);
    ASSERT_EQ(1u, Captured::shown.size());
    EXPECT_NE(std::string::npos, Captured::shown[0].find("label [START]"));
}

TEST_F(ReportTest, ErrorsBeforeAnyTaskRunsHaveNoHeader) {
    // A locate that returns false yields no header, so the buffer holds the formatted message
    // alone.
    g_report.locate = [](std::string*, int*) { return false; };
    ScriptError(Msg::FileMissing, Then::Stop, {"nvbin\\nvl.nbn"});
    EXPECT_EQ(Sjis("[nvbin\\nvl.nbn]ファイルが\n存在しません。"), g_report.buffer);
}

// Arguments carry their own kind, which decides how they print. The width cap turns %99999999d
// into 998 spaces plus "1", and a trailing lone % is copied literally.
TEST(FormatReport, ConversionsAreTypedAndHostileFormatsAreHarmless) {
    struct Case {
        std::string format;
        std::vector<ReportArg> args;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"%s=%d", {"a", 5}, "a=5"},
        {"%I64d|%lld", {-9000000000LL, 7}, "-9000000000|7"},
        {"%u %x", {-1, 255}, "4294967295 ff"},
        {"%5d|%-3s|%03d", {42, "ab", 7}, "   42|ab |007"},
        {"100%%", {}, "100%"},
        {"%s %s %s", {"only"}, "only  "},          // missing arguments print nothing
        {"%d", {"text"}, "text"},                   // kind mismatch: printed as its own kind
        {"%s", {12}, "12"},
        {"%n%p%q", {1, 2}, ""},                     // unknown conversions take nothing
        {"%99999999d", {1}, std::string(998, ' ') + "1"},  // width capped
        {"%.2f", {1.5}, "1.50"},
        {"\x83%d", {3}, "\x83%d"},                  // '%' as a trail byte is not a conversion
        {"end%", {}, "end%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, FormatReport(c.format, c.args)) << c.format;
    }
}

}  // namespace
}  // namespace nv

// Expressions, assignments and the variable and math commands as a game
// author writes them: built with nvasm, run with
// `nvrun --headless --fixed-clock --dump-vars`, results read from the dump.
#include <gtest/gtest.h>

#include "support/process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Collects one nvrun result: its exit code, the variable dump and everything written to stderr.
struct ScriptRun {
    int exitCode = -1;
    std::string vars;
    std::string errors;

    // The "values" list of variable `number` in the dump, as written.
    std::string Values(int number) const {
        // The trailing comma keeps the key for 100 from matching the entry for 1000.
        const std::string key = "{\"number\": " + std::to_string(number) + ",";
        size_t at = vars.find(key);
        // These marker strings make a failed assertion show what went wrong, instead of an index
        // error.
        if (at == std::string::npos) return "<missing>";
        size_t open = vars.find("\"values\": [", at);
        size_t close = vars.find("]}", open);
        if (open == std::string::npos || close == std::string::npos) return "<bad>";
        // 11 is the length of "values": [, so the slice begins at the first value and ends before
        // "]}".
        open += 11;
        return vars.substr(open, close - open);
    }
};

using nv::test::Shell;
using nv::test::ReadAll;

ScriptRun RunScript(const std::string& source) {
    static int serial = 0;
    // The process id plus a counter give every run its own directory, so parallel test processes
    // and repeated calls never share files.
    const fs::path dir = fs::temp_directory_path() /
                         ("nvrt_vardata_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    fs::remove_all(dir);
    fs::create_directories(dir / "src");
    std::ofstream(dir / "src" / "main.nvs") << source;
    const std::string bin = NV_BIN_DIR;
    ScriptRun run;
    // If nvasm fails, the test is marked failed and the run is returned with exit code -1 and an
    // empty dump, so Values reports "<missing>".
    if (Shell(bin + "/nvasm build " + (dir / "src").string() + " " + (dir / "out").string() + " 2>" +
              (dir / "asm.txt").string()) != 0) {
        ADD_FAILURE() << "nvasm failed:\n" << ReadAll(dir / "asm.txt");
        fs::remove_all(dir);
        return run;
    }
    // The run lasts 60 frames with the fixed clock, and stderr is kept so assertions can print it.
    run.exitCode = Shell(bin + "/nvrun --headless --fixed-clock --frames 60 --dump-vars " +
                         (dir / "vars.json").string() + " " + (dir / "out").string() + " 2>" +
                         (dir / "err.txt").string());
    run.vars = ReadAll(dir / "vars.json");
    run.errors = ReadAll(dir / "err.txt");
    fs::remove_all(dir);
    return run;
}

TEST(VariableScripts, ExpressionsAndAssignments) {
    const ScriptRun r = RunScript(R"(
global int $div = 0
global real $real = 0.0
global text $text = ""
global int $hex = 0
global int $ops[6]
global real $rdiv = 2.5
global text $grow = "ab"
global int $grid[3][4]
SYSTEM_START:
  $div = 7 / 2 * 1000 + -7 / 2 * 100 + 7 % -2 * 10 + 5 / 0
  $real = 1.0 / 4.0 + 2.75
  $text = "a\\b" + str(-12) + str(1.5)
  $hex = num("0x1F") + num("1.9")
  $ops[0] = 10
  $ops[0] /= 0
  $ops[1] = 9
  $ops[1] %= 4
  $ops[2] = 12
  $ops[2] ^= 10
  $ops[3] = 2.9
  $ops[4] = -2.9
  $ops[5] = (3 > 2) + (2 >= 2) * 10 + ("x" == "x") * 100
  $rdiv /= 0.0
  $grow += "cd"
  $grid[2][3] = 7
  $grid[1][0] = $grid[2][3] + 1
  END
)");
    ASSERT_EQ(0, r.exitCode) << r.errors;
    // Division truncates toward zero (-7 / 2 is -3), the remainder takes the dividend's sign (7 %
    // -2 is 1) and 5 / 0 gives 0.
    EXPECT_EQ("2710", r.Values(1000));  // 3000 - 300 + 10 + 0
    EXPECT_EQ("3.0", r.Values(1001));
    // One real in a text expression makes it real arithmetic: six decimals.
    EXPECT_EQ("\"a\\\\b-12.0000001.500000\"", r.Values(1002));
    // 0x1F is 31, and num("1.9") truncates to 1.
    EXPECT_EQ("32", r.Values(1003));
    // /= 0 keeps 10, ^ is bitwise XOR (12 ^ 10 = 6), reals assigned to ints truncate toward zero,
    // and each true comparison counts as 1.
    EXPECT_EQ("10, 1, 6, 2, -2, 111", r.Values(1004));
    // A real /= 0.0 also keeps the old value.
    EXPECT_EQ("2.5", r.Values(1005));
    EXPECT_EQ("\"abcd\"", r.Values(1006));
    // The dump is row-major over [3][4]: [1][0] is slot 4 and [2][3] is slot 11.
    EXPECT_EQ("0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 7", r.Values(1007));
}

TEST(VariableScripts, VariableCommands) {
    const ScriptRun r = RunScript(R"(
global text $kana = "あいうえお"
global text $part = ""
global int $arr[3]
global int $info[5]
global text $wide = ""
global text $case = ""
global int $num = 0
SYSTEM_START:
  VAR_OP source->$kana dest->$part substring start=2 count=3
  $arr[0] = 10
  $arr[1] = 20
  $arr[2] = 30
  VAR_OP source->$arr insert_at=1
  VAR_INFO source->$arr dest->$info[0] find find_int=20
  VAR_INFO source->$kana dest->$info[1] char_count
  VAR_INFO source->$arr dest->$info[2] dim_1
  VAR_OP source->$arr array_size+=2
  VAR_INFO source->$arr dest->$info[3] dim_1
  VAR_INFO source->$kana dest->$info[4] first_char_width
  $wide = "Ab1"
  VAR_OP source->$wide dest->$case to_wide
  VAR_OP source->$case dest->$case lower
  $part += "|"
  VAR_OP source->$kana dest->$num convert
  END
)");
    // The last line converts a text that is not a number: the run stops there.
    EXPECT_EQ(1, r.exitCode);
    EXPECT_NE(std::string::npos, r.errors.find("数値に変換できない文字列です。")) << r.errors;
    // The substring starts at the second character, and the later += appends the bar.
    EXPECT_EQ("\"いうえ|\"", r.Values(1001));
    // The insert at 1 pushes 30 out, and array_size+=2 then adds two zeros.
    EXPECT_EQ("10, 0, 20, 0, 0", r.Values(1002));
    // These are find 20 at index 2, five characters, size 3, size 5 after growing, and a
    // first-character width of 2.
    EXPECT_EQ("2, 5, 3, 5, 2", r.Values(1003));
    // Widening and then lowering in place gives full-width lower-case letters.
    EXPECT_EQ("\"ａｂ１\"", r.Values(1005));
}

TEST(VariableScripts, MathAndRandomNumbers) {
    const ScriptRun r = RunScript(R"(
global int $crc = 0
global real $pow = 0.0
global int $abs = 0
global int $dice[8]
global int $k = 0
global real $pers_f[35]
global int $pers_i[8]
SYSTEM_START:
  MATH result->$crc text="abc" crc32
  MATH result->$pow operand_1=2 operand_2=10 pow
  MATH result->$abs operand_1=-5 abs
  loop 8 {
    MATH result->$dice[$k] operand_1=6 operand_2=1 random
    $k += 1
  }
  $pers_i[5] = 640
  $pers_i[6] = 480
  PERSPECTIVE_CALC int_array->$pers_i real_array->$pers_f
  END
)");
    ASSERT_EQ(0, r.exitCode) << r.errors;
    // This is the standard CRC-32 of "abc".
    EXPECT_EQ("891568578", r.Values(1000));
    EXPECT_EQ("1024.0", r.Values(1001));
    EXPECT_EQ("5", r.Values(1002));
    // --fixed-clock seeds the generator with 0: one MT19937 draw per number.
    std::mt19937 ref(0);
    std::string dice;
    // Each die is 1 + draw % 6, taken in the same order as the script's loop.
    for (int i = 0; i < 8; ++i) dice += (i ? ", " : "") + std::to_string(1 + ref() % 6);
    EXPECT_EQ(dice, r.Values(1003));
    const std::string f = r.Values(1005);
    // Only the halves of 640 and 480, followed by two zeros, are checked somewhere in the real
    // array.
    EXPECT_NE(std::string::npos, f.find("320.0, 240.0, 0.0, 0.0")) << f;
}

TEST(VariableScripts, SubscriptOutOfRangeStopsTheRun) {
    const ScriptRun r = RunScript(R"(
global int $arr[3]
global int $k = 3
global int $after = 0
SYSTEM_START:
  $arr[$k] = 1
  $after = 1
  END
)");
    EXPECT_EQ(1, r.exitCode);
    EXPECT_NE(std::string::npos, r.errors.find("配列の添字が範囲外です。")) << r.errors;
    // The subscript 3 is one past the end of a three-element array, so the run stops before $after
    // is set.
    EXPECT_EQ("0", r.Values(1002));
}

}  // namespace

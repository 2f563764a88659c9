// Small games in nvrt's source language, built with nvasm and run with
// `nvrun --headless --fixed-clock --dump-vars`: the interpreter's behaviour
// as a game author sees it, through the real tools and files.
#include <gtest/gtest.h>

#include "support/process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct GameRun {
    int exitCode = -1;
    std::string vars;    // the --dump-vars JSON
    std::string stderrText;
    std::string trace;
};

using nv::test::Shell;
using nv::test::ReadAll;

// Builds `source` as main.nvs and runs it. `extra` goes before the folder,
// `after` after it (the game's own arguments, behind "--").
GameRun RunGame(const std::string& source, const std::string& extra = "--frames 600", const std::string& after = "") {
    static int serial = 0;
    const fs::path dir = fs::temp_directory_path() /
                         ("nvrt_games_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    fs::remove_all(dir);
    fs::create_directories(dir / "src");
    std::ofstream(dir / "src" / "main.nvs") << source;
    const std::string bin = NV_BIN_DIR;
    GameRun run;
    if (Shell(bin + "/nvasm build " + (dir / "src").string() + " " + (dir / "out").string() + " 2>" +
              (dir / "asm.txt").string()) != 0) {
        ADD_FAILURE() << "nvasm failed:\n" << ReadAll(dir / "asm.txt");
        return run;
    }
    run.exitCode = Shell(bin + "/nvrun --headless --fixed-clock --dump-vars " + (dir / "vars.json").string() +
                         " --trace " + (dir / "trace.txt").string() + " " + extra + " " +
                         (dir / "out").string() + " " + after + " 2>" + (dir / "err.txt").string());
    run.vars = ReadAll(dir / "vars.json");
    run.stderrText = ReadAll(dir / "err.txt");
    run.trace = ReadAll(dir / "trace.txt");
    fs::remove_all(dir);
    return run;
}

// The JSON entry of one scalar or array, as the dump writes it.
std::string Int(int number, const std::string& values, const std::string& dims = "") {
    return "{\"number\": " + std::to_string(number) + ", \"type\": \"int\", \"dims\": [" + dims +
           "], \"values\": [" + values + "]}";
}

TEST(NvrunGames, LoopsAndBranches) {
    const GameRun r = RunGame(R"(
global int $three = 0
global int $zero = 0
global int $endless = 0
global int $negative = 0
global int $counters[3]
global int $branch[4]
global int $nested = 0

SYSTEM_START:
  loop 3 {
    $three += 1
    $counters[$three - 1] = @loop_counter
  }
  loop 0 {
    $zero += 1
  }
  loop {
    $endless += 1
    if $endless == 7 {
      break
    }
  }
  loop -5 {
    $negative += 1
  }
  $i = 0
  loop 4 {
    if $i == 0 {
      $branch[$i] = 10
    } else if $i == 1 {
      $branch[$i] = 11
    } else if $i == 2 {
      if 1 {
        if 0 {
        } else {
          $branch[$i] = 12
        }
      }
    } else {
      $branch[$i] = 13
    }
    $i += 1
  }
  loop 2 {
    loop 5 {
      $nested += 1
      if $nested == 3 {
        break 2
      }
    }
    $nested += 100
  }
  END

global int $i
)");
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    for (const std::string& want :
         {Int(1000, "3"), Int(1001, "0"), Int(1002, "7"), Int(1003, "1"), Int(1004, "1, 2, 3", "3"),
          Int(1005, "10, 11, 12, 13", "4"), Int(1006, "3")})
        EXPECT_NE(r.vars.find(want), std::string::npos) << want << "\n" << r.vars;
}

TEST(NvrunGames, SubroutinesPassValuesBothWays) {
    const GameRun r = RunGame(R"(
global int $given[4]
global int $back_given[3]
global int $sum = 0
global real $half = 0
global text $word = ""
global int $depth = 0

SYSTEM_START:
  call add 5, , "x"
  $back_given[0] = @return_given[1]
  $back_given[1] = @return_given[2]
  $back_given[2] = @return_given[3]
  $sum = @return_int[1]
  $half = @return_real[2]
  if 1 {
    if 1 {
      call deep
    }
  }
  END

add:
  $given[0] = @call_given[1]
  $given[1] = @call_given[2]
  $given[2] = @call_given[3]
  $given[3] = @call_given[4]
  $word = @call_text[3]
  return @call_int[1] + 1, 2.5

deep:
  jump inside
  if 0 {
inside:
    TASK_INFO result->$depth if_depth
  }
  return
)");
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_NE(r.vars.find(Int(1000, "1, 0, 1, 0", "4")), std::string::npos) << r.vars;
    EXPECT_NE(r.vars.find(Int(1001, "1, 1, 0", "3")), std::string::npos) << r.vars;
    EXPECT_NE(r.vars.find(Int(1002, "6")), std::string::npos) << r.vars;
    EXPECT_NE(r.vars.find("\"type\": \"real\", \"dims\": [], \"values\": [2.5]"), std::string::npos) << r.vars;
    EXPECT_NE(r.vars.find("\"type\": \"text\", \"dims\": [], \"values\": [\"x\"]"), std::string::npos) << r.vars;
    // Two IFs open at the call plus the one the label sits in.
    EXPECT_NE(r.vars.find(Int(1005, "3")), std::string::npos) << r.vars;
}

TEST(NvrunGames, TasksRunByPriorityAndMoveWithTheirStateText) {
    const GameRun r = RunGame(R"(
global int $log = 0
global int $copied = 0
global text $state = ""
global int $frames = 0

SYSTEM_START:
  TASK path="low" label="low"
  TASK path="high" label="high" priority=200
  TASK path="now" label="now" restep
  loop 2 {
    $log = $log * 10 + 9
    WAIT frames=1
  }
  # Move the worker's position into a new task and stop the worker.
  TASK_INFO path="worker" result->$state state
  TASK path="copy" label="idle" state=$state restep
  TASK_DELETE path="worker"
  WAIT frames=5
  END

low:
  $log = $log * 10 + 1
  WAIT frames=1
  jump low
high:
  $log = $log * 10 + 2
  WAIT frames=1
  jump high
now:
  $log = $log * 10 + 3
  TASK path="worker" label="work"
  return

work:
  loop 3 {
    $copied += 1
    WAIT frames=1
  }
  $frames = @frame_count
  return
idle:
  WAIT frames=1000
)");
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    // Frame 1: SYSTEM (9); the re-step pass then runs every task that has
    // not run in this frame: high (2), now (3), low (1). Frame 2: high,
    // SYSTEM, low. Frames 3-7: high, low (SYSTEM waits). Frame 8: high, then
    // SYSTEM ends the game before low's turn.
    EXPECT_NE(r.vars.find(Int(1000, "9231" "291" "2121212121" "2")), std::string::npos) << r.vars;
    // The worker counted in frame 2 and was deleted in frame 3 before its
    // turn; the copy went on from the worker's position in frame 3's re-step
    // pass (counting in frames 3 and 4) and left the loop in frame 5.
    EXPECT_NE(r.vars.find(Int(1001, "3")), std::string::npos) << r.vars;
    EXPECT_NE(r.vars.find(Int(1003, "5")), std::string::npos) << r.vars;
}

TEST(NvrunGames, WaitsTimersAndFrameRate) {
    const GameRun r = RunGame(R"(
global int $t[6]

SYSTEM_START:
  $t[0] = @frame_count
  WAIT milliseconds=1000
  $t[1] = @frame_count
  FRAME_RATE fps=30
  $t[2] = @clock[0]
  WAIT frames=30
  $t[3] = @clock[0] - $t[2]
  TIMER_CONTROL timer_2=0
  WAIT milliseconds=500
  TIMER_CONTROL timer_2=1
  $t[4] = @clock[1] - @clock[2]
  $t[5] = @timer_1 - @clock[1]
  END
)");
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    // The 60 frame lengths of 16/17 ms add up to 999 ms (the step truncates
    // 2/3 of a 1/65536 ms), so a 1000 ms wait from frame 1 ends in frame 62;
    // 30 frames at 30 fps take 1000 ms; timer 2 is behind by the 500 ms it
    // was stopped.
    EXPECT_NE(r.vars.find(Int(1000, "1, 62, 1016, 1000, 500, 0", "6")), std::string::npos) << r.vars;
}

TEST(NvrunGames, ScriptsSeeTheProgramAndTheGamesOwnArguments) {
    const std::string source = R"(
global text $arg[4]
global int $count = -1
SYSTEM_START:
  $count = @command_line_count
  $arg[0] = @command_line[0]
  $arg[1] = @command_line[1]
  $arg[2] = @command_line[2]
  $arg[3] = @command_line[3]
  END
)";
    const std::string program = "\"" NV_BIN_DIR "/nvrun\"";
    struct Case {
        const char* after;
        const char* count;
        std::string args;  // elements 1..3 of the JSON array
    } cases[] = {
        // nvrun's options and the game folder are not the game's.
        {"", "0", R"("", "", "")"},
        {"--", "0", R"("", "", "")"},
        {"-- one 日本 'two words'", "3", R"("one", "日本", "two words")"},
        // Only the first "--" ends nvrun's part.
        {"-- -- --headless", "2", R"("--", "--headless", "")"},
        // A switch that is not the first argument is the game's.
        {"-- x /info", "2", R"("x", "/info", "")"},
    };
    for (const Case& c : cases) {
        const GameRun r = RunGame(source, "--frames 5", c.after);
        EXPECT_EQ(r.exitCode, 0) << c.after << "\n" << r.stderrText;
        EXPECT_NE(r.vars.find(Int(1001, c.count)), std::string::npos) << c.after << "\n" << r.vars;
        EXPECT_NE(r.vars.find("\"values\": [" + program + ", " + c.args + "]"), std::string::npos)
            << c.after << "\n" << r.vars;
    }
    // The game's first argument is the one start-up looks at.
    const GameRun info = RunGame(source, "--frames 5", "-- /INFO x");
    EXPECT_EQ(info.exitCode, 0) << info.stderrText;
    EXPECT_NE(info.stderrText.find("message box: License Information|"), std::string::npos) << info.stderrText;
    EXPECT_EQ(info.vars, "");  // the game never started
}

TEST(NvrunGames, StoppingErrorsExitWithTheirReport) {
    const GameRun r = RunGame(R"(
SYSTEM_START:
  WAIT frames=1
  call missing_at_run_time
  END

missing_at_run_time:
  jump ("no" + "where")
)");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.stderrText.find("[対象ファイル]\nmain.nvs"), std::string::npos) << r.stderrText;
    EXPECT_NE(r.stderrText.find("8 行目"), std::string::npos) << r.stderrText;
    EXPECT_NE(r.stderrText.find("nowhere"), std::string::npos) << r.stderrText;
    // The trace has one line per instruction: frame, task, file, line, command.
    EXPECT_NE(r.trace.find("1\tSYSTEM\tmain.nvs\t3\tWAIT\n"), std::string::npos) << r.trace;
    EXPECT_NE(r.trace.find("2\tSYSTEM\tmain.nvs\t8\tJUMP\n"), std::string::npos) << r.trace;

    // Frames running out is a normal end.
    const GameRun idle = RunGame("SYSTEM_START:\n  WAIT frames=100000\n", "--frames 3");
    EXPECT_EQ(idle.exitCode, 0) << idle.stderrText;
    EXPECT_EQ(idle.vars, "{\"variables\": []}\n");
}

}  // namespace

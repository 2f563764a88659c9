// nvrun's command line: its own options and the game folder before "--", the
// game's arguments after it; a packed program's arguments are all the game's
// unless "--" ends a run of nvrun options in front of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/nvrun.h"

namespace nv {
namespace {

TEST(RunOptions, GameArgumentsFollowTheSeparator) {
    struct Case {
        bool packed;
        std::vector<const char*> args;  // after the program name
        int rc;
        const char* gameDir;
        std::vector<std::string> gameArgs;
        bool headless;
    } cases[] = {
        {false, {"--headless", "game"}, 0, "game", {}, true},
        {false, {"game", "--headless", "--", "/nvcfg", "x"}, 0, "game", {"/nvcfg", "x"}, true},
        {false, {"--frames", "3", "game", "--", "--frames", "--", "9"}, 0, "game", {"--frames", "--", "9"}, false},
        {false, {"game", "--"}, 0, "game", {}, false},
        // A game argument in front of "--" is a second game folder.
        {false, {"game", "one"}, -1, "", {}, false},
        {false, {"--", "game"}, -1, "", {}, false},
        // An option's value may not be taken from behind "--".
        {false, {"game", "--frames", "--", "3"}, -1, "", {}, false},
        // Packed: everything is the game's, options included, without "--".
        {true, {"/s"}, 0, "", {"/s"}, false},
        {true, {"--headless", "/p", "1234"}, 0, "", {"--headless", "/p", "1234"}, false},
        {true, {"--headless", "--", "/p", "1234"}, 0, "", {"/p", "1234"}, true},
        {true, {}, 0, "", {}, false},
        {true, {"folder", "--", "/s"}, -1, "", {}, false},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"nvrun"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string shown;
        for (const char* a : c.args) shown += std::string(" ") + a;
        RunOptions o;
        std::string error;
        ASSERT_EQ(ParseRunOptions(static_cast<int>(argv.size()), argv.data(), &o, &error, c.packed), c.rc)
            << shown << ": " << error;
        if (c.rc != 0) {
            EXPECT_FALSE(error.empty()) << shown;
            continue;
        }
        EXPECT_EQ(o.gameDir, c.gameDir) << shown;
        EXPECT_EQ(o.arguments, c.gameArgs) << shown;
        EXPECT_EQ(o.headless, c.headless) << shown;
    }
}

TEST(RunOptions, InfoNeedsNoGameFolder) {
    const struct {
        std::vector<const char*> args;
        int rc;
        bool info;
        const char* gameDir;
    } cases[] = {
        {{"--info"}, 0, true, ""},
        {{"--headless", "--info", "game"}, 0, true, "game"},
        {{"--headless"}, -1, false, ""},  // without --info a game folder is needed
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv = {"nvrun"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        RunOptions o;
        std::string error;
        ASSERT_EQ(ParseRunOptions(static_cast<int>(argv.size()), argv.data(), &o, &error, false), c.rc) << error;
        if (c.rc != 0) continue;
        EXPECT_EQ(o.info, c.info);
        EXPECT_EQ(o.gameDir, c.gameDir);
    }
}

}  // namespace
}  // namespace nv

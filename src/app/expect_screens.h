// The screen-regression runner (`nvrun --expect DIR`): every screenshot the
// run was asked for is compared with the picture of the same file name in
// DIR. A pixel passes when no channel differs by more than the tolerance;
// each mismatching screenshot gets NAME.diff.png beside it (the differing
// pixels red over a dimmed grey copy of the screenshot, the area only one
// picture covers magenta). A missing expected picture, one of another size
// and a screenshot the run never reached are mismatches too.
// `--update-expected` copies this run's screenshots into DIR instead.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/screenshot.h"

namespace nv {

struct ExpectOptions {
    std::string dir;       // empty: no comparison
    int tolerance = 0;     // per channel, 0..255
    bool update = false;   // rewrite DIR from this run's screenshots
};

struct ScreenDiff {
    bool sameSize = false;
    int64_t pixelsOver = 0;  // pixels with a channel beyond the tolerance
    int maxDelta = 0;        // the largest channel difference seen
    bool Matches() const { return sameSize && pixelsOver == 0; }
};

// Compares two pictures; with `diff`, also draws the difference picture (the
// larger width and height of the two).
ScreenDiff CompareScreens(const ScreenPicture& got, const ScreenPicture& want, int tolerance, ScreenPicture* diff);

// "dir/shot.png" -> "dir/shot.diff.png" (".diff.png" appended when the name
// does not end in ".png").
std::string DiffPathFor(const std::string& shot);

// Checks (or with options.update, stores) every requested screenshot. One
// line per mismatch and a summary go to `report`. Returns the number of
// mismatches (with update: the screenshots that could not be stored).
int CheckExpectedScreens(const std::vector<std::string>& requested, const std::vector<std::string>& taken,
                         const ExpectOptions& options, FILE* report);

}  // namespace nv

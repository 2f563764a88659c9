// Argument steps MOVIE and FLASH share: the rectangle parameters 2..5 and
// the file name of parameter 0, and the selector-to-output store of
// MOVIE_GET and FLASH_GET.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "script/arguments.h"
#include "script/variables.h"

namespace nv {

// Parameters 2..5 (x, y, width, height) combined with the stored values by
// their assignment operators; then, when parameter 0 is given, the values
// this command did not give start over at the whole logical screen and the
// file must exist (stored normalised: ASCII lower case, '\' separators).
// 0, or -1 after reporting 104060 (stop); `named` tells whether a name was
// taken.
int TakeMediaRect(const std::array<int64_t*, 4>& rect, std::string& stored, bool* named);

// The first of the selectors 0..N-1 given stores its value into the output
// parameter N (nothing when the output is missing).
template <size_t N>
int StoreFirstSelected(const std::array<int64_t, N>& values) {
    constexpr int kOutput = static_cast<int>(N);
    for (int k = 0; k < kOutput; ++k) {
        if (!ArgGiven(k)) continue;
        if (!ArgGiven(kOutput)) return 0;
        return SetInteger(ArgOf(kOutput).varNumber, ArgOf(kOutput).element, values[k]) ? -1 : 0;
    }
    return 0;
}

}  // namespace nv

// Fuzzes the PNG reader of the screen-regression runner (expected pictures
// are files an author keeps beside the game).
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/screenshot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    nv::ScreenPicture picture;
    std::string error;
    if (nv::DecodeScreenPng({data, size}, picture, &error) &&
        picture.pixels.size() != static_cast<size_t>(picture.width) * picture.height * 4)
        __builtin_trap();
    return 0;
}

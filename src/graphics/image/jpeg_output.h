// The colour space the JPEG decoders ask libjpeg for.
#pragma once

#include <cstdio>

#include <jpeglib.h>

namespace nv {

// libjpeg-turbo converts colour pictures straight to the picture layout (B, G,
// R, alpha 255) with the same arithmetic as its RGB output, so rows can be
// decoded in place; plain libjpeg gives RGB, which the decoders reorder.
#if defined(JCS_EXTENSIONS)
inline constexpr J_COLOR_SPACE kJpegColourOut = JCS_EXT_BGRA;
inline constexpr int kJpegColourComponents = 4;
#else
inline constexpr J_COLOR_SPACE kJpegColourOut = JCS_RGB;
inline constexpr int kJpegColourComponents = 3;
#endif

}  // namespace nv

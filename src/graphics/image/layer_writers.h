// Layer pictures written to files: a 24-bit BMP, an RGBA PNG (libpng) or a
// baseline RGB JPEG (libjpeg). Used by the file command's export.
//
// Each writer creates the file anew at a host path (the caller turns a
// project name into a host path and decides where files may go). A file that
// cannot be created shows the message box "File Create Error." (no caption)
// and gives -1. A failure after the file was created (write error, encoder
// error) removes the incomplete file and gives -1 (BMP) or -2 (PNG, JPEG), so
// a failed export never leaves a cut picture behind that looks like a good
// one.
#pragma once

#include <string>

namespace nv {

struct LayerRecord;

// Windows bitmap, 24 bits per pixel, bottom-up rows padded to 4 bytes, alpha
// dropped. 0 or -1.
int WriteLayerBmp(const LayerRecord& record, const std::string& hostPath);

// 8-bit RGBA, not interlaced, every filter allowed, zlib level `level`
// (0..9), gamma 1/2.2. A layer without alpha has every pixel's alpha set to
// 255 first, in the layer itself, so the file is opaque. 0, -1 or -2.
int WriteLayerPng(LayerRecord& record, const std::string& hostPath, int level);

// RGB, encoder defaults, `quality` (1..100) with baseline forced. 0, -1 or -2.
int WriteLayerJpeg(const LayerRecord& record, const std::string& hostPath, int quality);

}  // namespace nv

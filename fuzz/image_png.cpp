// Fuzzes the PNG picture path (see image_fuzz.h).
#include "image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return nv::fuzz::FuzzDecoder(nv::DecodePng, data, size);
}

#include "sys/ffmpeg/ffmpeg_library.h"

#include <dlfcn.h>

#include <mutex>

namespace nv {

namespace {

// The sonames of the versions the player is compiled against: a library of
// another major version has another layout of its records.
#define NV_SONAME(lib, major) "lib" #lib ".so." AV_STRINGIFY(major)
struct LibraryFile {
    const char* soname;
    void* handle = nullptr;
};
struct Libraries {
    LibraryFile avutil{NV_SONAME(avutil, LIBAVUTIL_VERSION_MAJOR)};
    LibraryFile avcodec{NV_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR)};
    LibraryFile avformat{NV_SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR)};
    LibraryFile swresample{NV_SONAME(swresample, LIBSWRESAMPLE_VERSION_MAJOR)};
    LibraryFile swscale{NV_SONAME(swscale, LIBSWSCALE_VERSION_MAJOR)};
};
#undef NV_SONAME

struct Loaded {
    FfmpegLibrary routines;
    std::string error;  // empty when every routine was found
};

Loaded Load() {
    Loaded out;
    // Kept open for the rest of the run: the decoder threads and the
    // players' records use them until the end.
    Libraries libs;
    for (LibraryFile* f : {&libs.avutil, &libs.avcodec, &libs.avformat, &libs.swresample, &libs.swscale}) {
        f->handle = ::dlopen(f->soname, RTLD_NOW | RTLD_LOCAL);
        if (!f->handle) {
            const char* why = ::dlerror();
            out.error = std::string("the FFmpeg library ") + f->soname + " cannot be loaded" + (why ? std::string(": ") + why : "");
            return out;
        }
    }
#define NV_FFMPEG_FIND(lib, name)                                                                      \
    if (out.error.empty()) {                                                                           \
        out.routines.name = reinterpret_cast<decltype(&::name)>(::dlsym(libs.lib.handle, #name));      \
        if (!out.routines.name) out.error = std::string("the FFmpeg library ") + libs.lib.soname + " has no " #name; \
    }
    NV_FFMPEG_ROUTINES(NV_FFMPEG_FIND)
#undef NV_FFMPEG_FIND
    return out;
}

}  // namespace

const FfmpegLibrary* OpenFfmpeg(std::string* error) {
    static std::once_flag once;
    static Loaded loaded;
    std::call_once(once, [] { loaded = Load(); });
    if (!loaded.error.empty()) {
        *error = loaded.error;
        return nullptr;
    }
    return &loaded.routines;
}

}  // namespace nv

// FFmpeg's libraries, opened on the first movie. Linked into the program they
// would bring in over a hundred shared objects (every codec's own library)
// that the loader maps and relocates before main, on every start, for games
// that may never play a movie; opened here they cost that once, when a movie
// is first opened.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <string>

namespace nv {

// Every FFmpeg routine the movie player calls, with the library it lives in.
// (av_q2d and av_inv_q are inline in the headers and need no entry.)
#define NV_FFMPEG_ROUTINES(X)                                                                   \
    X(avutil, av_frame_alloc) X(avutil, av_frame_clone) X(avutil, av_frame_free)                \
    X(avutil, av_frame_unref) X(avutil, av_free) X(avutil, av_freep) X(avutil, av_malloc)       \
    X(avutil, av_log_set_level) X(avutil, av_strerror)                                          \
    X(avcodec, av_packet_alloc) X(avcodec, av_packet_free) X(avcodec, av_packet_move_ref)       \
    X(avcodec, av_packet_unref) X(avcodec, avcodec_alloc_context3)                              \
    X(avcodec, avcodec_free_context) X(avcodec, avcodec_get_name) X(avcodec, avcodec_open2)     \
    X(avcodec, avcodec_parameters_to_context) X(avcodec, avcodec_receive_frame)                 \
    X(avcodec, avcodec_send_packet)                                                             \
    X(avformat, av_find_best_stream) X(avformat, av_read_frame)                                 \
    X(avformat, avformat_alloc_context) X(avformat, avformat_close_input)                       \
    X(avformat, avformat_find_stream_info) X(avformat, avformat_open_input)                     \
    X(avformat, avio_alloc_context) X(avformat, avio_context_free)                              \
    X(swresample, swr_alloc_set_opts2) X(swresample, swr_convert) X(swresample, swr_free)       \
    X(swresample, swr_get_out_samples) X(swresample, swr_init)                                  \
    X(swscale, sws_freeContext) X(swscale, sws_getCachedContext) X(swscale, sws_scale)

struct FfmpegLibrary {
#define NV_FFMPEG_MEMBER(lib, name) decltype(&::name) name = nullptr;
    NV_FFMPEG_ROUTINES(NV_FFMPEG_MEMBER)
#undef NV_FFMPEG_MEMBER
};

// The routines, the libraries opened by the first call (from any thread; the
// calls after it wait for it and share its result). Null, with the reason in
// *error, when a library or a routine is missing; they are then not tried
// again.
const FfmpegLibrary* OpenFfmpeg(std::string* error);

}  // namespace nv

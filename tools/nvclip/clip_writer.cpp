/*
 * Encodes a synthetic clip with libavformat and libavcodec. The clip is a sequence of solid-colour
 * pictures, plus an optional stereo sine tone. Output owns every FFmpeg object and frees them on
 * any return. WriteClip drives the work in order: allocate the muxer, add and open the streams
 * through AddStream, open the file, write the header, interleave the video and audio frames
 * through Drain, flush both encoders and write the trailer. Every failure returns a message
 * instead of throwing, and HaveEncoder only checks that an encoder exists.
 */
#include "nvclip/clip_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <memory>

namespace nv::clip {

namespace {

// Turns a negative libav return code into its text. The buffer is zero-filled, so the result is at
// worst empty.
std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Holds every libav object of one write. The destructor releases them whichever step failed, and
// each free call accepts a null pointer.
struct Output {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    ~Output() {
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        av_frame_free(&frame);
        av_packet_free(&packet);
        // The output file is closed only when the muxer writes to a file itself. The check is
        // skipped when no muxer was ever allocated.
        if (format && !(format->oformat->flags & AVFMT_NOFILE)) avio_closep(&format->pb);
        avformat_free_context(format);
    }
};

// Returns an empty string on success. On success it sets the matching Output codec context and
// stream, so the rest of WriteClip can tell from o.audio whether there is sound.
std::string AddStream(Output& o, const std::string& encoder, bool video, const ClipRecipe& recipe) {
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder.c_str());
    if (!codec) return "no encoder " + encoder;
    AVStream* st = avformat_new_stream(o.format, nullptr);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!st || !c) return "out of memory";
    if (video) {
        c->width = recipe.width;
        c->height = recipe.height;
        // The video time base is one frame, so a picture's pts is simply its index. The GOP of fps
        // frames puts one key frame in each second.
        c->time_base = AVRational{1, recipe.fps};
        c->framerate = AVRational{recipe.fps, 1};
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->gop_size = recipe.fps;
        c->bit_rate = recipe.videoBitRate;
        o.video = c;
        o.videoStream = st;
    } else {
        c->sample_rate = recipe.sampleRate;
        // Takes the encoder's first supported sample format, or float planar when none is listed.
        // The sample loop only handles four formats and fails on any other.
        c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        av_channel_layout_copy(&c->ch_layout, &stereo);
        c->bit_rate = 96000;
        // The audio time base is one sample, so audio pts values count samples.
        c->time_base = AVRational{1, recipe.sampleRate};
        o.audio = c;
        o.audioStream = st;
    }
    // Must be set before avcodec_open2, so the encoder puts its headers in extradata where
    // containers such as MP4 expect them.
    if (o.format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int r = avcodec_open2(c, codec, nullptr);
    if (r < 0) return "cannot open the encoder " + encoder + ": " + AvError(r);
    r = avcodec_parameters_from_context(st->codecpar, c);
    if (r < 0) return AvError(r);
    // The muxer may change this time base in avformat_write_header. Drain rescales each packet
    // from the codec's time base to whatever the stream ends up with.
    st->time_base = c->time_base;
    return {};
}

// Sends one frame, or a null frame to flush, then writes every packet the encoder has ready.
// EAGAIN means it needs more input and EOF means it is fully flushed, and both count as success.
std::string Drain(Output& o, AVCodecContext* c, AVStream* st, const AVFrame* frame) {
    int r = avcodec_send_frame(c, frame);
    if (r < 0) return "cannot encode: " + AvError(r);
    while ((r = avcodec_receive_packet(c, o.packet)) == 0) {
        av_packet_rescale_ts(o.packet, c->time_base, st->time_base);
        o.packet->stream_index = st->index;
        r = av_interleaved_write_frame(o.format, o.packet);
        if (r < 0) return "cannot write: " + AvError(r);
    }
    return r == AVERROR(EAGAIN) || r == AVERROR_EOF ? std::string() : "cannot encode: " + AvError(r);
}

// BT.601 limited range, as decoders convert back.
void FillPicture(AVFrame* f, uint32_t rgb) {
    const double r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    const auto clamp8 = [](double v) { return static_cast<uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, v)))); };
    const uint8_t y = clamp8(16 + 0.257 * r + 0.504 * g + 0.098 * b);
    const uint8_t u = clamp8(128 - 0.148 * r - 0.291 * g + 0.439 * b);
    const uint8_t v = clamp8(128 + 0.439 * r - 0.368 * g - 0.071 * b);
    // Rows are addressed through linesize, because av_frame_get_buffer may pad each row past the
    // picture width.
    for (int row = 0; row < f->height; ++row) std::fill_n(f->data[0] + row * f->linesize[0], f->width, y);
    // In 4:2:0 the chroma planes have half the width and height, rounded up, so a 161×121 picture
    // has 81×61 chroma samples.
    for (int row = 0; row < (f->height + 1) / 2; ++row) {
        std::fill_n(f->data[1] + row * f->linesize[1], (f->width + 1) / 2, u);
        std::fill_n(f->data[2] + row * f->linesize[2], (f->width + 1) / 2, v);
    }
}

}  // namespace

bool HaveEncoder(const std::string& encoder) { return avcodec_find_encoder_by_name(encoder.c_str()) != nullptr; }

std::string WriteClip(const std::string& path, const ClipRecipe& recipe) {
    // Sets the library-wide log level, which affects any other libav use in the same process.
    av_log_set_level(AV_LOG_ERROR);  // not the encoders' statistics
    Output o;
    int r = avformat_alloc_output_context2(&o.format, nullptr, recipe.container.c_str(), path.c_str());
    if (r < 0 || !o.format) return "no container " + recipe.container;
    std::string e = AddStream(o, recipe.videoCodec, true, recipe);
    // Audio is added only when a video stream was set up and an audio encoder is named. An empty
    // audioCodec gives a silent clip.
    if (e.empty() && !recipe.audioCodec.empty()) e = AddStream(o, recipe.audioCodec, false, recipe);
    if (!e.empty()) return e;
    o.frame = av_frame_alloc();
    o.packet = av_packet_alloc();
    if (!o.frame || !o.packet) return "out of memory";
    if (!(o.format->oformat->flags & AVFMT_NOFILE) && (r = avio_open(&o.format->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0)
        return "cannot write " + path + ": " + AvError(r);
    if ((r = avformat_write_header(o.format, nullptr)) < 0) return "cannot write the header: " + AvError(r);

    // The totals are rounded, so 3 s at 25 fps gives 75 pictures and 132300 samples at 44100 Hz.
    const int64_t pictures = std::lround(recipe.seconds * recipe.fps);
    const int64_t samples = std::lround(recipe.seconds * recipe.sampleRate);
    // AAC-style encoders need exactly frame_size samples per frame. Encoders that report 0 accept
    // any size and are fed 1024 at a time.
    const int chunk = o.audio ? (o.audio->frame_size > 0 ? o.audio->frame_size : 1024) : 0;
    int64_t picture = 0, sample = 0;
    const double step = 2 * M_PI * recipe.toneHz / recipe.sampleRate;
    // Keeps producing until both streams reach their totals. Each round picks the stream whose
    // next timestamp is earlier, and a tie goes to video, so packets reach the muxer roughly in
    // time order.
    while (picture < pictures || (o.audio && sample < samples)) {
        const bool videoNext = !o.audio || sample >= samples ||
                               (picture < pictures && av_compare_ts(picture, o.video->time_base, sample,
                                                                    o.audio->time_base) <= 0);
        // The frame object is reused, so its old buffers and properties are dropped before each
        // new frame is described and allocated.
        av_frame_unref(o.frame);
        if (videoNext) {
            o.frame->format = o.video->pix_fmt;
            o.frame->width = recipe.width;
            o.frame->height = recipe.height;
            if ((r = av_frame_get_buffer(o.frame, 0)) < 0) return AvError(r);
            // The whole-second index picks the colour, so with 25 fps pictures 0..24 get the first
            // colour of the list.
            FillPicture(o.frame, ColourAt(recipe, static_cast<int>(picture / recipe.fps)));
            o.frame->pts = picture++;
            if (!(e = Drain(o, o.video, o.videoStream, o.frame)).empty()) return e;
        } else {
            // n is the number of real samples still due. With a fixed frame_size the frame keeps
            // its full size and the tail is silence. For 132300 samples in chunks of 1024, the
            // last frame holds 204 tone samples and 820 zeros.
            const int n = static_cast<int>(std::min<int64_t>(chunk, samples - sample));
            o.frame->format = o.audio->sample_fmt;
            o.frame->nb_samples = o.audio->frame_size > 0 ? chunk : n;
            av_channel_layout_copy(&o.frame->ch_layout, &o.audio->ch_layout);
            o.frame->sample_rate = recipe.sampleRate;
            if ((r = av_frame_get_buffer(o.frame, 0)) < 0) return AvError(r);
            for (int i = 0; i < o.frame->nb_samples; ++i) {
                // The phase comes from the absolute sample index, so the tone continues smoothly
                // across frames.
                const double v = i < n ? recipe.toneAmplitude * std::sin(step * static_cast<double>(sample + i)) : 0.0;
                for (int ch = 0; ch < 2; ++ch) {
                    switch (o.audio->sample_fmt) {
                        case AV_SAMPLE_FMT_FLTP: reinterpret_cast<float*>(o.frame->data[ch])[i] = static_cast<float>(v); break;
                        case AV_SAMPLE_FMT_FLT: reinterpret_cast<float*>(o.frame->data[0])[2 * i + ch] = static_cast<float>(v); break;
                        // Planar formats take one plane per channel, and packed formats interleave
                        // the channels as left, right. Float samples are written as they are, and
                        // 16-bit samples are scaled by 32767.
                        case AV_SAMPLE_FMT_S16P: reinterpret_cast<int16_t*>(o.frame->data[ch])[i] = static_cast<int16_t>(v * 32767); break;
                        case AV_SAMPLE_FMT_S16: reinterpret_cast<int16_t*>(o.frame->data[0])[2 * i + ch] = static_cast<int16_t>(v * 32767); break;
                        default: return "unsupported sample format of " + recipe.audioCodec;
                    }
                }
            }
            o.frame->pts = sample;
            // The timestamp is the first sample of this frame, and only the real samples advance
            // the count. Padding therefore never shifts later timestamps.
            sample += n;
            if (!(e = Drain(o, o.audio, o.audioStream, o.frame)).empty()) return e;
        }
    }
    // Flushing with a null frame makes each encoder emit its delayed packets before the trailer is
    // written.
    if (!(e = Drain(o, o.video, o.videoStream, nullptr)).empty()) return e;
    if (o.audio && !(e = Drain(o, o.audio, o.audioStream, nullptr)).empty()) return e;
    if ((r = av_write_trailer(o.format)) < 0) return "cannot finish the file: " + AvError(r);
    return {};
}

}  // namespace nv::clip

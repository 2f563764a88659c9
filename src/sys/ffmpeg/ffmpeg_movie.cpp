// The system layer's movie player over the FFmpeg libraries: libavformat
// reads the file image through a custom I/O context (the engine hands over
// the whole file, read through LoadProjectFile), libavcodec decodes,
// libswscale converts pictures to B, G, R, A at the size asked for and
// libswresample turns the sound into 16-bit stereo at the mixer's rate.
//
// Pictures: a ring of kPictureSlots converted pictures; the one shown
// stays in the ring until a later one replaces it, so the pointer update()
// returns is never written meanwhile. Sound: a looping voice of the audio
// device of about two and a half seconds, kept filled about two seconds
// ahead of its play position (a quarter second when stepped); the count of
// samples played, followed through the play cursor each update, is the
// master clock.
//
// Threads: in real time the decoder thread owns the demuxer, the decoders,
// the packet queues and the voice's write position; the frame thread owns
// the clock and the ring's shown end. The ring's bounds are guarded by the
// player's mutex; the played count and the picture size are atomics.
#include "sys/sys_movie.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "sys/ffmpeg/ffmpeg_library.h"
#include "sys/sys_audio.h"
#include "sys/sys_ops.h"

namespace nv {

namespace {

constexpr int kPictureSlots = 4;             // the shown picture and three queued
constexpr uint32_t kOutRate = 44100;
constexpr uint32_t kFrameBytes = 4;          // 16-bit stereo
constexpr double kVoiceSeconds = 2.5;
constexpr double kAheadSeconds = 2.0;
constexpr double kSteppedAheadSeconds = 0.25;
constexpr uint32_t kGuardFrames = 1024;      // never written right behind the play cursor
constexpr int kIoBufferBytes = 32 * 1024;
constexpr size_t kPacketQueueLimit = 4096;   // per stream; beyond it packets are dropped

// The libraries' routines, set by the first Open that finds them. Every other
// routine here works on a player that Open made, so runs after that.
std::atomic<const FfmpegLibrary*> g_ffmpeg{nullptr};

const FfmpegLibrary& Ff() { return *g_ffmpeg.load(std::memory_order_acquire); }

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    Ff().av_strerror(code, text, sizeof text);
    return text;
}

struct MemoryInput {
    std::vector<uint8_t> bytes;
    size_t pos = 0;
};

int ReadInput(void* opaque, uint8_t* out, int size) {
    auto* in = static_cast<MemoryInput*>(opaque);
    const size_t left = in->bytes.size() - in->pos;
    if (left == 0 || size <= 0) return AVERROR_EOF;
    const size_t n = std::min(left, static_cast<size_t>(size));
    std::memcpy(out, in->bytes.data() + in->pos, n);
    in->pos += n;
    return static_cast<int>(n);
}

int64_t SeekInput(void* opaque, int64_t offset, int whence) {
    auto* in = static_cast<MemoryInput*>(opaque);
    const int64_t size = static_cast<int64_t>(in->bytes.size());
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) return size;
    int64_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<int64_t>(in->pos);
    else if (whence == SEEK_END) base = size;
    else if (whence != SEEK_SET) return AVERROR(EINVAL);
    if (offset > size || offset < -size) return AVERROR(EINVAL);
    const int64_t target = base + offset;
    if (target < 0 || target > size) return AVERROR(EINVAL);
    in->pos = static_cast<size_t>(target);
    return target;
}

struct Picture {
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    double seconds = 0;
};

// Picture buffers outlive their movie: a full-screen ring is tens of
// megabytes, and a new movie reuses the last one's pages instead of
// faulting in fresh ones.
struct PicturePool {
    std::mutex lock;
    std::vector<std::vector<uint8_t>> free;
};
PicturePool& Pool() {
    static PicturePool pool;
    return pool;
}

void TakePictureBuffers(std::array<Picture, kPictureSlots>& slots) {
    std::lock_guard g(Pool().lock);
    for (Picture& p : slots) {
        if (Pool().free.empty()) return;
        p.pixels = std::move(Pool().free.back());
        Pool().free.pop_back();
    }
}

void ReturnPictureBuffers(std::array<Picture, kPictureSlots>& slots) {
    std::lock_guard g(Pool().lock);
    for (Picture& p : slots)
        if (p.pixels.capacity() > 0 && Pool().free.size() < kPictureSlots) Pool().free.push_back(std::move(p.pixels));
}

struct PacketQueue {
    std::deque<AVPacket*> packets;
    ~PacketQueue() { Clear(); }
    void Clear() {
        for (AVPacket* p : packets) Ff().av_packet_free(&p);
        packets.clear();
    }
};

// One decoder with its packet queue and end state.
struct Decoder {
    int stream = -1;
    AVCodecContext* codec = nullptr;
    PacketQueue queue;
    bool flushSent = false;          // the end-of-stream packet went in
    std::atomic<bool> done{false};   // the decoder gave its last frame
    ~Decoder() { Ff().avcodec_free_context(&codec); }
};

}  // namespace

struct SysMovie {
    std::string label;
    bool stepped = false;
    MemoryInput input;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    Decoder video, audio;
    bool useAudio = false;          // an audio stream and a device to play it
    bool demuxEnded = false;
    double origin = 0;              // seconds of the container's start
    double timeBase = 0;            // video stream time base in seconds
    double frameSeconds = 1.0 / 25;
    std::atomic<double> lastPicture{-1};  // presentation time of the newest decoded picture
    AVFrame* frame = nullptr;
    AVFrame* first = nullptr;       // the picture decoded by open, converted first
    AVPacket* packet = nullptr;
    SwsContext* sws = nullptr;
    SwrContext* swr = nullptr;
    std::vector<int16_t> pending;   // resampled sound waiting for room in the voice
    size_t pendingPos = 0;          // samples (not frames) of `pending` already written
    int decodeErrors = 0;

    // The picture ring.
    std::mutex lock;
    std::condition_variable wake;
    std::array<Picture, kPictureSlots> slots;
    int head = 0, count = 0;
    bool hasShown = false;
    SysMovieFrame current;
    std::atomic<int> targetW{1}, targetH{1};
    uint64_t dropped = 0;

    // The sound voice.
    uint32_t voice = 0;
    uint32_t ringFrames = 0;
    uint64_t written = 0;                 // frames written into the voice
    std::atomic<uint64_t> played{0};      // frames the device has taken
    uint32_t lastCursor = 0;
    std::atomic<bool> audioFinished{false};  // every sample decoded and written
    uint64_t audioEnd = 0;                   // `written` when it finished
    std::atomic<double> audioStart{-1};      // seconds of the first sample
    int32_t volume = 0;

    // Playback.
    bool playing = false;
    bool finished = false;
    uint32_t startMs = 0;
    std::thread thread;
    bool quit = false;

    ~SysMovie() {
        StopThread();
        ReturnPictureBuffers(slots);
        if (voice) g_sys.audio->releaseBuffer(voice);
        Ff().sws_freeContext(sws);
        Ff().swr_free(&swr);
        Ff().av_frame_free(&frame);
        Ff().av_frame_free(&first);
        Ff().av_packet_free(&packet);
        video.queue.Clear();
        audio.queue.Clear();
        Ff().avformat_close_input(&format);
        if (io) Ff().av_freep(&io->buffer);
        Ff().avio_context_free(&io);
    }

    void StopThread() {
        if (!thread.joinable()) return;
        {
            std::lock_guard g(lock);
            quit = true;
        }
        wake.notify_all();
        thread.join();
        quit = false;
    }
};

namespace {

std::string Describe(const SysMovie& m) {
    std::string s = "container ";
    s += m.format && m.format->iformat ? m.format->iformat->name : "unknown";
    if (m.video.codec) s += std::string(", video ") + Ff().avcodec_get_name(m.video.codec->codec_id);
    if (m.audio.codec) s += std::string(", audio ") + Ff().avcodec_get_name(m.audio.codec->codec_id);
    return s;
}

void NoteDecodeError(SysMovie& m, const char* what, int code) {
    // One line per movie: a damaged stream can fail on every packet.
    if (m.decodeErrors++ == 0)
        std::fprintf(stderr, "nvrt: movie %s (%s): %s: %s; playing on\n", m.label.c_str(), Describe(m).c_str(), what,
                     AvError(code).c_str());
}

bool OpenDecoder(SysMovie& m, Decoder& d, AVMediaType type, std::string* error) {
    const AVCodec* codec = nullptr;
    const int s = Ff().av_find_best_stream(m.format, type, -1, -1, &codec, 0);
    if (s < 0) return type == AVMEDIA_TYPE_AUDIO;  // sound is optional
    const AVCodecParameters* par = m.format->streams[s]->codecpar;
    const char* kind = type == AVMEDIA_TYPE_VIDEO ? "video" : "audio";
    if (!codec) {
        *error = std::string("no decoder for the ") + kind + " codec " + Ff().avcodec_get_name(par->codec_id);
        return false;
    }
    d.codec = Ff().avcodec_alloc_context3(codec);
    if (!d.codec) {
        *error = "out of memory";
        return false;
    }
    int r = Ff().avcodec_parameters_to_context(d.codec, par);
    if (r >= 0) {
        d.codec->thread_count = m.stepped ? 1 : 0;
        r = Ff().avcodec_open2(d.codec, codec, nullptr);
    }
    if (r < 0) {
        *error = std::string("the ") + kind + " codec " + Ff().avcodec_get_name(par->codec_id) + " cannot be opened: " +
                 AvError(r);
        return false;
    }
    d.stream = s;
    return true;
}

double FrameSeconds(const AVStream* st) {
    for (AVRational r : {st->avg_frame_rate, st->r_frame_rate})
        if (r.num > 0 && r.den > 0) {
            const double f = av_q2d(av_inv_q(r));
            if (f > 0.001 && f < 10) return f;
        }
    return 1.0 / 25;
}

// Sends queued packets of one stream (or the end-of-stream packet) until
// the decoder wants its output taken first. True when something went in.
bool FeedDecoder(SysMovie& m, Decoder& d) {
    if (!d.queue.packets.empty()) {
        const int r = Ff().avcodec_send_packet(d.codec, d.queue.packets.front());
        if (r == AVERROR(EAGAIN)) return false;
        if (r < 0) NoteDecodeError(m, "a packet cannot be decoded", r);
        AVPacket* p = d.queue.packets.front();
        d.queue.packets.pop_front();
        Ff().av_packet_free(&p);
        return true;
    }
    if (m.demuxEnded && !d.flushSent) {
        const int r = Ff().avcodec_send_packet(d.codec, nullptr);
        if (r == AVERROR(EAGAIN)) return false;
        d.flushSent = true;
        return true;
    }
    return false;
}

// Reads one packet into its stream's queue. False at the end of the file.
bool ReadPacket(SysMovie& m) {
    if (m.demuxEnded) return false;
    const int r = Ff().av_read_frame(m.format, m.packet);
    if (r < 0) {
        // The end, or a damaged or cut file: what was read plays.
        if (r != AVERROR_EOF) NoteDecodeError(m, "the file ends early or is damaged", r);
        m.demuxEnded = true;
        return true;
    }
    Decoder* d = m.packet->stream_index == m.video.stream ? &m.video
                 : m.useAudio && m.packet->stream_index == m.audio.stream ? &m.audio
                                                                          : nullptr;
    if (d && d->queue.packets.size() < kPacketQueueLimit) {
        AVPacket* p = Ff().av_packet_alloc();
        if (p) {
            Ff().av_packet_move_ref(p, m.packet);
            d->queue.packets.push_back(p);
        }
    }
    Ff().av_packet_unref(m.packet);
    return true;
}

double PictureSeconds(SysMovie& m, const AVFrame* f) {
    const int64_t pts = f->best_effort_timestamp;
    const double last = m.lastPicture.load();
    double s = pts == AV_NOPTS_VALUE ? last + m.frameSeconds : pts * m.timeBase - m.origin;
    if (s <= last) s = last + 1e-6;  // keep the ring in order
    m.lastPicture = s;
    return s;
}

bool RingHasRoom(SysMovie& m) {
    std::lock_guard g(m.lock);
    return m.count < kPictureSlots;
}

// Converts a decoded picture into the next free slot and queues it.
void QueuePicture(SysMovie& m, const AVFrame* f) {
    const double seconds = PictureSeconds(m, f);
    int slot = 0;
    {
        std::lock_guard g(m.lock);
        slot = (m.head + m.count) % kPictureSlots;
    }
    Picture& p = m.slots[slot];
    const int w = std::max(1, m.targetW.load()), h = std::max(1, m.targetH.load());
    p.pixels.resize(static_cast<size_t>(w) * h * 4);
    p.width = w;
    p.height = h;
    p.seconds = seconds;
    m.sws = Ff().sws_getCachedContext(m.sws, f->width, f->height, static_cast<AVPixelFormat>(f->format), w, h,
                                 AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (m.sws && f->width > 0 && f->height > 0) {
        uint8_t* dst[4] = {p.pixels.data(), nullptr, nullptr, nullptr};
        const int stride[4] = {w * 4, 0, 0, 0};
        Ff().sws_scale(m.sws, f->data, f->linesize, 0, f->height, dst, stride);
    } else {
        std::fill(p.pixels.begin(), p.pixels.end(), uint8_t{0});
    }
    std::lock_guard g(m.lock);
    ++m.count;
}

// Resamples a decoded sound frame onto the pending samples.
void QueueSound(SysMovie& m, AVFrame* f) {
    if (m.audioStart < 0) {
        const int64_t pts = f->best_effort_timestamp;
        const AVStream* st = m.format->streams[m.audio.stream];
        m.audioStart = pts == AV_NOPTS_VALUE ? 0 : std::max(0.0, pts * av_q2d(st->time_base) - m.origin);
    }
    if (!m.swr) {
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        if (Ff().swr_alloc_set_opts2(&m.swr, &stereo, AV_SAMPLE_FMT_S16, kOutRate, &f->ch_layout,
                                static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr) < 0 ||
            Ff().swr_init(m.swr) < 0) {
            Ff().swr_free(&m.swr);
            NoteDecodeError(m, "the sound cannot be converted", AVERROR(EINVAL));
            return;
        }
    }
    const int room = Ff().swr_get_out_samples(m.swr, f->nb_samples);
    if (room <= 0) return;
    // Drop what has been written before growing the buffer.
    if (m.pendingPos > 0) {
        m.pending.erase(m.pending.begin(), m.pending.begin() + static_cast<std::ptrdiff_t>(m.pendingPos));
        m.pendingPos = 0;
    }
    const size_t at = m.pending.size();
    m.pending.resize(at + static_cast<size_t>(room) * 2);
    uint8_t* out = reinterpret_cast<uint8_t*>(m.pending.data() + at);
    const int n = Ff().swr_convert(m.swr, &out, room, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
    m.pending.resize(at + static_cast<size_t>(std::max(n, 0)) * 2);
}

uint32_t FramesAhead(const SysMovie& m) {
    const uint64_t played = m.played.load();
    return m.written > played ? static_cast<uint32_t>(m.written - played) : 0;
}

// Copies frames into the voice at the write position.
void WriteVoice(SysMovie& m, const int16_t* samples, uint32_t frames) {
    SysAudioRegion r;
    const uint32_t offset = static_cast<uint32_t>(m.written % m.ringFrames) * kFrameBytes;
    if (!g_sys.audio->lock(m.voice, offset, frames * kFrameBytes, &r)) return;
    const auto* src = reinterpret_cast<const uint8_t*>(samples);
    if (samples) {
        std::memcpy(r.part1, src, r.bytes1);
        if (r.part2) std::memcpy(r.part2, src + r.bytes1, r.bytes2);
    } else {
        std::memset(r.part1, 0, r.bytes1);
        if (r.part2) std::memset(r.part2, 0, r.bytes2);
    }
    g_sys.audio->unlock(m.voice, r);
    m.written += frames;
}

// Moves pending sound into the voice as far as there is room; after the
// end, silence, so the ring never plays old sound again. True when
// something was written.
bool FillVoice(SysMovie& m) {
    if (!m.voice) return false;
    // A device that overtook the writer (a stall) played old sound; go on
    // from where it is.
    const uint64_t played = m.played.load();
    if (m.written < played) m.written = played;
    const uint32_t ahead = FramesAhead(m);
    if (ahead + kGuardFrames >= m.ringFrames) return false;
    uint32_t room = m.ringFrames - kGuardFrames - ahead;
    const size_t pendingFrames = (m.pending.size() - m.pendingPos) / 2;
    if (pendingFrames > 0) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(room, pendingFrames));
        WriteVoice(m, m.pending.data() + m.pendingPos, n);
        m.pendingPos += static_cast<size_t>(n) * 2;
        return true;
    }
    if (!m.audio.done) return false;
    if (!m.audioFinished.load()) {
        m.audioEnd = m.written;
        m.audioFinished = true;
    }
    // Silence after the end, a little at a time.
    room = std::min<uint32_t>(room, kOutRate / 10);
    if (room < kGuardFrames) return false;
    WriteVoice(m, nullptr, room);
    return true;
}

bool SoundWanted(const SysMovie& m, double aheadSeconds) {
    if (!m.useAudio || m.audio.done) return false;
    const size_t pendingFrames = (m.pending.size() - m.pendingPos) / 2;
    return FramesAhead(m) + pendingFrames < static_cast<uint64_t>(aheadSeconds * kOutRate);
}

// One step of decoding: a picture into the ring, sound into the voice, a
// packet into a decoder or from the file. False when nothing could be done
// (everything is full, or the movie is decoded to its end).
bool Pump(SysMovie& m, double aheadSeconds) {
    bool needPacket = false;
    if (!m.video.done && RingHasRoom(m)) {
        if (m.first) {
            QueuePicture(m, m.first);
            Ff().av_frame_free(&m.first);
            return true;
        }
        const int r = Ff().avcodec_receive_frame(m.video.codec, m.frame);
        if (r == 0) {
            QueuePicture(m, m.frame);
            Ff().av_frame_unref(m.frame);
            return true;
        }
        if (r == AVERROR_EOF) {
            m.video.done = true;
            return true;
        }
        if (r != AVERROR(EAGAIN)) NoteDecodeError(m, "a picture cannot be decoded", r);
        if (FeedDecoder(m, m.video)) return true;
        if (m.demuxEnded && m.video.flushSent) {
            m.video.done = true;
            return true;
        }
        needPacket = !m.demuxEnded;
    }
    if (SoundWanted(m, aheadSeconds)) {
        const int r = Ff().avcodec_receive_frame(m.audio.codec, m.frame);
        if (r == 0) {
            QueueSound(m, m.frame);
            Ff().av_frame_unref(m.frame);
            FillVoice(m);
            return true;
        }
        if (r == AVERROR_EOF) {
            m.audio.done = true;
            return true;
        }
        if (r != AVERROR(EAGAIN)) NoteDecodeError(m, "sound cannot be decoded", r);
        if (FeedDecoder(m, m.audio)) return true;
        if (m.demuxEnded && m.audio.flushSent) {
            m.audio.done = true;
            return true;
        }
        needPacket = needPacket || !m.demuxEnded;
    }
    if (FillVoice(m)) return true;
    if (needPacket) return ReadPacket(m);
    return false;
}

void DecoderThread(SysMovie* m) {
    std::unique_lock lk(m->lock);
    while (!m->quit) {
        lk.unlock();
        const bool progressed = Pump(*m, kAheadSeconds);
        lk.lock();
        if (!progressed && !m->quit) m->wake.wait_for(lk, std::chrono::milliseconds(5));
    }
}

// Follows the device's play cursor into the played count.
void TrackVoice(SysMovie& m) {
    if (!m.voice) return;
    uint32_t play = 0, write = 0;
    if (!g_sys.audio->position(m.voice, &play, &write)) return;
    const uint32_t cursor = play / kFrameBytes;
    const uint32_t delta = (cursor + m.ringFrames - m.lastCursor) % m.ringFrames;
    m.lastCursor = cursor;
    m.played += delta;
}

// The master clock in seconds since the movie's start.
double Clock(const SysMovie& m) {
    if (m.voice && m.audioStart >= 0) return m.audioStart + static_cast<double>(m.played.load()) / kOutRate;
    return static_cast<uint32_t>(g_sys.clock.nowMs() - m.startMs) / 1000.0;
}

// ---- the table's operations ------------------------------------------------------------

SysMovie* Open(std::vector<uint8_t> file, std::string_view label, bool stepped, std::string* error) {
    const FfmpegLibrary* ffmpeg = OpenFfmpeg(error);
    if (!ffmpeg) return nullptr;
    g_ffmpeg.store(ffmpeg, std::memory_order_release);
    // The libraries' own log lines would repeat what the open and decode
    // messages say, once per damaged packet.
    Ff().av_log_set_level(AV_LOG_QUIET);
    auto m = std::make_unique<SysMovie>();
    m->label = label;
    m->stepped = stepped;
    m->input.bytes = std::move(file);
    auto* buffer = static_cast<uint8_t*>(Ff().av_malloc(kIoBufferBytes));
    m->io = buffer ? Ff().avio_alloc_context(buffer, kIoBufferBytes, 0, &m->input, ReadInput, nullptr, SeekInput) : nullptr;
    if (!m->io) {
        Ff().av_free(buffer);
        *error = "out of memory";
        return nullptr;
    }
    m->format = Ff().avformat_alloc_context();
    m->frame = Ff().av_frame_alloc();
    m->packet = Ff().av_packet_alloc();
    if (!m->format || !m->frame || !m->packet) {
        *error = "out of memory";
        return nullptr;
    }
    m->format->pb = m->io;
    m->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    int r = Ff().avformat_open_input(&m->format, nullptr, nullptr, nullptr);
    if (r < 0) {
        m->format = nullptr;  // freed by the failed open
        *error = "not a movie container FFmpeg recognises: " + AvError(r);
        return nullptr;
    }
    r = Ff().avformat_find_stream_info(m->format, nullptr);
    if (r < 0) {
        *error = Describe(*m) + ": no stream information: " + AvError(r);
        return nullptr;
    }
    std::string why;
    if (!OpenDecoder(*m, m->video, AVMEDIA_TYPE_VIDEO, &why) || !OpenDecoder(*m, m->audio, AVMEDIA_TYPE_AUDIO, &why)) {
        *error = Describe(*m) + ": " + why;
        return nullptr;
    }
    if (m->video.stream < 0) {
        *error = Describe(*m) + ": no video stream";
        return nullptr;
    }
    const AVStream* vs = m->format->streams[m->video.stream];
    m->timeBase = av_q2d(vs->time_base);
    m->frameSeconds = FrameSeconds(vs);
    m->origin = m->format->start_time != AV_NOPTS_VALUE ? m->format->start_time / double(AV_TIME_BASE) : 0;
    if (m->origin < 0) m->origin = 0;

    // The sound plays when there is a device to play it on.
    m->useAudio = m->audio.stream >= 0 && g_sys.audio != nullptr;

    // The first picture: a file whose pictures cannot be decoded fails here.
    // Sound read meanwhile waits in its packet queue.
    for (int guard = 0; !m->first && guard < 1000000; ++guard) {
        const int rr = Ff().avcodec_receive_frame(m->video.codec, m->frame);
        if (rr == 0) {
            m->first = Ff().av_frame_clone(m->frame);
            Ff().av_frame_unref(m->frame);
            break;
        }
        if (rr == AVERROR_EOF) break;
        if (rr != AVERROR(EAGAIN)) NoteDecodeError(*m, "a picture cannot be decoded", rr);
        if (FeedDecoder(*m, m->video)) continue;
        if (m->demuxEnded) {
            if (m->video.flushSent) break;
            continue;
        }
        ReadPacket(*m);
    }
    if (!m->first) {
        *error = Describe(*m) + ": no picture can be decoded";
        return nullptr;
    }
    TakePictureBuffers(m->slots);
    return m.release();
}

void Stop(SysMovie* m) {
    m->StopThread();
    if (m->voice) g_sys.audio->stop(m->voice);
    m->playing = false;
}

void Close(SysMovie* m) { delete m; }

bool Play(SysMovie* m) {
    if (m->playing) Stop(m);
    if (m->useAudio && !m->voice) {
        SysAudioFormat f;
        m->ringFrames = static_cast<uint32_t>(kVoiceSeconds * kOutRate);
        m->voice = g_sys.audio->createBuffer(f, m->ringFrames * kFrameBytes);
        if (!m->voice) return false;
        g_sys.audio->setVolume(m->voice, m->volume);
    }
    // A quarter second of sound before the device starts, so it does not
    // begin with a gap (the decoder thread or the next update does the rest).
    for (int guard = 0; guard < 100000 && SoundWanted(*m, kSteppedAheadSeconds) && Pump(*m, kSteppedAheadSeconds);
         ++guard) {
    }
    m->startMs = g_sys.clock.nowMs();
    m->playing = true;
    if (m->voice) g_sys.audio->play(m->voice);
    if (!m->stepped) m->thread = std::thread(DecoderThread, m);
    return true;
}

void SetVolume(SysMovie* m, int32_t hundredthsDb) {
    m->volume = std::clamp(hundredthsDb, kAudioSilent, 0);
    if (m->voice) g_sys.audio->setVolume(m->voice, m->volume);
}

void SetPictureSize(SysMovie* m, int w, int h) {
    m->targetW = std::max(1, w);
    m->targetH = std::max(1, h);
}

// Whether a picture later than `t` is queued (stepped decoding has done
// enough for this frame).
bool QueuedBeyond(SysMovie& m, double t) {
    std::lock_guard g(m.lock);
    for (int i = m.hasShown ? 1 : 0; i < m.count; ++i)
        if (m.slots[(m.head + i) % kPictureSlots].seconds > t) return true;
    return false;
}

// Shows the latest queued picture whose time has come; the ones between it
// and the picture shown before are late and dropped. True when the shown
// picture changed.
bool ShowDue(SysMovie& m, double t) {
    std::lock_guard g(m.lock);
    const int firstQueued = m.hasShown ? 1 : 0;
    int pick = -1;
    for (int i = firstQueued; i < m.count; ++i) {
        if (m.slots[(m.head + i) % kPictureSlots].seconds > t + 1e-9) break;
        pick = i;
    }
    if (pick < 0) return false;
    m.dropped += static_cast<uint64_t>(pick - firstQueued);
    m.head = (m.head + pick) % kPictureSlots;
    m.count -= pick;
    m.hasShown = true;
    const Picture& p = m.slots[m.head];
    m.current = SysMovieFrame{p.pixels.data(), p.width, p.height, p.width * 4, p.seconds};
    return true;
}

bool EndReached(SysMovie& m, double t) {
    if (!m.video.done) return false;
    {
        std::lock_guard g(m.lock);
        if (m.count > (m.hasShown ? 1 : 0)) return false;
    }
    if (t < m.lastPicture.load() + m.frameSeconds) return false;
    return !m.useAudio || (m.audioFinished.load() && m.played.load() >= m.audioEnd);
}

const SysMovieFrame* Update(SysMovie* m) {
    if (!m->playing || m->finished) return nullptr;
    TrackVoice(*m);
    const double t = Clock(*m);
    bool changed = false;
    if (m->stepped) {
        // Decode exactly what this moment needs: a picture beyond it (or the
        // end of the pictures) and a quarter second of sound ahead.
        for (int guard = 0; guard < 100000; ++guard) {
            const bool picturesReady = m->video.done || QueuedBeyond(*m, t);
            if (picturesReady && !SoundWanted(*m, kSteppedAheadSeconds)) break;
            // A full ring of pictures that are all due: show the latest to make room.
            if (!picturesReady && !RingHasRoom(*m)) {
                changed = ShowDue(*m, t) || changed;
                continue;
            }
            if (!Pump(*m, kSteppedAheadSeconds)) break;
        }
        // Silence after the sound's end, so the ring never plays old sound.
        FillVoice(*m);
    }
    changed = ShowDue(*m, t) || changed;
    if (!m->stepped) m->wake.notify_one();
    if (EndReached(*m, t)) {
        m->finished = true;
        m->StopThread();
        if (m->voice) g_sys.audio->stop(m->voice);
    }
    return changed ? &m->current : nullptr;
}

bool Ended(SysMovie* m) { return m->finished; }

uint64_t Dropped(SysMovie* m) {
    std::lock_guard g(m->lock);
    return m->dropped;
}

}  // namespace

const SysMovieOps kFfmpegMovieOps = {
    "ffmpeg", Open, Close, Play, Stop, SetVolume, SetPictureSize, Update, Ended, Dropped,
};

}  // namespace nv

// Loading a voice: the whole file into memory, then probing it as Ogg Vorbis
// (through vorbisfile's callbacks over the image) or WAV (chunk checks, then
// a direct walk for the format and data chunks), and creating the device
// buffer.
#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "base/bytes.h"
#include "resource/file_access.h"
#include "sound/ogg_pages.h"
#include "sound/sound_engine.h"
#include "sound/voice.h"

namespace nv {

namespace {

// Load error codes: Ogg / WAV.
struct LoadCodes {
    int carryTaken, carryAlloc, stagingTaken, stagingAlloc, buffer;
};
constexpr LoadCodes kOggCodes{1060, 1070, 1080, 1090, 1120};
constexpr LoadCodes kWavCodes{10500, 10510, 10520, 10530, 10560};

constexpr uint32_t FourCC(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

// The built-in silent WAV: 58-byte header, 1872 zero bytes.
std::array<uint8_t, 1930> MakeSilentWav() {
    std::array<uint8_t, 1930> w{};
    ByteWriter b;
    b.bytes(std::string_view("RIFF"));
    b.u32(1922);
    b.bytes(std::string_view("WAVEfmt "));
    b.u32(18);
    b.u16(1);       // PCM
    b.u16(2);       // channels
    b.u32(44100);   // rate
    b.u32(176400);  // bytes per second
    b.u16(4);       // block align
    b.u16(16);      // bits
    b.u16(0);       // extra size
    b.bytes(std::string_view("fact"));
    b.u32(4);
    b.u32(468);
    b.bytes(std::string_view("data"));
    b.u32(1872);
    std::copy(b.out.begin(), b.out.end(), w.begin());
    return w;
}

const std::array<uint8_t, 1930> kSilentWav = MakeSilentWav();

// ---- Ogg over the image ------------------------------------------------------------

size_t OggRead(void* ptr, size_t size, size_t count, void* source) {
    SoundState& s = *static_cast<SoundState*>(source);
    const int64_t total = static_cast<int64_t>(s.image.size());
    const int64_t left = std::max<int64_t>(0, total - s.readPos);
    if (size == 0) return 0;
    const int64_t want = static_cast<int64_t>(std::min<uint64_t>(uint64_t(size) * count, uint64_t(INT32_MAX)));
    const int64_t n = std::min(want, left);
    if (n > 0) std::memcpy(ptr, s.image.data() + s.readPos, static_cast<size_t>(n));
    s.readPos += static_cast<int32_t>(n);
    return static_cast<size_t>(n / static_cast<int64_t>(size));
}

int OggSeek(void* source, ogg_int64_t offset, int whence) {
    SoundState& s = *static_cast<SoundState*>(source);
    int64_t base;
    switch (whence) {
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = s.readPos; break;
        case SEEK_END: base = static_cast<int64_t>(s.image.size()); break;
        default: return -1;
    }
    // Positions outside the image are refused (a read there would find
    // nothing anyway); this keeps readPos a valid index.
    const int64_t to = base + offset;
    if (to < 0 || to > static_cast<int64_t>(s.image.size())) return -1;
    s.readPos = static_cast<int32_t>(to);
    return 0;
}

int OggClose(void*) { return 0; }

long OggTell(void* source) { return static_cast<SoundState*>(source)->readPos; }

// Frees what a failed load left allocated (the image stays for release).
int AllocateStreams(SoundState& s, const LoadCodes& codes) {
    if (s.carry) return codes.carryTaken;
    s.carry.reset(new (std::nothrow) uint8_t[kCarryBytes]);
    if (!s.carry) return codes.carryAlloc;
    if (s.staging) return codes.stagingTaken;
    const size_t staging = static_cast<size_t>(s.bufferBytes / 2) + kCarryBytes;
    s.staging.reset(new (std::nothrow) uint8_t[staging]());
    if (!s.staging) return codes.stagingAlloc;
    return 0;
}

int CreateBuffer(SoundState& s, const LoadCodes& codes) {
    const SysAudioOps* dev = SoundDevice();
    SysAudioFormat f;
    f.channels = s.pcmFormat.channels;
    f.rate = s.pcmFormat.rate;
    f.bits = s.pcmFormat.bits;
    f.blockAlign = s.pcmFormat.blockAlign;
    s.buffer = dev ? dev->createBuffer(f, static_cast<uint32_t>(s.bufferBytes)) : 0;
    return s.buffer ? 0 : codes.buffer;
}

// Sizes, streams and the device buffer, common to both formats.
int FinishOpen(SoundState& s, const LoadCodes& codes) {
    s.bytesPerSec = int64_t{s.pcmFormat.blockAlign} * s.pcmFormat.rate;
    // A format the device cannot hold (channel counts, sample sizes or rates
    // outside its limits) is refused before its buffers are allocated.
    const PcmFormat& f = s.pcmFormat;
    const bool playable = (f.channels == 1 || f.channels == 2) && (f.bits == 8 || f.bits == 16) &&
                          f.blockAlign == f.channels * f.bits / 8 && f.rate >= kAudioMinRate &&
                          f.rate <= kAudioMaxRate;
    if (!playable || s.bytesPerSec <= 0 || s.bytesPerSec * 2 > kAudioMaxBufferBytes) {
        s.bufferBytes = 0;
        return codes.buffer;
    }
    s.bufferBytes = static_cast<int32_t>(2 * s.bytesPerSec);
    if (int err = AllocateStreams(s, codes)) return err;
    return CreateBuffer(s, codes);
}

int OpenOggFormat(SoundState& s) {
    // The decoder sees only page runs an encoder could have made (see
    // ogg_pages.h); a second stream is refused as the decoder's count would.
    switch (CheckOggPages(s.image)) {
        case OggPages::Clean: break;
        case OggPages::Damaged: return 1030;
        case OggPages::OtherStreams: return 1045;
    }
    OggVorbis_File vf;
    if (OpenOgg(s, &vf) < 0) return 1030;
    int err = 0;
    if (!ov_seekable(&vf)) {
        err = 1040;
    } else if (ov_streams(&vf) > 1) {
        err = 1045;
    } else if (const vorbis_info* vi = ov_info(&vf, -1); !vi || vi->channels <= 0 || vi->rate <= 0) {
        err = 1050;
    } else {
        const double total = ov_time_total(&vf, -1);
        s.lengthMs = total > 0 ? static_cast<int64_t>(total * 1000.0) : 0;
        s.endMs = static_cast<int32_t>(std::min<int64_t>(s.lengthMs, INT32_MAX));
        const uint32_t channels = static_cast<uint32_t>(std::min(vi->channels, 0xFFFF));
        const uint32_t rate = static_cast<uint32_t>(std::min<long>(vi->rate, INT32_MAX));
        s.pcmFormat.tag = 1;
        s.pcmFormat.channels = static_cast<uint16_t>(channels);
        s.pcmFormat.rate = rate;
        s.pcmFormat.bits = 16;
        s.pcmFormat.blockAlign = static_cast<uint16_t>(std::min<uint32_t>(channels * 2, 0xFFFF));
        s.pcmFormat.avgBytes = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(rate) * channels * 2, UINT32_MAX));
    }
    ov_clear(&vf);
    if (err) return err;
    return FinishOpen(s, kOggCodes);
}

int OpenWavFormat(SoundState& s) {
    WavInfo info;
    if (int err = ParseWavImage(s.image, &info)) return err;
    s.wavData = static_cast<int32_t>(info.dataOffset);
    s.wavDataSize = static_cast<int32_t>(info.dataSize);
    s.pcmFormat = info.format;
    const double frameBytes = double(info.format.blockAlign) * info.format.rate;
    s.lengthMs = frameBytes > 0 ? static_cast<int64_t>(info.dataSize / frameBytes * 1000.0) : 0;
    s.endMs = static_cast<int32_t>(std::min<int64_t>(s.lengthMs, INT32_MAX));
    return FinishOpen(s, kWavCodes);
}

}  // namespace

std::span<const uint8_t> SilentWav() { return kSilentWav; }

int OpenOgg(SoundState& s, OggVorbis_File* vf) {
    static const ov_callbacks kCallbacks{OggRead, OggSeek, OggClose, OggTell};
    s.readPos = 0;
    return ov_open_callbacks(&s, vf, nullptr, 0, kCallbacks);
}

// ---- WAV checks ------------------------------------------------------------------------

namespace {

struct Chunk {
    uint32_t id = 0;
    uint32_t size = 0;
    uint64_t payload = 0;  // offset of the payload
};

// Reads a chunk header at `at` inside [0, end). False when 8 bytes are not there.
bool ReadChunk(std::span<const uint8_t> image, uint64_t at, uint64_t end, Chunk* c) {
    if (at + 8 > end) return false;
    ByteReader r(image, static_cast<size_t>(at));
    c->id = r.u32();
    c->size = r.u32();
    c->payload = at + 8;
    return !r.failed;
}

// The offset after a chunk (payload padded to an even length).
uint64_t ChunkEnd(const Chunk& c) { return c.payload + c.size + (c.size & 1); }

}  // namespace

int ParseWavImage(std::span<const uint8_t> image, WavInfo* out) {
    if (image.empty()) return 10030;
    const uint64_t fileEnd = image.size();
    Chunk riff;
    if (!ReadChunk(image, 0, fileEnd, &riff) || riff.id != FourCC("RIFF")) return 10040;
    if (riff.payload + 4 > fileEnd || LoadU32(image.data() + riff.payload) != FourCC("WAVE"))
        return 10050;
    // Inside the RIFF chunk (its size as recorded, but never past the image).
    const uint64_t riffEnd = std::min<uint64_t>(riff.payload + riff.size, fileEnd);
    Chunk fmt;
    if (!ReadChunk(image, riff.payload + 4, riffEnd, &fmt) || fmt.id != FourCC("fmt "))
        return 10060;
    std::array<uint8_t, 40> fmtBytes{};
    const uint64_t fmtAvail = fileEnd - std::min(fmt.payload, fileEnd);
    std::memcpy(fmtBytes.data(), image.data() + fmt.payload,
                static_cast<size_t>(std::min<uint64_t>({fmt.size, fmtBytes.size(), fmtAvail})));
    // Out of "fmt ", then chunk by chunk until "data".
    uint64_t at = ChunkEnd(fmt);
    if (at > fileEnd) return 10080;
    for (;;) {
        Chunk c;
        if (!ReadChunk(image, at, riffEnd, &c)) return 10070;
        if (c.id == FourCC("data")) break;
        at = ChunkEnd(c);
        if (at > fileEnd) return 10080;
    }
    if (LoadU16(fmtBytes.data()) != 1) return 10200;

    // The direct walk: the first "fmt " of at least 14 bytes and the first "data".
    bool haveFmt = false, haveData = false;
    at = riff.payload + 4;
    while (!(haveFmt && haveData)) {
        Chunk c;
        if (!ReadChunk(image, at, riffEnd, &c)) break;
        if (!haveFmt && c.id == FourCC("fmt ") && c.size >= 14 && c.payload + 14 <= fileEnd) {
            ByteReader r(image, static_cast<size_t>(c.payload));
            out->format.tag = r.u16();
            out->format.channels = r.u16();
            out->format.rate = r.u32();
            out->format.avgBytes = r.u32();
            out->format.blockAlign = r.u16();
            out->format.bits = (c.size >= 16 && r.has(2)) ? r.u16() : 0;
            haveFmt = true;
        } else if (!haveData && c.id == FourCC("data")) {
            // A data chunk cut short by the end of the image plays what is there.
            out->dataOffset = static_cast<uint32_t>(c.payload);
            out->dataSize = static_cast<uint32_t>(std::min<uint64_t>({c.size, fileEnd - c.payload,
                                                                      uint64_t(INT32_MAX)}));
            haveData = true;
        }
        at = ChunkEnd(c);
    }
    if (!haveFmt || !haveData) return 10090;
    out->format.tag = 1;
    return 0;
}

// ---- loading -----------------------------------------------------------------------------

int OpenByFormat(SoundState& s) {
    s.decoder.reset();
    s.imageSize = static_cast<int32_t>(std::min<size_t>(s.image.size(), INT32_MAX));
    s.readPos = 0;
    return s.format == kSoundOgg ? OpenOggFormat(s) : OpenWavFormat(s);
}

int LoadVoice(NamedNode* node, SoundState& s) {
    if (!s.image.empty()) return 1010;
    if (node->priority == kKeepAlivePriority) {
        s.image.assign(kSilentWav.begin(), kSilentWav.end());
    } else {
        FileRef ref;
        const size_t len = strnlen(s.name, sizeof s.name);
        if (LoadProjectFile(ref, std::string_view(s.name, len), false, true) != kLoadOk)
            return 1020;
        s.image = std::move(ref.data);
    }
    s.readPos = 0;
    if (!SoundDevice()) return 0;
    return OpenByFormat(s);
}

}  // namespace nv

// Real recordings played through the engine and the mixer at volume 256,
// centre pan and the recorded speed: the capture must be the reference
// decoder's output (or the WAV's own samples) sample for sample, with the
// pre-roll silence, end point, loop start and pass count the voice was given.
#include <algorithm>
#include <optional>

#include "sound_fixture.h"

namespace nv::testing {
namespace {

// Reference frames as interleaved samples with `channels` per frame.
struct Reference {
    std::vector<int16_t> samples;
    int channels = 2;
    int64_t Frames() const { return static_cast<int64_t>(samples.size()) / channels; }
    int16_t At(int64_t frame, int side) const {
        return samples[static_cast<size_t>(frame * channels + (channels == 2 ? side : 0))];
    }
};

Reference WavReference(const std::vector<uint8_t>& file) {
    WavInfo info;
    EXPECT_EQ(ParseWavImage(file, &info), 0);
    Reference r;
    r.channels = info.format.channels;
    r.samples.resize(info.dataSize / 2);
    std::memcpy(r.samples.data(), file.data() + info.dataOffset, r.samples.size() * 2);
    return r;
}

// Whether captured frames [at, at + n) equal reference frames [from, from + n).
bool Matches(const std::vector<int16_t>& cap, size_t at, const Reference& ref, int64_t from, int64_t n) {
    if (from < 0 || from + n > ref.Frames() || 2 * (at + n) > cap.size()) return false;
    for (int64_t k = 0; k < n; ++k) {
        const size_t c = 2 * (at + static_cast<size_t>(k));
        if (cap[c] != ref.At(from + k, 0) || cap[c + 1] != ref.At(from + k, 1)) return false;
    }
    return true;
}

bool Silent(const std::vector<int16_t>& cap, size_t at, size_t n) {
    if (2 * (at + n) > cap.size()) return false;
    return std::all_of(cap.begin() + 2 * at, cap.begin() + 2 * (at + n), [](int16_t v) { return v == 0; });
}

// One pass: starts near `start` (frames), ends near `end` (frames). The
// decoder may start a time seek a frame early and may stop short of the end
// point by less than 8 frames (it never asks for less than 32 bytes); `slack`
// allows that much, and 0 demands exact positions.
struct PassDef {
    int64_t start, end;
};

// Walks the capture: `silence` zero frames, then the passes in order, then
// silence to the end of the capture. Returns the frames the passes covered.
int64_t ExpectPasses(const std::vector<int16_t>& cap, const Reference& ref, size_t silence,
                     const std::vector<PassDef>& passes, int slack) {
    EXPECT_TRUE(Silent(cap, 0, silence)) << "pre-roll silence";
    size_t at = silence;
    int64_t covered = 0;
    std::optional<int64_t> begin;  // the start of the current pass, once known
    for (size_t p = 0; p < passes.size(); ++p) {
        const PassDef& ps = passes[p];
        if (!begin) {
            for (int64_t s = ps.start - slack; s <= ps.start + slack && !begin; ++s)
                if (Matches(cap, at, ref, s, 256)) begin = s;
        }
        if (!begin) {
            ADD_FAILURE() << "pass " << p << " does not start at reference frame " << ps.start;
            return covered;
        }
        // Its length: exact, or short by a few frames; the next pass (or the
        // trailing silence) must follow at once.
        bool found = false;
        for (int64_t end = ps.end; end >= ps.end - 7 * (slack ? 1 : 0) && !found; --end) {
            const int64_t len = end - *begin;
            if (!Matches(cap, at, ref, *begin, len)) continue;
            const size_t next = at + static_cast<size_t>(len);
            if (p + 1 < passes.size()) {
                const PassDef& nx = passes[p + 1];
                for (int64_t s = nx.start - slack; s <= nx.start + slack; ++s) {
                    if (Matches(cap, next, ref, s, 256)) {
                        found = true;
                        begin = s;
                        break;
                    }
                }
            } else {
                found = Silent(cap, next, cap.size() / 2 - next);
                begin.reset();
            }
            if (found) {
                at = next;
                covered += len;
            }
        }
        if (!found) {
            ADD_FAILURE() << "pass " << p << " (reference " << ps.start << ".." << ps.end
                          << ") does not match the capture at frame " << at;
            return covered;
        }
    }
    return covered;
}

class SoundPlaybackTest : public SoundEngineTest {};

TEST_F(SoundPlaybackTest, WavPlaysItsOwnSamplesOnceAndEnds) {
    StartEngine(48000);
    const auto file = ReadHostFile(HostPath(kWavMono48));
    ASSERT_FALSE(file.empty()) << "install alsa-utils (scripts/install-deps.sh)";
    const Reference ref = WavReference(file);
    NamedNode* v = NewVoice("wav", kSoundWav);
    LoadAndPlay(v, kWavMono48, 1);
    const int64_t lengthMs = Read(v, [](const SoundState& s) { return s.lengthMs; });
    for (int i = 0; i < 400 && StateOf(v) != kVoiceIdle; ++i) Run(10);
    EXPECT_EQ(StateOf(v), kVoiceIdle);
    EXPECT_EQ(SoundFailure(), 0);
    const int64_t end = 48000 * lengthMs / 1000;
    EXPECT_EQ(ExpectPasses(captured, ref, 0, {{0, end}}, 0), end);
    // The voice gave its buffer back; only the keep-alive voice plays.
    EXPECT_EQ(MixerPlayingCount(), 1);
}

TEST_F(SoundPlaybackTest, WavLoopWithNegativeStartLoopStartAndEndPoint) {
    StartEngine(48000);
    const Reference ref = WavReference(ReadHostFile(HostPath(kWavMono48)));
    NamedNode* v = NewVoice("wav", kSoundWav);
    Command(v, kSndLoad, 0, kWavMono48);
    Command(v, kSndSetStart, -250);
    Command(v, kSndSetLoopStart, 300);
    Command(v, kSndSetEnd, 1000);
    {
        GlobalLockGuard lock(g_globalLock);
        SoundOf(v)->loopLimit = 3;
    }
    Command(v, kSndSetLoops, 3);
    Command(v, kSndSetVolume, 256);
    Command(v, kSndPlay, 0);
    Pass(1);
    captured.clear();
    for (int i = 0; i < 800 && StateOf(v) != kVoiceIdle; ++i) Run(10);
    EXPECT_EQ(StateOf(v), kVoiceIdle);
    // 250 ms of silence, 0..1000 ms, then 300..1000 ms twice.
    EXPECT_EQ(ExpectPasses(captured, ref, 12000, {{0, 48000}, {14400, 48000}, {14400, 48000}}, 0),
              48000 + 2 * 33600);
    // The voice ended after its third pass: loopLimit and passCount start over.
    EXPECT_EQ(Read(v, [](const SoundState& s) { return s.passCount; }), 0);
    EXPECT_EQ(Read(v, [](const SoundState& s) { return s.loopLimit; }), 0);
}

TEST_F(SoundPlaybackTest, OggMatchesReferenceDecoder) {
    StartEngine(44100);
    const Reference ref{OggdecReference(HostPath(kOggStereo44)), 2};
    ASSERT_GT(ref.Frames(), 40000) << "install sound-theme-freedesktop and vorbis-tools";
    NamedNode* v = NewVoice("ogg", kSoundOgg);
    LoadAndPlay(v, kOggStereo44, 1);
    const int64_t lengthMs = Read(v, [](const SoundState& s) { return s.lengthMs; });
    for (int i = 0; i < 400 && StateOf(v) != kVoiceIdle; ++i) Run(10);
    EXPECT_EQ(StateOf(v), kVoiceIdle);
    const int64_t end = 44100 * lengthMs / 1000;
    EXPECT_GE(ExpectPasses(captured, ref, 0, {{0, end}}, 1), end - 7);
}

TEST_F(SoundPlaybackTest, OggLoopWithNegativeStartLoopStartAndEndPoint) {
    StartEngine(48000);
    const Reference ref{OggdecReference(HostPath(kOggLong48)), 2};
    ASSERT_GT(ref.Frames(), 48000 * 5);
    NamedNode* v = NewVoice("ogg", kSoundOgg);
    Command(v, kSndLoad, 0, kOggLong48);
    Command(v, kSndSetStart, -200);
    Command(v, kSndSetLoopStart, 1250);
    Command(v, kSndSetEnd, 2700);
    {
        GlobalLockGuard lock(g_globalLock);
        SoundOf(v)->loopLimit = 3;
    }
    Command(v, kSndSetLoops, 3);
    Command(v, kSndSetVolume, 256);
    Command(v, kSndPlay, 0);
    Pass(1);
    captured.clear();
    for (int i = 0; i < 1200 && StateOf(v) != kVoiceIdle; ++i) Run(10);
    EXPECT_EQ(StateOf(v), kVoiceIdle);
    EXPECT_EQ(SoundFailure(), 0);
    // 200 ms of silence, 0..2700 ms, then 1250..2700 ms twice; the passes run
    // into each other across the one-second halves and the carry.
    const int64_t covered =
        ExpectPasses(captured, ref, 9600, {{0, 129600}, {60000, 129600}, {60000, 129600}}, 1);
    EXPECT_GE(covered, 129600 + 2 * 69600 - 3 * 8);
}

TEST_F(SoundPlaybackTest, PausedVoiceResumesWhereItStopped) {
    StartEngine(48000);
    const Reference ref = WavReference(ReadHostFile(HostPath(kWavMono48)));
    NamedNode* v = NewVoice("wav", kSoundWav);
    LoadAndPlay(v, kWavMono48, 1);
    for (int i = 0; i < 30; ++i) Run(10);
    const size_t before = CapturedFrames();  // 300 ms played
    ASSERT_TRUE(Matches(captured, 0, ref, 0, static_cast<int64_t>(before)));
    Command(v, kSndPause, 1);
    EXPECT_EQ(Read(v, [](const SoundState& s) { return s.buffer; }), 0u);
    for (int i = 0; i < 20; ++i) Run(10);
    EXPECT_TRUE(Silent(captured, before, 20 * 480)) << "a paused voice is not heard";
    Command(v, kSndPause, 0);
    Pass(0);
    const size_t resumed = CapturedFrames();
    for (int i = 0; i < 30; ++i) Run(10);
    // Playback goes on from the paused position, to the millisecond.
    bool found = false;
    for (int64_t back = 0; back <= 48 && !found; ++back)
        found = Matches(captured, resumed, ref, static_cast<int64_t>(before) - back, 30 * 480);
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace nv::testing

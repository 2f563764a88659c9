// The sound engine's rules at the engine level: device levels, the tree and
// the keep-alive voice, queue order and limits, ramps and fades, positions
// and passes, and bad files ending the thread with the right message box.
#include <cmath>

#include "base/textconv.h"
#include "sound_fixture.h"
#include "sys/audio_mixer.h"

namespace nv::testing {
namespace {

TEST(SoundLevels, VolumePanAndSpeedMapToTheDevice) {
    struct Case { int64_t v; int32_t att; };
    // The cases fit 4000 × log10(v / 256), truncated toward zero and clamped to the range
    // -10000..0. For 128: 4000 × -0.30103 = -1204.1, which gives -1204. For 2: 4000 × log10(2/256)
    // = -8428.8, which gives -8428.
    for (const Case& c : {Case{0, -10000}, Case{256, 0}, Case{300, 0}, Case{128, -1204},
                          Case{2, -8428}, Case{-5, -10000}, Case{1, -9632}})
        EXPECT_EQ(VolumeToAttenuation(c.v), c.att) << c.v;
    struct PanCase { int32_t p, dev; };
    // The pan mirrors the volume curve around the centre of 256: 128 gives -1204 and 384 gives
    // +1204. Values outside 0..512 fall back to 0, the centre.
    for (const PanCase& c : {PanCase{0, -10000}, PanCase{256, 0}, PanCase{512, 10000},
                             PanCase{128, -1204}, PanCase{384, 1204}, PanCase{-1, 0}, PanCase{513, 0}})
        EXPECT_EQ(PanToDevice(c.p), c.dev) << c.p;
    // Within 0..512 the frequency is rate × (0.5 + speed / 512): 512 gives 44100 × 1.5 = 66150.
    // Out-of-range speeds, 600 and -3, keep the rate unchanged.
    EXPECT_EQ(SpeedToFrequency(0, 44100), 22050u);
    EXPECT_EQ(SpeedToFrequency(512, 44100), 66150u);
    EXPECT_EQ(SpeedToFrequency(256, 44100), 44100u);
    EXPECT_EQ(SpeedToFrequency(600, 44100), 44100u);
    EXPECT_EQ(SpeedToFrequency(-3, 22050), 22050u);
}

TEST(SoundErrors, MessageTexts) {
    EXPECT_EQ(SoundErrorMessage(1030), "エラー番号：1030\n\noggファイルとして正しく認識できませんでした。");
    EXPECT_EQ(SoundErrorMessage(1045), "複数曲連結OGGには対応していません。");
    EXPECT_EQ(SoundErrorMessage(310), "エラー番号：310\n\nサウンドバッファがありませんでした。");
    const std::string internal = SoundErrorMessage(10060);
    EXPECT_EQ(internal.rfind("エラー番号：10060\n\nサウンド関係で内部エラーが発生しました。処理を停止します。\n\n", 0), 0u);
    EXPECT_NE(internal.find("システム制作者までご報告いただけますと非常に助かります。"), std::string::npos);
    // A negative code is shown by its absolute value.
    EXPECT_EQ(SoundErrorMessage(-131).rfind("エラー番号：131\n\n", 0), 0u);
    // Every text converts to the box's code page.
    for (int code : {1, 110, 320, 1020, 1040, 1050, 1060, 1070, 1120, 2010, 2020, 3030, 90001, 10200})
        EXPECT_TRUE(Utf8ToSjis(SoundErrorMessage(code)).has_value()) << code;
}

TEST(SoundWavChunks, CheckedInOrder) {
    const std::vector<uint8_t> pcm(400, 1);
    struct Case { const char* what; std::vector<uint8_t> image; int code; };
    std::vector<Case> cases;
    cases.push_back({"valid", WavBuilder().Fmt(1, 2, 44100, 16).Chunk("data", pcm).Done(), 0});
    cases.push_back({"extra chunk before data",
                     WavBuilder().Fmt(1, 1, 8000, 8).Chunk("fact", {1, 2, 3, 4}).Chunk("LIST", {1, 2, 3})
                         .Chunk("data", pcm).Done(), 0});
    // The codes follow the order of the checks: image size and RIFF id, WAVE id, fmt first, data
    // found, sample format, fmt size.
    cases.push_back({"empty", {}, 10030});
    cases.push_back({"not RIFF", {'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, 10040});
    cases.push_back({"short", {'R', 'I', 'F'}, 10040});
    cases.push_back({"not WAVE", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, 10050});
    cases.push_back({"fmt not first", WavBuilder().Chunk("LIST", {0, 0}).Fmt(1, 2, 44100, 16)
                                          .Chunk("data", pcm).Done(), 10060});
    cases.push_back({"no data", WavBuilder().Fmt(1, 2, 44100, 16).Chunk("fact", {0, 0, 0, 0}).Done(), 10070});
    cases.push_back({"float samples", WavBuilder().Fmt(3, 2, 44100, 32).Chunk("data", pcm).Done(), 10200});
    cases.push_back({"fmt too short for the walk", WavBuilder().Fmt(1, 2, 44100, 16, 12)
                                                        .Chunk("data", pcm).Done(), 10090});
    {
        // A chunk whose size runs past the image: the ascend out of it fails.
        auto img = WavBuilder().Fmt(1, 2, 44100, 16).Chunk("junk", {1, 2}).Chunk("data", pcm).Done();
        // 12 bytes of RIFF header, plus the 24-byte fmt chunk (an 8-byte header and a 16-byte
        // payload), plus 4 to skip the "junk" id, reaches junk's size field.
        StoreU32(img.data() + 12 + 24 + 4, 0x7FFFFFF0);
        cases.push_back({"absurd chunk size", img, 10080});
    }
    for (const Case& c : cases) {
        WavInfo info;
        EXPECT_EQ(ParseWavImage(c.image, &info), c.code) << c.what;
    }
    // A data chunk cut short by the end of the file keeps what is there.
    auto cut = WavBuilder().Fmt(1, 2, 44100, 16).Chunk("data", pcm).Done();
    // Cutting 100 bytes from the end leaves 300 of the 400 data bytes.
    cut.resize(cut.size() - 100);
    WavInfo info;
    ASSERT_EQ(ParseWavImage(cut, &info), 0);
    EXPECT_EQ(info.dataSize, 300u);
    EXPECT_EQ(info.format.channels, 2);
    EXPECT_EQ(info.format.rate, 44100u);
    // 2 channels × 16 bits / 8 = 4 bytes per frame.
    EXPECT_EQ(info.format.blockAlign, 4);
}

class SoundEngineRules : public SoundEngineTest {};

TEST_F(SoundEngineRules, TreeAndKeepAliveVoice) {
    StartEngine(44100);
    ASSERT_NE(g_sound.root, nullptr);
    EXPECT_EQ(NodePath(g_sound.current), "S0");
    ASSERT_NE(g_sound.keepAlive, nullptr);
    EXPECT_EQ(g_sound.keepAlive->parent, g_sound.root);
    EXPECT_EQ(g_sound.keepAlive->name, "ROOT");
    EXPECT_EQ(g_sound.keepAlive->priority, kKeepAlivePriority);
    // Rendering 50 ms lets the keep-alive voice reach the playing state.
    Run(50);
    const SoundState& s = *SoundOf(g_sound.keepAlive);
    EXPECT_EQ(s.state, kVoicePlaying);
    EXPECT_EQ(s.volume, 2);
    EXPECT_EQ(s.imageSize, 1930);
    EXPECT_EQ(s.lengthMs, 10);
    EXPECT_EQ(MixerPlayingCount(), 1);
    // The keep-alive voice is in the mixer, yet everything it renders is silence.
    EXPECT_TRUE(std::all_of(captured.begin(), captured.end(), [](int16_t x) { return x == 0; }));
    EXPECT_EQ(SoundAvailableVariable(), 1);
}

TEST_F(SoundEngineRules, NoDeviceMeansNoSound) {
    // Headless without audio operations: startup finds no device, so no keep-alive voice is made.
    UseHeadlessSys(true, 1000);  // no audio operations in the system layer
    SoundStartup(true, true);
    EXPECT_EQ(SoundAvailableVariable(), 0);
    EXPECT_EQ(g_sound.keepAlive, nullptr);
    SoundShutdown();
    g_sys.audio = SoftAudioOps();
    // Sound turned off never opens the device, even though a mixer is now available.
    SoundStartup(false, true);  // the project turned sound off
    EXPECT_EQ(SoundAvailableVariable(), 0);
    EXPECT_FALSE(MixerDeviceOpen());
}

TEST_F(SoundEngineRules, RampUpFadeOutAndVolumesReset) {
    StartEngine(48000);
    NamedNode* v = NewVoice("v", kSoundWav);
    Command(v, kSndLoad, 0, kWavMono48);
    Command(v, kSndSetTarget, 200);
    // Play with a 100 ms ramp toward the target of 200: after 50 ms the volume is about halfway,
    // near 100.
    Command(v, kSndPlay, 100);
    EXPECT_EQ(StateOf(v), kVoiceRamping);
    Run(50);
    const int32_t mid = Read(v, [](const SoundState& s) { return s.volume; });
    EXPECT_NEAR(mid, 100, 3);
    Run(60);
    EXPECT_EQ(StateOf(v), kVoicePlaying);
    EXPECT_EQ(Read(v, [](const SoundState& s) { return s.volume; }), 200);
    // A 40 ms fade from 200: after 20 ms the volume is near 100, and 30 ms later the fade has
    // ended.
    Command(v, kSndStop, 40);
    EXPECT_EQ(StateOf(v), kVoiceStopping);
    Run(20);
    EXPECT_NEAR(Read(v, [](const SoundState& s) { return s.volume; }), 100, 3);
    Run(30);
    EXPECT_EQ(StateOf(v), kVoiceIdle);
    // The end of the fade restores every volume field to 256, releases the buffer and drops the
    // decoded image.
    Read(v, [](const SoundState& s) {
        EXPECT_EQ(s.volume, 256);
        EXPECT_EQ(s.rampTo, 256);
        EXPECT_EQ(s.prevTarget, 256);
        EXPECT_EQ(s.buffer, 0u);
        EXPECT_TRUE(s.image.empty());
        return 0;
    });
}

TEST_F(SoundEngineRules, PlayDuringFadeOutRestartsAndRampsBack) {
    StartEngine(48000);
    NamedNode* v = NewVoice("v", kSoundWav);
    Command(v, kSndLoad, 0, kWavMono48);
    Command(v, kSndSetVolume, 180);
    Command(v, kSndPlay, 0);
    // After 200 ms of play a 1000 ms fade starts. It is interrupted 100 ms in.
    Run(200);
    Command(v, kSndStop, 1000);
    Run(100);
    Command(v, kSndPlay, 0);  // the retry restarts the same file from its beginning
    EXPECT_EQ(StateOf(v), kVoiceRamping);
    Run(10);
    EXPECT_EQ(StateOf(v), kVoicePlaying);
    EXPECT_EQ(Read(v, [](const SoundState& s) { return s.volume; }), 180);
    // 48000 Hz mono 16-bit is 96000 bytes per second. Under a tenth of that means playback
    // restarted near the start instead of continuing past 300 ms.
    EXPECT_LT(Read(v, [](const SoundState& s) { return s.playedBytes; }), 96000 / 10);
}

TEST_F(SoundEngineRules, GroupVolumeAndEnabledScaleVoices) {
    StartEngine(48000);
    NamedNode* g = NewGroup("music");
    NamedNode* v = NewVoice("a", kSoundWav, g);
    Command(g, kSndSetVolume, 128);
    Command(v, kSndLoad, 0, kWavMono48);
    Command(v, kSndSetVolume, 256);
    Command(v, kSndPlay, 0);
    // One pass lets the zero-length ramp settle. The capture is cleared so that frame k lines up
    // with source sample k, with no resampling at 48000 Hz.
    Pass(1);
    captured.clear();
    Run(100);
    // Half volume through the group: -1204 hundredths of a decibel.
    const auto file = ReadHostFile(HostPath(kWavMono48));
    WavInfo info;
    ASSERT_EQ(ParseWavImage(file, &info), 0);
    // An attenuation of -1204 hundredths of a decibel is an amplitude gain of 10^(-1204/2000),
    // about 0.25. The source is compared with the left channel at every 97th frame.
    const float gain = static_cast<float>(std::pow(10.0, -1204 / 2000.0));
    for (size_t k = 0; k < CapturedFrames(); k += 97) {
        int16_t src;
        std::memcpy(&src, file.data() + info.dataOffset + 2 * k, 2);
        EXPECT_NEAR(captured[2 * k], src * gain, 1.0) << k;
    }
    // A disabled group silences everything below it.
    {
        GlobalLockGuard lock(g_globalLock);
        // The flag is set directly under the lock. The group volume command that follows goes
        // through the queue, and from then on the capture is silent.
        SoundOf(g)->enabled = 0;
    }
    Command(g, kSndSetVolume, 128);
    const size_t at = CapturedFrames();
    Run(50);
    EXPECT_TRUE(std::all_of(captured.begin() + 2 * at, captured.end(), [](int16_t x) { return x == 0; }));
}

TEST_F(SoundEngineRules, GlobalPauseFollowsTheWindow) {
    StartEngine(48000);
    NamedNode* v = NewVoice("v", kSoundWav);
    LoadAndPlay(v, kWavMono48, 0);
    Run(100);
    // With background play off and the window inactive, the next pass pauses everything. The
    // voice's buffer is released and even the keep-alive voice leaves the mixer.
    g_sound.host.runInBackground = 0;
    g_sound.host.windowActive = 0;
    Pass(0);
    EXPECT_EQ(g_sound.globalPaused, 1);
    EXPECT_EQ(Read(v, [](const SoundState& s) { return s.buffer; }), 0u);
    EXPECT_EQ(MixerPlayingCount(), 0);
    g_sound.host.windowActive = 1;
    Pass(0);
    EXPECT_EQ(g_sound.globalPaused, 0);
    // Reactivation brings back both the keep-alive voice and the voice, and the voice is playing
    // again.
    EXPECT_EQ(MixerPlayingCount(), 2);
    EXPECT_EQ(StateOf(v), kVoicePlaying);
}

TEST_F(SoundEngineRules, EndlessLoopKeepsCountingPasses) {
    StartEngine(48000);
    NamedNode* v = NewVoice("v", kSoundWav);
    Command(v, kSndLoad, 0, kWavMono48);
    // The end point is 200 ms and no pass limit is set, so 1100 ms of play should give at least 4
    // passes.
    Command(v, kSndSetEnd, 200);
    Command(v, kSndSetVolume, 256);
    Command(v, kSndPlay, 0);
    for (int i = 0; i < 110; ++i) Run(10);
    EXPECT_EQ(StateOf(v), kVoicePlaying);
    EXPECT_GE(Read(v, [](const SoundState& s) { return s.passCount; }), 4);
}

TEST_F(SoundEngineRules, PassCountSurvivesStopAndReplay) {
    StartEngine(48000);
    NamedNode* v = NewVoice("v", kSoundWav);
    Command(v, kSndLoad, 0, kWavMono48);
    Command(v, kSndSetEnd, 200);
    {
        GlobalLockGuard lock(g_globalLock);
        // The limit of 3 is set on the state directly as well as queued, the same way LoadAndPlay
        // does it.
        SoundOf(v)->loopLimit = 3;
    }
    Command(v, kSndSetLoops, 3);
    Command(v, kSndPlay, 0);
    // 250 ms covers one 200 ms pass.
    for (int i = 0; i < 25; ++i) Run(10);
    EXPECT_EQ(Read(v, [](const SoundState& s) { return s.passCount; }), 1);
    Command(v, kSndStop, 0);
    Run(10);
    ASSERT_EQ(StateOf(v), kVoiceIdle);
    EXPECT_EQ(Read(v, [](const SoundState& s) { return s.passCount; }), 1);
    // Replaying the stopped voice reloads it (end point back at the length,
    // 1428 ms): two more passes end it, not three.
    Command(v, kSndPlay, 0);
    EXPECT_EQ(Read(v, [](const SoundState& s) { return s.endMs; }), 1428);
    for (int i = 0; i < 275; ++i) Run(10);
    EXPECT_NE(StateOf(v), kVoiceIdle);
    for (int i = 0; i < 25; ++i) Run(10);
    EXPECT_EQ(StateOf(v), kVoiceIdle);
    EXPECT_EQ(Read(v, [](const SoundState& s) { return s.passCount; }), 0);
}

TEST_F(SoundEngineRules, EmptyLoopDoesNotHangTheFill) {
    StartEngine(48000);
    NamedNode* v = NewVoice("v", kSoundWav);
    Command(v, kSndLoad, 0, kWavMono48);
    // An end point of 0 leaves a loop with no length. 300 ms of play must pass with no failure and
    // the thread still running.
    Command(v, kSndSetEnd, 0);
    Command(v, kSndPlay, 0);
    for (int i = 0; i < 30; ++i) Run(10);
    EXPECT_EQ(SoundFailure(), 0);
    EXPECT_EQ(g_sound.threadState, 0);
}

TEST_F(SoundEngineRules, FullQueueDropsTheEntryAndReports) {
    StartEngine(44100);
    NamedNode* v = NewVoice("v", kSoundWav);
    int last = 0;
    // kSoundQueueSize - 1 entries fit while pending. The next enqueue returns -1 and reports
    // 110200 but leaves g_run.stop at 0.
    for (int i = 0; i < kSoundQueueSize - 1; ++i) last = SoundEnqueue(v, kSndNop, 0);
    EXPECT_GE(last, 0);
    EXPECT_EQ(g_report.lastCode, 0);
    EXPECT_EQ(SoundEnqueue(v, kSndNop, 0), -1);
    EXPECT_EQ(g_report.lastCode, 110200);
    EXPECT_EQ(g_run.stop, 0);
    SoundWaitDone(last);  // the pending entries were kept and run
    EXPECT_EQ(g_soundQueue.entries[last].done.load(), 1);
}

// Bad files end the sound thread with the described box, in order.
struct BadFile {
    const char* what;
    int8_t format;
    std::vector<uint8_t> bytes;
    // The failure code the load must leave. It also selects the message expected in the box log.
    int code;
};

class SoundBadFiles : public SoundEngineTest {};

TEST_F(SoundBadFiles, EndTheThreadWithTheirMessage) {
    std::vector<BadFile> cases;
    const std::vector<uint8_t> pcm(4000, 3);
    cases.push_back({"non-PCM WAV", kSoundWav, WavBuilder().Fmt(3, 2, 44100, 32).Chunk("data", pcm).Done(), 10200});
    cases.push_back({"WAV without fmt first", kSoundWav,
                     WavBuilder().Chunk("LIST", {1, 2}).Fmt(1, 2, 44100, 16).Chunk("data", pcm).Done(), 10060});
    cases.push_back({"WAV with an absurd rate", kSoundWav,
                     WavBuilder().Fmt(1, 2, 0x7FFFFFFF, 16).Chunk("data", pcm).Done(), 10560});
    cases.push_back({"WAV with 24-bit samples", kSoundWav,
                     WavBuilder().Fmt(1, 2, 44100, 24).Chunk("data", pcm).Done(), 10560});
    cases.push_back({"missing file", kSoundWav, {}, 1020});
    std::vector<uint8_t> garbage(5000);
    // A fixed, repeatable byte pattern that is not an Ogg stream.
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 7 + 3);
    cases.push_back({"not an Ogg stream", kSoundOgg, garbage, 1030});
    auto chained = ReadHostFile(HostPath(kOggStereo44));
    const auto second = ReadHostFile(HostPath(kOggOther));
    ASSERT_FALSE(chained.empty());
    // Appending a second recording makes a chained Ogg file, which is refused with 1045 instead of
    // being decoded.
    chained.insert(chained.end(), second.begin(), second.end());
    cases.push_back({"chained Ogg", kSoundOgg, chained, 1045});
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.what);
        // The missing-file case has no bytes, so the scratch file is removed and the load fails
        // with 1020.
        if (!c.bytes.empty()) WriteScratch("bad.snd", c.bytes);
        else std::filesystem::remove(scratch / "bad.snd");
        // The engine is restarted for each case because each failure ends the sound thread.
        StartEngine(44100, scratch.string());
        NamedNode* v = NewVoice("bad", c.format);
        Command(v, kSndLoad, 0, "bad.snd");
        EXPECT_EQ(SoundFailure(), c.code);
        EXPECT_EQ(g_sound.threadState, 1);  // ended in order
        ASSERT_EQ(g_headless.boxLog.size(), 1u);
        EXPECT_EQ(g_headless.boxLog[0], "DEBUG Message|" + SoundErrorMessage(c.code) + "|ok");
        SoundShutdown();
        // Even after a failure, shutdown leaves no mixer buffer behind.
        EXPECT_EQ(MixerBufferCount(), 0);
    }
}

TEST_F(SoundBadFiles, TruncatedAndDamagedFilesNeverCrash) {
    const auto ogg = ReadHostFile(HostPath(kOggStereo44));
    const auto wav = ReadHostFile(HostPath(kWavMono48));
    ASSERT_FALSE(ogg.empty());
    ASSERT_FALSE(wav.empty());
    struct Variant { const char* what; int8_t format; std::vector<uint8_t> bytes; };
    std::vector<Variant> variants;
    // The cuts fall inside the headers, early in the stream and near its end.
    for (size_t cut : {size_t{30}, size_t{200}, size_t{4000}, ogg.size() / 2, ogg.size() - 10})
        variants.push_back({"truncated Ogg", kSoundOgg, {ogg.begin(), ogg.begin() + static_cast<long>(cut)}});
    for (size_t cut : {size_t{20}, size_t{44}, size_t{1000}, wav.size() / 3})
        variants.push_back({"truncated WAV", kSoundWav, {wav.begin(), wav.begin() + static_cast<long>(cut)}});
    for (size_t at : {size_t{100}, size_t{3000}, size_t{6000}, ogg.size() / 2}) {
        auto damaged = ogg;
        // 64 bytes are XORed at each offset, stopping at the end of the file.
        for (size_t k = 0; k < 64 && at + k < damaged.size(); ++k) damaged[at + k] ^= 0x5A;
        variants.push_back({"damaged Ogg", kSoundOgg, damaged});
    }
    for (const Variant& c : variants) {
        SCOPED_TRACE(c.what + std::string(" ") + std::to_string(c.bytes.size()));
        WriteScratch("bad.snd", c.bytes);
        StartEngine(44100, scratch.string());
        NamedNode* v = NewVoice("bad", c.format);
        Command(v, kSndLoad, 0, "bad.snd");
        if (SoundFailure() == 0) {
            Command(v, kSndPlay, 0);
            // Up to 2.5 s of play, stopping early at the first failure.
            for (int i = 0; i < 250 && SoundFailure() == 0; ++i) Run(10);
        }
        // Either it played in order or the thread ended with one box.
        if (SoundFailure() != 0) {
            EXPECT_EQ(g_sound.threadState, 1);
            EXPECT_EQ(g_headless.boxLog.size(), 1u);
        } else {
            EXPECT_EQ(g_sound.threadState, 0);
            EXPECT_TRUE(g_headless.boxLog.empty());
        }
        SoundShutdown();
    }
}

}  // namespace
}  // namespace nv::testing

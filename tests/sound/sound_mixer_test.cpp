// The software mixer on its own: buffers at the output rate summed sample
// for sample, the far side of a pan silenced, the sum clamped to 16 bits,
// in renders of every length (so that the four- and eight-sample steps and
// their remainders, and runs that cross the end of a looping buffer, all
// meet).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "sys/audio_mixer.h"

namespace nv {
namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kFrames = 37;  // an odd ring length: runs end at odd places

// Sample s of the ring (interleaved left, right) of buffer `which`: extremes
// and mixed signs so that sums leave the 16-bit range both ways.
int16_t Sample(int which, uint32_t s) {
    static const int16_t kA[] = {32767, -32768, 30000, -30000, 1, -1, 0, 12345, -23456, 32000, -32000};
    static const int16_t kB[] = {100, -100, 5000, -5000, 32767, -32768, 7, -7, 20000, -20000, 3};
    return which == 0 ? kA[s % 11] : kB[(s * 7) % 11];
}

class SoundMixer : public ::testing::Test {
protected:
    void SetUp() override {
        MixerReset();
        MixerSetOutputRate(kRate);
        dev = SoftAudioOps();
        ASSERT_TRUE(dev->openDevice());
    }
    void TearDown() override {
        MixerReset();
        MixerSetOutputRate(44100);
    }
    uint32_t Buffer(int which) {
        SysAudioFormat f;
        f.channels = 2;
        f.rate = kRate;
        f.bits = 16;
        f.blockAlign = 4;
        const uint32_t id = dev->createBuffer(f, kFrames * 4);
        EXPECT_NE(id, 0u);
        SysAudioRegion r;
        EXPECT_TRUE(dev->lock(id, 0, kFrames * 4, &r));
        for (uint32_t s = 0; s < 2 * kFrames; ++s) {
            const int16_t v = Sample(which, s);
            std::memcpy(r.part1 + 2 * s, &v, 2);
        }
        dev->unlock(id, r);
        return id;
    }
    const SysAudioOps* dev = nullptr;
};

TEST_F(SoundMixer, SumsAreClampedSampleForSampleInRendersOfAnyLength) {
    const uint32_t a = Buffer(0), b = Buffer(1);
    ASSERT_TRUE(dev->play(a));
    ASSERT_TRUE(dev->play(b));
    uint32_t at = 0;  // ring frame both buffers are at
    std::vector<int16_t> out;
    for (uint32_t n = 1; n <= 80; ++n) {
        out.assign(2 * n + 2, 0x5A5A);
        MixerRender(out.data(), n);
        for (uint32_t k = 0; k < n; ++k) {
            for (uint32_t c = 0; c < 2; ++c) {
                const uint32_t s = 2 * ((at + k) % kFrames) + c;
                const int sum = std::clamp(Sample(0, s) + Sample(1, s), -32768, 32767);
                ASSERT_EQ(out[2 * k + c], sum) << "render " << n << " frame " << k << " side " << c;
            }
        }
        // Nothing is written past the frames asked for.
        EXPECT_EQ(out[2 * n], 0x5A5A);
        at = (at + n) % kFrames;
    }
}

TEST_F(SoundMixer, PannedFullyLeftSilencesTheRightSideOnly) {
    const uint32_t a = Buffer(0), b = Buffer(1);
    ASSERT_TRUE(dev->setPan(a, -10000));
    ASSERT_TRUE(dev->play(a));
    ASSERT_TRUE(dev->play(b));
    std::vector<int16_t> out(2 * 50);
    MixerRender(out.data(), 50);
    for (uint32_t k = 0; k < 50; ++k) {
        const uint32_t s = 2 * (k % kFrames);
        EXPECT_EQ(out[2 * k], std::clamp(Sample(0, s) + Sample(1, s), -32768, 32767)) << k;
        EXPECT_EQ(out[2 * k + 1], Sample(1, s + 1)) << k;
    }
}

}  // namespace
}  // namespace nv

// The page check in front of the Vorbis decoder: a recording made by an
// encoder passes, also cut short or with a page damaged in place; pages
// spliced in again or out of order, and a second stream, are refused. The
// spliced fixture crashed the system's Ogg library inside ov_read.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sound/ogg_pages.h"
#include "sound/sound_engine.h"
#include "sys/audio_mixer.h"
#include "sys/sys_ops.h"

namespace nv {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The byte ranges of a well-formed file's pages, in order.
std::vector<Bytes> Pages(const Bytes& file) {
    std::vector<Bytes> pages;
    size_t at = 0;
    while (at + 27 <= file.size()) {
        const size_t segments = file[at + 26];
        size_t length = 27 + segments;
        for (size_t i = 0; i < segments; ++i) length += file[at + 27 + i];
        pages.emplace_back(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + length));
        at += length;
    }
    return pages;
}

Bytes Join(const std::vector<Bytes>& pages) {
    Bytes out;
    for (const Bytes& p : pages) out.insert(out.end(), p.begin(), p.end());
    return out;
}

const char* kRecording = "/usr/share/sounds/freedesktop/stereo/complete.oga";
const char* kOther = "/usr/share/sounds/freedesktop/stereo/bell.oga";

TEST(OggPages, RecordingsPassSplicesAndOtherStreamsDoNot) {
    const Bytes file = ReadFile(kRecording), other = ReadFile(kOther);
    ASSERT_GT(file.size(), 1000u) << "install sound-theme-freedesktop";
    const std::vector<Bytes> pages = Pages(file), otherPages = Pages(other);
    ASSERT_GE(pages.size(), 4u);
    ASSERT_EQ(Join(pages), file);

    Bytes cut(file.begin(), file.end() - 100);
    Bytes damaged = file;
    damaged[pages[0].size() + pages[1].size() + 40] ^= 0x55;  // inside the third page
    Bytes trailing = file;
    trailing.insert(trailing.end(), {'T', 'A', 'G', 0, 1, 2});
    std::vector<Bytes> again = pages, swapped = pages, mixed = pages, late = pages;
    again.insert(again.begin() + 3, pages[2]);
    std::swap(swapped[2], swapped[3]);
    mixed.insert(mixed.begin() + 2, otherPages[0]);
    late.insert(late.begin() + 2, pages[0]);

    const struct {
        const char* what;
        Bytes bytes;
        OggPages want;
    } cases[] = {
        {"recording", file, OggPages::Clean},
        {"cut inside the last page", cut, OggPages::Clean},
        {"a page damaged in place", damaged, OggPages::Clean},
        {"bytes after the last page", trailing, OggPages::Clean},
        {"a page again", Join(again), OggPages::Damaged},
        {"two pages swapped", Join(swapped), OggPages::Damaged},
        {"a first page in the middle", Join(late), OggPages::Damaged},
        {"another stream's page", Join(mixed), OggPages::OtherStreams},
        {"no page", Bytes(200, 'x'), OggPages::Damaged},
        {"empty", Bytes(), OggPages::Damaged},
        {"a header cut short", Bytes(file.begin(), file.begin() + 20), OggPages::Damaged},
    };
    for (const auto& c : cases) EXPECT_EQ(CheckOggPages(c.bytes), c.want) << c.what;
}

// What crashed the decoder is refused at load, with the code of a file the
// decoder cannot open; the recording still decodes.
TEST(OggPages, SplicedFileIsRefusedAtLoad) {
    // Decoding writes into a device buffer: the software mixer's, for the test.
    const SysAudioOps* const saved = g_sys.audio;
    g_sys.audio = SoftAudioOps();
    ASSERT_TRUE(g_sys.audio->openDevice());
    g_sound.deviceOpen = 1;
    const Bytes spliced = ReadFile(NV_SOURCE_DIR "/tests/sound/fixtures/spliced_pages.ogg");
    ASSERT_FALSE(spliced.empty());
    EXPECT_NE(CheckOggPages(spliced), OggPages::Clean);
    const int err = SoundDecodeImage(spliced, kSoundOgg, 0, 2);
    EXPECT_TRUE(err == 1030 || err == 1045) << err;
    EXPECT_EQ(SoundDecodeImage(ReadFile(kRecording), kSoundOgg, 0, 2), 0);
    g_sound.deviceOpen = 0;
    g_sys.audio->closeDevice();
    g_sys.audio = saved;
}

}  // namespace
}  // namespace nv

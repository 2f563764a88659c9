// The real seeds that scripts/fuzz-seeds.sh makes for the decoder fuzz
// targets: every picture decodes with our decoders at the photograph's size,
// every sequence opens and draws its frames, every recording is a whole
// file of its kind. A seed the decoder refuses would start the fuzzer from
// nothing, which is what the seeds are there to prevent.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/report.h"
#include "graphics/image/image_decode.h"
#include "graphics/image/sequence_file.h"
#include "graphics/layer/layer_record.h"
#include "support/process.h"

namespace nv {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Bytes(const fs::path& p) {
    const std::string s = test::ReadAll(p);
    return {s.begin(), s.end()};
}

std::vector<fs::path> Files(const fs::path& dir) {
    std::vector<fs::path> out;
    if (fs::is_directory(dir))
        for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path());
    return out;
}

TEST(FuzzSeeds, EveryDecoderSeedIsAWholeFileOfItsKind) {
    const fs::path dir = fs::temp_directory_path() / ("nvrt_fuzz_seeds_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    ASSERT_EQ(test::Shell("bash '" NV_SOURCE_DIR "/scripts/fuzz-seeds.sh' '" + dir.string() + "' 2>/dev/null"), 0);

    using Decoder = int (*)(std::span<const uint8_t>, std::string_view, DecodedImage&);
    const std::pair<const char*, Decoder> pictures[] = {
        {"image_bmp", DecodeBmp}, {"image_gif", DecodeGif}, {"image_png", DecodePng}, {"image_jpeg", DecodeJpeg}};
    for (const auto& [target, decode] : pictures) {
        const auto files = Files(dir / target);
        EXPECT_GE(files.size(), 3u) << target;
        for (const fs::path& f : files) {
            DecodedImage img;
            ResetReports();
            EXPECT_EQ(decode(Bytes(f), f.filename().string(), img), 0) << f;
            // ImageMagick's rose, 37 pixels wide (the GIF with an offset
            // sits on a larger screen).
            if (f.filename() != "offset.gif") {
                EXPECT_EQ(img.width, 37) << f;
            }
        }
    }

    const auto sequences = Files(dir / "sequence_file");
    EXPECT_EQ(sequences.size(), 3u);
    for (const fs::path& f : sequences) {
        ResetReports();
        ASSERT_TRUE(InstallSequence(Bytes(f))) << f;
        for (int32_t frame = 0; frame < g_sequence.frameCount; ++frame) {
            LayerRecord record;
            EXPECT_EQ(DrawSequenceFrame(record, nullptr, frame), 0) << f << " frame " << frame;
            EXPECT_EQ(record.width, 37) << f;
            FreeLayerPixels(record.pixels);
            record.pixels = nullptr;
        }
        CloseSequence();
    }

    // The recordings are the packages' files as they are.
    const std::pair<const char*, std::string> sounds[] = {{"sound_ogg", "OggS"}, {"sound_wav", "RIFF"}};
    for (const auto& [target, magic] : sounds) {
        const auto files = Files(dir / target);
        EXPECT_GE(files.size(), 2u) << target;
        for (const fs::path& f : files) EXPECT_EQ(test::ReadAll(f).substr(0, 4), magic) << f;
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace nv

// Preload groups: LoadProjectFile serves preloaded bytes first, a repeat
// moves the entry last without reading again, the 513th file evicts the
// oldest, groups are separate and a missing file changes nothing.
#include <gtest/gtest.h>

#include <string>

#include "../resource/resource_fixture.h"
#include "data/preload.h"

namespace nv::testing {
namespace {

class PreloadTest : public GameFolderTest {
protected:
    std::string Load(const std::string& name, FileRef* out = nullptr) {
        FileRef ref;
        if (LoadProjectFile(ref, name, false, true) != kLoadOk) return "<missing>";
        if (out) *out = ref;
        return Str(ref.data);
    }
    std::vector<std::string> Names(int group) {
        std::vector<std::string> names;
        for (const PreloadedFile& f : g_fileSources.preload[static_cast<size_t>(group)]) names.push_back(f.name);
        return names;
    }
};

TEST_F(PreloadTest, PreloadedBytesComeFirstAndRepeatsMoveLast) {
    WriteFile("cg/a.png", "first a");
    WriteFile("cg/b.png", "first b");
    ASSERT_EQ(PreloadIntoGroup(0, "cg\\a.png", kKindPng), 0);
    ASSERT_EQ(PreloadIntoGroup(0, "cg\\b.png", kKindPng), 0);
    EXPECT_EQ(PreloadGroupBytes(0), 14u);

    // The disk changes; the preloaded bytes are what every load sees.
    WriteFile("cg/a.png", "second a, longer");
    FileRef ref;
    EXPECT_EQ(Load("CG\\A.PNG", &ref), "first a");
    EXPECT_EQ(ref.source, kSourcePreloaded);
    EXPECT_EQ(ref.kind, kKindPng);
    EXPECT_EQ(ref.preloadGroup, 0);
    EXPECT_EQ(ref.preloadIndex, 0);

    // A repeat (any case) moves the entry last and keeps its old bytes.
    ASSERT_EQ(PreloadIntoGroup(0, "cg\\A.png", kKindPng), 0);
    EXPECT_EQ(Names(0), (std::vector<std::string>{"cg\\b.png", "cg\\a.png"}));
    EXPECT_EQ(Load("cg\\a.png"), "first a");
    EXPECT_EQ(PreloadGroupBytes(0), 14u);

    // Another group gets its own copy (read through the preloaded one).
    ASSERT_EQ(PreloadIntoGroup(3, "cg\\a.png", kKindPng), 0);
    EXPECT_EQ(Names(3), (std::vector<std::string>{"cg\\a.png"}));
    EXPECT_EQ(Str(g_fileSources.preload[3][0].data), "first a");
}

TEST_F(PreloadTest, The513thFileEvictsTheOldest) {
    for (int i = 0; i <= 512; ++i) WriteFile("se/" + std::to_string(i) + ".wav", std::string(i + 1, 'x'));
    for (int i = 0; i < 512; ++i) ASSERT_EQ(PreloadIntoGroup(1, "se\\" + std::to_string(i) + ".wav", kKindWav), 0);
    ASSERT_EQ(g_fileSources.preload[1].size(), 512u);
    // A repeat at the limit neither grows the group nor evicts.
    ASSERT_EQ(PreloadIntoGroup(1, "se\\0.wav", kKindWav), 0);
    ASSERT_EQ(g_fileSources.preload[1].size(), 512u);
    EXPECT_EQ(g_fileSources.preload[1].front().name, "se\\1.wav");
    EXPECT_EQ(g_fileSources.preload[1].back().name, "se\\0.wav");

    ASSERT_EQ(PreloadIntoGroup(1, "se\\512.wav", kKindWav), 0);
    ASSERT_EQ(g_fileSources.preload[1].size(), 512u);
    EXPECT_EQ(g_fileSources.preload[1].front().name, "se\\2.wav");  // 1.wav, now the oldest, went
    EXPECT_EQ(g_fileSources.preload[1].back().name, "se\\512.wav");
    uint64_t want = 0;
    for (int i = 0; i <= 512; ++i) want += i == 1 ? 0 : static_cast<uint64_t>(i + 1);
    EXPECT_EQ(PreloadGroupBytes(1), want);
}

TEST_F(PreloadTest, AMissingFileIsReportedAndChangesNothing) {
    WriteFile("a.txt", "a");
    ASSERT_EQ(PreloadIntoGroup(2, "a.txt", kKindOther), 0);
    EXPECT_EQ(PreloadIntoGroup(2, "b.txt", kKindOther), -1);
    EXPECT_EQ(LastCode(), 104060);
    EXPECT_EQ(Names(2), (std::vector<std::string>{"a.txt"}));
}

}  // namespace
}  // namespace nv::testing

// Composition of random layer trees compared byte for byte with a plain
// single-threaded reference composer, over several frames of changes.
#include <utility>

#include "compose_fixture.h"

namespace nv::compose_test {
namespace {

// Blend routines whose result for a pixel does not depend on where a row
// segment starts or ends (the engine's own members round differently in their
// bulk, lead-in and remainder parts, so a partial redraw may differ from a
// full one in those bytes). With these, a composer that redraws only dirty
// rectangles must match a full recomposition exactly.
template <int M>
struct EvenRoutines {
    static int F(int s, int d) { return GetModeTable(M)[s][d]; }
    static void Opaque(uint8_t* d, const uint8_t* s, int o, size_t n) {
        for (size_t i = 0; i < n; ++i) d[i] = uint8_t(d[i] + (((F(s[i], d[i]) - d[i]) * o) >> 8));
    }
    static void Alpha(uint8_t* d, const uint8_t* s, int o, size_t n) {
        for (size_t i = 0; i < n; i += 4) {
            const int w = (o * (s[i + 3] + 1)) >> 8;
            for (int c = 0; c < 3; ++c) d[i + c] = uint8_t(d[i + c] + (((F(s[i + c], d[i + c]) - d[i + c]) * w) >> 8));
        }
    }
    static void Rule(uint8_t* d, const uint8_t* s, const uint8_t* r, int, int, size_t n) {
        for (size_t i = 0; i < n; i += 4) {
            const int w = std::min(256, gRuleWeightTable[r[i]]);
            if (w <= 1) continue;
            for (int c = 0; c < 3; ++c) d[i + c] = uint8_t(d[i + c] + (((F(s[i + c], d[i + c]) - d[i + c]) * w) >> 8));
        }
    }
    static void RuleAlpha(uint8_t* d, const uint8_t* s, const uint8_t* r, int, int, size_t n) {
        for (size_t i = 0; i < n; i += 4) {
            const int w = std::min(256, gRuleWeightTable[r[i]]);
            if (w <= 1) continue;
            const int w2 = w * (s[i + 3] + 1);
            for (int c = 0; c < 3; ++c)
                d[i + c] = uint8_t(d[i + c] + (((F(s[i + c], d[i + c]) - d[i + c]) * w2) >> 16));
        }
    }
};

template <size_t... M>
BlendRoutineSet MakeEvenSet(std::index_sequence<M...>) {
    BlendRoutineSet set{};
    ((set.opaque[M * 2] = set.opaque[M * 2 + 1] = EvenRoutines<M>::Opaque), ...);
    ((set.alpha[M * 2] = set.alpha[M * 2 + 1] = EvenRoutines<M>::Alpha), ...);
    ((set.rule[M * 2] = set.rule[M * 2 + 1] = EvenRoutines<M>::Rule), ...);
    ((set.ruleAlpha[M] = EvenRoutines<M>::RuleAlpha), ...);
    return set;
}

struct RandomScene {
    std::mt19937 rng;
    ComposeTest* t;
    std::vector<NamedNode*> images, groups;
    int serial = 0, rules = 0;

    RandomScene(uint32_t seed, ComposeTest* test) : rng(seed), t(test) {}
    int R(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    bool Chance(int percent) { return R(0, 99) < percent; }

    void Fill(LayerRecord& r) {
        for (size_t i = 0; i < size_t(r.width) * r.height * 4; ++i) r.pixels[i] = uint8_t(R(0, 255));
        if (r.hasAlpha) {
            for (size_t i = 3; i < size_t(r.width) * r.height * 4; i += 4) {
                int k = R(0, 3);
                r.pixels[i] = k == 0 ? 0 : k == 1 ? 255 : r.pixels[i];
            }
        }
    }
    int Opacity() {
        int k = R(0, 9);
        return k < 4 ? 256 : k == 4 ? 0 : k == 5 ? 128 : R(1, 255);
    }
    void Style(NamedNode* n) {
        LayerRecord& r = *LayerOf(n);
        r.opacity = int16_t(Opacity());
        r.blendMode = uint8_t(Chance(50) ? 0 : R(0, 20));  // 19 and 20 draw as normal
        r.visible = Chance(90) ? 1 : 0;
        if (!n->IsGroup()) r.hasAlpha = Chance(50);
        r.ruleName.clear();
        r.ruleProgress = 256;
        if (!n->IsGroup() && Chance(25)) {
            // A rule image of the layer's size outside W0, named absolutely or relatively.
            std::string name = "rules/r" + std::to_string(rules++);
            NamedNode* rule = CreateLayerNode(name, false, 1);
            LayerRecord* rr = AttachNewRecord(rule);
            EXPECT_EQ(ResizeLayerPixels(*rr, r.width, r.height), 0);
            Fill(*rr);
            r.ruleName = Chance(50) ? ":" + name : "../" + name;
        } else if (Chance(5)) {
            r.ruleName = ":rules/missing";
        }
        if (!r.ruleName.empty()) {
            int k = R(0, 5);
            r.ruleProgress = int16_t(k == 0 ? 0 : k == 1 ? 256 : R(1, 255));
            r.ruleSoftness = int16_t(Chance(30) ? 256 : R(0, 256));
        }
    }
    NamedNode* AddImage(const std::string& folder, bool cover) {
        std::string path = folder + "/i" + std::to_string(serial++);
        NamedNode* n = CreateLayerNode(path, false, R(-3, 3));
        if (!images.empty() && Chance(10)) {
            // Show another layer's record here too.
            ShareRecord(n, LayerOf(images[R(0, int(images.size()) - 1)]));
            images.push_back(n);
            MarkAreaDirty(n);
            return n;
        }
        LayerRecord& r = *AttachNewRecord(n);
        if (cover) {
            EXPECT_EQ(ResizeLayerPixels(r, 120, 90), 0);
            r.x = R(-20, 0);
            r.y = R(-20, 0);
            Fill(r);
        } else {
            EXPECT_EQ(ResizeLayerPixels(r, R(1, 70), R(1, 50)), 0);
            r.x = R(-25, 90);
            r.y = R(-25, 60);
            r.hasAlpha = Chance(50);
            Fill(r);
            Style(n);
        }
        images.push_back(n);
        MarkAreaDirty(n);
        return n;
    }
    void Build(const std::string& folder, int depth) {
        int children = R(3, 7);
        for (int i = 0; i < children; ++i) {
            if (depth < 2 && Chance(25)) {
                std::string path = folder + "/g" + std::to_string(serial++);
                NamedNode* g = CreateGroupLayer(path, R(8, 80), R(8, 60), R(-3, 3));
                LayerOf(g)->x = R(-20, 70);
                LayerOf(g)->y = R(-20, 50);
                Style(g);
                groups.push_back(g);
                MarkAreaDirty(g);
                Build(path, depth + 1);
            } else {
                AddImage(folder, Chance(8));
            }
        }
    }
    void Create() {
        ASSERT_NE(CreateGroupLayer("rules", 1, 1, 0), nullptr);
        Build("W0", 0);
    }
    // One change, marked as the layer commands mark it.
    void Mutate() {
        if (images.empty()) return;
        NamedNode* n = images[R(0, int(images.size()) - 1)];
        LayerRecord& r = *LayerOf(n);
        switch (R(0, 8)) {
            case 0:
                MarkAreaDirty(n);
                r.x += R(-15, 15);
                r.y += R(-15, 15);
                MarkAreaDirty(n);
                break;
            case 1: {
                if (groups.empty()) break;
                NamedNode* g = groups[R(0, int(groups.size()) - 1)];
                MarkGroupDirty(g);
                LayerOf(g)->x += R(-10, 10);
                LayerOf(g)->y += R(-10, 10);
                MarkAreaDirty(g);
                break;
            }
            case 2: Style(n); MarkAreaDirty(n); break;
            case 3: Fill(r); MarkAreaDirty(n); break;
            case 4: ChangePriority(n, R(-3, 3)); MarkAreaDirty(n); break;
            case 5:
                if (!groups.empty() && Chance(50)) {
                    NamedNode* g = groups[R(0, int(groups.size()) - 1)];
                    ChangePriority(g, R(-3, 3));
                    Style(g);
                    MarkAreaDirty(g);
                }
                break;
            case 6:
                MarkAreaDirty(n);
                std::erase(images, n);
                DeleteLayerNode(n);
                break;
            case 7: AddImage(groups.empty() || Chance(50) ? "W0" : NodePath(groups[R(0, int(groups.size()) - 1)]), Chance(15)); break;
            case 8:
                if (!r.ruleName.empty()) break;  // a rule image must keep the layer's size
                MarkAreaDirty(n);
                EXPECT_EQ(ResizeLayerPixels(r, R(1, 60), R(1, 40)), 0);
                Fill(r);
                MarkAreaDirty(n);
                break;
        }
    }
};

void MarkEveryGroupWhole(NamedNode* first) {
    for (NamedNode* n = first; n; n = n->next) {
        if (!n->IsGroup()) continue;
        MarkGroupDirty(n);
        MarkEveryGroupWhole(n->firstChild);
    }
}

struct RandomCompose : ComposeTest, ::testing::WithParamInterface<int> {
    // Composes a few frames of a random scene and compares W0 after each with
    // a full recomposition by `reference`. With `wholeFrames` every group is
    // marked wholly dirty before each frame, so the draw rectangles of both
    // composers are the same and the engine's own routines can be compared.
    void Run(uint32_t seed, const BlendRoutineSet* reference, bool wholeFrames) {
        ASSERT_EQ(InitLayerTree(96, 64), 0);
        RandomScene scene(seed, this);
        scene.Create();
        for (int frame = 0; frame < 8; ++frame) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " frame " << frame);
            if (frame > 0) {
                int changes = scene.R(1, 4);
                for (int i = 0; i < changes; ++i) scene.Mutate();
            }
            if (wholeFrames) MarkEveryGroupWhole(g_layers.w0);
            ReferenceComposer ref{reference, {}};
            const uint8_t* want = ref.Compose(g_layers.w0);
            ASSERT_EQ(Frame(), 0);
            ASSERT_EQ(g_run.stop, 0);
            size_t bytes = W0()->PictureBytes();
            if (std::memcmp(want, W0()->pixels, bytes) != 0) {
                size_t i = 0;
                while (want[i] == W0()->pixels[i]) ++i;
                FAIL() << "first difference at pixel " << i / 4 << " (x " << (i / 4) % 96 << ", y "
                       << (i / 4) / 96 << ") byte " << i % 4 << ": " << int(W0()->pixels[i]) << " vs "
                       << int(want[i]);
            }
        }
    }
};

// Bands of the composer's default size (a whole test scene), of one row, and
// of five rows (a band edge inside most draws).
constexpr size_t kBandSizes[] = {ComposerSetup{}.bandBytes, 1, 5 * 96 * 4};

// Row pieces of the default size (whole rows here), of two pixels and of ten
// (piece edges inside most rows, at every position modulo 32 bytes).
constexpr size_t kChunkSizes[] = {ComposerSetup{}.chunkBytes, 8, 40};

TEST_P(RandomCompose, EngineRoutinesMatchTheReferenceComposer) {
    ASSERT_EQ(StartWorkers(GetParam()), 0);
    for (PixelLevel level : {PixelLevel::Extended, PixelLevel::Baseline}) {
        InitPixelRoutines(level);
        const BlendRoutineSet reference = MakeBlendRoutineSet(level, PixelIsa::Reference);
        for (size_t band : kBandSizes) {
            for (size_t chunk : kChunkSizes) {
                g_composer.bandBytes = band;
                g_composer.chunkBytes = chunk;
                SCOPED_TRACE(testing::Message() << "level " << int(level) << " band bytes " << band << " chunk bytes " << chunk);
                for (uint32_t seed = 1; seed <= 40; ++seed) {
                    Run(seed, &reference, true);
                    if (HasFatalFailure()) return;
                }
            }
        }
    }
}

TEST_P(RandomCompose, DirtyRectanglesMatchAFullRecomposition) {
    ASSERT_EQ(StartWorkers(GetParam()), 0);
    static const BlendRoutineSet even = MakeEvenSet(std::make_index_sequence<kBlendModeCount>());
    g_composer.routines = &even;
    for (size_t band : kBandSizes) {
        g_composer.bandBytes = band;
        SCOPED_TRACE(testing::Message() << "band bytes " << band);
        for (uint32_t seed = 100; seed <= 160; ++seed) {
            Run(seed, &even, false);
            if (HasFatalFailure()) return;
        }
    }
}

// More children than one batch of draws holds, several of them rule draws
// with different weight tables, in one group: the batches are cut where the
// shared table or the capacity demands, and the picture is still the one of
// drawing child after child.
TEST_P(RandomCompose, LongChildListsWithManyRuleDrawsMatchTheReferenceComposer) {
    ASSERT_EQ(StartWorkers(GetParam()), 0);
    const BlendRoutineSet reference = MakeBlendRoutineSet(gPixelLevel, PixelIsa::Reference);
    for (size_t band : kBandSizes) {
        g_composer.bandBytes = band;
        SCOPED_TRACE(testing::Message() << "band bytes " << band);
        ASSERT_EQ(InitLayerTree(96, 64), 0);
        RandomScene scene(7, this);
        ASSERT_NE(CreateGroupLayer("rules", 1, 1, 0), nullptr);
        for (int i = 0; i < 80; ++i) {
            NamedNode* n = scene.AddImage("W0", false);
            LayerRecord& r = *LayerOf(n);
            if (i % 5 == 0 && r.ruleName.empty()) {
                const std::string name = "rules/extra" + std::to_string(i);
                LayerRecord* rr = AttachNewRecord(CreateLayerNode(name, false, 1));
                ASSERT_EQ(ResizeLayerPixels(*rr, r.width, r.height), 0);
                scene.Fill(*rr);
                r.ruleName = ":" + name;
                r.ruleProgress = int16_t(scene.R(1, 255));
                r.ruleSoftness = int16_t(scene.R(0, 256));
                r.visible = 1;
            }
        }
        ReferenceComposer ref{&reference, {}};
        const uint8_t* want = ref.Compose(g_layers.w0);
        ASSERT_EQ(Frame(), 0);
        ASSERT_EQ(std::memcmp(want, W0()->pixels, W0()->PictureBytes()), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Workers, RandomCompose, ::testing::Values(1, 2),
                         [](const auto& info) { return std::to_string(info.param) + "workers"; });

}  // namespace
}  // namespace nv::compose_test

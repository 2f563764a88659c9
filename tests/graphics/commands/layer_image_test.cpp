// LAYER_IMAGE in-process: the resampling and rotation kernels against plain
// formula implementations written here, and the command (selection order,
// reports, buffer reuse, layer-to-layer operations, trim, margins, swap)
// over a real layer tree with hand-made argument records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/textconv.h"
#include "graphics/commands/layer_commands.h"
#include "graphics/commands/layer_image.h"
#include "graphics/commands/layer_image_ops.h"
#include "graphics/layer/compose.h"
#include "graphics/layer/layer_tree.h"
#include "graphics/pixel/pixel_primitives.h"
#include "graphics/text/text_fonts.h"
#include "present/scalers.h"
#include "script/opcodes.h"
#include "sys/sys_ops.h"
#include "../../script/vm_test_util.h"

namespace nv::test {
namespace {

using Picture = std::vector<uint8_t>;

// A deterministic RGBA picture: the same seed always gives the same bytes, each the low 8 bits of
// one mt19937 output, so a failing case reproduces exactly.
Picture Noise(int w, int h, uint32_t seed) {
    std::mt19937 rng(seed);
    Picture p(static_cast<size_t>(w) * h * 4);
    for (auto& b : p) b = static_cast<uint8_t>(rng());
    return p;
}

// ---- kernels against the formulas ---------------------------------------------------

int64_t FloorDivT(int64_t a, int64_t b) { return static_cast<int64_t>(std::floor(static_cast<double>(a) / b)); }

// Checks ScalePosition24_8 against its closed form in 24.8 fixed point. The form has three parts:
// the whole pixels of a0 / 100 times 256, the hundredths of a0 scaled to 1/256, and i steps of the
// span a1 - a0 spread over the target.
TEST(LayerImageKernels, PositionsFollowTheFixedPointFormula) {
    struct Case {
        int64_t a0, a1, n100;
    } cases[] = {{0, 9900, 20000}, {50, 9950, 20000}, {125, 730, 1000}, {0, 9900, 100}, {0, 400, 250},
                 {-150, 300, 500}};
    for (const Case& c : cases) {
        // A one-pixel target (n100 of 100) has no span to spread, so 100 stands in for the zero
        // divisor. Otherwise a target of n100 / 100 pixels has n100 - 100 hundredths between its
        // first and last pixel.
        const int64_t div = c.n100 == 100 ? 100 : c.n100 - 100;
        for (int64_t i = 0; i < c.n100 / 100; ++i) {
            // mod stays non-negative for negative a0. For a0 = -150 the floor is -2 and mod is 50,
            // so the start is -512 + 128 = -384, which is -1.5 pixels.
            const int64_t mod = c.a0 - 100 * FloorDivT(c.a0, 100);
            const int64_t want = 256 * FloorDivT(c.a0, 100) + (256 * mod) / 100 + FloorDivT(256 * i * (c.a1 - c.a0), div);
            EXPECT_EQ(ScalePosition24_8(c.a0, c.a1, c.n100, i), want) << c.a0 << " " << c.a1 << " " << c.n100 << " i=" << i;
        }
    }
    // Corner aligned: the last of 200 columns reaches pixel 99 exactly.
    EXPECT_EQ(ScalePosition24_8(0, 9900, 20000, 199), 99 * 256);
}

// The bicubic kernel straight from its two polynomials.
int CubicK(double t) {
    // Weights come back in 1/256 steps, truncated toward zero. At whole distances they are 256 at
    // 0, and 0 at 1 and at 2 (1 - 2 + 1 and 4 - 16 + 20 - 8).
    t = std::fabs(t);
    if (t <= 1) return static_cast<int>(256 * (1 - 2 * t * t + t * t * t));
    if (t <= 2) return static_cast<int>(256 * (4 - 8 * t + 5 * t * t - t * t * t));
    return 0;
}

Picture ReferenceBicubic(const Picture& src, int sw, int sh, const ScaleRect100& r) {
    const int tw = r.TargetW(), th = r.TargetH();
    Picture out(static_cast<size_t>(tw) * th * 4, 0);
    for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x) {
            // Source positions of this target pixel in 24.8 fixed point; their floor by 256 is the
            // base pixel.
            const int64_t py = ScalePosition24_8(r.y0, r.y1, r.h100, y), px = ScalePosition24_8(r.x0, r.x1, r.w100, x);
            const int64_t sy = FloorDivT(py, 256), sx = FloorDivT(px, 256);
            // A target pixel whose base source pixel lies outside the picture keeps the 0 it was
            // built with.
            if (sx < 0 || sx >= sw || sy < 0 || sy >= sh) continue;
            const double fy = (py - 256 * sy) / 256.0, fx = (px - 256 * sx) / 256.0;
            long long sum[4] = {}, ws = 0;
            // Taps run from one pixel before the base pixel to two after it, in both directions.
            for (int j = -1; j <= 2; ++j)
                for (int i = -1; i <= 2; ++i) {
                    // Taps outside the picture are dropped; dividing by ws below renormalises the
                    // weights that remain.
                    if (sx + i < 0 || sx + i >= sw || sy + j < 0 || sy + j >= sh) continue;
                    // The product of two 1/256 weights is divided by 256, so w stays in 1/256
                    // units.
                    const long long w = static_cast<long long>(CubicK(i - fx)) * CubicK(j - fy) / 256;
                    for (int c = 0; c < 4; ++c) sum[c] += w * src[((sy + j) * sw + sx + i) * 4 + c];
                    ws += w;
                }
            for (int c = 0; c < 4; ++c)
                out[(static_cast<size_t>(y) * tw + x) * 4 + c] =
                    static_cast<uint8_t>(std::clamp<long long>(ws > 0 ? sum[c] / ws : 0, 0, 255));
        }
    return out;
}

double Lanczos(double x) {
    const double pi = 3.1415926535;
    auto sinc = [pi](double v) { return v == 0 ? 1.0 : std::sin(pi * v) / (pi * v); };
    // The truncating cast gives 0 only for |x| of 3 or more. Every tap of the 5 × 5 window below
    // lies nearer than that, so each one gets sinc(x)·sinc(x / 2).
    if (static_cast<int>(std::fabs(x)) > 2) return 0;
    return sinc(x) * sinc(x / 2);
}

// Unlike the bicubic reference, a target pixel is not skipped when its base pixel is outside; any
// in-picture tap of its window still counts.
Picture ReferenceLanczos(const Picture& src, int sw, int sh, const ScaleRect100& r) {
    const int tw = r.TargetW(), th = r.TargetH();
    Picture out(static_cast<size_t>(tw) * th * 4, 0);
    for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x) {
            const int64_t py = ScalePosition24_8(r.y0, r.y1, r.h100, y), px = ScalePosition24_8(r.x0, r.x1, r.w100, x);
            const int64_t sy = FloorDivT(py, 256), sx = FloorDivT(px, 256);
            long long sum[4] = {}, ws = 0;
            // Taps run two pixels either side of the base pixel.
            for (int j = -2; j <= 2; ++j)
                for (int i = -2; i <= 2; ++i) {
                    if (sx + i < 0 || sx + i >= sw || sy + j < 0 || sy + j >= sh) continue;
                    // The signed distance in pixels from the sample position to tap pixel sx + i
                    // (and likewise in y).
                    const double dx = (256.0 * (sx + i) - px) / 256.0, dy = (256.0 * (sy + j) - py) / 256.0;
                    // Each factor is scaled by 256 and truncated before the product, so weights
                    // are in 1/65536 units; the division by ws removes that scale.
                    const long long w = static_cast<long long>(256 * Lanczos(dx)) * static_cast<long long>(256 * Lanczos(dy));
                    for (int c = 0; c < 4; ++c) sum[c] += w * src[((sy + j) * sw + sx + i) * 4 + c];
                    ws += w;
                }
            for (int c = 0; c < 4; ++c)
                out[(static_cast<size_t>(y) * tw + x) * 4 + c] =
                    static_cast<uint8_t>(std::clamp<long long>(ws > 0 ? sum[c] / ws : 0, 0, 255));
        }
    return out;
}

// Rectangles: enlarging, reducing, an inner sub-pixel window, one reaching
// past the picture, a size given in finer steps than a pixel.
const ScaleRect100 kScaleCases[] = {
    {0, 0, 900, 600, 2300, 1700},   {0, 0, 900, 600, 400, 300},     {150, 220, 640, 510, 1300, 900},
    {-200, -100, 1300, 800, 1500, 1100}, {0, 0, 900, 600, 1250, 780},
};

// got is filled with 0xAB and shared by both kernels, so each kernel has to write every target
// pixel, zeros included, to match its reference.
TEST(LayerImageKernels, BicubicAndLanczosMatchTheFormulas) {
    const Picture src = Noise(10, 7, 3);
    for (const ScaleRect100& r : kScaleCases) {
        Picture got(static_cast<size_t>(r.TargetW()) * r.TargetH() * 4, 0xAB);
        ScaleBicubic(got.data(), src.data(), 10, 7, r);
        EXPECT_EQ(got, ReferenceBicubic(src, 10, 7, r)) << "bicubic " << r.x0 << "," << r.w100;
        ScaleLanczos2(got.data(), src.data(), 10, 7, r);
        EXPECT_EQ(got, ReferenceLanczos(src, 10, 7, r)) << "lanczos " << r.x0 << "," << r.w100;
    }
}

TEST(LayerImageKernels, SameSizeResamplingIsExact) {
    const Picture src = Noise(9, 5, 11);
    // Same size: x runs from pixel 0 to 8 over 9 targets and y from 0 to 4 over 5, so every sample
    // lands exactly on a source pixel.
    const ScaleRect100 same{0, 0, 800, 400, 900, 500};
    Picture got(src.size());
    ScaleBicubic(got.data(), src.data(), 9, 5, same);
    // At whole distances the bicubic weights are 256, 0, 0, 0 and sinc is 0 away from the centre.
    // Only the centre tap counts, so the copy is exact.
    EXPECT_EQ(got, src);
    ScaleLanczos2(got.data(), src.data(), 9, 5, same);
    EXPECT_EQ(got, src);
}

TEST(LayerImageKernels, AreaAveragesAreBlockMeans) {
    // 8 x 8 onto 2 x 2: the 4 x 4 samples of a target pixel are exactly the
    // pixels of its block; 2 x 2 samples sit on the block's inner pixels.
    const Picture src = Noise(8, 8, 5);
    // Pixels 0 to 7 onto a 2 × 2 target, so each target pixel covers one 4 × 4 block.
    const ScaleRect100 r{0, 0, 700, 700, 200, 200};
    Picture got(2 * 2 * 4);
    for (int n : {4, 2}) {
        ScaleAreaAverage(got.data(), src.data(), 8, 8, r, n);
        for (int ty = 0; ty < 2; ++ty)
            for (int tx = 0; tx < 2; ++tx)
                for (int c = 0; c < 4; ++c) {
                    unsigned sum = 0, count = 0;
                    for (int j = 0; j < n; ++j)
                        for (int i = 0; i < n; ++i) {
                            // Sample i of n across a 4-pixel block: pixel floor((2i+1)*4/(2n)).
                            const int sx = tx * 4 + (2 * i + 1) * 4 / (2 * n), sy = ty * 4 + (2 * j + 1) * 4 / (2 * n);
                            sum += src[(sy * 8 + sx) * 4 + c];
                            ++count;
                        }
                    // The expected mean is truncated, because sum / count is an integer division.
                    EXPECT_EQ(got[(ty * 2 + tx) * 4 + c], sum / count) << "n=" << n << " " << tx << "," << ty;
                }
    }
    // Target pixels whose samples all lie outside the picture are 0.
    const ScaleRect100 off{-800, 0, 700, 700, 400, 200};
    // Prefilled with 0x55, so the zeros checked below must be written by ScaleAreaAverage. off
    // starts 8 pixels left of the picture.
    Picture wide(4 * 2 * 4, 0x55);
    ScaleAreaAverage(wide.data(), src.data(), 8, 8, off, 2);
    for (int y = 0; y < 2; ++y)
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(wide[(y * 4 + 0) * 4 + c], 0);
            EXPECT_EQ(wide[(y * 4 + 1) * 4 + c], 0);
        }
}

// Rotation straight from the description of the mapping, one pixel at a time.
Picture ReferenceRotate(const Picture& src, int w, int h, int a) {
    Picture out(src.size(), 0);
    // The angle in radians; its cosine and sine become 16.16 fixed point, truncated toward zero.
    const double rad = a * 3.1415926535 / 180.0;
    const int64_t c = static_cast<int64_t>(std::cos(rad) * 65536), s = static_cast<int64_t>(std::sin(rad) * 65536);
    // The turn is about the integer centre (w / 2, h / 2), for example (8, 4) for a 17 × 9
    // picture.
    const int64_t cx = w / 2, cy = h / 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Maps target pixel (x, y) back to source position X, Y in 16.16 fixed point.
            const int64_t X = cx * 65536 + (x - cx) * c + (y - cy) * s;
            const int64_t Y = cy * 65536 - (x - cx) * s + (y - cy) * c;
            const int64_t sx = X / 65536, sy = Y / 65536;
            // Division truncates toward zero, so an X just below 0 still gives sx = 0. The <=
            // -65536 test therefore treats only X of one pixel or more below 0 as outside. Target
            // pixels that map outside keep 0.
            if (X <= -65536 || Y <= -65536 || sx >= w || sy >= h) continue;
            std::memcpy(&out[(static_cast<size_t>(y) * w + x) * 4], &src[(sy * w + sx) * 4], 4);
        }
    return out;
}

TEST(LayerImageKernels, RotationVariantsMatchThePerPixelMapping) {
    const struct {
        int w, h;
    } sizes[] = {{16, 16}, {17, 9}, {9, 23}, {1, 5}, {2, 2}};
    // The sizes include odd, one-column and 2 × 2 pictures, and the angles sit on both sides of
    // each quarter turn.
    for (auto sz : sizes) {
        const Picture src = Noise(sz.w, sz.h, sz.w * 31 + sz.h);
        for (int a : {1, 17, 45, 89, 91, 135, 179, 181, 200, 269, 271, 300, 359}) {
            const Picture want = ReferenceRotate(src, sz.w, sz.h, a);
            for (int variant : {1, 2}) {
                // Prefilled with 0xCD, so RotatePicture itself must clear target pixels that map
                // outside. Variants 1 and 2 must both give the reference picture.
                Picture got(src.size(), 0xCD);
                RotatePicture(got.data(), src.data(), sz.w, sz.h, a, variant);
                EXPECT_EQ(got, want) << sz.w << "x" << sz.h << " angle " << a << " variant " << variant;
            }
            // Angles are taken modulo 360, negative ones into 0..359.
            Picture neg(src.size());
            // a - 720 has the same remainder modulo 360 as a; for a = 1 it is -719.
            RotatePicture(neg.data(), src.data(), sz.w, sz.h, a - 720, 2);
            EXPECT_EQ(neg, want) << "angle " << a - 720;
        }
    }
}

// Reads one pixel as a native uint32 through memcpy; the tests compare these whole values, never
// single channels.
uint32_t At(const Picture& p, int w, int x, int y) {
    uint32_t v;
    std::memcpy(&v, &p[(static_cast<size_t>(y) * w + x) * 4], 4);
    return v;
}

TEST(LayerImageKernels, QuarterTurnsAreExactCopies) {
    // Square: every pixel lands on the picture; four quarter turns restore it.
    const int n = 6;
    const Picture src = Noise(n, n, 9);
    Picture a(src.size()), b(src.size());
    RotatePicture(a.data(), src.data(), n, n, 90, 2);
    // A 90-degree turn of the square: target (x, y) holds source (y, n - 1 - x).
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) EXPECT_EQ(At(a, n, x, y), At(src, n, y, n - 1 - x)) << x << "," << y;
    RotatePicture(b.data(), src.data(), n, n, 180, 1);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) EXPECT_EQ(At(b, n, x, y), At(src, n, n - 1 - x, n - 1 - y));
    Picture c = src;
    // Four quarter turns with variant 1 must give back the source exactly.
    for (int k = 0; k < 4; ++k) {
        RotatePicture(a.data(), c.data(), n, n, 90, 1);
        c = a;
    }
    EXPECT_EQ(c, src);
    // A 270-degree turn followed by a 90-degree turn, both variant 2, must also be the identity.
    RotatePicture(a.data(), src.data(), n, n, 270, 2);
    RotatePicture(b.data(), a.data(), n, n, 90, 2);
    EXPECT_EQ(b, src);
    // Not square (4 x 2): a quarter turn keeps the middle, the rest is cleared.
    const Picture r = Noise(4, 2, 1);
    Picture q(r.size());
    RotatePicture(q.data(), r.data(), 4, 2, 90, 2);
    // The centre is (2, 1): target (x, y) takes source (1 + y, 2 - x), which lies inside only for
    // columns 1 and 2. Columns 0 and 3 map outside and are 0.
    const uint32_t want[2][4] = {{0, At(r, 4, 1, 1), At(r, 4, 1, 0), 0}, {0, At(r, 4, 2, 1), At(r, 4, 2, 0), 0}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(At(q, 4, x, y), want[y][x]) << x << "," << y;
}

// ---- the command ----------------------------------------------------------------------

std::string Sjis(const char* utf8) { return Utf8ToSjis(utf8).value_or(""); }

// Stands in for the platform message box. It counts calls, keeps the last text and always answers
// Ok, so a test can check what would have been shown.
struct BoxLog {
    // The fields are static so the plain function Box can reach them; SetUp resets count, while
    // text is only overwritten.
    static inline int count = 0;
    static inline std::string text;
    static SysAnswer Box(std::string_view t, std::string_view, SysButtons, SysIcon, int) {
        ++count;
        text.assign(t);
        return SysAnswer::Ok;
    }
};

class LayerImageCmd : public VmTest {
protected:
    void SetUp() override {
        VmTest::SetUp();
        InitPixelRoutines();
        // A 64 × 48 layer tree. W0 is the parent of every layer the helpers below create.
        ASSERT_EQ(InitLayerTree(64, 48), 0);
        // Parameter kinds and ranges as in the standard command table.
        for (int k = 0; k <= 57; ++k) TestVm::params[{kOpLayerImage, k}] = {0, 0};
        // Texts at 0, 1, 2 and 6 and raw expressions at 4 and 5, matching how Call and the tests
        // encode those parameters.
        for (int k : {0, 1, 2, 6}) TestVm::params[{kOpLayerImage, k}] = {1, 0};
        for (int k : {4, 5}) TestVm::params[{kOpLayerImage, k}] = {2, 0};
        TestVm::params[{kOpLayerImage, 11}] = {0, 20};
        TestVm::params[{kOpLayerImage, 12}] = {0, 20};
        TestVm::params[{kOpLayerImage, 51}] = {0, 9};
        // The real message box is saved here and restored in TearDown; BoxLog stands in for it
        // meanwhile.
        savedBox_ = g_sys.dialogs.messageBox;
        g_sys.dialogs.messageBox = &BoxLog::Box;
        BoxLog::count = 0;
        // The font slot, the image-op hooks and the layer command state are globals the command
        // changes, so each test starts with them cleared.
        g_fonts.currentSlot = 0;
        g_imageOpHooks = {};
        g_layerCommands = {};
    }
    void TearDown() override {
        g_sys.dialogs.messageBox = savedBox_;
        g_imageOpHooks = {};
        g_fonts.currentSlot = 0;
        ShutdownLayerTree();
        VmTest::TearDown();
    }

    // An image layer under W0 filled with a picture (or one colour).
    LayerRecord* Image(const std::string& name, int w, int h, uint32_t fill, int64_t prio = 5) {
        // Creates a leaf under W0 with the given priority, attaches a record and sizes its pixels.
        // A failure shows through EXPECT, but the record is still returned.
        NamedNode* n = CreateLayerNode("W0/" + name, false, prio);
        EXPECT_NE(n, nullptr);
        LayerRecord* r = AttachNewRecord(n);
        EXPECT_EQ(ResizeLayerPixels(*r, w, h), 0);
        // fill is written as a native uint32, the same form Px reads back.
        for (int i = 0; i < w * h; ++i) std::memcpy(r->pixels + 4 * i, &fill, 4);
        return r;
    }
    LayerRecord* Image(const std::string& name, int w, int h, const Picture& p) {
        // p must hold w * h * 4 bytes; the copy overwrites the 0 fill.
        LayerRecord* r = Image(name, w, h, 0u);
        std::memcpy(r->pixels, p.data(), p.size());
        return r;
    }
    // Leaf lookup under W0; it gives nullptr when no layer has the name.
    static NamedNode* Node(const std::string& name) { return FindLayerNode("W0/" + name, NodeKind::Leaf); }
    static LayerRecord* Rec(const std::string& name) { return LayerOf(Node(name)); }
    // Copies exactly PictureBytes() bytes, so a picture can be compared after the layer has
    // changed.
    static Picture PixelsOf(const LayerRecord* r) { return Picture(r->pixels, r->pixels + r->PictureBytes()); }
    static uint32_t Px(const LayerRecord* r, int x, int y) {
        uint32_t v;
        std::memcpy(&v, r->pixels + (static_cast<size_t>(y) * r->width + x) * 4, 4);
        return v;
    }

    // One LAYER_IMAGE call: texts for 0, 1, 2, 6; raw expressions for 4, 5;
    // numbers for the rest.
    struct Call {
        Instr in;
        // S encodes a text with M and tag 3, N a number with L and tag 1. The tests set parameters
        // 4 and 5 through in.Arg directly.
        Call& S(uint8_t k, const std::string& t) {
            in.Arg(k, Code().M(t), 3);
            return *this;
        }
        Call& N(uint8_t k, int64_t v) {
            in.Arg(k, Code().L(v), 1);
            return *this;
        }
    };
    // Runs HandleLayerImage once. The tests expect 0 when it completes and -1 when it stops the
    // run or yields.
    int Run(const Call& c) { return VmTest::Run(HandleLayerImage, c.in); }

private:
    decltype(g_sys.dialogs.messageBox) savedBox_ = nullptr;
};

TEST_F(LayerImageCmd, MissingSourceIsSilentAndDestinationIsMadeOnDemand) {
    EXPECT_EQ(Run(Call().S(0, "nothing").S(1, "made").N(19, 1).N(11, 4).N(12, 4)), 0);
    EXPECT_EQ(Reported(), 0);
    EXPECT_EQ(Node("made"), nullptr) << "nothing is prepared for a missing source";

    Image("a", 4, 4, 0xFF102030u);
    // With a source present, the destination "made" is created at priority 1 and sized 8 × 2, and
    // the uniform colour reaches its last pixel.
    EXPECT_EQ(Run(Call().S(0, "a").S(1, "made").N(19, 1).N(11, 8).N(12, 2)), 0);
    NamedNode* made = Node("made");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->priority, 1);
    EXPECT_EQ(Rec("made")->width, 8);
    EXPECT_EQ(Rec("made")->height, 2);
    EXPECT_EQ(Px(Rec("made"), 7, 1), 0xFF102030u);
}

TEST_F(LayerImageCmd, ReportsOfTheSelection) {
    Image("a", 8, 8, 0xFF000000u);
    CreateGroupLayer("W0/g", 8, 8, 3);
    struct Case {
        const char* what;
        Call call;
        int code;
    };
    std::vector<Case> cases;
    cases.push_back({"rotation with a rectangle", Call().S(0, "a").N(24, 1).N(9, 3), 101282});
    cases.push_back({"swap with a rectangle", Call().S(0, "a").S(1, "b").N(55, 1).N(7, 0), 101281});
    cases.push_back({"swap without destination", Call().S(0, "a").N(56, 1), 101297});
    cases.push_back({"composite without destination", Call().S(0, "a").N(29, 1), 101298});
    cases.push_back({"keep equal without destination", Call().S(0, "a").N(33, 1), 101298});
    // A group name, written with a trailing slash, is refused with 101291 both as destination and
    // as second layer.
    cases.push_back({"group as destination", Call().S(0, "a").S(1, "g/").N(29, 1), 101291});
    cases.push_back({"group as second layer", Call().S(0, "a").S(1, "d").S(2, "g/").N(31, 1), 101291});
    cases.push_back({"crossfade without second", Call().S(0, "a").S(1, "d").N(31, 1), 101298});
    // A target width of 99 hundredths is 0 whole pixels, below the range 1..8192.
    cases.push_back({"target width 0 in hundredths", Call().S(0, "a").N(19, 1).N(17, 99).N(18, 800), 101000});
    // A height of 819300 hundredths is 8193 pixels, one over 8192.
    cases.push_back({"target height above 8192", Call().S(0, "a").N(21, 1).N(11, 4).N(18, 819300), 101000});
    cases.push_back({"font slot 8", Call().S(0, "a").N(51, 8), 101000});
    for (Case& c : cases) {
        ClearReports();
        EXPECT_EQ(Run(c.call), -1) << c.what;
        EXPECT_EQ(Reported(), c.code) << c.what;
        // Each report here stops the run: g_run.stop becomes 1 and the handler returns -1.
        EXPECT_EQ(g_run.stop, 1) << c.what;
    }
    // A's range: trim allows 0..15.
    ClearReports();
    // This format for code 101000 makes the buffer show command, parameter, value and range, here
    // "CMD2 P4 16 0..15".
    g_report.table = {{101000, "%s %s %lld %lld..%lld"}};
    Call trim = Call().S(0, "a").N(34, 1);
    // Parameter 4 is a raw expression, so it is set through in.Arg rather than the Call helpers.
    trim.in.Arg(4, Code().L(16));
    EXPECT_EQ(Run(trim), -1);
    EXPECT_EQ(Reported(), 101000);
    EXPECT_NE(g_report.buffer.find("CMD2 P4 16 0..15"), std::string::npos) << g_report.buffer;
}

TEST_F(LayerImageCmd, SelectionOrder) {
    // The source: 6 x 4, one visible pixel at (1, 2).
    auto reset = [this] {
        ShutdownLayerTree();
        ASSERT_EQ(InitLayerTree(64, 48), 0);
        // Each reset rebuilds the tree with a 6 × 4 source a that has one opaque pixel at (1, 2),
        // plus an opaque black 6 × 4 d.
        LayerRecord* a = Image("a", 6, 4, 0u);
        std::memcpy(a->pixels + (2 * 6 + 1) * 4, "\x10\x20\x30\xFF", 4);
        Image("d", 6, 4, 0xFF000000u);
        g_fonts.currentSlot = 0;
        ClearReports();
    };
    // Scaling before rotation: the rectangle is no error then.
    reset();
    // Scale (19) and rotate (24) together with a rectangle edge (9): scaling is chosen, so no
    // rotation report comes and d becomes 2 wide.
    EXPECT_EQ(Run(Call().S(0, "a").S(1, "d").N(19, 1).N(24, 1).N(9, 1).N(11, 2).N(12, 2)), 0);
    EXPECT_EQ(Reported(), 0);
    EXPECT_EQ(Rec("d")->width, 2);
    // Rotation before the layer-to-layer operations (no destination needed).
    reset();
    // A rotation with no angle given, plus a composite (29) without destination: the rotation runs
    // first, so 101298 never comes.
    EXPECT_EQ(Run(Call().S(0, "a").N(24, 2).N(29, 1)), 0);
    EXPECT_EQ(Reported(), 0);
    EXPECT_EQ(Rec("a")->hasAlpha, 0) << "angle 0 keeps the flag";
    // Composite before trim.
    reset();
    // Composite and trim together: only the composite runs. a stays 6 wide, and its pixel lands at
    // (1, 2) of d, which Px reads back as 0xFF302010.
    EXPECT_EQ(Run(Call().S(0, "a").S(1, "d").N(29, 1).N(34, 1)), 0);
    EXPECT_EQ(Rec("a")->width, 6);
    EXPECT_EQ(Px(Rec("d"), 1, 2), 0xFF302010u);
    // Trim before margins.
    reset();
    // Trim with A = 15 together with margins: trim wins and cuts a down to its single visible
    // pixel.
    Call trim = Call().S(0, "a").N(34, 1).N(35, 1);
    trim.in.Arg(4, Code().L(15));
    EXPECT_EQ(Run(trim), 0);
    EXPECT_EQ(Rec("a")->width, 1);
    // The font slot acts, then the selection goes on to the composite.
    reset();
    // Slot 51 takes effect, then the composite without destination reports 101298; the slot stays
    // 4 afterwards.
    EXPECT_EQ(Run(Call().S(0, "a").N(51, 4).N(29, 1)), -1);
    EXPECT_EQ(Reported(), 101298);
    EXPECT_EQ(g_fonts.currentSlot, 4);
    // Swap before the GPU paste.
    reset();
    // The swap without destination reports 101297 before the GPU paste could ask for a redraw.
    EXPECT_EQ(Run(Call().S(0, "a").N(56, 1).N(57, 1)), -1);
    EXPECT_EQ(Reported(), 101297);
    EXPECT_EQ(g_layerCommands.redrawRequest, 0);
}

TEST_F(LayerImageCmd, EffectsGetAClampedRectangleAndComeBeforeTheFills) {
    const Picture p = Noise(4, 2, 13);
    LayerRecord* a = Image("a", 4, 2, p);
    // Negative over columns 1..100: the rectangle is clamped to the picture,
    // which (without a destination) is cropped to it.
    ASSERT_EQ(Run(Call().S(0, "a").N(46, 1).N(7, 1).N(9, 100)), 0);
    ASSERT_EQ(a->width, 3);
    ASSERT_EQ(a->height, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const uint32_t s = At(p, 4, x + 1, y);
            // Negative keeps alpha and complements the colour bits. Target column x holds source
            // column x + 1, the first column of the clamped rectangle.
            EXPECT_EQ(Px(a, x, y), (s & 0xFF000000u) | (~s & 0xFFFFFFu)) << x << "," << y;
        }
    // A swirl without twist leaves the picture; the fill given with it does not run.
    const Picture before = PixelsOf(a);
    ASSERT_EQ(Run(Call().S(0, "a").N(47, 1).N(50, 1)), 0);
    EXPECT_EQ(PixelsOf(a), before);
}

TEST_F(LayerImageCmd, TargetSizeReportNamesWidthOrHeight) {
    Image("a", 8, 8, 0xFF000000u);
    g_report.table = {{101000, "%s %s %lld %lld..%lld"}};
    // A height of 9000 is outside 1..8192 and is reported under parameter 12.
    EXPECT_EQ(Run(Call().S(0, "a").N(19, 1).N(11, 4).N(12, 9000)), -1);
    EXPECT_EQ(Reported(), 101000);
    EXPECT_NE(g_report.buffer.find("CMD2 P12 9000 1..8192"), std::string::npos) << g_report.buffer;
    ClearReports();
    g_report.table = {{101000, "%s %s %lld %lld..%lld"}};
    // With 50 hundredths in 17 the width is 0 pixels. It is reported under parameter 11, even
    // though 12 holds a valid 3.
    EXPECT_EQ(Run(Call().S(0, "a").N(21, 1).N(17, 50).N(12, 3)), -1);
    EXPECT_NE(g_report.buffer.find("CMD2 P11 0 1..8192"), std::string::npos) << g_report.buffer;
}

TEST_F(LayerImageCmd, NearestDoublesAHundredSquare) {
    const Picture p = Noise(100, 100, 21);
    Image("a", 100, 100, p);
    // Source rectangle pixel 0 to pixel 99, target 200 x 200, all in 1/100 pixel.
    ASSERT_EQ(Run(Call().S(0, "a").S(1, "b").N(19, 1).N(13, 0).N(14, 0).N(15, 9900).N(16, 9900).N(17, 20000).N(18, 20000)), 0);
    const LayerRecord* b = Rec("b");
    ASSERT_EQ(b->width, 200);
    ASSERT_EQ(b->height, 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) ASSERT_EQ(Px(b, x, y), At(p, 100, x / 2, y / 2)) << x << "," << y;
}

TEST_F(LayerImageCmd, EveryAlgorithmWritesTheKernelsPicture) {
    const Picture p = Noise(12, 10, 8);
    Image("a", 12, 10, p);
    // The whole 12 × 10 picture onto 6 × 5.
    const ScaleRect100 r{0, 0, 1100, 900, 600, 500};
    struct Case {
        int selector, value;
        Picture want;
    };
    // out is refilled by each kernel call and copied into its case, so every case keeps its own
    // expected picture.
    Picture out(6 * 5 * 4);
    std::vector<Case> cases;
    ScaleBicubic(out.data(), p.data(), 12, 10, r);
    cases.push_back({21, 1, out});
    ScaleLanczos2(out.data(), p.data(), 12, 10, r);
    cases.push_back({23, 1, out});
    ScaleAreaAverage(out.data(), p.data(), 12, 10, r, 2);
    cases.push_back({22, 1, out});
    // Area average 3 is expected to match 1, which takes 2 × 2 samples; value 2 takes 4 × 4.
    cases.push_back({22, 3, out});
    ScaleAreaAverage(out.data(), p.data(), 12, 10, r, 4);
    cases.push_back({22, 2, out});
    // The box filter averages 2 x 2 blocks here; the scaler is checked on its own.
    BoxReduce(out.data(), 6, 5, p.data(), 12, 0, 0, 2);
    // Value 4 of selector 22 is compared with BoxReduce over 2 × 2 blocks, since 12 / 6 = 2.
    cases.push_back({22, 4, out});
    BilinearScaleThreaded(out.data(), p.data(), 0, 0, 1100, 900, 12, 10, 600, 500);
    cases.push_back({20, 1, out});
    for (const Case& c : cases) {
        // Every case writes into the same destination t, at 6 × 5.
        ASSERT_EQ(Run(Call().S(0, "a").S(1, "t").N(c.selector, c.value).N(11, 6).N(12, 5)), 0);
        EXPECT_EQ(PixelsOf(Rec("t")), c.want) << "selector " << c.selector << " = " << c.value;
    }
    // An algorithm that does not exist makes the target without drawing into it.
    ASSERT_EQ(Run(Call().S(0, "a").S(1, "u").N(20, 7).N(11, 3).N(12, 2)), 0);
    EXPECT_EQ(Rec("u")->width, 3);
    EXPECT_EQ(PixelsOf(Rec("u")), Picture(3 * 2 * 4, 0));
    // Area averages never enlarge: the destination stays as it was.
    ASSERT_EQ(Run(Call().S(0, "a").S(1, "v").N(22, 1).N(11, 24).N(12, 5)), 0);
    EXPECT_EQ(Rec("v")->pixels, nullptr);
}

TEST_F(LayerImageCmd, BufferReuseRules) {
    const Picture p = Noise(8, 8, 2);
    LayerRecord* a = Image("a", 8, 8, p);
    // The source has alpha, so each step shows whether the destination takes over its flag.
    a->hasAlpha = 1;
    LayerRecord* d = Image("d", 4, 4, 0u);
    // Exactly the target size: the same buffer, has-alpha untouched.
    const uint8_t* buf = d->pixels;
    ASSERT_EQ(Run(Call().S(0, "a").S(1, "d").N(19, 1).N(11, 4).N(12, 4)), 0);
    EXPECT_EQ(d->pixels, buf);
    EXPECT_EQ(d->hasAlpha, 0);
    // Smaller with the reuse flag: same buffer, new size.
    d->bufferReuse = 1;
    ASSERT_EQ(Run(Call().S(0, "a").S(1, "d").N(19, 1).N(11, 2).N(12, 3)), 0);
    EXPECT_EQ(d->pixels, buf);
    EXPECT_EQ(d->width, 2);
    EXPECT_EQ(d->height, 3);
    // Nearest from 8 to 2 columns and 8 to 3 rows: target (1, 2) takes source (4, 5).
    EXPECT_EQ(Px(d, 1, 2), At(p, 8, 4, 5));
    // Larger: a new buffer, and the source's has-alpha flag.
    ASSERT_EQ(Run(Call().S(0, "a").S(1, "d").N(19, 1).N(11, 16).N(12, 16)), 0);
    // A 16 × 16 target no longer fits the 4 × 4 buffer, so a new buffer is made and the source's
    // flag 1 is copied.
    EXPECT_NE(d->pixels, nullptr);
    EXPECT_EQ(d->width, 16);
    EXPECT_EQ(d->hasAlpha, 1);
}

TEST_F(LayerImageCmd, ScalingIntoItselfReadsTheOldPicture) {
    // Same size in place (bicubic is exact at scale 1), then a reusing shrink.
    const Picture p = Noise(10, 6, 4);
    LayerRecord* a = Image("a", 10, 6, p);
    // Bicubic with no size given works at the source's own size, so the result must equal p.
    ASSERT_EQ(Run(Call().S(0, "a").N(21, 1)), 0);
    EXPECT_EQ(PixelsOf(a), p);
    a->bufferReuse = 1;
    // From 10 × 6 to 5 × 3 in the same buffer: the kernel writes into memory it still reads from,
    // yet every target pixel must hold source (2x, 2y).
    ASSERT_EQ(Run(Call().S(0, "a").N(19, 1).N(11, 5).N(12, 3)), 0);
    ASSERT_EQ(a->width, 5);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(Px(a, x, y), At(p, 10, 2 * x, 2 * y)) << x << "," << y;
}

TEST_F(LayerImageCmd, RotationWithValueA) {
    const Picture p = Noise(9, 7, 6);
    LayerRecord* a = Image("a", 9, 7, p);
    Call c = Call().S(0, "a").S(1, "r").N(24, 2);
    c.in.Arg(4, Code().L(30).L(15).Op('+'));  // A = 30 + 15
    ASSERT_EQ(Run(c), 0);
    // Into a new layer r the result matches the per-pixel mapping, and the corners cleared by the
    // turn give r a has-alpha flag of 1.
    EXPECT_EQ(PixelsOf(Rec("r")), ReferenceRotate(p, 9, 7, 45));
    EXPECT_EQ(Rec("r")->hasAlpha, 1);
    // Half turn in place: exact, and the has-alpha flag is the source's.
    Call half = Call().S(0, "a").N(24, 1);
    half.in.Arg(4, Code().L(180));
    ASSERT_EQ(Run(half), 0);
    EXPECT_EQ(a->hasAlpha, 0);
    // A half turn maps target (x, y) to source (8 - x, 6 - y) of the 9 × 7 picture.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) ASSERT_EQ(Px(a, x, y), At(p, 9, 8 - x, 6 - y));
}

TEST_F(LayerImageCmd, GroupSourceIsRecomposedFirst) {
    // A 6 × 4 group holding one opaque 2 × 2 child at (1, 1).
    NamedNode* g = CreateGroupLayer("W0/g", 6, 4, 2);
    ASSERT_NE(g, nullptr);
    NamedNode* c = CreateLayerNode("W0/g/c", false, 1);
    LayerRecord* cr = AttachNewRecord(c);
    ASSERT_EQ(ResizeLayerPixels(*cr, 2, 2), 0);
    for (int i = 0; i < 4; ++i) std::memcpy(cr->pixels + 4 * i, "\x11\x22\x33\xFF", 4);
    cr->x = 1;
    cr->y = 1;
    // Scaling the group at its own size must yield its composed picture: the child covers (1..2,
    // 1..2), and the rest is 0.
    ASSERT_EQ(Run(Call().S(0, "g/").S(1, "copy").N(19, 1).N(11, 6).N(12, 4)), 0);
    const LayerRecord* out = Rec("copy");
    EXPECT_EQ(Px(out, 1, 1), 0xFF332211u);
    EXPECT_EQ(Px(out, 2, 2), 0xFF332211u);
    EXPECT_EQ(Px(out, 0, 0), 0u);
    EXPECT_EQ(Px(out, 3, 1), 0u);
}

TEST_F(LayerImageCmd, CompositeOverFollowsTheOverFormula) {
    // Source 2 x 2 half-transparent red placed at (-1, 1): one column and one
    // row fall off the 3 x 3 destination's edges... only (0, 1) and (0, 2) remain.
    LayerRecord* s = Image("s", 2, 2, 0x80FF0000u);
    LayerRecord* d = Image("d", 3, 3, 0x400000FFu);
    // Selector 29, with 7 and 8 giving the source's position in the destination.
    ASSERT_EQ(Run(Call().S(0, "s").S(1, "d").N(29, 1).N(7, -1).N(8, 1)), 0);
    // αO = 64 + 128 - floor(64*128/255) = 160; w = floor(256*128/160) = 204.
    // Red 0 -> 0 + floor(255*204/256) = 203; blue 255 -> 255 + floor(-255*204/256) = 51.
    const uint32_t over = (160u << 24) | (203u << 16) | 51u;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(Px(d, x, y), (x == 0 && y >= 1) ? over : 0x400000FFu) << x << "," << y;
    EXPECT_EQ(d->hasAlpha, 1);
    // A source at opacity 0 leaves the destination untouched (not even its flag).
    const Picture before = PixelsOf(d);
    d->hasAlpha = 0;
    s->opacity = 0;
    // Selector 30, the composite with the destination's fade: with s at opacity 0 it writes
    // nothing.
    ASSERT_EQ(Run(Call().S(0, "s").S(1, "d").N(30, 1)), 0);
    EXPECT_EQ(PixelsOf(d), before);
    EXPECT_EQ(d->hasAlpha, 0);
}

TEST_F(LayerImageCmd, CompositeWithDestinationFadeScalesTheDestinationAlpha) {
    Image("s", 1, 1, 0x00000000u);  // fully transparent: only the fade shows
    LayerRecord* d = Image("d", 1, 1, 0xC8102030u);
    d->opacity = 128;
    ASSERT_EQ(Run(Call().S(0, "s").S(1, "d").N(30, 1)), 0);
    // Destination alpha 200 times opacity 128 / 256 gives 100, and the colour stays as it was.
    EXPECT_EQ(Px(d, 0, 0) >> 24, 200u * 128 / 256);
    EXPECT_EQ(Px(d, 0, 0) & 0xFFFFFF, 0x102030u);
}

TEST_F(LayerImageCmd, CrossfadeNeedsSecondLayerOfTheSameSize) {
    LayerRecord* s = Image("s", 2, 1, 0xFF000000u);
    LayerRecord* d = Image("d", 2, 1, 0xFFC08040u);
    LayerRecord* out = Image("out", 3, 2, 0x01010101u);
    // Crossfade of s and d into out at (1, 1). The 2 × 1 result covers (1, 1) and (2, 1) of the 3
    // × 2 out.
    Call c = Call().S(0, "s").S(1, "d").S(2, "out").N(31, 1).N(7, 1).N(8, 1);
    c.in.Arg(4, Code().L(63));  // weight 64
    ASSERT_EQ(Run(c), 0);
    // 0 + floor((0xC0 - 0)*64/256) = 48, 0x80 -> 32, 0x40 -> 16; alpha stays 255.
    EXPECT_EQ(Px(out, 1, 1), 0xFF302010u);
    EXPECT_EQ(Px(out, 2, 1), 0xFF302010u);
    // Pixels outside the placed result keep the 0x01010101 fill.
    EXPECT_EQ(Px(out, 0, 1), 0x01010101u);
    EXPECT_EQ(Px(out, 1, 0), 0x01010101u);
    EXPECT_EQ(out->hasAlpha, 1);
    (void)s;
    // A destination of another size is refused.
    ASSERT_EQ(ResizeLayerPixels(*d, 3, 1), 0);
    ClearReports();
    EXPECT_EQ(Run(Call().S(0, "s").S(1, "d").S(2, "out").N(31, 1)), -1);
    EXPECT_EQ(Reported(), 101299);
}

TEST_F(LayerImageCmd, KeepDifferingAndKeepEqual) {
    const uint32_t sp[4] = {1, 2, 3, 4};
    const uint32_t dp[4] = {1, 9, 3, 9};
    for (bool equal : {false, true}) {
        ShutdownLayerTree();
        ASSERT_EQ(InitLayerTree(64, 48), 0);
        LayerRecord* s = Image("s", 2, 2, 0u);
        LayerRecord* d = Image("d", 2, 2, 0u);
        std::memcpy(s->pixels, sp, 16);
        std::memcpy(d->pixels, dp, 16);
        // 32 keeps the pixels that differ and 33 the pixels that match; all other pixels become 0.
        ASSERT_EQ(Run(Call().S(0, "s").S(1, "d").N(equal ? 33 : 32, 1)), 0);
        for (int i = 0; i < 4; ++i) {
            const bool same = sp[i] == dp[i];
            // Pixels 0 and 2 match and pixels 1 and 3 differ, so each selector keeps a different
            // half.
            EXPECT_EQ(Px(d, i % 2, i / 2), same == equal ? sp[i] : 0u) << "equal=" << equal << " i=" << i;
        }
        EXPECT_EQ(d->hasAlpha, 1);
    }
}

TEST_F(LayerImageCmd, TrimToTheVisibleBox) {
    struct Case {
        int64_t a;
        int w, h;
    } cases[] = {{15, 1, 1}, {8 | 2, 10 - 5, 8 - 7}, {4 | 1, 6, 8}, {0, 10, 8}};
    // The cases show which edge each bit of A trims: 1 right, 2 left, 4 bottom, 8 top. The only
    // visible pixel is at (5, 7), so 8 | 2 leaves 5 × 1 and 4 | 1 leaves 6 × 8.
    for (const Case& c : cases) {
        ShutdownLayerTree();
        ASSERT_EQ(InitLayerTree(64, 48), 0);
        // Alpha is 0 everywhere except the pixel written next, whose alpha byte is 0x04.
        LayerRecord* a = Image("a", 10, 8, 0x00FFFFFFu);
        std::memcpy(a->pixels + (7 * 10 + 5) * 4, "\x01\x02\x03\x04", 4);
        Call call = Call().S(0, "a").N(34, 1);
        call.in.Arg(4, Code().L(c.a));
        ASSERT_EQ(Run(call), 0);
        EXPECT_EQ(a->width, c.w) << "A=" << c.a;
        EXPECT_EQ(a->height, c.h) << "A=" << c.a;
        // The visible pixel keeps its place relative to the moved edges.
        const int x = (c.a & 2) ? 0 : 5, y = (c.a & 8) ? 0 : 7;
        EXPECT_EQ(Px(a, x, y), 0x04030201u) << "A=" << c.a;
    }
    // Nothing visible: the picture stays.
    LayerRecord* e = Image("e", 3, 3, 0x00FFFFFFu);
    ASSERT_EQ(Run(Call().S(0, "e").N(34, 1)), 0);
    EXPECT_EQ(e->width, 3);
}

TEST_F(LayerImageCmd, Margins) {
    const Picture p = Noise(20, 4, 7);
    LayerRecord* a = Image("a", 20, 4, p);
    // -10, 0, 0, 0 removes the ten leftmost columns.
    ASSERT_EQ(Run(Call().S(0, "a").S(1, "cut").N(35, 1).N(7, -10).N(8, 0).N(9, 0).N(10, 0)), 0);
    LayerRecord* cut = Rec("cut");
    ASSERT_EQ(cut->width, 10);
    ASSERT_EQ(cut->height, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_EQ(Px(cut, x, y), At(p, 20, x + 10, y));
    EXPECT_EQ(cut->hasAlpha, a->hasAlpha);
    // Growing: transparent grey around the old picture.
    ASSERT_EQ(Run(Call().S(0, "a").N(35, 1).N(7, 2).N(8, 0).N(9, 0).N(10, 1)), 0);
    ASSERT_EQ(a->width, 22);
    ASSERT_EQ(a->height, 5);
    // The grown border is 0x00808080, grey at alpha 0.
    EXPECT_EQ(Px(a, 0, 0), 0x00808080u);
    EXPECT_EQ(Px(a, 21, 4), 0x00808080u);
    EXPECT_EQ(Px(a, 2, 0), At(p, 20, 0, 0));
    EXPECT_EQ(Px(a, 21, 3), At(p, 20, 19, 3));
    EXPECT_EQ(a->hasAlpha, 1);
    // Margins not given take the rectangle's defaults 0, 0, width - 1,
    // height - 1: a 17 x 13 picture with only the left margin 2 becomes
    // (2 + 17 + 16) x (0 + 13 + 12), the picture at (2, 0).
    const Picture q = Noise(17, 13, 9);
    LayerRecord* b = Image("b", 17, 13, q);
    ASSERT_EQ(Run(Call().S(0, "b").S(1, "padded").N(35, 1).N(7, 2)), 0);
    LayerRecord* padded = Rec("padded");
    ASSERT_EQ(padded->width, 35);
    ASSERT_EQ(padded->height, 25);
    EXPECT_EQ(Px(padded, 2, 0), At(q, 17, 0, 0));
    EXPECT_EQ(Px(padded, 18, 12), At(q, 17, 16, 12));
    EXPECT_EQ(Px(padded, 19, 12), 0x00808080u);
    EXPECT_EQ(Px(padded, 2, 13), 0x00808080u);
    EXPECT_EQ(b->width, 17);
    // Only the bottom margin: left and top stay 0, the right one is width - 1.
    ASSERT_EQ(Run(Call().S(0, "b").S(1, "padded").N(35, 1).N(10, -3)), 0);
    // Width is 0 + 17 + 16 = 33 and height is 0 + 13 - 3 = 10.
    EXPECT_EQ(padded->width, 33);
    EXPECT_EQ(padded->height, 10);
    EXPECT_EQ(Px(padded, 16, 9), At(q, 17, 16, 9));
    // A size of 0 or less: the message box, -1, and the script goes on.
    ClearReports();
    // Margins of -11 on both sides of the 22-wide picture leave 0 columns.
    EXPECT_EQ(Run(Call().S(0, "a").N(35, 1).N(7, -11).N(9, -11)), -1);
    EXPECT_EQ(BoxLog::count, 1);
    EXPECT_EQ(BoxLog::text, Sjis("リサイズ後のサイズが不正です。"));
    // The message box does not stop the run: g_run.stop stays 0, and a keeps its width of 22.
    EXPECT_EQ(g_run.stop, 0);
    EXPECT_EQ(a->width, 22);
}

TEST_F(LayerImageCmd, SwapExchangesNamesAndProperties) {
    LayerRecord* ra = Image("a", 2, 2, 0xFF0000FFu, 10);
    LayerRecord* rb = Image("b", 3, 3, 0xFF00FF00u, 20);
    ra->x = 5;
    rb->x = 7;
    ra->opacity = 100;
    rb->opacity = 200;
    NamedNode* na = Node("a");
    NamedNode* nb = Node("b");
    // Selector 55 exchanges the names, priorities and x positions of a and b.
    ASSERT_EQ(Run(Call().S(0, "a").S(1, "b").N(55, 1)), 0);
    EXPECT_EQ(Node("a"), nb);
    EXPECT_EQ(Node("b"), na);
    EXPECT_EQ(na->priority, 20);
    EXPECT_EQ(nb->priority, 10);
    EXPECT_EQ(ra->x, 7);
    EXPECT_EQ(rb->x, 5);
    EXPECT_EQ(ra->opacity, 100) << "55 leaves the other properties";
    // 56 exchanges them too (and the names back).
    ASSERT_EQ(Run(Call().S(0, "a").S(1, "b").N(56, 1)), 0);
    EXPECT_EQ(Node("a"), na);
    EXPECT_EQ(ra->opacity, 200);
    EXPECT_EQ(rb->opacity, 100);
    // Two folders: each full path finds the other layer.
    CreateGroupLayer("W0/f", 8, 8, 1);
    NamedNode* nc = CreateLayerNode("W0/f/c", false, 3);
    AttachNewRecord(nc);
    ASSERT_EQ(Run(Call().S(0, "a").S(1, "f/c").N(55, 1)), 0);
    // Across folders, the full path W0/f/c now finds a's old node, and "a" finds c's.
    EXPECT_EQ(FindLayerNode("W0/f/c", NodeKind::Leaf), na);
    EXPECT_EQ(Node("a"), nc);
    // A group never changes places with a layer inside it.
    ASSERT_EQ(Run(Call().S(0, "f/").S(1, "f/c").N(55, 1)), 0);
    EXPECT_EQ(FindLayerNode("W0/f/c", NodeKind::Leaf), na);
    // A window's root keeps its name.
    LayerOf(g_layers.w0)->windowRoot = 1;
    ASSERT_EQ(Run(Call().S(0, ":W0/").S(1, ":top").N(55, 1)), 0);
    EXPECT_EQ(g_layers.w0->name, "W0");
    EXPECT_NE(FindLayerNode("top", NodeKind::Leaf), nullptr);
}

TEST_F(LayerImageCmd, FarCoordinatesChangeNothing) {
    const Picture p = Noise(4, 4, 12);
    LayerRecord* a = Image("a", 4, 4, p);
    LayerRecord* d = Image("d", 4, 4, 0x11223344u);
    // The int64 extremes and ±2^62, used as positions and rectangle corners.
    const int64_t far[] = {INT64_MAX, INT64_MIN, int64_t{1} << 62, -(int64_t{1} << 62)};
    for (int64_t v : far) {
        SCOPED_TRACE(v);
        // A composite at a far position overlaps nothing, so all 16 pixels of d stay.
        ASSERT_EQ(Run(Call().S(0, "a").S(1, "d").N(29, 1).N(7, v).N(8, v)), 0);
        for (int i = 0; i < 16; ++i) ASSERT_EQ(Px(d, i % 4, i / 4), 0x11223344u);
        // A source rectangle far away: nothing to resample, nothing changes.
        ASSERT_EQ(Run(Call().S(0, "a").S(1, "d").N(19, 1).N(13, v).N(11, 4).N(12, 4)), 0);
        ASSERT_EQ(Px(d, 0, 0), 0x11223344u);
        // Margins that far are refused (message box, or out of memory).
        ClearReports();
        EXPECT_EQ(Run(Call().S(0, "a").N(35, 1).N(7, v).N(9, v)), -1);
        EXPECT_EQ(PixelsOf(a), p);
    }
}

TEST_F(LayerImageCmd, FontSlotStaysAndNoSelectorResetsIt) {
    Image("a", 4, 4, 0u);
    ASSERT_EQ(Run(Call().S(0, "a").N(51, 3)), 0);
    EXPECT_EQ(g_fonts.currentSlot, 3);
    ASSERT_EQ(Run(Call().S(0, "a")), 0);
    EXPECT_EQ(g_fonts.currentSlot, 0);
    // Text without parameter 6 yields without a report.
    ClearReports();
    EXPECT_EQ(Run(Call().S(0, "a").N(52, 1)), -1);
    EXPECT_EQ(Reported(), 0);
}

TEST_F(LayerImageCmd, GpuPasteCallsTheRendererAndAsksForARedraw) {
    LayerRecord* a = Image("a", 4, 4, 0u);
    // Static, so the captureless lambda below can record the source it is given.
    static LayerRecord* seen = nullptr;
    seen = nullptr;
    // The hook receives the source record; its second argument is not checked.
    g_imageOpHooks.gpuPaste = [](LayerRecord& s, LayerRecord*) { seen = &s; };
    ASSERT_EQ(Run(Call().S(0, "a").N(57, 1)), 0);
    EXPECT_EQ(seen, a);
    EXPECT_EQ(g_layerCommands.redrawRequest, 1);
}

TEST_F(LayerImageCmd, TextDrawsCharacterAfterCharacter) {
    if (!g_sys.glyph) GTEST_SKIP() << "no glyph rasteriser";
    InitFonts();
    g_fonts.slots[2].size = 16;
    g_fonts.slots[2].lineHeight = 16;
    LayerRecord* a = Image("a", 60, 20, 0u);
    LayerRecord* b = Image("b", 60, 20, 0u);
    // Two characters. The first, あ, takes two bytes in Shift JIS, so substr(0, 2) is that glyph
    // and substr(2) is A.
    const std::string text = Sjis("あA");
    // Slot 2 and text selector 52, with the text in 6 and the position (3, 2).
    ASSERT_EQ(Run(Call().S(0, "a").N(51, 2).N(52, 1).S(6, text).N(7, 3).N(8, 2)), 0);
    // The same two glyphs drawn by hand: the second one at the first's advance.
    const int adv = DrawGlyph(text.substr(0, 2), 2, 3, 2, 0, Node("b"));
    ASSERT_GT(adv, 0);
    DrawGlyph(text.substr(2), 2, 3 + adv, 2, 0, Node("b"));
    EXPECT_EQ(PixelsOf(a), PixelsOf(b));
    // The text must have drawn something; otherwise two blank pictures would pass.
    EXPECT_NE(PixelsOf(a), Picture(60 * 20 * 4, 0));
    EXPECT_EQ(g_fonts.currentSlot, 2);
}

}  // namespace
}  // namespace nv::test

// LOAD_DATA: round trips into variables and layers, the checks against the
// target, and damaged files (each refused with its report and nothing changed).
#include "save_test_util.h"

#include <random>

#include "base/textconv.h"

namespace nv::test {
namespace {

// Nine shapes, from a scalar up to eight dimensions, are each round-tripped as whole integer, real
// and text arrays through the file "shapes". Each round saves three variables and loads them into
// three freshly declared targets of the same shape. The slot advances by 3 per shape, so the nine
// shapes use slots 1 to 27.
TEST_F(SaveTest, WholeArraysOfEveryKindAndOneToEightDimensionsRoundTrip) {
    // The empty shape declares a scalar; the others hold 5, 6, 6, 8, 8, 6, 8 and 16 elements.
    const std::vector<std::vector<int64_t>> shapes = {
        {}, {5}, {2, 3}, {2, 1, 3}, {1, 2, 2, 2}, {2, 1, 2, 1, 2}, {1, 1, 2, 1, 1, 3}, {2, 2, 1, 1, 1, 1, 2},
        {2, 1, 2, 1, 2, 1, 2, 2}};
    // A fixed seed keeps the random values the same on every run.
    std::mt19937 rng(7);
    int slot = 1;
    for (const auto& dims : shapes) {
        DeclareInts(1000, dims);
        DeclareReals(1001, dims);
        DeclareTexts(1002, dims);
        // The element count is taken from the integer record alone because all three variables are
        // declared with the same dims.
        const size_t n = g_vars.records[1000].ints.size();
        for (size_t i = 0; i < n; ++i) {
            // Multiplying by -977 gives negative values and values past 32 bits, so a truncated
            // transfer would show up.
            g_vars.records[1000].ints[i] = static_cast<int64_t>(rng()) * -977 + static_cast<int64_t>(i);
            g_vars.records[1001].reals[i] = static_cast<double>(rng()) / 7.0 - 1e6;
            // Lengths run from 0 to 39, so some elements are empty strings.
            g_vars.records[1002].texts[i] = std::string(rng() % 40, static_cast<char>('a' + i % 26));
        }
        // These copies are the expected values, taken before any load can touch the records.
        auto ints = g_vars.records[1000].ints;
        auto reals = g_vars.records[1001].reals;
        auto texts = g_vars.records[1002].texts;
        for (uint16_t v : {1000, 1001, 1002}) {
            Code ref = Code{}.Ref(v);
            // v - 1000 gives each kind its own slot: the first shape uses 1, 2, 3 and the second
            // uses 4, 5, 6.
            ASSERT_EQ(0, Save("shapes", slot + (v - 1000), &ref));
        }
        DeclareInts(1010, dims);
        DeclareReals(1011, dims);
        // The text target is filled with "old", so a load that silently did nothing would fail the
        // comparison.
        DeclareTexts(1012, dims, "old");
        for (uint16_t v : {1010, 1011, 1012}) {
            Code ref = Code{}.Ref(v);
            // The dimension count is streamed into the failure message to tell which shape broke.
            ASSERT_EQ(0, Load("shapes", slot + (v - 1010), &ref)) << dims.size();
        }
        EXPECT_EQ(ints, g_vars.records[1010].ints) << dims.size();
        EXPECT_EQ(reals, g_vars.records[1011].reals) << dims.size();
        EXPECT_EQ(texts, g_vars.records[1012].texts) << dims.size();
        slot += 3;
    }
    // Zero means no numbered report was raised during any of the rounds.
    EXPECT_EQ(0, Reported());
}

// Single elements are saved, loaded into elements of other arrays or into a scalar, and every
// element that was not addressed is shown to keep its old value.
TEST_F(SaveTest, SingleElementsTransferBetweenElements) {
    DeclareInts(1000, {5});
    DeclareInts(1001, {10}, -1);
    DeclareTexts(1002, {4});
    DeclareTexts(1003, {2, 4}, "keep");
    DeclareReals(1004, {3});
    DeclareReals(1005, {});
    g_vars.records[1000].ints[3] = 123456789012345;
    const std::string big(20000, 'L');  // longer than any text buffer
    g_vars.records[1002].texts[1] = big;
    g_vars.records[1004].reals[2] = -0.125;

    // t addresses element {1, 2} of the 2 x 4 text array, which is flat index 1 * 4 + 2 = 6, the
    // one checked below.
    Code a3 = Code{}.Elem(1000, {3}), b7 = Code{}.Elem(1001, {7}), s1 = Code{}.Elem(1002, {1}),
         t = Code{}.Elem(1003, {1, 2}), r2 = Code{}.Elem(1004, {2}), q = Code{}.Ref(1005);
    // Slots 1 and 2 are saved with the file parameter left out, yet the loads below read them from
    // "elems".
    EXPECT_EQ(0, Save("", 1, &a3));
    EXPECT_EQ(0, Save("", 2, &s1));
    EXPECT_EQ(0, Save("elems", 3, &r2));
    EXPECT_EQ(0, Load("elems", 1, &b7));
    EXPECT_EQ(0, Load("elems", 2, &t));
    // An element saved from a real array loads into a whole scalar variable.
    EXPECT_EQ(0, Load("elems", 3, &q));
    EXPECT_EQ(0, Reported());
    // Only element 7 takes the saved integer; the other nine keep the fill of -1.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(i == 7 ? 123456789012345 : -1, GetInteger(1001, i)) << i;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(i == 6 ? big : "keep", g_vars.records[1003].texts[i]) << i;
    // -0.125 is exactly representable as a double, so an exact comparison is valid.
    EXPECT_EQ(-0.125, GetReal(1005, 0));
}

// The file "m" holds a 3 x 4 integer array in slot 1 and an integer scalar in slot 2. Every case
// loads into a target whose shape or kind disagrees and expects the command to fail, raise the
// listed report, and leave the target's values as they were.
TEST_F(SaveTest, ShapeAndKindMismatchesAreRefusedWithoutChanges) {
    DeclareInts(1000, {3, 4});
    DeclareInts(1001, {});
    for (int i = 0; i < 12; ++i) g_vars.records[1000].ints[i] = i;
    Code whole = Code{}.Ref(1000), scalar = Code{}.Ref(1001);
    ASSERT_EQ(0, Save("", 1, &whole));
    ASSERT_EQ(0, Save("m", 2, &scalar));

    struct Case {
        int variable;
        std::vector<int64_t> dims;
        uint8_t type;
        bool element;
        int slot;
        int code;
    } cases[] = {
        {1010, {4, 3}, kVarInteger, false, 1, 108090},
        {1011, {3, 5}, kVarInteger, false, 1, 108090},
        {1012, {12}, kVarInteger, false, 1, 108080},
        {1013, {3, 4, 1}, kVarInteger, false, 1, 108080},
        {1014, {3, 4}, kVarInteger, true, 1, 108080},   // a whole array into one element
        {1015, {3, 4}, kVarText, false, 1, 102120},
        {1016, {3, 4}, kVarReal, false, 1, 102120},
        {1017, {}, kVarText, false, 2, 102120},
    };
    for (const Case& c : cases) {
        ClearReports();
        // The fill values give every kind of target some nonempty content, so an unwanted write
        // would be visible.
        ASSERT_EQ(0, FillVariable(c.variable, c.type, c.dims, 42, 4.5, "t"));
        // This copy of the whole record is the reference for the check that nothing changed.
        VariableRecord before = g_vars.records[c.variable];
        Code ref = c.element ? Code{}.Elem(static_cast<uint16_t>(c.variable), {1, 1})
                             : Code{}.Ref(static_cast<uint16_t>(c.variable));
        EXPECT_EQ(-1, Load("m", c.slot, &ref)) << c.variable;
        EXPECT_EQ(c.code, Reported()) << c.variable;
        EXPECT_TRUE(g_run.stop);
        const VariableRecord& after = g_vars.records[c.variable];
        // All three value vectors are compared, so a write into the wrong kind of storage would
        // also be caught.
        EXPECT_TRUE(before.ints == after.ints && before.reals == after.reals && before.texts == after.texts)
            << c.variable;
    }
    // The kind report names the command that declares the target's kind.
    ClearReports();
    // A single format is installed for 102120 so that the report's wording, and not just its
    // number, can be checked.
    g_report.table = {{102120, "%s: not a %s variable"}};
    Code text = Code{}.Ref(1015);
    Load("m", 1, &text);
    EXPECT_EQ("CMD40: not a CMD75 variable", g_report.buffer);
}

// A 33 x 17 layer with non-default alpha flag, x and opacity is saved, then loaded over a 4 x 4
// layer under another name.
TEST_F(SaveTest, LayerLoadReplacesTheNodeWithStoredSizeAndPixels) {
    NamedNode* src = MakeLayer("pic", 33, 17, 3);
    LayerRecord* sr = LayerOf(src);
    sr->hasAlpha = 1;
    sr->x = 5;
    sr->opacity = 77;
    std::vector<uint8_t> pixels(sr->pixels, sr->pixels + sr->PictureBytes());
    // No variable is given, so the layer parameter alone selects what is saved.
    ASSERT_EQ(0, Save("lay", 1, nullptr, "pic"));

    NamedNode* dst = MakeLayer("other", 4, 4, 9);
    LayerOf(dst)->x = 100;
    LayerOf(dst)->visible = 0;
    // The child count is taken now to show that the load replaces the node rather than adding a
    // sibling.
    const int childrenBefore = g_layers.w0->childCount;
    ASSERT_EQ(0, Load("lay", 1, nullptr, "other"));
    ASSERT_EQ(0, Reported());

    NamedNode* now = FindLayerNode("W0/other", NodeKind::Leaf);
    ASSERT_NE(nullptr, now);
    // The loaded node has priority 1, while MakeLayer created both layers with priority 5.
    EXPECT_EQ(1, now->priority);
    EXPECT_EQ(childrenBefore, g_layers.w0->childCount);
    const LayerRecord* r = LayerOf(now);
    EXPECT_EQ(33, r->width);
    EXPECT_EQ(17, r->height);
    EXPECT_EQ(pixels, std::vector<uint8_t>(r->pixels, r->pixels + r->PictureBytes()));
    // The buffer may be larger than the picture needs, so only a lower bound is checked.
    EXPECT_GE(r->pixelBytes, LayerPixelBytes(33, 17));
    // Only the size and pixels come back; everything else is a fresh record.
    EXPECT_EQ(0, r->x);
    // Opacity is 256, neither the saved 77 nor anything from the replaced node, and visible is
    // back to 1 although the old node had 0.
    EXPECT_EQ(256, r->opacity);
    EXPECT_EQ(1, r->visible);
    EXPECT_EQ(1, r->refCount);
    EXPECT_TRUE(LayerOf(g_layers.w0)->dirty);
    // Priority 1 puts it before the priority-5 sibling.
    EXPECT_EQ(now, g_layers.w0->firstChild);

    // A missing layer and a missing folder are reported and load nothing.
    ClearReports();
    // A name with no matching layer raises 101250.
    EXPECT_EQ(-1, Load("lay", 1, nullptr, "nothing"));
    EXPECT_EQ(101250, Reported());
    ClearReports();
    EXPECT_EQ(-1, Load("lay", 1, nullptr, "no/such"));
    EXPECT_EQ(2, g_report.reportCount);  // the folder (100230), then the layer
    // The code checked is the layer's, the second of the two reports.
    EXPECT_EQ(101250, Reported());
    EXPECT_TRUE(g_run.stop);
}

// Slot 1 holds a layer record and slot 2 a variable record. Each is loaded into the other kind of
// target, then an empty slot and a missing file are loaded, and each case has its own report
// number.
TEST_F(SaveTest, RecordKindMustMatchTheTarget) {
    MakeLayer("pic", 2, 2, 1);
    DeclareInts(1000, {});
    Code v = Code{}.Ref(1000);
    ASSERT_EQ(0, Save("", 1, nullptr, "pic"));
    ASSERT_EQ(0, Save("k", 2, &v));
    EXPECT_EQ(-1, Load("k", 1, &v));
    EXPECT_EQ(108050, Reported());
    ClearReports();
    EXPECT_EQ(-1, Load("k", 2, nullptr, "pic"));
    EXPECT_EQ(108100, Reported());
    ClearReports();
    EXPECT_EQ(-1, Load("k", 3, &v));
    EXPECT_EQ(102110, Reported());
    ClearReports();
    EXPECT_EQ(-1, Load("absent", 1, &v));
    EXPECT_EQ(102100, Reported());
}

// Damaged files: a good file with one field changed.
TEST_F(SaveTest, DamagedFilesAreRefusedWithoutChangingTheTarget) {
    // This payload is kind 1 at offset 0, one dimension at 4, extent 3 at 8, D = 24 at 12, and the
    // three values from 16.
    const std::vector<uint8_t> intPayload = IntArrayPayload({3}, {7, 8, 9});
    ExpectedFile base;
    base.Write({{1, ExpectedBody(0, intPayload)}});
    const std::vector<uint8_t> good = base.Bytes();
    const size_t rec = 4112;  // the only record

    // Each damaged file starts as a copy of the good one with a single change applied.
    auto with = [&](auto change) {
        std::vector<uint8_t> f = good;
        change(f);
        return f;
    };
    // Writes v little-endian into existing bytes, unlike Le32, which appends.
    auto set32 = [](std::vector<uint8_t>& f, size_t at, int64_t v) {
        for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
    };
    // Rebuilds a whole file around an altered payload, so C and U stay consistent and only the
    // payload content is wrong.
    auto recordWith = [&](const std::vector<uint8_t>& payload) {
        ExpectedFile e;
        e.Write({{1, ExpectedBody(0, payload)}});
        return e.Bytes();
    };
    std::vector<uint8_t> nine = intPayload;
    // These writes change the dimension count, D, the kind and the extent at the payload offsets
    // listed above.
    set32(nine, 4, 9);
    std::vector<uint8_t> shortD = intPayload;
    set32(shortD, 12, 16);
    std::vector<uint8_t> hugeD = intPayload;
    set32(hugeD, 12, 40000001);
    std::vector<uint8_t> badKind = intPayload;
    set32(badKind, 0, 7);
    std::vector<uint8_t> negCount = intPayload;
    set32(negCount, 4, -1);
    std::vector<uint8_t> negDim = intPayload;
    set32(negDim, 8, -3);
    std::vector<uint8_t> stringsOver = TextPayload({3}, {"a", "b", "c"});
    // Each string takes 4 + 1 = 5 bytes from offset 16, so the third string's length field is at
    // 26.
    set32(stringsOver, 16 + 5 + 5, 1000);  // the third string claims 1000 bytes
    // An extent of 65536 is declared while only three values follow.
    std::vector<uint8_t> hugeDims = IntArrayPayload({65536}, {1, 2, 3});
    std::vector<uint8_t> extraByte = intPayload;
    extraByte.push_back(0);

    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int code;         // numbered report, or 0 for the "Load Error." box
        uint8_t target;   // kind of the target variable
    } cases[] = {
        {"empty", {}, 108030, kVarInteger},
        {"magic", with([](auto& f) { f[0] = 'X'; }), 108030, kVarInteger},
        {"version", with([&](auto& f) { set32(f, 4, 311); }), 108040, kVarInteger},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 16), 108030, kVarInteger},
        {"index cut", std::vector<uint8_t>(good.begin(), good.begin() + 2000), 108030, kVarInteger},
        {"record cut", std::vector<uint8_t>(good.begin(), good.end() - 1), 0, kVarInteger},
        {"entry past end", with([&](auto& f) { set32(f, 16, 1 << 30); }), 0, kVarInteger},
        {"entry negative", with([&](auto& f) { set32(f, 16, -5); }), 0, kVarInteger},
        {"entry in index", with([&](auto& f) { set32(f, 16, 20); }), 0, kVarInteger},
        {"other slot's record", with([&](auto& f) { set32(f, rec, 2); }), 0, kVarInteger},
        {"C negative", with([&](auto& f) { set32(f, rec + 8, -1); }), 0, kVarInteger},
        {"C past end", with([&](auto& f) { set32(f, rec + 8, 0x7fffffff); }), 0, kVarInteger},
        {"U negative", with([&](auto& f) { set32(f, rec + 12, -100); }), 0, kVarInteger},
        {"U huge", with([&](auto& f) { set32(f, rec + 12, 0x7fffffff); }), 0, kVarInteger},
        {"U one more", with([&](auto& f) { set32(f, rec + 12, intPayload.size() + 1); }), 0, kVarInteger},
        {"U one less", with([&](auto& f) { set32(f, rec + 12, intPayload.size() - 1); }), 0, kVarInteger},
        {"stream garbage", with([&](auto& f) { f[rec + 18] ^= 0x55; f[rec + 19] ^= 0xFF; }), 0, kVarInteger},
        {"nine dimensions", recordWith(nine), 900000, kVarInteger},
        {"negative dimension count", recordWith(negCount), 900000, kVarInteger},
        {"negative dimension", recordWith(negDim), 108090, kVarInteger},
        {"unknown kind", recordWith(badKind), 900000, kVarInteger},
        {"D above the limit", recordWith(hugeD), 108070, kVarInteger},
        {"D too short", recordWith(shortD), 0, kVarInteger},
        {"trailing byte", recordWith(extraByte), 0, kVarInteger},
        {"dimension of 65536", recordWith(hugeDims), 108090, kVarInteger},
        {"string past D", recordWith(stringsOver), 0, kVarText},
    };
    // The save folder is created here because the file stream does not create missing directories.
    std::filesystem::create_directories(folder + "/save");
    for (const Case& c : cases) {
        ClearReports();
        g_headless.boxLog.clear();
        WriteBytes(SavePathOf("bad.sd"), c.file);
        // The target is refilled every round with three elements of 5, so the comparison always
        // starts from the same values.
        ASSERT_EQ(0, FillVariable(1000, c.target, std::vector<int64_t>{3}, 5, 0, "x"));
        VariableRecord before = g_vars.records[1000];
        Code ref = Code{}.Ref(1000);
        EXPECT_EQ(-1, Load("bad", 1, &ref)) << c.what;
        // Header-level faults and payload-field faults raise numbered reports, while the other
        // faults raise no report and show the "Load Error." box instead.
        if (c.code) {
            EXPECT_EQ(c.code, Reported()) << c.what;
        } else {
            EXPECT_EQ(0, Reported()) << c.what;
            EXPECT_EQ("|Load Error.|ok", LastBox()) << c.what;
        }
        const VariableRecord& after = g_vars.records[1000];
        // Only ints and texts are compared because the targets are only integer or text variables.
        EXPECT_TRUE(before.ints == after.ints && before.texts == after.texts) << c.what;
    }
    // The untouched file loads.
    ClearReports();
    // The unchanged file loads, showing that each earlier failure came from its one change.
    WriteBytes(SavePathOf("bad.sd"), good);
    // 1000 is redeclared as integers because the last case left it a text variable.
    DeclareInts(1000, {3});
    Code ref = Code{}.Ref(1000);
    EXPECT_EQ(0, Load("bad", 1, &ref));
    EXPECT_EQ((std::vector<int64_t>{7, 8, 9}), g_vars.records[1000].ints);
}

// Layer records whose size block, dimensions or pixel data are damaged fail to load and leave the
// existing layer node and its width untouched.
TEST_F(SaveTest, DamagedLayerRecordsLeaveTheLayer) {
    NamedNode* keep = MakeLayer("keep", 3, 2, 4);
    // The payload is the block size, then P, then a 1536-byte block with width at 112 and height
    // at 116, then the given number of 0x80 pixel bytes.
    auto layerPayload = [](int32_t blockSize, int32_t w, int32_t h, int32_t p, size_t pixels) {
        std::vector<uint8_t> pl;
        Le32(pl, blockSize);
        Le32(pl, p);
        std::vector<uint8_t> block(1536, 0);
        for (int i = 0; i < 4; ++i) block[112 + i] = static_cast<uint8_t>(static_cast<uint32_t>(w) >> (8 * i));
        for (int i = 0; i < 4; ++i) block[116 + i] = static_cast<uint8_t>(static_cast<uint32_t>(h) >> (8 * i));
        pl.insert(pl.end(), block.begin(), block.end());
        pl.resize(pl.size() + pixels, 0x80);
        return pl;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> payload;
        int code;
    } cases[] = {
        {"block size", layerPayload(1535, 2, 2, 16, 16), 108110},
        {"zero width", layerPayload(1536, 0, 2, 0, 0), 0},
        {"P disagrees", layerPayload(1536, 2, 2, 12, 12), 0},
        {"pixels short", layerPayload(1536, 2, 2, 16, 15), 0},
        {"overflowing size", layerPayload(1536, 0x40000000, 0x40000000, 0, 0), 0},
        {"beyond the layer limit", layerPayload(1536, 32768, 32768, 0, 0), 0},
    };
    std::filesystem::create_directories(folder + "/save");
    for (const Case& c : cases) {
        ClearReports();
        g_headless.boxLog.clear();
        ExpectedFile e;
        // The body's kind byte is 1 here, against 0 for the variable records in the previous test.
        e.Write({{3, ExpectedBody(1, c.payload)}});
        WriteBytes(SavePathOf("lay.sd"), e.Bytes());
        EXPECT_EQ(-1, Load("lay", 3, nullptr, "keep")) << c.what;
        if (c.code) EXPECT_EQ(c.code, Reported()) << c.what;
        else EXPECT_EQ("|Load Error.|ok", LastBox()) << c.what;
        // The same node pointer is still found under its name, so the failed load did not replace
        // it.
        EXPECT_EQ(keep, FindLayerNode("W0/keep", NodeKind::Leaf)) << c.what;
        EXPECT_EQ(3, LayerOf(keep)->width);
    }
}

TEST_F(SaveTest, MessageTextsAreTheSystemsOwn) {
    // The message constant must equal the Shift-JIS form of this UTF-8 text.
    EXPECT_EQ(Utf8ToSjis("[Load]メモリ不足エラーです。").value(), std::string(kLoadMemoryText));
}

}  // namespace
}  // namespace nv::test

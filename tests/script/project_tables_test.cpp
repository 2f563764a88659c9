/*
 * Checks the parsers for the project header, script source list, configuration and label table.
 * The images are either built byte by byte with ByteWriter or made by the compiled-format label
 * writer, and the failure cases then damage them with StoreU32 or truncation. A parse returns 0,
 * or -1 after a report. The fixture clears reports and the stop flag around each test and silences
 * report output, so a test can read the last report code, the file name in the report text and
 * g_run.stop. Several failing cases also check that the output struct keeps what it held before.
 * LoadProjectConfig is run from in-memory project files into g_project.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/zutil.h"
#include "compiled/label_table.h"
#include "core/report.h"
#include "core/run_flags.h"
#include "resource/file_access.h"
#include "script/labels.h"
#include "script/project_tables.h"

namespace nv {
namespace {

// Every test starts with no reports and a clear stop flag, and keeps reports
// off stderr.
class ProjectTablesTest : public ::testing::Test {
protected:
    static void Quiet(int, const std::string&) {}
    void SetUp() override {
        ResetReports();
        g_run = {};
        g_report.present = &Quiet;
    }
    // Resets the file paths, file sources and g_project as well, since LoadProjectConfig changes
    // them, then removes the quiet presenter.
    void TearDown() override {
        g_files = FileAccessPaths{};
        g_fileSources = ProjectFileSources{};
        g_project = {};
        ResetReports();
        g_report.present = nullptr;
        g_run = {};
    }
    // The code of the last report, or 0 when nothing was reported.
    static int Reported() { return g_report.reportCount ? g_report.lastCode : 0; }
};

// ---- project header ------------------------------------------------------
// The header, source list and configuration images are laid out by hand, apart
// from the compiled-format writers: the parsers meet records no writer makes
// (indices out of order, counts that disagree, cut fields).

std::vector<uint8_t> Header(uint32_t version, uint32_t highestVar, uint32_t count) {
    // Lays out 16 bytes: four zero bytes, then version, highest variable and project count, each
    // as a 32-bit value.
    ByteWriter w;
    w.zeros(4);
    w.u32(version);
    w.u32(highestVar);
    w.u32(count);
    return w.out;
}

TEST_F(ProjectTablesTest, HeaderOfVersion470IsRead) {
    ProjectHeader h;
    // Version 470 is accepted, and the other two fields come back as written.
    ASSERT_EQ(0, ParseProjectHeader(Header(470, 1999, 42), &h));
    EXPECT_EQ(470u, h.version);
    EXPECT_EQ(1999u, h.highestVariable);
    EXPECT_EQ(42u, h.projectCount);
    EXPECT_EQ(0, Reported());
}

TEST_F(ProjectTablesTest, HeaderOfAnotherVersionStopsWith105000) {
    // Tries the versions on either side of 470, and zero.
    for (uint32_t version : {469u, 471u, 0u}) {
        ResetReports();
        g_run = {};
        // Filled beforehand so a refused header can be seen to leave it unchanged.
        ProjectHeader h{1, 2, 3};
        EXPECT_EQ(-1, ParseProjectHeader(Header(version, 10, 0), &h)) << version;
        EXPECT_EQ(105000, Reported());
        EXPECT_EQ(1, g_run.stop);
        EXPECT_EQ(1u, h.version) << "left unchanged";
    }
}

TEST_F(ProjectTablesTest, TruncatedHeaderIsReportedAsUnreadable) {
    auto image = Header(470, 10, 0);
    // One byte short of the 16-byte header.
    image.pop_back();
    ProjectHeader h;
    EXPECT_EQ(-1, ParseProjectHeader(image, &h));
    EXPECT_EQ(104010, Reported());
    // The report text names the header's file.
    EXPECT_NE(std::string::npos, g_report.buffer.find("nvbin\\nvt.nbn"));
    EXPECT_EQ(1, g_run.stop);
}

// ---- script source list --------------------------------------------------

struct SourceRecord {
    uint32_t index;
    std::string name;
};

std::vector<uint8_t> SourceList(uint32_t count, const std::vector<SourceRecord>& records) {
    // Lays out eight zero bytes and the count, then for each record its index, name length, name
    // bytes and 16 zero bytes; {2, "c.nvs"} takes 4 + 4 + 5 + 16 = 29 bytes.
    ByteWriter w;
    w.zeros(8);
    w.u32(count);
    for (const auto& rec : records) {
        w.u32(rec.index);
        w.u32(static_cast<uint32_t>(rec.name.size()));
        w.bytes(rec.name);
        w.zeros(16);
    }
    return w.out;
}

TEST_F(ProjectTablesTest, SourceListIsIndexedByFileIndexNotRecordOrder) {
    ScriptList list;
    // The records arrive out of index order and one name is empty; each name lands in the slot its
    // index gives.
    ASSERT_EQ(0, ParseScriptList(SourceList(3, {{2, "c.nvs"}, {0, "main.nvs"}, {1, ""}}), &list));
    ASSERT_EQ(3u, list.names.size());
    EXPECT_EQ("main.nvs", list.names[0]);
    EXPECT_EQ("", list.names[1]);
    EXPECT_EQ("c.nvs", list.names[2]);

    // A zero count gives an empty list and replaces the three names parsed before.
    ASSERT_EQ(0, ParseScriptList(SourceList(0, {}), &list));
    EXPECT_TRUE(list.names.empty());
}

TEST_F(ProjectTablesTest, SourceListFileIndexOnePastTheEndStopsWith901030) {
    ScriptList list;
    list.names = {"kept"};
    // With count 2 only indices 0 and 1 are valid, so 2 is one past the end; the earlier list must
    // survive the refusal.
    EXPECT_EQ(-1, ParseScriptList(SourceList(2, {{0, "a"}, {2, "b"}}), &list));
    EXPECT_EQ(901030, Reported());
    EXPECT_EQ(1, g_run.stop);
    ASSERT_EQ(1u, list.names.size());
    EXPECT_EQ("kept", list.names[0]);
}

TEST_F(ProjectTablesTest, MalformedSourceListsAreReportedAsUnreadable) {
    auto good = SourceList(2, {{0, "first.nvs"}, {1, "second.nvs"}});
    std::vector<std::vector<uint8_t>> bad;
    // Ten bytes end inside the count, which occupies bytes 8 to 11.
    bad.push_back(std::vector<uint8_t>(good.begin(), good.begin() + 10));  // no count
    bad.push_back(std::vector<uint8_t>(good.begin(), good.end() - 1));     // reserved bytes cut
    bad.push_back(SourceList(3, {{0, "a"}, {1, "b"}}));                     // count beyond records
    // A count no image could hold must be refused with the same report as a short image.
    bad.push_back(SourceList(0xFFFFFFFFu, {{0, "a"}}));                     // absurd count
    {
        auto longName = good;
        // Offset 16 is the first record's name length: eight header bytes, then the four-byte
        // count, then the four-byte index.
        StoreU32(longName.data() + 16, 0xFFFFFFF0u);  // first name length beyond the file
        bad.push_back(longName);
    }
    for (size_t i = 0; i < bad.size(); ++i) {
        ResetReports();
        ScriptList list;
        EXPECT_EQ(-1, ParseScriptList(bad[i], &list)) << "case " << i;
        EXPECT_EQ(104010, Reported()) << "case " << i;
        EXPECT_NE(std::string::npos, g_report.buffer.find("nvbin\\nvt_list.nbn")) << "case " << i;
    }
}

// ---- project configuration -----------------------------------------------

struct ConfigFields {
    // The defaults pass every range check, so each test changes only the fields it probes; eight
    // image bytes and four sound bytes are written, and the parsed configuration keeps four image
    // entries.
    uint32_t width = 800, height = 600, show = 1;
    std::array<uint8_t, 8> images{2, 1, 3, 4, 0, 0, 0, 0};
    std::array<uint8_t, 4> sounds{1, 2, 0, 0};
    uint32_t frameThread = 0, debug = 1, sound = 1, frame = 1, resizable = 0;
    std::string title = "Game";
};

std::vector<uint8_t> Config(const ConfigFields& f) {
    // Lays out 16 zero bytes; width, height and show; the eight image and four sound bytes; five
    // 32-bit flags; four zero bytes; then a 16-bit title length and the title. The default title
    // "Game" makes 70 bytes in all.
    ByteWriter w;
    w.zeros(16);
    w.u32(f.width);
    w.u32(f.height);
    w.u32(f.show);
    w.bytes(std::span<const uint8_t>(f.images));
    w.bytes(std::span<const uint8_t>(f.sounds));
    w.u32(f.frameThread);
    w.u32(f.debug);
    w.u32(f.sound);
    w.u32(f.frame);
    w.u32(f.resizable);
    w.zeros(4);
    w.u16(static_cast<uint16_t>(f.title.size()));
    w.bytes(f.title);
    return w.out;
}

constexpr DesktopSize kDesktop{1920, 1080};

TEST_F(ProjectTablesTest, ConfigFieldsAreReadAndTextureSizesDerived) {
    ConfigFields f;
    f.width = 1280;
    f.height = 720;
    f.title = "\x83\x51\x81\x5b\x83\x80";  // Shift-JIS bytes are kept as they are
    ProjectConfig c;
    ASSERT_EQ(0, ParseProjectConfig(Config(f), kDesktop, &c));
    EXPECT_EQ(1280u, c.width);
    EXPECT_EQ(720u, c.height);
    EXPECT_EQ(0, c.desktopSize);
    EXPECT_EQ(1, c.showAtFirstFrame);
    EXPECT_EQ((std::array<uint8_t, 4>{2, 1, 3, 4}), c.imageExtOrder);
    EXPECT_EQ((std::array<uint8_t, 4>{1, 2, 0, 0}), c.soundExtOrder);
    EXPECT_EQ(0, c.frameThread);
    EXPECT_EQ(1, c.debugMode);
    EXPECT_EQ(1, c.soundEnabled);
    EXPECT_EQ(1, c.windowFrame);
    EXPECT_EQ(0, c.resizable);
    EXPECT_EQ(f.title, c.title);
    // Each texture side is the smallest power of two that holds the side: 1280 gives 2048 and 720
    // gives 1024.
    EXPECT_EQ(2048u, c.textureWidth);
    EXPECT_EQ(1024u, c.textureHeight);
    EXPECT_EQ(0, Reported());
}

TEST_F(ProjectTablesTest, TextureWorkSizeIsTheSmallestPowerThatHoldsTheSide) {
    // Sides up to 256, zero included, get 256, and the size stops at 4096, so 8192 also gets 4096.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, 256},     {16, 256},    {256, 256},   {257, 512},   {512, 512},
        {513, 1024},  {1024, 1024}, {1025, 2048}, {2048, 2048}, {2049, 4096},
        {4096, 4096}, {8192, 4096},
    };
    for (auto [side, size] : cases) EXPECT_EQ(size, TextureWorkSize(side)) << side;
}

TEST_F(ProjectTablesTest, ConfigZeroByZeroTakesTheDesktopSize) {
    ConfigFields f;
    f.width = 0;
    // Only both sides at zero select the desktop size; its height of 1080 then needs a texture
    // height of 2048.
    f.height = 0;
    ProjectConfig c;
    ASSERT_EQ(0, ParseProjectConfig(Config(f), kDesktop, &c));
    EXPECT_EQ(1920u, c.width);
    EXPECT_EQ(1080u, c.height);
    EXPECT_EQ(1, c.desktopSize);
    EXPECT_EQ(2048u, c.textureWidth);
    EXPECT_EQ(2048u, c.textureHeight);
}

TEST_F(ProjectTablesTest, ConfigScreenSizeAndFrameThreadRangesStopWith901020) {
    struct Case {
        uint32_t width, height, frameThread;
        bool ok;
    };
    // Accepted widths run 128..8192, heights 16..8192 and frame thread 0 or 1; a single zero side
    // is refused rather than taking the desktop.
    const Case cases[] = {
        {128, 16, 0, true},      {8192, 8192, 1, true},  {127, 600, 0, false},
        {800, 15, 0, false},     {8193, 600, 0, false},  {800, 8193, 0, false},
        {0, 600, 0, false},      {800, 0, 0, false},     {800, 600, 2, false},
        {800, 600, 0xFFFFFFFFu, false},
    };
    for (const Case& k : cases) {
        ResetReports();
        g_run = {};
        ConfigFields f;
        f.width = k.width;
        f.height = k.height;
        f.frameThread = k.frameThread;
        ProjectConfig c;
        // Set beforehand so a refused configuration can be seen to write nothing, not even the
        // title.
        c.title = "unchanged";
        int rc = ParseProjectConfig(Config(f), kDesktop, &c);
        SCOPED_TRACE(testing::Message() << k.width << "x" << k.height << " thread " << k.frameThread);
        if (k.ok) {
            EXPECT_EQ(0, rc);
            EXPECT_EQ(k.width, c.width);
            EXPECT_EQ(k.frameThread, c.frameThread);
        } else {
            EXPECT_EQ(-1, rc);
            EXPECT_EQ(901020, Reported());
            EXPECT_EQ(1, g_run.stop);
            EXPECT_EQ("unchanged", c.title);
        }
    }
}

TEST_F(ProjectTablesTest, ConfigTitleOf128BytesIsAcceptedAnd129StopsWith901000) {
    ConfigFields f;
    ProjectConfig c;
    // The title length field is 16 bits, so 129 still fits in the image; the 128-byte limit comes
    // from the parser.
    f.title = std::string(128, 'T');
    ASSERT_EQ(0, ParseProjectConfig(Config(f), kDesktop, &c));
    EXPECT_EQ(f.title, c.title);
    EXPECT_EQ(0, Reported());

    f.title = std::string(129, 'T');
    EXPECT_EQ(-1, ParseProjectConfig(Config(f), kDesktop, &c));
    EXPECT_EQ(901000, Reported());
    EXPECT_EQ(1, g_run.stop);
}

TEST_F(ProjectTablesTest, ConfigEmptyTitleBecomesASpace) {
    ConfigFields f;
    f.title = "";
    ProjectConfig c;
    ASSERT_EQ(0, ParseProjectConfig(Config(f), kDesktop, &c));
    EXPECT_EQ(" ", c.title);
}

TEST_F(ProjectTablesTest, TruncatedConfigIsReportedAsUnreadable) {
    auto image = Config({});
    // With the 70-byte default image, 40 bytes end right after the sound bytes, 65 ends inside the
    // title length and 69 drops the last title byte.
    for (size_t keep : {size_t{0}, size_t{40}, size_t{65}, image.size() - 1}) {
        ResetReports();
        ProjectConfig c;
        EXPECT_EQ(-1, ParseProjectConfig(std::span(image).first(keep), kDesktop, &c)) << keep;
        EXPECT_EQ(104010, Reported()) << keep;
        EXPECT_NE(std::string::npos, g_report.buffer.find("nvbin\\nvcfg.nbn")) << keep;
    }
}

TEST_F(ProjectTablesTest, LoadProjectConfigReadsTheProjectFile) {
    // The configuration is served from memory under its project path, and LoadProjectConfig stores
    // the result in g_project.config.
    g_fileSources = ProjectFileSources{};
    ConfigFields f;
    f.title = "Loaded";
    g_fileSources.memoryFiles.push_back({"nvbin\\nvcfg.nbn", Config(f)});
    g_project.config = {};
    ASSERT_EQ(0, LoadProjectConfig(kDesktop));
    EXPECT_EQ("Loaded", g_project.config.title);
    EXPECT_EQ(800u, g_project.config.width);

    g_fileSources.memoryFiles.clear();
    // With no memory file and a game folder that does not exist, the file can't be opened and
    // report 104060 follows.
    g_files.gameFolder = "/nonexistent-nvrt-game-folder";
    EXPECT_EQ(-1, LoadProjectConfig(kDesktop));
    EXPECT_EQ(104060, Reported());
    EXPECT_EQ("Loaded", g_project.config.title) << "a failed load keeps the last configuration";
}

// ---- label table ---------------------------------------------------------

struct TestLabel {
    std::string name;
    uint32_t instruction = 0;
    uint16_t file = 0;
    uint8_t ifDepth = 0, loopDepth = 0;
    uint32_t hash = 0;  // 0: the CRC-32 of the name
};

// A label file as the compiler writes it (the compiled-format writer):
// records sorted by hash, each bucket entry the first label of its top hash
// byte (empty buckets point at the next non-empty one).
std::vector<uint8_t> Labels(const std::vector<TestLabel>& labels) {
    // The hashes go to the writer separately from the names, so a test can store a label under
    // another name's hash.
    std::vector<compiled::LabelDef> defs;
    std::vector<uint32_t> hashes;
    for (const auto& l : labels) {
        defs.push_back({l.name, l.instruction, l.file, l.ifDepth, l.loopDepth});
        hashes.push_back(l.hash != 0 ? l.hash : Crc32(l.name));
    }
    return compiled::WriteLabelTable(defs, hashes);
}

TEST_F(ProjectTablesTest, LabelsAreFoundWithTheirPlaceAndDepths) {
    LabelTable t;
    ASSERT_EQ(0, ParseLabelTable(Labels({{"SYSTEM_START", 7, 0, 0, 0},
                                         {"sub_loop", 1234, 3, 2, 1},
                                         {"\x83\x89\x83\x78\x83\x8b", 99, 65535, 255, 254}}),
                                 &t));
    ASSERT_EQ(3u, t.labels.size());
    // FindLabel returns the label's index in t.labels, or -1 when it is not found.
    int i = FindLabel(t, "sub_loop");
    ASSERT_GE(i, 0);
    EXPECT_EQ("sub_loop", t.labels[i].name);
    EXPECT_EQ(1234u, t.labels[i].instruction);
    EXPECT_EQ(3u, t.labels[i].file);
    EXPECT_EQ(2u, t.labels[i].ifDepth);
    EXPECT_EQ(1u, t.labels[i].loopDepth);

    i = FindLabel(t, "\x83\x89\x83\x78\x83\x8b");
    ASSERT_GE(i, 0);
    EXPECT_EQ(65535u, t.labels[i].file);
    EXPECT_EQ(255u, t.labels[i].ifDepth);
    EXPECT_EQ(254u, t.labels[i].loopDepth);

    EXPECT_GE(FindLabel(t, "SYSTEM_START"), 0);
    // A prefix of a stored name and the empty name both miss.
    EXPECT_EQ(-1, FindLabel(t, "SYSTEM_STAR"));
    EXPECT_EQ(-1, FindLabel(t, ""));
}

TEST_F(ProjectTablesTest, LabelsDifferingOnlyInCaseAreDifferentLabels) {
    LabelTable t;
    // The lookup compares names byte for byte, so three spellings that differ only in case are
    // three labels.
    ASSERT_EQ(0, ParseLabelTable(Labels({{"Start", 1}, {"START", 2}, {"start", 3}}), &t));
    const std::pair<const char*, uint32_t> cases[] = {{"Start", 1}, {"START", 2}, {"start", 3}};
    for (auto [name, instruction] : cases) {
        int i = FindLabel(t, name);
        ASSERT_GE(i, 0) << name;
        EXPECT_EQ(instruction, t.labels[i].instruction) << name;
    }
    EXPECT_EQ(-1, FindLabel(t, "sTART"));
}

TEST_F(ProjectTablesTest, LookupUsesTheBucketsAndScansPastTheBucketEnd) {
    // Enough labels to fill many buckets; every one is found at its own index.
    std::vector<TestLabel> entries;
    // Six hundred names spread over many top hash bytes; each label's instruction equals its
    // number, so a found label can be checked.
    for (uint32_t i = 0; i < 600; ++i) entries.push_back({"L" + std::to_string(i), i});
    LabelTable t;
    ASSERT_EQ(0, ParseLabelTable(Labels(entries), &t));
    EXPECT_EQ(0u, t.bucket[0]);
    for (uint32_t i = 0; i < 600; ++i) {
        std::string name = "L" + std::to_string(i);
        int at = FindLabel(t, name);
        ASSERT_GE(at, 0) << name;
        EXPECT_EQ(i, t.labels[at].instruction);
        // The lookup starts at the bucket of the hash's top byte.
        EXPECT_LE(t.bucket[Crc32(name) >> 24], static_cast<uint32_t>(at));
    }

    // A bucket entry that starts too early still finds the label further up.
    auto image = Labels({{"alpha", 1}, {"beta", 2}, {"gamma", 3}});
    // The bucket table starts at offset 12 with one four-byte entry per top hash byte, so gamma's
    // entry lies at 12 + 4 × top, e.g. 524 for top byte 128.
    uint32_t top = Crc32(std::string_view("gamma")) >> 24;
    StoreU32(image.data() + 12 + 4 * top, 0);
    ASSERT_EQ(0, ParseLabelTable(image, &t));
    int at = FindLabel(t, "gamma");
    ASSERT_GE(at, 0);
    EXPECT_EQ(3u, t.labels[at].instruction);

    // The scan starts at the bucket: one that points past the label misses it.
    StoreU32(image.data() + 12 + 4 * top, 3);
    // Three equals the label count here and is accepted, unlike the 3 given to a two-label table
    // further down.
    ASSERT_EQ(0, ParseLabelTable(image, &t));
    EXPECT_EQ(-1, FindLabel(t, "gamma"));
}

TEST_F(ProjectTablesTest, SameHashDifferentBytesIsNotFound) {
    // A label stored with the hash of another name: only the full-name
    // comparison tells them apart.
    LabelTable t;
    // The stored hash is probe's, so the lookup reaches this record and must reject it on the name
    // alone.
    ASSERT_EQ(0, ParseLabelTable(Labels({{"real", 5, 0, 0, 0, Crc32(std::string_view("probe"))}}), &t));
    EXPECT_EQ(-1, FindLabel(t, "probe"));
}

TEST_F(ProjectTablesTest, BucketEntryZeroIsForcedToZero) {
    auto image = Labels({{"a", 1}, {"b", 2}});
    StoreU32(image.data() + 12, 2);  // would skip every label with top byte 0
    LabelTable t;
    // Parsing sets entry 0 back to 0 rather than refusing the image.
    ASSERT_EQ(0, ParseLabelTable(image, &t));
    EXPECT_EQ(0u, t.bucket[0]);
}

TEST_F(ProjectTablesTest, MalformedLabelTablesAreReportedAsUnreadable) {
    auto good = Labels({{"first", 1}, {"second", 2}});
    std::vector<std::pair<const char*, std::vector<uint8_t>>> bad;
    // Five hundred bytes end inside the bucket table, which runs from offset 12 to 1036.
    bad.push_back({"cut in the buckets", std::vector<uint8_t>(good.begin(), good.begin() + 500)});
    bad.push_back({"cut in a record", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    {
        auto v = good;
        // The label count sits at offset 8.
        StoreU32(v.data() + 8, 3);
        bad.push_back({"count beyond records", v});
    }
    {
        auto v = good;
        StoreU32(v.data() + 8, 0xFFFFFFFFu);
        bad.push_back({"absurd count", v});
    }
    {
        auto v = good;
        // Bucket 200 points at index 3 while only two labels exist.
        StoreU32(v.data() + 12 + 4 * 200, 3);
        bad.push_back({"bucket beyond the last label", v});
    }
    {
        auto v = good;
        v[kLabelRecordsOffset] = 250;  // first name runs past the file
        bad.push_back({"name length beyond the file", v});
    }
    for (const auto& [what, image] : bad) {
        ResetReports();
        g_run = {};
        LabelTable t;
        // One entry placed beforehand shows that each refused image leaves the table as it was.
        t.labels.resize(1);
        EXPECT_EQ(-1, ParseLabelTable(image, &t)) << what;
        EXPECT_EQ(104010, Reported()) << what;
        EXPECT_EQ(1, g_run.stop) << what;
        EXPECT_NE(std::string::npos, g_report.buffer.find("nvbin\\nvl.nbn")) << what;
        EXPECT_EQ(1u, t.labels.size()) << what << ": left unchanged";
    }
}

TEST_F(ProjectTablesTest, EmptyLabelTableFindsNothing) {
    LabelTable t;
    ASSERT_EQ(0, ParseLabelTable(Labels({}), &t));
    EXPECT_TRUE(t.labels.empty());
    EXPECT_EQ(-1, FindLabel(t, "SYSTEM_START"));
}

}  // namespace
}  // namespace nv

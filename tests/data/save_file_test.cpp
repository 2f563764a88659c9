// Save files: names, the pending slots, record bodies and how a file evolves
// over create, append and rewrite (compared byte for byte with an
// independently written file).
#include "save_test_util.h"

namespace nv::test {
namespace {

TEST_F(SaveTest, NamesAreLowerCasedGetOneSuffixAndStayInTheSaveFolder) {
    struct Case {
        std::string given;
        int code;              // 0: accepted
        std::string reported;  // Shift-JIS name in reports
        std::string host;      // file name below save/
    } cases[] = {
        {"Game01", 0, "save\\game01.sd", "game01.sd"},
        {"abc.sd", 0, "save\\abc.sd", "abc.sd"},
        {"ABC.SD", 0, "save\\abc.sd", "abc.sd"},
        {"x.sdx", 0, "save\\x.sdx.sd", "x.sdx.sd"},
        {std::string(32, 'Q'), 0, "save\\" + std::string(32, 'q') + ".sd", std::string(32, 'q') + ".sd"},
        // Trail bytes are neither folded ("ア" ends in 0x41 'A') nor taken for
        // a folder separator ("表" ends in 0x5C '\').
        {"\x83\x41Z", 0, "save\\\x83\x41z.sd", "\xE3\x82\xA2z.sd"},
        {"\x95\x5C", 0, "save\\\x95\x5C.sd", "\xE8\xA1\xA8.sd"},
        {std::string(33, 'a'), 102160, "", ""},
        {"dir/name", 102150, "", ""},
        {"dir\\name", 102150, "", ""},
        {"../up", 102150, "", ""},
    };
    for (const Case& c : cases) {
        ClearReports();
        SavePath p;
        int rc = MakeSavePath(kOpSaveData, c.given, p);
        EXPECT_EQ(c.code, Reported()) << c.given;
        if (c.code) {
            EXPECT_EQ(-1, rc);
            EXPECT_TRUE(g_run.stop);
            continue;
        }
        EXPECT_EQ(0, rc);
        EXPECT_EQ(c.reported, p.name);
        EXPECT_EQ(folder + "/save/" + c.host, p.host);
    }
    // A refused name writes nothing, not even the folder.
    ClearReports();
    DeclareInts(1000, {});
    Code a = Code{}.Ref(1000);
    EXPECT_EQ(-1, Save("a/b", 1, &a));
    EXPECT_FALSE(std::filesystem::exists(folder + "/save"));
    EXPECT_FALSE(g_saveSlots.Filled(1));
}

TEST_F(SaveTest, PendingSlotIsRefusedTwiceUntilCleared) {
    DeclareInts(1000, {});
    Code a = Code{}.Ref(1000);
    EXPECT_EQ(0, Save("", 5, &a));
    EXPECT_TRUE(g_saveSlots.Filled(5));
    g_report.table = {{102170, "%s %s %d"}};
    EXPECT_EQ(-1, Save("", 5, &a));
    EXPECT_EQ(102170, Reported());
    EXPECT_EQ("CMD69 P1 5", g_report.buffer);
    ClearReports();
    EXPECT_EQ(0, Clear());
    EXPECT_EQ(0, g_saveSlots.FilledCount());
    EXPECT_EQ(0, Save("", 5, &a));
    EXPECT_EQ(0, Reported());
    // The slot number is taken from the low 32 bits, as the range check does.
    EXPECT_EQ(0, Save("", (int64_t{1} << 32) + 7, &a));
    EXPECT_TRUE(g_saveSlots.Filled(7));
}

TEST_F(SaveTest, RecordBodiesMatchTheLayoutByteForByte) {
    DeclareInts(1000, {5});
    DeclareReals(1001, {});
    DeclareTexts(1002, {2, 3});
    g_vars.records[1000].ints = {10, 20, 30, -40, 50};
    g_vars.records[1001].reals = {2.5};
    std::vector<std::string> texts = {"", "a", "bc", "\x82\xA0", std::string(5000, 'z'), "end"};
    for (int i = 0; i < 6; ++i) g_vars.records[1002].texts[i] = texts[i];

    Code elem = Code{}.Elem(1000, {3}), wholeInts = Code{}.Ref(1000), real = Code{}.Ref(1001),
         textElem = Code{}.Elem(1002, {1, 1}), wholeTexts = Code{}.Ref(1002);
    EXPECT_EQ(0, Save("", 1, &elem));
    EXPECT_EQ(0, Save("", 2, &wholeInts));
    EXPECT_EQ(0, Save("", 3, &real));
    EXPECT_EQ(0, Save("", 4, &textElem));
    EXPECT_EQ(0, Save("", 5, &wholeTexts));
    EXPECT_EQ(0, Reported());

    EXPECT_EQ(ExpectedBody(0, IntElementPayload(-40)), g_saveSlots.body[0]);
    EXPECT_EQ(ExpectedBody(0, IntArrayPayload({5}, {10, 20, 30, -40, 50})), g_saveSlots.body[1]);
    EXPECT_EQ(ExpectedBody(0, RealElementPayload(2.5)), g_saveSlots.body[2]);
    EXPECT_EQ(ExpectedBody(0, TextPayload({}, {std::string(5000, 'z')})), g_saveSlots.body[3]);
    EXPECT_EQ(ExpectedBody(0, TextPayload({2, 3}, texts)), g_saveSlots.body[4]);
}

TEST_F(SaveTest, LayerRecordHoldsTheBlockAndPixels) {
    NamedNode* n = MakeLayer("pic", 7, 3, 1);
    LayerRecord* r = LayerOf(n);
    r->userValue = -77;
    r->x = -12;
    r->y = 345;
    r->opacity = 128;
    r->ruleProgress = 200;
    r->ruleSoftness = 17;
    r->blendMode = 9;
    r->visible = 0;
    r->ruleName = "rule/x";
    EXPECT_EQ(0, Save("", 9, nullptr, "pic"));
    ASSERT_EQ(0, Reported());

    std::vector<uint8_t> payload;
    Le32(payload, 1536);
    Le32(payload, 7 * 4 * 3);
    std::vector<uint8_t> block(1536, 0);
    auto put = [&](size_t at, int64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) block[at + i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
    };
    put(80, 1, 8), put(88, -77, 8), put(96, -12, 8), put(104, 345, 8), put(112, 7, 4), put(116, 3, 4);
    put(120, 128, 2), put(122, 200, 2), put(124, 17, 2), put(127, 9, 1), put(129, 0, 1);
    payload.insert(payload.end(), block.begin(), block.end());
    payload.insert(payload.end(), r->pixels, r->pixels + 7 * 4 * 3);
    // The pieces are compressed as one stream: the same bytes compress2 gives.
    EXPECT_EQ(ExpectedBody(1, payload), g_saveSlots.body[8]);
}

TEST_F(SaveTest, FileEvolvesByCreateAppendAndRewriteInOldOrder) {
    DeclareInts(1000, {4});
    DeclareTexts(1001, {2});
    DeclareReals(1002, {});
    g_vars.records[1000].ints = {1, 2, 3, 4};
    g_vars.records[1001].texts = {"one", "two"};
    g_vars.records[1002].reals = {0.25};
    Code ints = Code{}.Ref(1000), texts = Code{}.Ref(1001), real = Code{}.Ref(1002),
         intElem = Code{}.Elem(1000, {2});
    const std::string path = SavePathOf("game.sd");
    ExpectedFile want;

    // Create: slots in slot order whatever order they were filled in.
    EXPECT_EQ(0, Save("", 7, &texts));
    EXPECT_EQ(0, Save("Game", 2, &ints));
    want.Write({{2, ExpectedBody(0, IntArrayPayload({4}, {1, 2, 3, 4}))},
                {7, ExpectedBody(0, TextPayload({2}, {"one", "two"}))}});
    auto f = ReadBytes(path);
    ASSERT_TRUE(f);
    EXPECT_EQ(want.Bytes(), *f);
    CheckIndex(*f);
    EXPECT_EQ(0, g_saveSlots.FilledCount());

    // Append: two new slots, both after the old records.
    EXPECT_EQ(0, Save("", 30, &real));
    EXPECT_EQ(0, Save("game.sd", 1, &intElem));
    want.Write({{1, ExpectedBody(0, IntElementPayload(3))}, {30, ExpectedBody(0, RealElementPayload(0.25))}});
    f = ReadBytes(path);
    EXPECT_EQ(want.Bytes(), *f);
    CheckIndex(*f);

    // Rewrite: slot 7 is in the file, so the file is rebuilt in its old
    // record order with slot 7 replaced; slot 3 is new and goes last.
    g_vars.records[1001].texts = {"a much longer first text than before", ""};
    g_vars.records[1000].ints = {-9, -8, -7, -6};
    EXPECT_EQ(0, Save("", 3, &ints));
    EXPECT_EQ(0, Save("GAME", 7, &texts));
    want.Write({{3, ExpectedBody(0, IntArrayPayload({4}, {-9, -8, -7, -6}))},
                {7, ExpectedBody(0, TextPayload({2}, {"a much longer first text than before", ""}))}});
    f = ReadBytes(path);
    EXPECT_EQ(want.Bytes(), *f);
    CheckIndex(*f);
    EXPECT_EQ(0, Reported());

    // A rewrite that appends nothing keeps the count; every slot still loads.
    EXPECT_EQ(0, Save("game", 2, &ints));
    want.Write({{2, ExpectedBody(0, IntArrayPayload({4}, {-9, -8, -7, -6}))}});
    f = ReadBytes(path);
    EXPECT_EQ(want.Bytes(), *f);
    CheckIndex(*f);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    DeclareTexts(1010, {2});
    Code t = Code{}.Ref(1010);
    EXPECT_EQ(0, Load("game", 7, &t));
    EXPECT_EQ("a much longer first text than before", g_vars.records[1010].texts[0]);
    DeclareInts(1011, {});
    Code e = Code{}.Ref(1011);
    EXPECT_EQ(0, Load("game", 1, &e));
    EXPECT_EQ(3, GetInteger(1011, 0));
    EXPECT_EQ(0, Reported());
}

TEST_F(SaveTest, WriteFailuresReportAndKeepThePendingSlots) {
    DeclareInts(1000, {});
    Code a = Code{}.Ref(1000);
    // The game folder cannot hold a save folder: the create fails (102140)
    // and the slot stays pending for a later write.
    g_files.gameFolder = folder + "/missing/deeper";
    EXPECT_EQ(0, Save("", 4, &a));
    g_report.table = {{102140, "%s [%s] %d %s"}};
    EXPECT_EQ(-1, Save("game", 0));
    EXPECT_EQ(102140, Reported());
    EXPECT_EQ("CMD69 [save\\game.sd] 2 No such file or directory", g_report.buffer);
    EXPECT_TRUE(g_saveSlots.Filled(4));

    // A file that is not a save file, or of another version, is never replaced.
    g_files.gameFolder = folder;
    std::filesystem::create_directories(folder + "/save");
    std::vector<uint8_t> junk(5000, 0x41);
    WriteBytes(SavePathOf("junk.sd"), junk);
    ClearReports();
    EXPECT_EQ(-1, Save("junk", 0));
    EXPECT_EQ(108030, Reported());
    EXPECT_EQ(junk, *ReadBytes(SavePathOf("junk.sd")));
    ExpectedFile other;
    std::vector<uint8_t> v313 = other.Bytes();
    v313[4] = 0x39;  // 313
    WriteBytes(SavePathOf("new.sd"), v313);
    ClearReports();
    EXPECT_EQ(-1, Save("new", 0));
    EXPECT_EQ(108040, Reported());
    EXPECT_EQ(v313, *ReadBytes(SavePathOf("new.sd")));
    // A damaged record met while rewriting stops the write as well.
    ExpectedFile good;
    good.Write({{4, ExpectedBody(0, IntElementPayload(5))}});
    std::vector<uint8_t> cut = good.Bytes();
    cut.resize(cut.size() - 3);
    WriteBytes(SavePathOf("cut.sd"), cut);
    ClearReports();
    EXPECT_EQ(-1, Save("cut", 0));
    EXPECT_EQ(108030, Reported());
    EXPECT_EQ(cut, *ReadBytes(SavePathOf("cut.sd")));
    EXPECT_TRUE(g_saveSlots.Filled(4));
}

TEST_F(SaveTest, GameFolderThatCannotHoldTheSaveFolderIsTheCreateFailure) {
    // A plain file where the game folder should be: no save folder can be
    // made there, whoever runs the test.
    WriteBytes(folder + "/plain", {1, 2, 3});
    g_files.gameFolder = folder + "/plain";
    DeclareInts(1000, {});
    Code a = Code{}.Ref(1000);
    EXPECT_EQ(-1, Save("game", 1, &a));
    EXPECT_EQ(102140, Reported());
    EXPECT_TRUE(g_saveSlots.Filled(1));
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), *ReadBytes(folder + "/plain"));
}

}  // namespace
}  // namespace nv::test

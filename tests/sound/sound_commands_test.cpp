// SOUND, SOUND_DELETE and SOUND_GET over hand-made instructions, with the
// engine running in stepped mode on the software mixer.
#include "sound/sound_commands.h"

#include <filesystem>

#include "../script/vm_test_util.h"
#include "script/project_tables.h"
#include "sound_fixture.h"

namespace nv::test {
namespace {

using testing::HostPath;
using testing::ReadHostFile;

// Instruction numbers that key the test VM's parameter table; the handlers below are run directly,
// so these numbers matter only for that table.
constexpr int kSound = 72, kDelete = 73, kGet = 74;

class SoundCommandTest : public VmTest {
protected:
    std::filesystem::path dir;

    void SetUp() override {
        VmTest::SetUp();
        // Parameters marked {1, 0} are exactly the ones these tests fill through Args::Text: the
        // name (0) and the file (2) of SOUND, and the name of SOUND_DELETE and SOUND_GET. The rest
        // get numbers, or a variable reference for SOUND_GET's 22.
        TestVm::params[{kSound, 0}] = {1, 0};
        TestVm::params[{kSound, 2}] = {1, 0};
        for (int k : {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}) TestVm::params[{kSound, k}] = {0, 0};
        TestVm::params[{kDelete, 0}] = {1, 0};
        TestVm::params[{kGet, 0}] = {1, 0};
        for (int k = 1; k <= 22; ++k) TestVm::params[{kGet, k}] = {0, 0};
        // SOUND_GET results land in 1000[0] for integers and in 1002[0] for texts, as Get and the
        // name reads below use them.
        DeclareInts(1000, {4});
        DeclareReals(1001, {});
        DeclareTexts(1002, {});

        // The process id and the test name keep concurrent runs and separate tests out of each
        // other's folders.
        dir = std::filesystem::temp_directory_path() /
              ("nvrt-soundcmd-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears a folder left behind by an earlier run that never reached TearDown.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "se");
        // bgm.ogg and bgm.wav both exist so that soundExtOrder alone decides which file "bgm"
        // resolves to. se/click.wav checks names with a subfolder.
        std::filesystem::copy_file(HostPath(testing::kOggStereo44), dir / "bgm.ogg");
        std::filesystem::copy_file(HostPath(testing::kWavMono48), dir / "se" / "click.wav");
        std::filesystem::copy_file(HostPath(testing::kWavMono48), dir / "bgm.wav");

        UseHeadlessSys(true, 1000);
        g_headless.logBoxes = false;
        // The software mixer renders at 48000 Hz, which Pass below assumes when it renders 48
        // frames per millisecond.
        g_sys.audio = SoftAudioOps();
        MixerSetOutputRate(48000);
        g_files = FileAccessPaths{};
        g_files.gameFolder = dir.string();
        g_fileSources = ProjectFileSources{};
        ClearPackIndex();
        // With this order ".ogg" is tried before ".wav". ExtensionOrderAndSlashes swaps to {2, 1,
        // 0, 0} and gets the WAV.
        g_project.config.soundExtOrder = {1, 2, 0, 0};
        RegisterSoundSystemVariables();
    }

    void TearDown() override {
        // Sound is shut down before the mixer is reset and the headless layer is turned off, since
        // the engine still works through both while it stops.
        SoundShutdown();
        MixerReset();
        g_files = FileAccessPaths{};
        g_fileSources = ProjectFileSources{};
        g_project.config = ProjectConfig{};
        UseHeadlessSys(false);
        std::error_code ec;
        // The error_code overload keeps a cleanup failure from throwing out of TearDown.
        std::filesystem::remove_all(dir, ec);
        VmTest::TearDown();
    }

    void Start(bool withSound = true) {
        SoundStartup(withSound, true);
        // One step after startup starts the keep-alive voice, so MixerPlayingCount already counts
        // 1 before any command.
        SoundStep();
    }

    // One pass with the clock moved, and `ms` of audio rendered first.
    static void Pass(uint32_t ms = 10) {
        // Stereo int16 at 48 frames per millisecond: for ms = 10 that is 480 frames, or 960
        // samples. The audio is rendered before the clock moves, so the pass sees that time as
        // played.
        std::vector<int16_t> scratch(2 * 48 * ms);
        MixerRender(scratch.data(), 48 * ms);
        g_headless.virtualNow += ms;
        SoundStep();
    }

    // A chainable builder over one Instr. Each call adds one parameter by its index and returns
    // the same builder.
    struct Args {
        Instr in;
        Args& Text(int k, std::string_view s) {
            in.Arg(static_cast<uint8_t>(k), Code{}.M(s), 3);
            return *this;
        }
        Args& Num(int k, int32_t v) {
            in.Arg(static_cast<uint8_t>(k), Code{}.I(v));
            return *this;
        }
        Args& Out(uint16_t var) {
            // Always writes parameter 22, where SOUND_GET takes its output variable.
            in.Arg(22, Code{}.Ref(var));
            return *this;
        }
    };

    // Returns the handler's result. In these tests that is 0 for done or quiet and -1 for a
    // reported error.
    static int Sound(const Args& a) { return Run(HandleSound, a.in); }
    static int Delete(std::string_view name) { return Run(HandleSoundDelete, Args{}.Text(0, name).in); }

    // SOUND_GET name with the given selectors into variable 1000[0].
    static int64_t Get(std::string_view name, std::initializer_list<int> selectors) {
        // Each selector is passed as the number 1. The EXPECT inside flags a handler failure in
        // the calling test, and the integer is then read back from 1000[0].
        Args a;
        a.Text(0, name);
        for (int k : selectors) a.Num(k, 1);
        a.Out(1000);
        EXPECT_EQ(0, Run(HandleSoundGet, a.in));
        return GetInteger(1000, 0);
    }

    // Walks the path one slash-separated segment at a time from the root, holding the global lock.
    // Every segment but the last is looked up as a group, and the last one as a leaf unless group
    // is set. Any missing segment ends with nullptr, so "S0/bgm" means the leaf bgm inside group
    // S0.
    static NamedNode* Node(std::string_view path, bool group = false) {
        GlobalLockGuard lock(g_globalLock);
        NamedNode* at = g_sound.root;
        std::string_view p = path;
        while (at && !p.empty()) {
            const size_t slash = p.find('/');
            const bool last = slash == std::string_view::npos;
            at = FindChild(at, p.substr(0, slash), last && !group ? NodeKind::Leaf : NodeKind::Group);
            p = last ? std::string_view() : p.substr(slash + 1);
        }
        return at;
    }
};

TEST_F(SoundCommandTest, LoadsAndStartsWithAllSettingsQueuedFirst) {
    Start();
    Args a;
    // SOUND parameters 6, 8, 9, 11 and 12 come back below through selectors 10, 12, 13, 6 and 7.
    // The play volume, parameter 10 = 200, comes back through selector 5.
    a.Text(0, "bgm").Text(2, "bgm").Num(3, 1).Num(5, 100).Num(6, 250).Num(8, 900).Num(9, 2)
        .Num(10, 200).Num(11, 100).Num(12, 300);
    ASSERT_EQ(0, Sound(a));
    NamedNode* n = Node("S0/bgm");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(SoundFailure(), 0);
    // The project order tries ".ogg" first.
    EXPECT_EQ(Get("bgm", {9}), kSoundOgg);
    EXPECT_EQ(Get("bgm", {3}), 1);
    EXPECT_EQ(Get("bgm", {10}), 250);
    EXPECT_EQ(Get("bgm", {12}), 900);
    EXPECT_EQ(Get("bgm", {13}), 2);
    EXPECT_EQ(Get("bgm", {6}), 100);
    EXPECT_EQ(Get("bgm", {7}), 300);
    // Selectors 19, 17 and 18 read back the decoded format of the stereo 44100 Hz recording: rate,
    // channels and bits.
    EXPECT_EQ(Get("bgm", {19}), 44100);
    EXPECT_EQ(Get("bgm", {17}), 2);
    EXPECT_EQ(Get("bgm", {18}), 16);
    // The volume given with play is the ramp target: it rises from 0.
    EXPECT_LT(Get("bgm", {5}), 200);
    // Twelve 10 ms passes move the clock 120 ms, enough for the ramp to reach its target of 200.
    for (int i = 0; i < 12; ++i) Pass();
    EXPECT_EQ(Get("bgm", {5}), 200);
    Args name;
    // Selector 8 with a text variable reads the file name that was loaded, including the extension
    // that the search chose.
    name.Text(0, "bgm").Num(8, 1).Out(1002);
    ASSERT_EQ(0, Run(HandleSoundGet, name.in));
    EXPECT_EQ(GetText(1002, 0), "bgm.ogg");
}

TEST_F(SoundCommandTest, ExtensionOrderAndSlashes) {
    g_project.config.soundExtOrder = {2, 1, 0, 0};
    Start();
    ASSERT_EQ(0, Sound(Args{}.Text(0, "a").Text(2, "bgm")));
    // The order now tries ".wav" first, so "bgm" resolves to bgm.wav.
    EXPECT_EQ(Get("a", {9}), kSoundWav);
    ASSERT_EQ(0, Sound(Args{}.Text(0, "b").Text(2, "se/click")));
    Args name;
    name.Text(0, "b").Num(8, 1).Out(1002);
    ASSERT_EQ(0, Run(HandleSoundGet, name.in));
    // The stored name uses a backslash even though the command was given a slash.
    EXPECT_EQ(GetText(1002, 0), "se\\click.wav");
    // A name with its extension is tried as it is.
    ASSERT_EQ(0, Sound(Args{}.Text(0, "c").Text(2, "bgm.ogg")));
    EXPECT_EQ(Get("c", {9}), kSoundOgg);
}

TEST_F(SoundCommandTest, NothingHappensWithoutAFile) {
    Start();
    // Only a name, or a name with settings, for a node that does not exist.
    EXPECT_EQ(0, Sound(Args{}.Text(0, "x")));
    EXPECT_EQ(0, Sound(Args{}.Text(0, "x").Num(10, 100).Num(3, 1)));
    EXPECT_EQ(Node("S0/x"), nullptr);
    // A missing file ends the command quietly, even with play.
    EXPECT_EQ(0, Sound(Args{}.Text(0, "y").Text(2, "missing").Num(3, 1).Num(10, 10)));
    // A file parameter does create the node, but it stays stopped and keeps the full volume of
    // 256, with nothing reported.
    ASSERT_NE(Node("S0/y"), nullptr);
    EXPECT_EQ(Get("y", {3}), 0);
    EXPECT_EQ(Get("y", {5}), 256);
    EXPECT_EQ(Reported(), 0);
    EXPECT_EQ(SoundFailure(), 0);
}

TEST_F(SoundCommandTest, NameErrors) {
    Start();
    // Each failing name returns -1 and leaves a code in the report. ClearReports between cases
    // lets Reported() show only the latest one.
    EXPECT_EQ(-1, Sound(Args{}.Text(0, "grp/").Text(2, "bgm")));
    EXPECT_EQ(Reported(), 101292);
    ClearReports();
    EXPECT_EQ(-1, Sound(Args{}.Text(0, "nogroup/x").Text(2, "bgm")));
    EXPECT_EQ(Reported(), 100230);
    // The missing group also stops the script run.
    EXPECT_EQ(g_run.stop, 1);
    ClearReports();
    EXPECT_EQ(-1, Sound(Args{}.Text(0, "with space").Text(2, "bgm")));
    EXPECT_NE(Reported(), 0);
    ClearReports();
    // A preloaded file that is not a sound.
    g_fileSources.preload[0].push_back({"pic.wav", kKindBmp, {1, 2, 3}});
    EXPECT_EQ(-1, Sound(Args{}.Text(0, "p").Text(2, "pic.wav")));
    EXPECT_EQ(Reported(), 100030);
}

TEST_F(SoundCommandTest, NewFileUnloadsTheOldOneAndDoesNotPlay) {
    Start();
    ASSERT_EQ(0, Sound(Args{}.Text(0, "v").Text(2, "bgm").Num(3, 1)));
    EXPECT_EQ(Get("v", {3}), 1);
    // Loading a new file into a playing voice stops it. The keep-alive voice is then the only one
    // left in the mixer.
    ASSERT_EQ(0, Sound(Args{}.Text(0, "v").Text(2, "se/click")));
    EXPECT_EQ(Get("v", {3}), 0);
    EXPECT_EQ(Get("v", {9}), kSoundWav);
    EXPECT_EQ(Get("v", {19}), 48000);
    EXPECT_EQ(MixerPlayingCount(), 1);  // the keep-alive voice only
}

TEST_F(SoundCommandTest, StopReturnsBeforeTheFadeRuns) {
    Start();
    ASSERT_EQ(0, Sound(Args{}.Text(0, "v").Text(2, "bgm").Num(3, 1)));
    Pass();
    // The fade to stop takes 50 ms. The command returns while the voice still reports playing.
    ASSERT_EQ(0, Sound(Args{}.Text(0, "v").Num(3, 0).Num(5, 50)));
    EXPECT_EQ(Get("v", {3}), 1);
    Pass();
    // 10 + 60 + 10 ms of clock is past the 50 ms fade.
    Pass(60);
    Pass();
    EXPECT_EQ(Get("v", {3}), 0);
    EXPECT_EQ(Get("v", {5}), 256);  // volume settings back to full after the fade
}

TEST_F(SoundCommandTest, PauseAndEnabled) {
    Start();
    // Parameter 4 set together with play loads and starts the voice, yet the mixer holds only the
    // keep-alive voice. Clearing parameter 4 adds the voice to the mixer, for a count of 2.
    ASSERT_EQ(0, Sound(Args{}.Text(0, "v").Text(2, "bgm").Num(3, 1).Num(4, 1)));
    EXPECT_EQ(Get("v", {4}), 1);
    EXPECT_EQ(MixerPlayingCount(), 1);
    ASSERT_EQ(0, Sound(Args{}.Text(0, "v").Num(4, 0)));
    EXPECT_EQ(Get("v", {4}), 0);
    EXPECT_EQ(MixerPlayingCount(), 2);
    // Only the low byte of parameter 1 counts: 0x100 reads back as 0 through selector 2.
    ASSERT_EQ(0, Sound(Args{}.Text(0, "v").Num(1, 0x100)));  // low byte 0
    EXPECT_EQ(Get("v", {2}), 0);
}

TEST_F(SoundCommandTest, DeleteRemovesGroupsDeepestFirst) {
    Start();
    // A name ending in a slash creates a group rather than a voice.
    ASSERT_EQ(0, Sound(Args{}.Text(0, "music/")));
    ASSERT_EQ(0, Sound(Args{}.Text(0, "music/inner/")));
    ASSERT_EQ(0, Sound(Args{}.Text(0, "music/a").Text(2, "bgm").Num(3, 1)));
    ASSERT_EQ(0, Sound(Args{}.Text(0, "music/inner/b").Text(2, "se/click").Num(3, 1)));
    // Three voices: the keep-alive voice plus one under each group.
    EXPECT_EQ(MixerPlayingCount(), 3);
    EXPECT_EQ(0, Delete("music/"));
    EXPECT_EQ(Node("S0/music", true), nullptr);
    // Only the keep-alive voice and its buffer remain after the delete.
    EXPECT_EQ(MixerPlayingCount(), 1);
    EXPECT_EQ(MixerBufferCount(), 1);
    EXPECT_EQ(Get("music/a", {3}), 0);
    // Deleting a name that does not exist is not an error.
    EXPECT_EQ(0, Delete("nothing"));
    // The current group itself is emptied but stays.
    ASSERT_EQ(0, Sound(Args{}.Text(0, "c").Text(2, "bgm")));
    // ":S0/" names the current group.
    EXPECT_EQ(0, Delete(":S0/"));
    EXPECT_NE(g_sound.current, nullptr);
    EXPECT_EQ(g_sound.current->childCount, 0);
}

TEST_F(SoundCommandTest, GetSelectorOrderAndMissingNodes) {
    Start();
    ASSERT_EQ(0, Sound(Args{}.Text(0, "v").Text(2, "bgm").Num(10, 77).Num(11, 300)));
    Pass();  // settings are queued without waiting
    // Parameters 1..7: the first given one alone.
    EXPECT_EQ(Get("v", {6, 5}), 77);
    // From 9 on every given selector stores; the last one wins.
    EXPECT_EQ(Get("v", {9, 19}), 44100);
    // Both are 44100 × 2 × 2: the rate times the channels (selector 17) times 16 bits as 2 bytes
    // (selector 18).
    EXPECT_EQ(Get("v", {20}), 176400);
    EXPECT_EQ(Get("v", {21}), 176400);
    EXPECT_EQ(Get("v", {15}), 0);
    EXPECT_EQ(Get("v", {16}), 1088);
    // A node that does not exist gives 0 or the empty text.
    SetInteger(1000, 0, 5);
    EXPECT_EQ(Get("none", {5}), 0);
    SetText(1002, 0, "old");
    Args t;
    t.Text(0, "none").Num(8, 1).Out(1002);
    ASSERT_EQ(0, Run(HandleSoundGet, t.in));
    EXPECT_EQ(GetText(1002, 0), "");
    // Position of a voice without a file into a text variable.
    ASSERT_EQ(0, Sound(Args{}.Text(0, "g/")));
    Args p;
    p.Text(0, "g/").Num(15, 1).Out(1002);
    ASSERT_EQ(0, Run(HandleSoundGet, p.in));
    // The handler still returns 0. The error shows up only in the report.
    EXPECT_EQ(Reported(), 101140);
}

TEST_F(SoundCommandTest, WithoutSoundNothingHappens) {
    Start(false);
    // System integer 4 reads 0 when sound is off.
    EXPECT_EQ(ReadSystemInteger(4, 0), 0);
    EXPECT_EQ(0, Sound(Args{}.Text(0, "v").Text(2, "bgm").Num(3, 1)));
    EXPECT_EQ(Node("S0/v"), nullptr);
    // The 9 is preset to show that Get on a voice that was never created still stores 0.
    SetInteger(1000, 0, 9);
    EXPECT_EQ(Get("v", {3}), 0);
    EXPECT_EQ(0, Delete("v"));
    // Not even the keep-alive voice has a buffer when sound is off.
    EXPECT_EQ(MixerBufferCount(), 0);
}

}  // namespace
}  // namespace nv::test

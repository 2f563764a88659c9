/*
 * Tests the headless backend and the parts around it: key names, the input-script parser, the
 * fixed clock, scripted input played frame by frame, scripted dialog answers, blitting into a
 * window picture, fullscreen modes, the quit pump, and the POSIX single-instance lock. The
 * HeadlessSys fixture installs the headless backend with its clock at 1000 ms and appends each
 * event handed to the window handler to a static vector. Each test then steps frames by calling
 * frameHint before pumpMessages, and inspects keyboardState, the cursor and the collected events.
 * Answers from HeadlessSetAnswers are used before those from an input file, in the order given.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "sys/headless/headless_sys.h"
#include "sys/headless/input_script.h"
#include "sys/posix/posix_sys.h"
#include "sys/vkeys.h"

namespace nv {
namespace {

// Key names ignore case ("enter", "Esc", "f24"), a single character maps to its uppercase code,
// and numbers may be decimal or 0x hex up to 255. A lone "0" is the digit key '0', not zero, while
// "00", "256", "F25", "12a" and "" all give -1.
TEST(SysKeys, NamesAndNumbers) {
    const struct {
        const char* name;
        int vk;
    } cases[] = {
        {"RETURN", 13}, {"enter", 13}, {"Esc", 27}, {"a", 'A'}, {"7", '7'}, {"F1", 112}, {"f24", 135},
        {"NUMPAD3", 99}, {"13", 13}, {"0x20", 32}, {"255", 255}, {"LBUTTON", 1},
        {"256", -1}, {"0", '0'}, {"00", -1}, {"F25", -1}, {"NUMPADX", -1}, {"", -1}, {"12a", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(VkFromName(c.name), c.vk) << c.name;
}

// Nine lines give seven events: the blank line and the "#" comments, both whole-line and trailing,
// are skipped. The result is sorted by frame: frame 2's two wheels, then frame 3's mouse, frame
// 4's click, frame 5's down and up, and frame 7's close.
TEST(SysInputScript, ParsesEveryKindSortedByFrame) {
    std::vector<ScriptedInput> ev;
    std::string err;
    ASSERT_TRUE(ParseInputScript("# comment\n5 RETURN down\n\n3 mouse 10 -20\n5 13 up # end\n"
                                 "4 click 1 2\n2 wheel +1\n2 WHEEL -1\n7 close\n",
                                 ev, &err))
        << err;
    ASSERT_EQ(ev.size(), 7u);
    EXPECT_EQ(ev[6].kind, ScriptedInput::Kind::Close);
    EXPECT_EQ(ev[0].kind, ScriptedInput::Kind::Wheel);
    // "+1" reads as 1, and the second wheel is spelled "WHEEL", which shows that kind words ignore
    // case; the two keep their file order within frame 2.
    EXPECT_EQ(ev[0].wheel, 1);
    EXPECT_EQ(ev[1].wheel, -1);
    EXPECT_EQ(ev[2].kind, ScriptedInput::Kind::Mouse);
    EXPECT_EQ(ev[2].y, -20);
    EXPECT_EQ(ev[3].kind, ScriptedInput::Kind::Click);
    EXPECT_EQ(ev[4].kind, ScriptedInput::Kind::KeyDown);  // file order within frame 5
    EXPECT_EQ(ev[5].kind, ScriptedInput::Kind::KeyUp);
    // The key given as the number 13 gives the same code as RETURN.
    EXPECT_EQ(ev[5].key, 13);
}

// Button names ignore case and map to codes: left 1, right 2, middle 4. Answer words are stored
// lowercased, so "No" becomes "no".
TEST(SysInputScript, ButtonsAndAnswers) {
    std::vector<ScriptedInput> ev;
    std::string err;
    ASSERT_TRUE(ParseInputScript("9 button middle up\nanswer No\n8 button LEFT down\n8 button right down\n"
                                 "answer cancel\n",
                                 ev, &err))
        << err;
    ASSERT_EQ(ev.size(), 5u);
    // Answers have no frame: they sort first and keep their order.
    EXPECT_EQ(ev[0].kind, ScriptedInput::Kind::Answer);
    EXPECT_EQ(ev[0].answer, "no");
    EXPECT_EQ(ev[1].answer, "cancel");
    // The two frame-8 presses keep file order, left before right.
    EXPECT_EQ(ev[2].kind, ScriptedInput::Kind::ButtonDown);
    EXPECT_EQ(ev[2].key, 1);
    EXPECT_EQ(ev[3].key, 2);
    EXPECT_EQ(ev[4].kind, ScriptedInput::Kind::ButtonUp);
    EXPECT_EQ(ev[4].key, 4);
    EXPECT_EQ(ev[4].frame, 9u);
}

// Menu lines carry an unsigned id, and both 70000 and 0 are accepted. Tray lines name left 1,
// right 2 and double 3, ignoring case. The two frame-4 menus sort first, in file order.
TEST(SysInputScript, MenuAndTrayLines) {
    std::vector<ScriptedInput> ev;
    std::string err;
    ASSERT_TRUE(ParseInputScript("6 tray DOUBLE\n4 menu 70000\n5 tray left\n5 tray right\n4 menu 0\n", ev, &err)) << err;
    ASSERT_EQ(ev.size(), 5u);
    EXPECT_EQ(ev[0].kind, ScriptedInput::Kind::Menu);
    EXPECT_EQ(ev[0].menuId, 70000u);
    EXPECT_EQ(ev[1].menuId, 0u);
    EXPECT_EQ(ev[2].kind, ScriptedInput::Kind::Tray);
    EXPECT_EQ(ev[2].key, 1);
    EXPECT_EQ(ev[3].key, 2);
    EXPECT_EQ(ev[4].key, 3);
    EXPECT_EQ(ev[4].frame, 6u);
}

TEST(SysInputScript, BadLinesNameTheLine) {
    const char* bad[] = {"1 menu", "1 menu -2", "1 menu x", "1 menu 4294967296", "1 tray", "1 tray middle",
                         "1 tray left 2", "1 close now", "close", "x RETURN down", "1 RETURN sideways", "1 NOKEY down", "1 mouse 1",
                         "1 wheel 2", "1 click 1 2 3", "-1 A down", "1 mouse 99999999 0", "1 A",
                         "1 button left", "1 button back down", "1 button right pressed", "answer maybe",
                         "answer", "3 answer yes", "answer yes no"};
    for (const char* text : bad) {
        std::vector<ScriptedInput> ev;
        std::string err;
        EXPECT_FALSE(ParseInputScript(std::string("1 A down\n") + text + "\n", ev, &err)) << text;
        EXPECT_NE(err.find("line 2"), std::string::npos) << err;
    }
}

class HeadlessSys : public ::testing::Test {
protected:
    // The 1000 passed here is the fixed clock's starting time (read back in
    // FixedClockMovesOnlyBySleeping). The event vector is static and shared by all tests, so it is
    // cleared before the handler is set.
    void SetUp() override {
        UseHeadlessSys(true, 1000);
        g_headless.logBoxes = false;
        events.clear();
        g_sys.windows.setEventHandler([](const SysEvent& ev) { events.push_back(ev); });
    }
    void TearDown() override { UseHeadlessSys(false); }
    // Static so that the captureless lambda given to setEventHandler can reach it.
    static inline std::vector<SysEvent> events;
};

// The fixed clock moves only by exactly what sleepMs asks: 1000 + 17 = 1017.
TEST_F(HeadlessSys, FixedClockMovesOnlyBySleeping) {
    EXPECT_EQ(g_sys.clock.nowMs(), 1000u);
    g_sys.clock.sleepMs(17);
    EXPECT_EQ(g_sys.clock.nowMs(), 1017u);
}

TEST_F(HeadlessSys, ScriptedInputPlaysByFrame) {
    SysWindowDesc d;
    d.clientW = 640;
    d.clientH = 480;
    d.x = 100;
    d.y = 50;
    ASSERT_TRUE(g_sys.windows.createWindow(0, d));
    std::string err;
    // A goes down at frame 2, a click at (10, 20) comes at frame 3, and at frame 4 A goes up and
    // the wheel turns one step down.
    ASSERT_TRUE(HeadlessSetInput("2 A down\n3 click 10 20\n4 A up\n4 wheel -1\n", &err)) << err;
    uint8_t keys[256];

    // Frame 1 has no scripted input, so nothing is held and no event arrives, but pumpMessages
    // still returns true so the loop goes on.
    g_sys.windows.frameHint(1);
    ASSERT_TRUE(g_sys.windows.pumpMessages());
    g_sys.input.keyboardState(keys);
    EXPECT_EQ(keys[kVkA], 0);
    EXPECT_TRUE(events.empty());

    g_sys.windows.frameHint(2);
    g_sys.windows.pumpMessages();
    g_sys.input.keyboardState(keys);
    // keyboardState marks a held key with 0x80 and every other key with 0.
    EXPECT_EQ(keys[kVkA], 0x80);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, SysEventType::KeyDown);

    g_sys.windows.frameHint(3);
    g_sys.windows.pumpMessages();
    g_sys.input.keyboardState(keys);
    // A click holds the left button only during its own frame.
    EXPECT_EQ(keys[kVkLButton], 0x80);
    int x, y;
    ASSERT_TRUE(g_sys.input.cursorPos(&x, &y));
    const SysWindowInfo info = g_sys.windows.windowInfo(0);
    EXPECT_EQ(x - info.client.x, 10);  // client coordinates of the main window
    EXPECT_EQ(y - info.client.y, 20);
    // The client area is centred across the outer frame: client.x is the window's x (100) plus
    // half of the frame's extra width beyond 640.
    EXPECT_EQ(info.client.x, 100 + (info.outer.w - 640) / 2);

    g_sys.windows.frameHint(4);  // the click's release, the key release and the wheel
    events.clear();
    g_sys.windows.pumpMessages();
    g_sys.input.keyboardState(keys);
    EXPECT_EQ(keys[kVkLButton], 0);
    EXPECT_EQ(keys[kVkA], 0);
    // The click's release comes first and the wheel last.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].type, SysEventType::MouseUp);
    EXPECT_EQ(events[2].type, SysEventType::Wheel);
    // Each scripted wheel step is 120 units of delta, so -1 arrives as -120.
    EXPECT_EQ(events[2].delta, -120);
}

TEST_F(HeadlessSys, HeldButtonsAndAnswersOfTheInputFile) {
    SysWindowDesc d;
    d.clientW = 320;
    d.clientH = 240;
    ASSERT_TRUE(g_sys.windows.createWindow(0, d));
    std::string err;
    // The --answer word "ok" is queued ahead of the file's "answer no".
    ASSERT_TRUE(HeadlessSetAnswers("ok"));
    // The frame-2 move to (30, 40) gives the right button's events that position.
    ASSERT_TRUE(HeadlessSetInput("answer no\n2 mouse 30 40\n2 button right down\n5 button right up\n", &err)) << err;
    uint8_t keys[256];
    for (uint64_t frame = 1; frame <= 5; ++frame) {
        events.clear();
        g_sys.windows.frameHint(frame);
        g_sys.windows.pumpMessages();
        g_sys.input.keyboardState(keys);
        // Held from frame 2 to frame 5, not released a frame later as a click is.
        EXPECT_EQ(keys[kVkRButton], frame >= 2 && frame < 5 ? 0x80 : 0) << frame;
        if (frame == 2 || frame == 5) {
            // Frame 2 delivers the move and then the press, so the press is last; frame 5 delivers
            // only the release.
            ASSERT_EQ(events.size(), frame == 2 ? 2u : 1u) << frame;
            const SysEvent& b = events.back();
            EXPECT_EQ(b.type, frame == 2 ? SysEventType::MouseDown : SysEventType::MouseUp);
            EXPECT_EQ(b.button, 2);
            EXPECT_EQ(b.x, 30);
            EXPECT_EQ(b.y, 40);
        }
    }
    // --answer's words first, then the file's.
    EXPECT_EQ(g_sys.dialogs.messageBox("t", "c", SysButtons::OkCancel, SysIcon::None, 2), SysAnswer::Ok);
    // The next answer, "no" from the file, fits the Yes/No box.
    EXPECT_EQ(g_sys.dialogs.messageBox("t", "c", SysButtons::YesNo, SysIcon::None, 1), SysAnswer::No);
}

// Boxes with their own buttons take a button's word (any case), the
// input dialog takes text=WORDS; every other word gives the default.
TEST_F(HeadlessSys, LabelledBoxesAndTheInputDialogTakeTheirWords) {
    // The words are used in order: "EDIT" for the first choice box, "text=Ab c" for the first
    // input dialog, then "ok", "exit" and "yes".
    ASSERT_TRUE(HeadlessSetAnswers("EDIT,text=Ab c,ok,exit,yes"));
    const SysChoice kButtons[] = {{"終了(&X)", "exit"}, {"編集(&E)", "edit"}};
    const std::span<const SysChoice> labels(kButtons);
    // "EDIT" matches the second button's word ignoring case, so index 1 is returned even though
    // the default is 0.
    EXPECT_EQ(g_sys.dialogs.choiceBox("t", "c", labels, 0, -1), 1);
    std::string text = "initial";
    // The text is cut to the dialog's limit of 3 bytes: "Ab c" becomes "Ab ".
    EXPECT_TRUE(g_sys.dialogs.inputDialog("c", "m", text, 3));
    EXPECT_EQ(text, "Ab ");
    text = "initial";
    // The next word, "ok", is not a text= word: the dialog still returns true and leaves the text
    // as it was.
    EXPECT_TRUE(g_sys.dialogs.inputDialog("c", "m", text, 0));
    EXPECT_EQ(text, "initial");
    // "exit" names the first button, so index 0 is returned over default 1.
    EXPECT_EQ(g_sys.dialogs.choiceBox("t", "c", labels, 1, -1), 0);
    EXPECT_EQ(g_sys.dialogs.choiceBox("t", "c", labels, 1, -1), 1);  // "yes" names no button
    EXPECT_EQ(g_sys.dialogs.choiceBox("t", "c", labels, 1, -1), 1);  // none left
    // Each box is logged as caption|text|word, with the button's own word rather than the answer's
    // spelling.
    EXPECT_EQ(g_headless.boxLog[0], "c|t|edit");
    // "texts=a" is neither an answer word nor text=, so the whole list is refused.
    EXPECT_FALSE(HeadlessSetAnswers("ok,texts=a"));
}

TEST_F(HeadlessSys, MessageBoxesTakeScriptedAnswersThatFit) {
    ASSERT_TRUE(HeadlessSetAnswers("no,ok,Cancel"));
    // "maybe" fits no box, so the list is refused and the queue from the previous call stays: the
    // next box still answers "no".
    EXPECT_FALSE(HeadlessSetAnswers("yes,maybe"));
    EXPECT_EQ(g_sys.dialogs.messageBox("t", "c", SysButtons::YesNo, SysIcon::Information, 1), SysAnswer::No);
    // "ok" does not fit a Yes/No/Cancel box: the default button answers.
    EXPECT_EQ(g_sys.dialogs.messageBox("t", "c", SysButtons::YesNoCancel, SysIcon::None, 3), SysAnswer::Cancel);
    // "Cancel" fits Ok/Cancel even though it is capitalised and the default is 1.
    EXPECT_EQ(g_sys.dialogs.messageBox("t", "c", SysButtons::OkCancel, SysIcon::None, 1), SysAnswer::Cancel);
    // Answers used up: the first button, or askYesNo's configured answer.
    EXPECT_EQ(g_sys.dialogs.messageBox("t", "c", SysButtons::YesNo, SysIcon::None, 1), SysAnswer::Yes);
    // With answerYes unset, askYesNo answers no.
    EXPECT_FALSE(g_sys.dialogs.askYesNo("q", "c"));
    g_headless.answerYes = true;
    EXPECT_TRUE(g_sys.dialogs.askYesNo("q", "c"));
    // Every box counts as a question: four message boxes plus two askYesNo calls make 6.
    EXPECT_EQ(g_headless.questions, 6);
    EXPECT_EQ(g_headless.boxLog[0], "c|t|no");
}

TEST_F(HeadlessSys, BlitStretchesIntoTheClientPicture) {
    SysWindowDesc d;
    d.clientW = 8;
    d.clientH = 4;
    ASSERT_TRUE(g_sys.windows.createWindow(1, d));
    g_sys.windows.clearWindow(1);
    // Each source pixel takes 4 bytes, so the row stride passed to blit is 8.
    const uint8_t px[2 * 1 * 4] = {1, 2, 3, 0, 9, 8, 7, 0};  // 2 x 1 picture
    g_sys.windows.blit(1, px, 2, 1, 8, SysRect{2, 1, 4, 2});      // stretched 2x2
    std::vector<uint8_t> out;
    int w = 0, h = 0;
    ASSERT_TRUE(g_sys.windows.readWindowPixels(1, out, &w, &h));
    ASSERT_EQ(w, 8);
    ASSERT_EQ(h, 4);
    auto at = [&](int x, int y) { return out[(y * 8 + x) * 4]; };
    // The rect {2, 1, 4, 2} spans x 2 to 5 and y 1 to 2. x 2–3 take the first pixel's first byte
    // (1) and x 4–5 the second's (9); x 1, x 6 and row 3 keep the cleared 0.
    EXPECT_EQ(at(1, 1), 0);
    EXPECT_EQ(at(2, 1), 1);
    EXPECT_EQ(at(3, 2), 1);
    EXPECT_EQ(at(4, 2), 9);
    EXPECT_EQ(at(5, 1), 9);
    EXPECT_EQ(at(6, 1), 0);
    EXPECT_EQ(at(2, 3), 0);
    EXPECT_EQ(out[(1 * 8 + 2) * 4 + 3], 255);  // shown pictures are opaque
}

TEST_F(HeadlessSys, FullscreenNeedsAnOfferedModeAndRestores) {
    SysWindowDesc d;
    d.clientW = 800;
    d.clientH = 600;
    ASSERT_TRUE(g_sys.windows.createWindow(0, d));
    // 1000x700 is not among the offered modes, so fullscreen is refused.
    const SysDisplayMode missing{1000, 700, 32, 60};
    EXPECT_FALSE(g_sys.windows.enterFullscreen(0, 0, &missing));
    const SysDisplayMode m{1280, 720, 32, 60};
    ASSERT_TRUE(g_sys.windows.enterFullscreen(0, 0, &m));
    SysMonitor mon[kSysMonitors];
    // While fullscreen, the single monitor reports the mode's size and the client area fills it.
    ASSERT_EQ(g_sys.windows.monitors(mon, kSysMonitors), 1);
    EXPECT_EQ(mon[0].bounds.w, 1280);
    EXPECT_EQ(g_sys.windows.windowInfo(0).client.w, 1280);
    g_sys.windows.leaveFullscreen(0);
    // Leaving fullscreen restores the 800-wide client and the 1920-wide desktop. The mode changed
    // twice, once entering and once leaving.
    EXPECT_EQ(g_sys.windows.windowInfo(0).client.w, 800);
    ASSERT_EQ(g_sys.windows.monitors(mon, kSysMonitors), 1);
    EXPECT_EQ(mon[0].bounds.w, 1920);
    EXPECT_EQ(g_headless.modeSwitches, 2);
}

// pumpMessages returns true until postQuit; after that it returns false and keeps the quit code in
// exitCode.
TEST_F(HeadlessSys, PostQuitEndsThePump) {
    EXPECT_TRUE(g_sys.windows.pumpMessages());
    g_sys.windows.postQuit(3);
    EXPECT_FALSE(g_sys.windows.pumpMessages());
    EXPECT_EQ(g_headless.exitCode, 3);
}

TEST(SysInstance, SecondCopyActivatesTheFirst) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("nv_instance_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // Points the lock at a private folder, so the test does not meet another running copy.
    setenv("NV_INSTANCE_DIR", dir.c_str(), 1);
    ASSERT_EQ(PosixAcquireInstance("/games/demo/nvrun"), SysInstance::First);
    // No second copy has asked yet.
    EXPECT_FALSE(PosixTakeActivationRequest());
    const pid_t child = fork();
    if (child == 0) {
        // A second copy: the lock is taken, so it asks the first to come forward.
        PosixForgetInstance();
        const SysInstance r = PosixAcquireInstance("/games/demo/nvrun");
        // The exit status carries the result: 0 only for OtherRunning.
        _exit(r == SysInstance::OtherRunning ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The child's request is taken once: the first call returns true and the second false.
    EXPECT_TRUE(PosixTakeActivationRequest());
    EXPECT_FALSE(PosixTakeActivationRequest());
    PosixReleaseInstance();
    // Released: another name or the same one can be taken again.
    EXPECT_EQ(PosixAcquireInstance("/games/demo/nvrun"), SysInstance::First);
    PosixReleaseInstance();
    // The environment and the folder are undone, so later tests see neither.
    unsetenv("NV_INSTANCE_DIR");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace nv

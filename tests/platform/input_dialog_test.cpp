// The engine-drawn input dialog: editing the field with keys, typed text and
// the input method's composition (Shift-JIS, the maximum length in bytes),
// what closes it, its picture, and the modal loop in a headless main window
// fed with events as the desktop's pump would deliver them.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "core/run_flags.h"
#include "graphics/text/text_fonts.h"
#include "platform/input.h"
#include "platform/input_dialog.h"
#include "platform/input_dialog_draw.h"
#include "platform/input_dialog_host.h"
#include "platform/screenshot.h"
#include "platform/window_slots.h"
#include "platform/windows.h"
#include "support/sys_events.h"
#include "present/present.h"
#include "script/project_tables.h"
#include "sys/headless/headless_sys.h"
#include "sys/vkeys.h"

namespace fs = std::filesystem;

namespace nv {
namespace {

using test::ButtonEvent;
using test::KeyEvent;

// Shift-JIS of the characters the cases type.
#define A_ "\x82\xa0"   // あ
#define I_ "\x82\xa2"   // い
#define U_ "\x82\xa4"   // う
#define KA "\x82\xa9"   // か
#define NA "\x82\xc8"   // な

constexpr int kClientW = 640, kClientH = 480;
constexpr int kDialogX = (kClientW - kInputDialogW) / 2, kDialogY = (kClientH - kInputDialogH) / 2;
constexpr int kOkX = kDialogX + kInputDialogOk.x + 10, kOkY = kDialogY + kInputDialogOk.y + 10;

SysEvent Typed(const char* sjis) {
    SysEvent e;
    e.type = SysEventType::TextInput;
    e.text = sjis;
    return e;
}
SysEvent Composing(const char* sjis, int caretBytes) {
    SysEvent e;
    e.type = SysEventType::TextEditing;
    e.text = sjis;
    e.x = caretBytes;
    return e;
}
SysEvent Plain(SysEventType type) {
    SysEvent e;
    e.type = type;
    return e;
}

TEST(InputDialog, EditingTheField) {
    const struct {
        const char* name;
        const char* initial;
        int maxLen;
        std::vector<SysEvent> events;
        std::string text;
        size_t caret;
        std::string composition;
    } cases[] = {
        {"typing appends", "", 0, {Typed("ab"), Typed("c")}, "abc", 3, ""},
        {"typing at the caret", "ab", 0, {KeyEvent(kVkLeft), Typed(A_)}, "a" A_ "b", 3, ""},
        {"backspace takes a two-byte character whole", "x" A_, 0, {KeyEvent(kVkBack)}, "x", 1, ""},
        {"backspace before the caret only", A_ I_ U_, 0, {KeyEvent(kVkLeft), KeyEvent(kVkBack)}, A_ U_, 2, ""},
        {"backspace at the start does nothing", "ab", 0, {KeyEvent(kVkHome), KeyEvent(kVkBack)}, "ab", 0, ""},
        {"delete takes the character after the caret", A_ I_, 0, {KeyEvent(kVkHome), KeyEvent(kVkDelete)}, I_, 0, ""},
        {"arrows step over whole characters", "a" A_ "b", 0, {KeyEvent(kVkHome), KeyEvent(kVkRight), KeyEvent(kVkRight)},
         "a" A_ "b", 3, ""},
        {"end after home", A_ "b", 0, {KeyEvent(kVkHome), KeyEvent(kVkEnd), Typed("c")}, A_ "bc", 4, ""},
        // Five bytes hold two double-byte characters and one single byte.
        {"a character that would not fit is refused", "", 5, {Typed(A_ I_ U_), Typed("a"), Typed("b")},
         A_ I_ "a", 5, ""},
        {"the rest of a typed run after a refused character", "", 3, {Typed("a" A_ "b")}, "a" A_, 3, ""},
        {"a single byte still fits after a refused character", "", 3, {Typed("ab" A_), Typed("c")}, "abc", 3, ""},
        {"initial text over the limit stays, nothing more goes in", "abcdef", 3, {Typed("x"), KeyEvent(kVkBack)},
         "abcde", 5, ""},
        {"control codes are not text", "", 0, {Typed("a\tb\x7f" "c")}, "abc", 3, ""},
        {"the composition is not text until committed", "x", 0, {Composing(KA NA, 4)}, "x", 1, KA NA},
        {"editing keys belong to an open composition", "x", 0, {Composing(KA, 2), KeyEvent(kVkBack), KeyEvent(kVkLeft)},
         "x", 1, KA},
        {"a commit replaces the composition", "x", 0, {Composing(KA NA, 4), Typed(A_)}, "x" A_, 3, ""},
        {"a composition ended without a commit", "x", 0, {Composing(KA, 2), Composing("", 0), KeyEvent(kVkBack)}, "", 0,
         ""},
    };
    for (const auto& c : cases) {
        InputDialogState s;
        OpenInputDialog(s, "c", "m", c.initial, c.maxLen, kClientW, kClientH);
        for (const SysEvent& e : c.events) InputDialogEvent(s, e);
        EXPECT_EQ(s.text, c.text) << c.name;
        EXPECT_EQ(s.caret, c.caret) << c.name;
        EXPECT_EQ(s.composition, c.composition) << c.name;
        EXPECT_FALSE(s.done) << c.name;
    }
}

TEST(InputDialog, OnlyOkClosesItAndQuitLeavesItUnanswered) {
    const struct {
        const char* name;
        std::vector<SysEvent> events;
        bool done, accepted;
    } cases[] = {
        {"Enter presses OK", {KeyEvent(kVkReturn)}, true, true},
        {"Escape does nothing", {KeyEvent(kVkEscape)}, false, false},
        {"the close box does nothing", {Plain(SysEventType::Close)}, false, false},
        {"a click on OK", {ButtonEvent(SysEventType::MouseDown, kOkX, kOkY), ButtonEvent(SysEventType::MouseUp, kOkX, kOkY)},
         true, true},
        {"OK pressed and released elsewhere",
         {ButtonEvent(SysEventType::MouseDown, kOkX, kOkY), ButtonEvent(SysEventType::MouseUp, 5, 5)}, false, false},
        {"released on OK after a press elsewhere",
         {ButtonEvent(SysEventType::MouseDown, 5, 5), ButtonEvent(SysEventType::MouseUp, kOkX, kOkY)}, false, false},
        {"Enter while composing goes to the input method", {Composing(KA, 2), KeyEvent(kVkReturn)}, false, false},
        {"Enter after the commit", {Composing(KA, 2), Typed(KA), KeyEvent(kVkReturn)}, true, true},
        {"the program is asked to end", {Plain(SysEventType::Quit)}, true, false},
    };
    for (const auto& c : cases) {
        InputDialogState s;
        OpenInputDialog(s, "c", "m", "t", 0, kClientW, kClientH);
        for (const SysEvent& e : c.events) InputDialogEvent(s, e);
        EXPECT_EQ(s.done, c.done) << c.name;
        EXPECT_EQ(s.accepted, c.accepted) << c.name;
    }
    // A dialog larger than the client area keeps its top-left inside it.
    InputDialogState small;
    OpenInputDialog(small, "c", "m", "", 0, 200, 100);
    EXPECT_EQ(small.x, 0);
    EXPECT_EQ(small.y, 0);
}

// Pixels of a drawn dialog.
class InputDialogPicture : public ::testing::Test {
protected:
    void SetUp() override {
        UseHeadlessSys(true);
        InitFonts();
    }
    void TearDown() override { UseHeadlessSys(false); }

    static uint32_t At(const MenuPicture& p, int x, int y) {
        const uint8_t* px = p.pixels.data() + (static_cast<size_t>(y) * p.w + x) * 4;
        return static_cast<uint32_t>(px[2]) << 16 | static_cast<uint32_t>(px[1]) << 8 | px[0];
    }
    // Pixels of colour `rgb` inside the rectangle.
    static int Count(const MenuPicture& p, const SysRect& r, uint32_t rgb) {
        int n = 0;
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x) n += At(p, x, y) == rgb;
        return n;
    }
};

TEST_F(InputDialogPicture, FieldCaretCompositionAndButton) {
    InputDialogState s;
    OpenInputDialog(s, "\x96\xbc\x91\x4f", "\x93\xfc\x97\xcd", "abc", 0, kClientW, kClientH);  // 名前, 入力
    InputDialogEvent(s, Composing(KA NA, 4));
    MenuPicture pic;
    SysRect caret;
    DrawInputDialog(pic, s, &caret);
    ASSERT_EQ(pic.w, kInputDialogW);
    ASSERT_EQ(pic.h, kInputDialogH);
    const SysRect& f = kInputDialogField;
    // The caret follows the text and the composition, 4 pixels in from the border.
    EXPECT_EQ(caret.x, f.x + 1 + 4 + MenuTextWidth("abc") + MenuTextWidth(KA NA));
    ASSERT_GE(caret.h, kMenuFontSize);
    for (int y = caret.y; y < caret.y + caret.h; ++y) EXPECT_EQ(At(pic, caret.x, y), kMenuText) << y;
    EXPECT_EQ(At(pic, caret.x + 1, caret.y), kDialogFieldBackground);
    // The composition is underlined over its own width, not under "abc".
    const int underlineY = f.y + 1 + (f.h - 2 - kMenuFontSize) / 2 + kMenuFontSize + 1;
    const int compositionX = f.x + 1 + 4 + MenuTextWidth("abc");
    EXPECT_EQ(Count(pic, SysRect{compositionX, underlineY, MenuTextWidth(KA NA), 1}, kMenuText), MenuTextWidth(KA NA));
    EXPECT_EQ(Count(pic, SysRect{f.x + 5, underlineY, MenuTextWidth("abc") - 1, 1}, kMenuText), 0);
    // Ink in the caption bar (white on the highlight), the message box and the button.
    EXPECT_EQ(At(pic, kInputDialogW - 4, 4), kMenuHighlight);
    EXPECT_GT(Count(pic, SysRect{1, 1, 100, kInputDialogCaptionH - 1}, kMenuHighlightText), 20);
    EXPECT_GT(Count(pic, kInputDialogMessage, kMenuText), 20);
    const SysRect& ok = kInputDialogOk;
    EXPECT_EQ(At(pic, ok.x + 3, ok.y + 3), kDialogButtonFace);
    EXPECT_GT(Count(pic, ok, kMenuText), 10);

    // Pressed, the button changes its face.
    InputDialogEvent(s, ButtonEvent(SysEventType::MouseDown, kOkX, kOkY));
    DrawInputDialog(pic, s, &caret);
    EXPECT_EQ(At(pic, ok.x + 3, ok.y + 3), kDialogButtonPressed);

    // The picture survives a PNG file as it is.
    const fs::path png = fs::temp_directory_path() / "nv_input_dialog.png";
    ScreenPicture shot;
    shot.width = pic.w;
    shot.height = pic.h;
    shot.pixels = pic.pixels;
    ASSERT_EQ(WriteScreenPng(png.string(), shot), 0);
    ScreenPicture back;
    std::string error;
    ASSERT_TRUE(ReadScreenPng(png.string(), back, &error)) << error;
    ASSERT_EQ(back.width, pic.w);
    ASSERT_EQ(back.height, pic.h);
    for (int y = 0; y < pic.h; y += 7)
        for (int x = 0; x < pic.w; x += 5) {
            const uint8_t* px = back.pixels.data() + (static_cast<size_t>(y) * back.width + x) * 4;
            ASSERT_EQ(static_cast<uint32_t>(px[2]) << 16 | px[1] << 8 | px[0], At(pic, x, y)) << x << "," << y;
        }
    fs::remove(png);
}

TEST_F(InputDialogPicture, LongTextScrollsAndLongMessagesWrap) {
    InputDialogState s;
    std::string longText(120, 'W');
    std::string message;
    for (int i = 0; i < 60; ++i) message += A_;
    OpenInputDialog(s, "c", message, longText, 0, kClientW, kClientH);
    MenuPicture pic;
    SysRect caret;
    DrawInputDialog(pic, s, &caret);
    const SysRect& f = kInputDialogField;
    // The caret at the end of a text wider than the field stays inside it.
    EXPECT_GT(caret.x, f.x);
    EXPECT_LT(caret.x, f.x + f.w - 1);
    // Nothing spills over the field's border or beyond it.
    for (int y = f.y; y < f.y + f.h; ++y) {
        EXPECT_EQ(At(pic, f.x + f.w - 1, y), kDialogFieldBorder) << y;
        EXPECT_EQ(At(pic, f.x + f.w + 1, y), kMenuBackground) << y;
    }
    // The message breaks into a second and third line inside its box.
    const SysRect& m = kInputDialogMessage;
    EXPECT_GT(Count(pic, SysRect{m.x, m.y + 14, m.w, 13}, kMenuText), 20);
    EXPECT_GT(Count(pic, SysRect{m.x, m.y + 28, m.w, 13}, kMenuText), 20);
    EXPECT_EQ(Count(pic, SysRect{1, m.y, m.x - 1, m.h}, kMenuText), 0);
    EXPECT_EQ(Count(pic, SysRect{m.x + m.w, m.y, kInputDialogW - 1 - m.x - m.w, m.h}, kMenuText), 0);
}

// The modal loop in a headless main window: each pump delivers the next
// batch of events to the window's handler, as the desktop's pump does.
std::deque<std::vector<SysEvent>> g_batches;
std::vector<uint8_t> g_shown;  // the window's picture at the first pump
int g_shownW = 0, g_shownH = 0;

bool FeedNextBatch() {
    if (g_shownW == 0) g_sys.windows.readWindowPixels(0, g_shown, &g_shownW, &g_shownH);
    if (g_batches.empty()) {
        // Nothing closed the dialog: end it as the system would.
        HandleWindowEvent(Plain(SysEventType::Quit));
        return false;
    }
    for (SysEvent e : g_batches.front()) {
        if (e.type != SysEventType::Quit) e.window = 0;
        HandleWindowEvent(e);
    }
    g_batches.pop_front();
    return true;
}

class InputDialogHost : public ::testing::Test {
protected:
    void SetUp() override {
        UseHeadlessSys(true);
        g_headless.logBoxes = false;
        InitFonts();
        ResetWindowSlots();
        ResetInput();
        g_run = RunFlags{};
        g_windowHost = WindowHost{};
        g_windowHost.dialogEvent = InputDialogEventHook;
        g_windowRequests = WindowRequests{};
        g_project.config = ProjectConfig{};
        g_project.config.windowFrame = 1;
        g_sys.windows.setEventHandler(HandleWindowEvent);
        g_slots[0].logicalW = g_screen.logicalW = g_screen.displayW = g_screen.screenW = kClientW;
        g_slots[0].logicalH = g_screen.logicalH = g_screen.displayH = g_screen.screenH = kClientH;
        InitSlot(0);
        ASSERT_TRUE(CreateSlotWindow(0, "main"));
        // The game's picture: one grey everywhere.
        const std::vector<uint8_t> grey(static_cast<size_t>(kClientW) * kClientH * 4, 0x40);
        g_sys.windows.blit(0, grey.data(), kClientW, kClientH, kClientW * 4, SysRect{0, 0, kClientW, kClientH});
        g_sys.windows.pumpMessages = FeedNextBatch;
        g_batches.clear();
        g_shown.clear();
        g_shownW = g_shownH = 0;
    }
    void TearDown() override {
        FreeScalingBuffer();
        UseHeadlessSys(false);
        ResetWindowSlots();
        g_project.config = ProjectConfig{};
        g_present = PresentSettings{};
        g_windowHost = WindowHost{};
    }
    static uint32_t Pixel(const std::vector<uint8_t>& p, int w, int x, int y) {
        const uint8_t* px = p.data() + (static_cast<size_t>(y) * w + x) * 4;
        return static_cast<uint32_t>(px[2]) << 16 | static_cast<uint32_t>(px[1]) << 8 | px[0];
    }
};

TEST_F(InputDialogHost, TypedTextComesBackAndTheGamePictureReturns) {
    g_batches = {{Typed("ab"), KeyEvent(kVkEscape), Plain(SysEventType::Close)},
                 {Composing(KA, 2)},
                 {Typed(KA), KeyEvent(kVkBack), Typed(NA)},
                 {KeyEvent(kVkReturn)}};
    std::string text = "x";
    ASSERT_TRUE(RunInputDialog("c", "m", text, 4));
    // "xab" leaves no room for か (4 bytes at most); a backspace, then な.
    EXPECT_EQ(text, "xa" NA);
    EXPECT_TRUE(g_batches.empty());
    // Neither Escape nor the close box reached the window or ended the dialog.
    EXPECT_EQ(g_windowRequests.close, 0);
    EXPECT_EQ(g_run.quit, 0);
    // While open, the dialog sat centred over the game's picture.
    ASSERT_EQ(g_shownW, kClientW);
    EXPECT_EQ(Pixel(g_shown, g_shownW, kDialogX - 1, kDialogY + 5), 0x404040u);
    EXPECT_EQ(Pixel(g_shown, g_shownW, kDialogX, kDialogY + 5), kMenuBorder);
    EXPECT_EQ(Pixel(g_shown, g_shownW, kDialogX + kInputDialogW - 4, kDialogY + 4), kMenuHighlight);
    EXPECT_EQ(Pixel(g_shown, g_shownW, kDialogX + kInputDialogField.x + kInputDialogField.w - 3,
                    kDialogY + kInputDialogField.y + 3),
              kDialogFieldBackground);
    // Afterwards the game's picture is back.
    std::vector<uint8_t> after;
    int w = 0, h = 0;
    ASSERT_TRUE(g_sys.windows.readWindowPixels(0, after, &w, &h));
    EXPECT_EQ(Pixel(after, w, kDialogX + kInputDialogW - 4, kDialogY + 4), 0x404040u);
}

TEST_F(InputDialogHost, QuitClosesItWithoutAnAnswer) {
    g_batches = {{Typed("abc")}, {Plain(SysEventType::Quit)}};
    std::string text = "initial";
    EXPECT_FALSE(RunInputDialog("c", "m", text, 0));
    EXPECT_EQ(text, "initial");
    EXPECT_NE(g_run.quit, 0);  // and the window still ends the program
    EXPECT_TRUE(g_batches.empty());
}

TEST_F(InputDialogHost, NoMainWindowNoDialog) {
    DestroySlotWindow(0);
    std::string text = "t";
    EXPECT_FALSE(RunInputDialog("c", "m", text, 0));
    EXPECT_EQ(text, "t");
    EXPECT_EQ(g_shownW, 0);  // no loop ran
}

}  // namespace
}  // namespace nv

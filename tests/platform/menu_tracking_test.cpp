// Following the player through an open menu: keys and clicks against a menu
// set built from a menu tree, the way the desktop's nested loop feeds them.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/text/text_fonts.h"
#include "platform/menu_draw.h"
#include "platform/menu_sets.h"
#include "platform/menu_tracking.h"
#include "platform/menu_tree.h"
#include "sys/headless/headless_sys.h"
#include "support/sys_events.h"
#include "sys/vkeys.h"

namespace nv {
namespace {

using test::ButtonEvent;
using test::KeyEvent;

NamedNode* Add(NamedNode* parent, const char* name, bool group, int64_t priority, const char* text, int64_t command,
               int16_t enabled = 256) {
    NamedNode* n = NewMenuNode(parent, name, group, priority);
    MenuRecord* r = MenuOf(n);
    r->text = text;
    r->command = command;
    r->enabled = enabled;
    return n;
}

// Bar: "File" (Open 1, separator, Grey 4 disabled, More > (Inner 70)) and
// "Edit" (Copy 5).
class MenuTrackingTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseHeadlessSys(true);
        InitFonts();
        InitMenuTree();
        NamedNode* bar = Add(g_menuTree.m0, "bar", true, 1, "bar", 0);
        NamedNode* file = Add(bar, "file", true, 1, "File", 0);
        Add(file, "open", false, 1, "Open", 1);
        Add(file, "gap", false, 2, "", 0);
        Add(file, "grey", false, 3, "Grey", 4, 0);
        NamedNode* more = Add(file, "more", true, 4, "More", 0);
        Add(more, "inner", false, 1, "Inner", 70);
        NamedNode* edit = Add(bar, "edit", true, 2, "Edit", 0);
        Add(edit, "copy", false, 1, "Copy", 5);
        ASSERT_TRUE(BuildMenuSet(set, bar));
    }
    void TearDown() override { ShutdownMenuTree(); }

    // The centre of item i of the deepest open level.
    static SysEvent At(const MenuTracker& t, size_t level, int item, SysEventType type) {
        const MenuLevel& l = t.levels[level];
        const SysRect& r = l.items[static_cast<size_t>(item)];
        return ButtonEvent(type, l.box.x + r.x + r.w / 2, l.box.y + r.y + r.h / 2);
    }

    SysMenu set;
};

TEST_F(MenuTrackingTest, KeyboardWalksTheBar) {
    struct Case {
        const char* what;
        std::vector<int> keys;
        bool done;
        uint32_t chosen;
    };
    const Case cases[] = {
        {"Enter on the first item", {kVkReturn}, true, 1},
        {"Down skips the separator and the greyed item is not chosen", {kVkDown, kVkReturn}, false, 0},
        {"Down twice reaches More, Right opens it, Enter chooses Inner", {kVkDown, kVkDown, kVkRight, kVkReturn}, true, 70},
        {"Up wraps to More", {kVkUp, kVkReturn, kVkReturn}, true, 70},
        {"Right with no submenu goes to Edit", {kVkRight, kVkReturn}, true, 5},
        {"Left wraps to Edit", {kVkLeft, kVkReturn}, true, 5},
        {"Esc in a submenu closes only it", {kVkDown, kVkDown, kVkRight, kVkEscape, kVkUp, kVkUp, kVkReturn}, true, 1},
        {"Esc dismisses", {kVkEscape}, true, 0},
    };
    for (const Case& c : cases) {
        MenuTracker t;
        StartBar(t, set, 0, true, 320, 240, 0);
        for (int k : c.keys) TrackEvent(t, KeyEvent(k));
        EXPECT_EQ(t.done, c.done) << c.what;
        EXPECT_EQ(t.chosen, c.chosen) << c.what;
    }
}

TEST_F(MenuTrackingTest, MouseOpensChoosesAndDismisses) {
    MenuTracker t;
    StartBar(t, set, 0, false, 320, 240, 0);
    ASSERT_EQ(t.levels.size(), 1u);
    EXPECT_EQ(t.levels[0].box.y, kMenuBarHeight);  // the dropdown hangs under its title
    // Hovering More opens its submenu beside it; releasing on Inner chooses.
    TrackEvent(t, At(t, 0, 3, SysEventType::MouseMove));
    ASSERT_EQ(t.levels.size(), 2u);
    EXPECT_GE(t.levels[1].box.x, t.levels[0].box.x + t.levels[0].box.w - 2);
    TrackEvent(t, At(t, 1, 0, SysEventType::MouseDown));
    EXPECT_FALSE(t.done);
    TrackEvent(t, At(t, 1, 0, SysEventType::MouseUp));
    EXPECT_TRUE(t.done);
    EXPECT_EQ(t.chosen, 70u);

    // A release on the greyed item or the separator chooses nothing.
    StartBar(t, set, 0, false, 320, 240, 0);
    TrackEvent(t, At(t, 0, 2, SysEventType::MouseUp));
    TrackEvent(t, At(t, 0, 1, SysEventType::MouseUp));
    EXPECT_FALSE(t.done);
    // Moving over the other title switches dropdowns; a click outside dismisses.
    const std::vector<SysRect> titles = t.barTitles;
    TrackEvent(t, ButtonEvent(SysEventType::MouseMove, titles[1].x + 2, 5));
    EXPECT_EQ(t.barTitle, 1);
    TrackEvent(t, ButtonEvent(SysEventType::MouseDown, 300, 230));
    EXPECT_TRUE(t.done);
    EXPECT_EQ(t.chosen, 0u);
}

TEST_F(MenuTrackingTest, PopupStaysInsideTheWindow) {
    MenuTracker t;
    StartPopup(t, set, 1, 310, 235, 320, 240);
    ASSERT_EQ(t.levels.size(), 1u);
    const SysRect& b = t.levels[0].box;
    EXPECT_LE(b.x + b.w, 320);
    EXPECT_LE(b.y + b.h, 240);
    EXPECT_GE(b.x, 0);
    // Losing the focus dismisses the popup.
    SysEvent lost;
    lost.type = SysEventType::Activate;
    lost.active = false;
    TrackEvent(t, lost);
    EXPECT_TRUE(t.done);
    EXPECT_EQ(t.chosen, 0u);
}

}  // namespace
}  // namespace nv

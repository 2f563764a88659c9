// Named trees: path rules, lookup, priority order, unlinking and deletion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/zutil.h"
#include "core/named_tree.h"
#include "core/report.h"
#include "core/run_flags.h"

namespace nv {
namespace {

// Reports are counted, not shown.
struct QuietReports : ::testing::Test {
    void SetUp() override {
        ResetReports();
        g_report.present = [](int, const std::string&) {};
    }
    void TearDown() override {
        ResetReports();
        g_report.present = nullptr;
        g_run.stop = 0;
    }
};

struct PathCase {
    const char* name;
    const char* base;
    const char* path;
    int kind;
};

TEST(NamedTreePath, NormalisesAgainstTheBase) {
    const PathCase cases[] = {
        {"bg", "W0", "W0/bg", kPathLeaf},
        {"menu/", "W0", "W0/menu", kPathGroup},
        {":W1/bg", "W0", "W1/bg", kPathLeaf},
        {":/a/b", "W0", "a/b", kPathLeaf},
        {":a/b", "W0", "a/b", kPathLeaf},
        {"a/../b", "W0", "W0/b", kPathLeaf},
        {"./x", "W0", "W0/x", kPathLeaf},
        {"/x", "W0", "W0/x", kPathLeaf},
        {"a//b///c/", "W0", "W0/a/b/c", kPathGroup},
        {"../x", "W0/menu", "W0/x", kPathLeaf},
        {"../../../x", "W0/menu", "x", kPathLeaf},  // nothing above the top
        {"x", "", "x", kPathLeaf},
        {"a/b/", "", "a/b", kPathGroup},
        {"a.b", "W0", "W0/a.b", kPathLeaf},          // a dot inside a name is kept
        {"..", "W0/menu", "W0", kPathLeaf},
        {"x/.", "W0", "W0/x", kPathLeaf},
        {":", "W0", "", kPathLeaf},
        {"sub/x", "W0/./a/../menu", "W0/menu/sub/x", kPathLeaf},  // the base is walked too
    };
    std::string out;
    for (const PathCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " on " + c.base);
        EXPECT_EQ(NormalizePath(c.name, c.base, false, out), c.kind);
        EXPECT_EQ(out, c.path);
    }
}

TEST(NamedTreePath, DoubleByteCharactersTravelWhole) {
    std::string out;
    // 0x95 0x5C and 0x83 0x2F-like pairs: the trail byte 0x5C is '\' and must
    // not split the segment; "\x81\x5E" is a full-width slash, not a separator.
    const std::string name = "\x95\x5C/\x81\x5E" "a/";
    EXPECT_EQ(NormalizePath(name, "W0", false, out), kPathGroup);
    EXPECT_EQ(out, "W0/\x95\x5C/\x81\x5E" "a");
    // A lone full-width character without path syntax takes the short route.
    EXPECT_EQ(NormalizePath("\x82\xA0", "W0", false, out), kPathLeaf);
    EXPECT_EQ(out, "W0/\x82\xA0");
}

using NamedTreeReports = QuietReports;

TEST_F(NamedTreeReports, SpacesAreRefusedUnlessAllowed) {
    std::string out;
    int before = g_report.reportCount;
    EXPECT_EQ(NormalizePath("a b", "W0", false, out), kPathError);
    EXPECT_EQ(g_report.lastCode, 100242);
    EXPECT_EQ(g_run.stop, 1);
    EXPECT_EQ(NormalizePath("x/a b/", "W0", false, out), kPathError);
    EXPECT_EQ(g_report.reportCount, before + 2);
    EXPECT_EQ(NormalizePath("a b", "W0", true, out), kPathLeaf);
    EXPECT_EQ(out, "W0/a b");
    EXPECT_EQ(g_report.reportCount, before + 2);
}

TEST(NamedTreeKey, AdlerWithStartZeroAndGroupBit) {
    uint32_t adler = Adler32(std::string_view("bg"), 0);
    EXPECT_EQ(NameKey("bg", false), adler & 0x7FFFFFFFu);
    EXPECT_EQ(NameKey("bg", true), adler | 0x80000000u);
    // Start value 0, not zlib's 1: the empty name has key 0.
    EXPECT_EQ(NameKey("", false), 0u);
}

// A small tree: root / W0 (group) / {menu (group) / {bg}, bg (leaf), x (leaf), x (group)}
struct NamedTreeOps : QuietReports {
    NamedNode* root = NewNamedNode("", true, 0);
    ~NamedTreeOps() override { DeleteNamedSubtree(root, nullptr, nullptr); }
    NamedNode* Make(const char* path, bool group, int64_t prio = 1) {
        NamedNode* n = CreateLeafNode(root, path, group, prio);
        EXPECT_NE(n, nullptr) << path;
        return n;
    }
    std::vector<std::string> Names(const NamedNode* parent) {
        std::vector<std::string> v;
        int count = 0;
        for (NamedNode* c = parent->firstChild; c; c = c->next) {
            v.push_back(c->name);
            ++count;
            EXPECT_EQ(c->parent, parent);
            EXPECT_EQ(c->next ? c->next->prev : parent->lastChild, c);
        }
        EXPECT_EQ(count, parent->childCount);
        return v;
    }
};

TEST_F(NamedTreeOps, GroupAndLeafShareANameAndLookupFollowsKind) {
    NamedNode* w0 = Make("W0", true);
    NamedNode* menu = Make("W0/menu", true);
    NamedNode* menuBg = Make("W0/menu/bg", false);
    NamedNode* xLeaf = Make("W0/x", false);
    NamedNode* xGroup = Make("W0/x", true);
    EXPECT_EQ(FindNamedNode(root, "W0/menu/bg", NodeKind::Leaf), menuBg);
    EXPECT_EQ(FindNamedNode(root, "W0/menu", NodeKind::Group), menu);
    EXPECT_EQ(FindNamedNode(root, "W0/menu", NodeKind::Leaf), nullptr);
    EXPECT_EQ(FindNamedNode(root, "W0/x", NodeKind::Leaf), xLeaf);
    EXPECT_EQ(FindNamedNode(root, "W0/x", NodeKind::Group), xGroup);
    EXPECT_EQ(FindNamedNode(root, "W0/x", NodeKind::Any), xLeaf);  // first in order
    EXPECT_EQ(FindNamedNode(root, "W0", NodeKind::Group), w0);
    EXPECT_EQ(NodePath(menuBg), "W0/menu/bg");

    // The path "x/" names the group, "x" the image layer.
    std::string p;
    int kind = NormalizePath("x/", "W0", false, p);
    EXPECT_EQ(FindNamedNode(root, p, static_cast<NodeKind>(kind)), xGroup);
    kind = NormalizePath("x", "W0", false, p);
    EXPECT_EQ(FindNamedNode(root, p, static_cast<NodeKind>(kind)), xLeaf);
}

TEST_F(NamedTreeOps, StrayLeadByteDoesNotSwallowTheSeparator) {
    // 0xF2 is a lead byte, but '/' is no trail byte: "a\xF2" is a folder.
    NamedNode* folder = Make("a\xF2", true);
    NamedNode* leaf = Make("a\xF2/b", false);
    EXPECT_EQ(leaf->parent, folder);
    EXPECT_EQ(FindNamedNode(root, "a\xF2/b", NodeKind::Leaf), leaf);
    // A valid pair keeps its trail byte even when it looks like ASCII.
    NamedNode* pair = Make("\x95\x5C", false);
    EXPECT_EQ(pair->name.size(), 2u);
}

TEST_F(NamedTreeOps, MissingFolderReportsAndMissingLeafIsSilent) {
    Make("W0", true);
    Make("W0/bg", false);
    int before = g_report.reportCount;
    EXPECT_EQ(FindNamedNode(root, "W0/none", NodeKind::Leaf), nullptr);
    EXPECT_EQ(g_report.reportCount, before);
    // A leaf is not a folder: "bg/y" needs a group named bg.
    EXPECT_EQ(FindNamedNode(root, "W0/bg/y", NodeKind::Leaf), nullptr);
    EXPECT_EQ(g_report.reportCount, before + 1);
    EXPECT_EQ(g_report.lastCode, 100230);
    EXPECT_EQ(CreateLeafNode(root, "W9/z", false, 1), nullptr);
    EXPECT_EQ(g_report.reportCount, before + 2);
    EXPECT_EQ(FindNamedNode(root, "", NodeKind::Any), nullptr);
}

TEST_F(NamedTreeOps, PriorityOrderIsStableAndSigned) {
    NamedNode* w0 = Make("W0", true);
    Make("W0/a", false, 5);
    Make("W0/b", false, 5);
    Make("W0/lo", false, -7);
    Make("W0/c", false, 5);           // equal priority goes after both
    Make("W0/hi", false, INT64_MAX);
    Make("W0/mid", false, 4);
    Make("W0/min", false, INT64_MIN);
    Make("W0/d", false, 6);
    EXPECT_EQ(Names(w0), (std::vector<std::string>{"min", "lo", "mid", "a", "b", "c", "d", "hi"}));
}

TEST_F(NamedTreeOps, InsertionGoesBeforeTheFirstGreaterSiblingEvenWhenUnsorted) {
    NamedNode* w0 = Make("W0", true);
    NamedNode* a = Make("W0/a", false, 1);
    NamedNode* b = Make("W0/b", false, 5);
    // Exchanged in place, as a layer swap does: the drawing order stays a, b.
    std::swap(a->priority, b->priority);
    Make("W0/c", false, 3);  // the first sibling above 3 is a (now 5)
    EXPECT_EQ(Names(w0), (std::vector<std::string>{"c", "a", "b"}));
}

TEST_F(NamedTreeOps, UnlinkChangeAndSwapKeepLinksConsistent) {
    NamedNode* w0 = Make("W0", true);
    NamedNode* a = Make("W0/a", false, 1);
    NamedNode* b = Make("W0/b", false, 2);
    NamedNode* c = Make("W0/c", false, 3);

    UnlinkNode(a);  // first
    EXPECT_EQ(a->parent, w0);
    EXPECT_EQ(a->prev, nullptr);
    EXPECT_EQ(a->next, nullptr);
    EXPECT_EQ(Names(w0), (std::vector<std::string>{"b", "c"}));
    UnlinkNode(a);  // twice does nothing
    EXPECT_EQ(w0->childCount, 2);
    InsertByPriority(w0, a, 9);
    EXPECT_EQ(Names(w0), (std::vector<std::string>{"b", "c", "a"}));

    ChangePriority(c, 2);  // equal to b: goes after b (newest last)
    EXPECT_EQ(Names(w0), (std::vector<std::string>{"b", "c", "a"}));
    ChangePriority(c, 1);
    EXPECT_EQ(Names(w0), (std::vector<std::string>{"c", "b", "a"}));
    ChangePriority(b, 100);
    EXPECT_EQ(Names(w0), (std::vector<std::string>{"c", "a", "b"}));

    SwapPriority(c, b);
    EXPECT_EQ(c->priority, 100);
    EXPECT_EQ(b->priority, 1);
    EXPECT_EQ(Names(w0), (std::vector<std::string>{"b", "a", "c"}));

    UnlinkNode(c);  // last
    UnlinkNode(b);  // first
    EXPECT_EQ(Names(w0), (std::vector<std::string>{"a"}));
    EXPECT_EQ(w0->firstChild, a);
    EXPECT_EQ(w0->lastChild, a);
    UnlinkNode(a);
    EXPECT_EQ(w0->childCount, 0);
    EXPECT_EQ(w0->firstChild, nullptr);
    EXPECT_EQ(w0->lastChild, nullptr);
    FreeNamedNode(a);
    FreeNamedNode(b);
    FreeNamedNode(c);
}

TEST_F(NamedTreeOps, SubtreeDeletionReleasesChildrenBeforeParents) {
    NamedNode* w0 = Make("W0", true);
    Make("W0/g", true);
    Make("W0/g/a", false);
    Make("W0/g/h", true);
    Make("W0/g/h/b", false);
    Make("W0/g/c", false);
    Make("W0/keep", false);
    std::vector<std::string> order;
    DeleteNamedSubtree(FindNamedNode(root, "W0/g", NodeKind::Group),
                       [](NamedNode* n, void* ctx) {
                           auto* v = static_cast<std::vector<std::string>*>(ctx);
                           for (NamedNode* c = n->firstChild; c; c = c->next) v->push_back("!" + c->name);
                           v->push_back(n->name);
                       },
                       &order);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "h", "c", "g"}));
    EXPECT_EQ(Names(w0), (std::vector<std::string>{"keep"}));
}

}  // namespace
}  // namespace nv

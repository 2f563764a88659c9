#include "core/named_tree.h"

#include <algorithm>
#include <new>
#include <utility>

#include "base/sjis.h"
#include "base/zutil.h"
#include "core/report.h"

namespace nv {

uint32_t NameKey(std::string_view name, bool group) {
    uint32_t key = Adler32(name, 0) & 0x7FFFFFFFu;
    return group ? (key | 0x80000000u) : key;
}

namespace {

// Bytes of the character at text[i]: 2 for a Shift-JIS lead byte followed by
// a valid trail byte (0x40..0x7E, 0x80..0xFC), else 1. '/', '.' and ':' are
// never trail bytes, so a stray lead byte cannot swallow a separator (which
// would make "a\xF2" + "/" + "b" one segment).
size_t CharLen(std::string_view text, size_t i) {
    if (i + 1 >= text.size() || !IsSjisLead(text[i])) return 1;
    const uint8_t t = static_cast<uint8_t>(text[i + 1]);
    return ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC)) ? 2 : 1;
}

// Position of the next '/' at or after `from`, stepping over double-byte
// characters whole (a trail byte is never a separator), or text.size().
size_t NextSlash(std::string_view text, size_t from) {
    size_t i = from;
    while (i < text.size()) {
        if (text[i] == '/') return i;
        i += CharLen(text, i);
    }
    return text.size();
}

bool HasPathSyntax(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c == '.' || c == '/' || c == ':') return true;
        i += CharLen(text, i);
    }
    return false;
}

// Appends the segments of `text` to `out`, applying "." and "..".
void WalkSegments(std::string_view text, std::string& out) {
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = NextSlash(text, pos);
        std::string_view seg = text.substr(pos, end - pos);
        if (seg.empty() || seg == ".") {
            // repeated '/' collapse; "." vanishes
        } else if (seg == "..") {
            // '/' never occurs as a trail byte, so a plain backward search is safe.
            size_t cut = out.rfind('/');
            out.resize(cut == std::string::npos ? 0 : cut);
        } else {
            if (!out.empty()) out.push_back('/');
            out.append(seg);
        }
        if (end >= text.size()) break;
        pos = end + 1;
    }
}

bool MatchesKind(const NamedNode* n, NodeKind kind, uint32_t key31) {
    switch (kind) {
        case NodeKind::Leaf: return n->key == key31;
        case NodeKind::Group: return n->key == (key31 | 0x80000000u);
        case NodeKind::Any: return (n->key & 0x7FFFFFFFu) == key31;
    }
    return false;
}

}  // namespace

int NormalizePath(std::string_view name, std::string_view base, bool allowSpaces,
                  std::string& out) {
    out.clear();
    if (!allowSpaces &&
        (name.find(' ') != std::string_view::npos || base.find(' ') != std::string_view::npos)) {
        ScriptError(Msg::SpaceInName, Then::Stop, {name});
        return kPathError;
    }
    if (!HasPathSyntax(name)) {
        if (!base.empty()) {
            out.append(base);
            out.push_back('/');
        }
        out.append(name);
        return kPathLeaf;
    }
    std::string_view rel = name;
    if (rel.front() == ':') {
        rel.remove_prefix(1);
    } else {
        WalkSegments(base, out);
    }
    WalkSegments(rel, out);
    return (!rel.empty() && rel.back() == '/') ? kPathGroup : kPathLeaf;
}

NamedNode* FindChild(const NamedNode* parent, std::string_view name, NodeKind kind) {
    if (!parent) return nullptr;
    uint32_t key31 = NameKey(name, false);
    for (NamedNode* c = parent->firstChild; c; c = c->next) {
        if (MatchesKind(c, kind, key31) && c->name.size() == name.size() && c->name == name) return c;
    }
    return nullptr;
}

NamedNode* ResolveParentFolder(NamedNode* root, std::string_view path, std::string_view& last) {
    last = {};
    if (!root || path.empty()) return nullptr;
    NamedNode* folder = root;
    size_t pos = 0;
    for (;;) {
        size_t end = NextSlash(path, pos);
        std::string_view seg = path.substr(pos, end - pos);
        if (end >= path.size()) {
            last = seg;
            return folder;
        }
        NamedNode* next = FindChild(folder, seg, NodeKind::Group);
        if (!next) {
            ScriptError(Msg::MissingFolder, Then::Stop, {seg});
            return nullptr;
        }
        folder = next;
        pos = end + 1;
    }
}

NamedNode* FindNamedNode(const NamedNode* root, std::string_view path, NodeKind kind) {
    std::string_view last;
    NamedNode* folder = ResolveParentFolder(const_cast<NamedNode*>(root), path, last);
    if (!folder || last.empty()) return nullptr;
    return FindChild(folder, last, kind);
}

NamedNode* NewNamedNode(std::string_view name, bool group, int64_t priority) {
    NamedNode* n = new (std::nothrow) NamedNode;
    if (!n) {
        SystemError(Msg::OutOfMemory, Then::Stop);
        return nullptr;
    }
    try {
        n->name.assign(name);
    } catch (const std::bad_alloc&) {
        delete n;
        SystemError(Msg::OutOfMemory, Then::Stop);
        return nullptr;
    }
    n->key = NameKey(name, group);
    n->group = group ? 1 : 0;
    n->priority = priority;
    return n;
}

NamedNode* CreateLeafNode(NamedNode* root, std::string_view path, bool group, int64_t priority) {
    std::string_view last;
    NamedNode* folder = ResolveParentFolder(root, path, last);
    if (!folder || last.empty()) return nullptr;
    NamedNode* n = NewNamedNode(last, group, priority);
    if (!n) return nullptr;
    InsertByPriority(folder, n, priority);
    return n;
}

void InsertByPriority(NamedNode* parent, NamedNode* node, int64_t priority) {
    node->priority = priority;
    node->parent = parent;
    // Before the first sibling whose priority is strictly greater, searched
    // from the front, so the place stays the same even when sibling
    // priorities were changed in place without re-sorting (a layer swap
    // exchanges names and priorities but not places).
    NamedNode* before = parent->firstChild;
    while (before && before->priority <= priority) before = before->next;
    NamedNode* after = before ? before->prev : parent->lastChild;
    node->prev = after;
    node->next = after ? after->next : parent->firstChild;
    if (node->next) node->next->prev = node; else parent->lastChild = node;
    if (after) after->next = node; else parent->firstChild = node;
    ++parent->childCount;
}

void UnlinkNode(NamedNode* node) {
    NamedNode* p = node->parent;
    if (!p) return;
    bool linked = node->prev || node->next || p->firstChild == node;
    if (!linked) return;
    if (node->prev) node->prev->next = node->next; else p->firstChild = node->next;
    if (node->next) node->next->prev = node->prev; else p->lastChild = node->prev;
    node->prev = node->next = nullptr;
    --p->childCount;
}

void ChangePriority(NamedNode* node, int64_t priority) {
    NamedNode* p = node->parent;
    if (!p) {
        node->priority = priority;
        return;
    }
    UnlinkNode(node);
    InsertByPriority(p, node, priority);
}

void SwapPriority(NamedNode* a, NamedNode* b) {
    if (a == b) return;
    int64_t pa = a->priority, pb = b->priority;
    ChangePriority(a, pb);
    ChangePriority(b, pa);
}

void FreeNamedNode(NamedNode* node) { delete node; }

void DeleteNamedSubtree(NamedNode* node, PayloadRelease release, void* context) {
    if (!node) return;
    // Iterative post-order walk: descend to the first leaf-most node, delete it,
    // continue with its parent. Avoids recursion depth limits on deep trees.
    NamedNode* top = node;
    UnlinkNode(top);
    NamedNode* cur = top;
    for (;;) {
        while (cur->firstChild) cur = cur->firstChild;
        NamedNode* parent = cur->parent;
        UnlinkNode(cur);  // no-op for the top, already unlinked
        if (release) release(cur, context);
        FreeNamedNode(cur);
        if (cur == top) break;
        cur = parent;
    }
}

std::string NodePath(const NamedNode* node) {
    // Measured first, then filled from the end: the walk goes upwards.
    size_t length = 0;
    for (const NamedNode* n = node; n && n->parent; n = n->parent) length += n->name.size() + (n->parent->parent ? 1 : 0);
    std::string path(length, '/');
    size_t at = length;
    for (const NamedNode* n = node; n && n->parent; n = n->parent) {
        at -= n->name.size();
        std::copy(n->name.begin(), n->name.end(), path.begin() + static_cast<ptrdiff_t>(at));
        if (n->parent->parent) --at;  // the '/' already there
    }
    return path;
}

}  // namespace nv

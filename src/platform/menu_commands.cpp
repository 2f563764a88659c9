/*
 * Carries out the script commands MENU, the popup command, delete and get on the menu tree. Each
 * handler decodes its arguments and resolves the name argument to a normalised path and a node
 * with Resolve. It then creates or edits the node's record, builds a popup set, deletes the node,
 * or copies a field into a script variable. The handlers return -1 after a decoding, path or
 * reported error, and 0 otherwise, including when the named menu does not exist.
 */
#include "platform/menu_commands.h"

#include <string>

#include "base/sjis.h"
#include "core/report.h"
#include "platform/menu_host.h"
#include "platform/menu_sets.h"
#include "platform/menu_tree.h"
#include "script/arguments.h"
#include "script/opcodes.h"
#include "script/variables.h"

namespace nv {

namespace {

// Argument positions of MENU.
enum : int { kName = 0, kText = 1, kPriority = 2, kShown = 3, kEnabled = 4, kChecked = 5, kCommand = 6 };

// Parameter 0 resolved against the current menu path.
struct MenuName {
    std::string path;
    bool group = false;
    NamedNode* node = nullptr;
};

// -1 after a report (a space-free check is not made: menu names may hold
// spaces; a missing group on the path reports 100230).
int Resolve(int param, NodeKind kindForLookup, MenuName* out) {
    const int kind = NormalizeMenuPath(ArgText(param), out->path);
    if (kind == kPathError) return -1;
    out->group = kind == kPathGroup;
    // Any stays Any. Otherwise the lookup kind follows the path: a group path looks for a group,
    // any other path for a leaf.
    const NodeKind k = kindForLookup == NodeKind::Any ? NodeKind::Any : out->group ? NodeKind::Group : NodeKind::Leaf;
    bool folderMissing = false;
    out->node = FindMenuNode(out->path, k, &folderMissing);
    // A missing node alone is not an error: node stays null and the caller decides.
    return folderMissing ? -1 : 0;
}

// The priority operators of MENU: -= never goes below 1, /= 0 changes nothing.
int64_t MenuPriority(int op, int64_t current, int64_t value) {
    // Ops 1 to 4 are +=, -=, *= and /=; any other op assigns. With current 3, -= 5 gives -2, which
    // becomes 1, and /= 0 keeps 3.
    switch (op) {
    case 1: return current + value;
    case 2: {
        const int64_t r = current - value;
        return r <= 0 ? 1 : r;
    }
    case 3: return current * value;
    case 4: return value == 0 ? current : current / value;
    default: return value;
    }
}

std::string MenuText(std::string_view text) {
    // Keeps the text up to the first NUL, then truncates it with SjisTruncate to kMenuTextBytes.
    return std::string(SjisTruncate(text.substr(0, text.find('\0')), kMenuTextBytes));
}

}  // namespace

int HandleMenu() {
    if (DecodeArgs(kOpMenu) != 0) return -1;
    MenuName n;
    if (Resolve(kName, NodeKind::Leaf, &n) != 0) return -1;
    int64_t priority = 1;
    if (ArgGiven(kPriority)) {
        // An existing node's priority is read as its low 32 bits, signed. A new menu starts from
        // 1, so += 4 gives 5.
        const int64_t start = n.node ? static_cast<int32_t>(static_cast<uint32_t>(n.node->priority)) : 1;
        priority = MenuPriority(ArgOf(kPriority).op, start, ArgInt(kPriority));
        if (n.node) ChangePriority(n.node, priority);
    }
    // Creating a menu needs both text and priority; the priority was already worked out above.
    if (!n.node) {
        if (!ArgGiven(kText)) return ScriptError(Msg::NewMenuWithoutText, Then::Stop, {CmdName(kOpMenu), ArgText(kName)});
        if (!ArgGiven(kPriority)) return ScriptError(Msg::NewLayerWithoutPriority, Then::Stop, {CmdName(kOpMenu)});
        std::string_view last;
        NamedNode* folder = ResolveParentFolder(g_menuTree.root, n.path, last);
        // Nothing is created when the parent folder cannot be resolved or the path's last name is
        // empty.
        if (!folder || last.empty()) return -1;
        n.node = NewMenuNode(folder, last, n.group, priority);
        if (!n.node) return -1;
    }
    MenuRecord* rec = MenuOf(n.node);
    // A node without a record gets no fields. Each field changes only when its argument is given,
    // narrowed to the record field's width.
    if (!rec) return 0;
    if (ArgGiven(kText)) rec->text = MenuText(ArgText(kText));
    if (ArgGiven(kShown)) rec->shown = static_cast<int8_t>(ArgInt(kShown));
    if (ArgGiven(kEnabled)) rec->enabled = static_cast<int16_t>(ArgInt(kEnabled));
    if (ArgGiven(kChecked)) rec->checked = static_cast<int8_t>(ArgInt(kChecked));
    if (ArgGiven(kCommand)) rec->command = ArgInt(kCommand);
    return 0;
}

int HandleMenuPopup() {
    if (DecodeArgs(kOpMenuPopup) != 0) return -1;
    MenuName n;
    if (Resolve(0, NodeKind::Any, &n) != 0) return -1;
    // The popup opens only when argument 1 equals 1, and the set is rebuilt from the node each
    // time.
    if (!n.node || ArgInt(1) != 1) return 0;
    BuildPopupSet(g_menus.sets[kMenuSetPopup], n.node);
    RequestPopupAtCursor(kMenuSetPopup);
    return 0;
}

int HandleMenuDelete() {
    if (DecodeArgs(kOpMenuDelete) != 0) return -1;
    MenuName n;
    if (Resolve(0, NodeKind::Leaf, &n) != 0) return -1;
    // The root is never deleted, and a name that finds nothing is not an error.
    if (n.node && n.node != g_menuTree.root) DeleteMenuNode(n.node);
    return 0;
}

int HandleMenuGet() {
    if (DecodeArgs(kOpMenuGet) != 0) return -1;
    MenuName n;
    // Here argument 1 names the menu and argument 0 is the output variable.
    if (Resolve(1, NodeKind::Leaf, &n) != 0) return -1;
    if (!ArgGiven(0)) return 0;
    const int64_t var = ArgOf(0).varNumber, element = ArgOf(0).element;
    const MenuRecord* rec = MenuOf(n.node);
    if (!rec) {
        // With no record, the output is cleared by its type: empty text, 0.0 or 0.
        if (!ValidElement(var, element)) return 0;
        const uint8_t type = VariableType(var);
        if (type == kVarText) SetText(var, element, "");
        else if (type == kVarReal) SetReal(var, element, 0.0);
        else SetInteger(var, element, 0);
        return 0;
    }
    // Argument 3 asks only whether the menu exists, answered with 1.
    if (ArgGiven(3)) return SetInteger(var, element, 1) != 0 ? -1 : 0;
    const std::pair<int, int64_t> numbers[] = {
        {5, rec->shown}, {6, rec->enabled}, {4, n.node->priority}, {7, rec->checked}, {8, rec->command}};
    // Only the first given of shown, enabled, priority, checked and command is written, in that
    // order; the rest are not read.
    for (const auto& [k, value] : numbers)
        if (ArgGiven(k)) return SetInteger(var, element, value) != 0 ? -1 : 0;
    // The text goes only into a text variable; a number output stays as it was.
    if (ArgGiven(2) && ValidElement(var, element) && VariableType(var) == kVarText) SetText(var, element, rec->text);
    return 0;
}

}  // namespace nv

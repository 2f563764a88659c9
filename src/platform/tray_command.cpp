#include "platform/tray_command.h"

#include <cstdio>
#include <cstring>

#include "base/sjis.h"
#include "base/textconv.h"
#include "core/report.h"
#include "graphics/layer/layer_tree.h"
#include "platform/menu_sets.h"
#include "platform/menu_tree.h"
#include "script/arguments.h"
#include "script/opcodes.h"
#include "sys/sys_ops.h"

namespace nv {

namespace {

enum : int { kShow = 0, kTooltip = 1, kIconLayer = 2, kMenu = 3 };

constexpr size_t kTooltipBytes = 63;  // the tray record's 64-byte field with its terminator

void IconSizeError() {
    static const std::string format = Utf8ToSjis("ICON ERR.\r\nレイヤサイズが %dx%d ではありません。").value_or("");
    char text[128];
    std::snprintf(text, sizeof text, format.c_str(), 16, 16);
    g_sys.dialogs.messageBox(text, "", SysButtons::Ok, SysIcon::None, 1);
}

// The icon layer: found (*layer set), missing (nullptr, 0) or a missing
// group on its path (-1, reported).
int FindIconLayer(const NamedNode** layer) {
    *layer = nullptr;
    std::string path;
    if (NormalizeLayerPath(ArgText(kIconLayer), true, path) == kPathError) return -1;
    g_report.lastCode = 0;
    *layer = FindLayerNode(path, NodeKind::Any);
    return !*layer && g_report.lastCode != 0 ? -1 : 0;
}

// Hands the icon as it now is to the desktop.
void Publish() {
    SysTrayIcon icon;
    icon.tooltip = g_tray.tooltip;
    icon.pixels = g_tray.customIcon ? g_tray.icon.data() : nullptr;
    icon.menu = &g_menus.sets[kMenuSetTray];
    // Shown or not, the icon is as the desktop has it: with no status area
    // to show it in, the state is kept and nothing is drawn.
    g_sys.menus.setTrayIcon(&icon);
    g_tray.shown = true;
}

void Show(const NamedNode* layer) {
    g_tray.customIcon = false;
    if (layer) {
        const LayerRecord* r = LayerOf(layer);
        if (!r || r->width != 16 || r->height != 16) {
            IconSizeError();
        } else if (r->pixels) {
            for (int y = 0; y < 16; ++y) std::memcpy(g_tray.icon.data() + y * 16 * 4, r->Row(y), 16 * 4);
            g_tray.customIcon = true;
        }
    }
    Publish();
}

}  // namespace

void RemoveTrayIcon() {
    if (!g_tray.shown) return;
    g_sys.menus.setTrayIcon(nullptr);
    g_tray.shown = false;
    g_tray.customIcon = false;
}

int HandleTrayIcon() {
    if (DecodeArgs(kOpTrayIcon) != 0) return -1;
    const NamedNode* layer = nullptr;
    if (ArgGiven(kIconLayer)) {
        if (FindIconLayer(&layer) != 0) return -1;
        if (!layer) return 0;  // a missing layer ends the command
    }
    if (ArgGiven(kTooltip)) {
        const std::string_view t = ArgText(kTooltip);
        g_tray.tooltip = std::string(SjisTruncate(t.substr(0, t.find('\0')), kTooltipBytes));
    }
    if (ArgGiven(kShow)) {
        if (ArgInt(kShow) == 1) Show(layer);
        else RemoveTrayIcon();
    }
    if (ArgGiven(kMenu)) {
        std::string path;
        if (NormalizeMenuPath(ArgText(kMenu), path) == kPathError) return -1;
        bool folderMissing = false;
        const NamedNode* node = FindMenuNode(path, NodeKind::Any, &folderMissing);
        if (folderMissing) return -1;
        if (!node) return 0;
        BuildPopupSet(g_menus.sets[kMenuSetTray], node);
        if (g_tray.shown) Publish();  // the exported menu follows
    }
    return 0;
}

}  // namespace nv

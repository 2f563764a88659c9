/*
 * Publishes the tray icon as a StatusNotifierItem on the session bus. SniSetTrayIcon copies the
 * icon's tooltip, pixels and menu set into the single shared g_sni state. Export then connects
 * once, registers the item object and the dbusmenu object, takes a bus name and asks the watcher
 * to show the item. The host's later property reads and method calls go through the two vtables,
 * which read g_sni on demand; clicks and menu choices return to the engine through the stored emit
 * callback. Those calls are dispatched only while SniPump iterates the default GLib main context,
 * so it must be called regularly.
 */
#include "sys/sdl/sni_tray.h"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/textconv.h"

namespace nv {

namespace {

// Introspection data for the object registered at /StatusNotifierItem. Export uses only
// interfaces[0], so this interface must stay the node's first child; ItemProperty and ItemCall
// serve it.
constexpr const char* kItemXml = R"xml(<node>
 <interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="Menu" type="o" access="read"/>
  <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
  <signal name="NewIcon"/><signal name="NewToolTip"/>
 </interface>
</node>)xml";

// Introspection data for the object at /MenuBar, which the item's Menu property names; MenuCall
// and MenuProperty serve it.
constexpr const char* kMenuXml = R"xml(<node>
 <interface name="com.canonical.dbusmenu">
  <property name="Version" type="u" access="read"/>
  <property name="Status" type="s" access="read"/>
  <method name="GetLayout">
   <arg type="i" name="parentId" direction="in"/><arg type="i" name="recursionDepth" direction="in"/>
   <arg type="as" name="propertyNames" direction="in"/>
   <arg type="u" name="revision" direction="out"/><arg type="(ia{sv}av)" name="layout" direction="out"/>
  </method>
  <method name="GetGroupProperties">
   <arg type="ai" name="ids" direction="in"/><arg type="as" name="propertyNames" direction="in"/>
   <arg type="a(ia{sv})" name="properties" direction="out"/>
  </method>
  <method name="Event">
   <arg type="i" name="id" direction="in"/><arg type="s" name="eventId" direction="in"/>
   <arg type="v" name="data" direction="in"/><arg type="u" name="timestamp" direction="in"/>
  </method>
  <method name="AboutToShow"><arg type="i" name="id" direction="in"/><arg type="b" name="needUpdate" direction="out"/></method>
  <signal name="LayoutUpdated"><arg type="u" name="revision"/><arg type="i" name="parent"/></signal>
 </interface>
</node>)xml";

// Everything the bus callbacks read, kept in the single instance g_sni so that replies always
// reflect the last SniSetTrayIcon call.
struct SniState {
    // Stops Export from retrying after a failed connect until removing the icon resets it.
    bool tried = false;                 // the bus was asked for once
    GDBusConnection* bus = nullptr;
    // Registration ids of the two objects and of the owned name; a nonzero nameId marks a live
    // export that removal must undo.
    guint itemId = 0, menuId = 0, nameId = 0;
    bool shown = false;
    std::string tooltip;                // UTF-8
    // Empty when the icon has no pixels, and then IconPixmap is an empty array.
    std::vector<uint8_t> argb;          // 16 x 16, A R G B bytes (network order)
    SysMenu menu;                       // the tray's menu set
    // dbusmenu ids: 0 the root, then one per item in set order.
    std::vector<std::pair<int, int>> items;  // id - 1 -> (menu, index)
    // Raised on every update and sent with GetLayout and LayoutUpdated so the host can tell that
    // its cached layout is stale; the first update sends 2.
    guint32 revision = 1;
    // Replaced on every SniSetTrayIcon call, including removal; Emit drops events while it is
    // null.
    void (*emit)(SysEvent& ev) = nullptr;
};
SniState g_sni;

// Tray and menu events carry window 0, as they belong to no window.
void Emit(SysEventType type, int button, int key) {
    if (!g_sni.emit) return;
    SysEvent ev;
    ev.type = type;
    ev.window = 0;
    ev.button = button;
    ev.key = key;
    g_sni.emit(ev);
}

// One 16 x 16 entry, or an empty array without pixels, so IconPixmap and ToolTip keep their
// declared type either way.
GVariant* Pixmap() {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a(iiay)"));
    if (!g_sni.argb.empty()) {
        GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, g_sni.argb.data(), g_sni.argb.size(), 1);
        g_variant_builder_add(&b, "(ii@ay)", 16, 16, bytes);
    }
    return g_variant_builder_end(&b);
}

// Answers the host's property reads; an unlisted name returns null. Title reuses the tooltip text.
GVariant* ItemProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                       gpointer) {
    const std::string n = name;
    if (n == "Category") return g_variant_new_string("ApplicationStatus");
    if (n == "Id") return g_variant_new_string("nvrt");
    if (n == "Title") return g_variant_new_string(g_sni.tooltip.c_str());
    if (n == "Status") return g_variant_new_string("Active");
    if (n == "IconPixmap") return Pixmap();
    // The tuple is (icon name, pixmap, title, description): no icon name, the icon itself, and the
    // tooltip as the title.
    if (n == "ToolTip") return g_variant_new("(s@a(iiay)ss)", "", Pixmap(), g_sni.tooltip.c_str(), "");
    if (n == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (n == "Menu") return g_variant_new_object_path("/MenuBar");
    return nullptr;
}

// Scroll and any other method produce no event.
void ItemCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
              GDBusMethodInvocation* call, gpointer) {
    const std::string m = method;
    // Left: bring the window forward; a double click or the context menu:
    // the popup of the tray's menu, as the engine draws it.
    if (m == "Activate") Emit(SysEventType::TrayClick, 1, 0);
    else if (m == "SecondaryActivate") Emit(SysEventType::TrayClick, 3, 0);
    else if (m == "ContextMenu") Emit(SysEventType::TrayClick, 2, 0);
    // Every method gets an empty reply, so the caller never waits for a timeout.
    g_dbus_method_invocation_return_value(call, nullptr);
}

// The item properties of dbusmenu id `id` (> 0).
GVariant* MenuItemProperties(int id) {
    // Callers keep id within 1..items.size(); id 1 reads items[0]. Empty text marks a separator,
    // checked items become checkmark toggles with state 1, and unchecked items get no toggle type
    // at all.
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
    const auto [menu, index] = g_sni.items[static_cast<size_t>(id - 1)];
    const SysMenuItem& it = g_sni.menu.menus[static_cast<size_t>(menu)][static_cast<size_t>(index)];
    if (it.text.empty()) {
        g_variant_builder_add(&b, "{sv}", "type", g_variant_new_string("separator"));
    } else {
        const std::string label = SjisToUtf8(it.text);
        g_variant_builder_add(&b, "{sv}", "label", g_variant_new_string(label.c_str()));
        g_variant_builder_add(&b, "{sv}", "enabled", g_variant_new_boolean(it.enabled));
        if (it.checked) {
            g_variant_builder_add(&b, "{sv}", "toggle-type", g_variant_new_string("checkmark"));
            g_variant_builder_add(&b, "{sv}", "toggle-state", g_variant_new_int32(1));
        }
        if (it.submenu > 0) g_variant_builder_add(&b, "{sv}", "children-display", g_variant_new_string("submenu"));
    }
    return g_variant_builder_end(&b);
}

// Inverse of the items list: a linear search from (menu, index) back to the dbusmenu id, 0 when
// the pair is not listed, as for every entry of menus[0]. With three items in menus[1] and two in
// menus[2], (2, 1) sits at items[4], id 5.
int IdOf(int menu, int index) {
    for (size_t i = 0; i < g_sni.items.size(); ++i)
        if (g_sni.items[i].first == menu && g_sni.items[i].second == index) return static_cast<int>(i) + 1;
    return 0;
}

// The layout below dbusmenu id `id` (its submenu's items), `depth` levels
// deep (-1 all).
GVariant* Layout(int id, int depth) {
    // Stays -1, meaning no children, for an out-of-range id.
    int menu = -1;
    if (id == 0) {
        // The tray's set holds one "MENUSET" item whose submenu is the menu.
        const SysMenu& s = g_sni.menu;
        // The root reads the submenu of menus[0][0].
        if (!s.menus.empty() && !s.menus[0].empty()) menu = s.menus[0][0].submenu;
    } else if (id > 0 && static_cast<size_t>(id) <= g_sni.items.size()) {
        const auto [m, index] = g_sni.items[static_cast<size_t>(id - 1)];
        menu = g_sni.menu.menus[static_cast<size_t>(m)][static_cast<size_t>(index)].submenu;
    }
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    // menu must be above 0, so menus[0] itself is never listed. Depth 0 stops the walk, a negative
    // depth stays -1, and a positive one shrinks: depth 1 gives children that have depth 0 and so
    // no grandchildren.
    if (menu > 0 && menu < static_cast<int>(g_sni.menu.menus.size()) && depth != 0)
        for (size_t i = 0; i < g_sni.menu.menus[static_cast<size_t>(menu)].size(); ++i)
            g_variant_builder_add(&children, "v", Layout(IdOf(menu, static_cast<int>(i)), depth < 0 ? -1 : depth - 1));
    GVariant* props;
    // The root has no item of its own, so it only declares that it has children.
    if (id == 0) {
        GVariantBuilder b;
        g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&b, "{sv}", "children-display", g_variant_new_string("submenu"));
        props = g_variant_builder_end(&b);
    } else {
        props = MenuItemProperties(id);
    }
    // The (id, properties, children) triple dbusmenu expects, each child wrapped in a variant.
    return g_variant_new("(i@a{sv}@av)", id, props, g_variant_builder_end(&children));
}

void MenuCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
              GDBusMethodInvocation* call, gpointer) {
    const std::string m = method;
    if (m == "GetLayout") {
        // Without a parsed value the whole tree is sent; the requested property names are ignored.
        gint32 parent = 0, depth = -1;
        g_variant_get(params, "(ii^a&s)", &parent, &depth, nullptr);
        // An out-of-range parent falls back to the root instead of failing the call.
        if (parent < 0 || static_cast<size_t>(parent) > g_sni.items.size()) parent = 0;
        g_dbus_method_invocation_return_value(call, g_variant_new("(u@(ia{sv}av))", g_sni.revision, Layout(parent, depth)));
        return;
    }
    // Out-of-range ids are skipped silently, and every property is returned whatever names were
    // asked for.
    if (m == "GetGroupProperties") {
        GVariantIter* ids = nullptr;
        g_variant_get(params, "(aias)", &ids, nullptr);
        GVariantBuilder b;
        g_variant_builder_init(&b, G_VARIANT_TYPE("a(ia{sv})"));
        gint32 id = 0;
        while (ids && g_variant_iter_next(ids, "i", &id))
            if (id > 0 && static_cast<size_t>(id) <= g_sni.items.size())
                g_variant_builder_add(&b, "(i@a{sv})", id, MenuItemProperties(id));
        if (ids) g_variant_iter_free(ids);
        g_dbus_method_invocation_return_value(call, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&b)));
        return;
    }
    if (m == "Event") {
        gint32 id = 0;
        const gchar* event = nullptr;
        // Only a click on an enabled leaf that is not a separator becomes a MenuCommand, with the
        // item's own id in key.
        g_variant_get(params, "(i&svu)", &id, &event, nullptr, nullptr);
        if (event && std::string(event) == "clicked" && id > 0 && static_cast<size_t>(id) <= g_sni.items.size()) {
            const auto [menu, index] = g_sni.items[static_cast<size_t>(id - 1)];
            const SysMenuItem& it = g_sni.menu.menus[static_cast<size_t>(menu)][static_cast<size_t>(index)];
            if (it.enabled && !it.text.empty() && it.submenu == 0) Emit(SysEventType::MenuCommand, 0, static_cast<int>(it.id));
        }
        g_dbus_method_invocation_return_value(call, nullptr);
        return;
    }
    if (m == "AboutToShow") {
        // The layout never changes on opening; changes are announced through LayoutUpdated
        // instead.
        g_dbus_method_invocation_return_value(call, g_variant_new("(b)", FALSE));
        return;
    }
    g_dbus_method_invocation_return_value(call, nullptr);
}

GVariant* MenuProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                       gpointer) {
    const std::string n = name;
    // Version 3 of the dbusmenu protocol, with a fixed normal status.
    if (n == "Version") return g_variant_new_uint32(3);
    if (n == "Status") return g_variant_new_string("normal");
    return nullptr;
}

// No set-property handler: every property is read-only.
const GDBusInterfaceVTable kItemVtable = {ItemCall, ItemProperty, nullptr, {}};
const GDBusInterfaceVTable kMenuVtable = {MenuCall, MenuProperty, nullptr, {}};

// Connects, exports both objects and takes the item's bus name; asks the
// watcher (the tray host) to show it. false when there is no session bus.
bool Export() {
    // Already connected: the objects are live.
    if (g_sni.bus) return true;
    // A failed attempt is not repeated until removing the icon clears tried.
    if (g_sni.tried) return false;
    g_sni.tried = true;
    GError* error = nullptr;
    g_sni.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!g_sni.bus) {
        std::fprintf(stderr, "nvrun: no session bus for the tray icon (%s)\n", error ? error->message : "");
        if (error) g_error_free(error);
        return false;
    }
    GDBusNodeInfo* item = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
    GDBusNodeInfo* menu = g_dbus_node_info_new_for_xml(kMenuXml, nullptr);
    g_sni.itemId = g_dbus_connection_register_object(g_sni.bus, "/StatusNotifierItem", item->interfaces[0],
                                                     &kItemVtable, nullptr, nullptr, nullptr);
    g_sni.menuId = g_dbus_connection_register_object(g_sni.bus, "/MenuBar", menu->interfaces[0], &kMenuVtable,
                                                     nullptr, nullptr, nullptr);
    g_dbus_node_info_unref(item);
    g_dbus_node_info_unref(menu);
    // The process id keeps two running programs from claiming the same name; pid 4242 gives
    // org.kde.StatusNotifierItem-4242-1.
    const std::string name = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1";
    g_sni.nameId = g_bus_own_name_on_connection(g_sni.bus, name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr,
                                                nullptr, nullptr);
    // No watcher (no tray host) is not an error: the icon is simply not drawn.
    g_dbus_connection_call(g_sni.bus, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                           "org.kde.StatusNotifierWatcher", "RegisterStatusNotifierItem",
                           g_variant_new("(s)", name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr,
                           nullptr);
    // The watcher call is sent without a callback and with a 2000 ms timeout, so true does not
    // mean that any host accepted the item.
    return true;
}

// Parameterless item signals such as NewIcon; nothing is sent before a connection exists.
void Signal(const char* name) {
    if (g_sni.bus)
        g_dbus_connection_emit_signal(g_sni.bus, nullptr, "/StatusNotifierItem", "org.kde.StatusNotifierItem", name,
                                      nullptr, nullptr);
}

}  // namespace

bool SniSetTrayIcon(const SysTrayIcon* icon, void (*emit)(SysEvent& ev)) {
    g_sni.emit = emit;
    if (!icon) {
        // Removal unowns the name, unregisters both objects, drops the connection and clears
        // tried, so the next icon connects afresh.
        if (g_sni.bus && g_sni.nameId) {
            g_bus_unown_name(g_sni.nameId);
            g_sni.nameId = 0;
            g_dbus_connection_unregister_object(g_sni.bus, g_sni.itemId);
            g_dbus_connection_unregister_object(g_sni.bus, g_sni.menuId);
            g_object_unref(g_sni.bus);
            g_sni.bus = nullptr;
            g_sni.tried = false;
        }
        g_sni.shown = false;
        // Removal reports success whether or not anything was exported.
        return true;
    }
    g_sni.tooltip = SjisToUtf8(icon->tooltip);
    g_sni.argb.clear();
    if (icon->pixels) {
        // B, G, R, A to the item's A, R, G, B in network byte order.
        g_sni.argb.resize(16 * 16 * 4);
        for (size_t i = 0; i < 16 * 16; ++i) {
            const uint8_t* p = icon->pixels + 4 * i;
            uint8_t* q = g_sni.argb.data() + 4 * i;
            q[0] = p[3];
            q[1] = p[2];
            q[2] = p[1];
            q[3] = p[0];
        }
    }
    // Copied, so later host reads do not depend on the caller's menu object.
    g_sni.menu = icon->menu ? *icon->menu : SysMenu{};
    g_sni.items.clear();
    // Every entry of every menu except menus[0], in set order; menus[0] is reached only as the
    // root. With menus of sizes 1, 3 and 2, ids 1..3 are menus[1] and ids 4..5 are menus[2].
    for (size_t m = 0; m < g_sni.menu.menus.size(); ++m)
        for (size_t i = 0; i < g_sni.menu.menus[m].size(); ++i)
            if (m > 0) g_sni.items.emplace_back(static_cast<int>(m), static_cast<int>(i));
    ++g_sni.revision;
    g_sni.shown = true;
    // Without a bus the signals are skipped and the call still succeeds.
    if (Export()) {
        Signal("NewIcon");
        Signal("NewToolTip");
        // Parent 0 tells the host that the whole tree changed.
        g_dbus_connection_emit_signal(g_sni.bus, nullptr, "/MenuBar", "com.canonical.dbusmenu", "LayoutUpdated",
                                      g_variant_new("(ui)", g_sni.revision, 0), nullptr);
    }
    return true;
}

void SniPump() {
    // Nothing is queued before a connection exists.
    if (!g_sni.bus) return;
    // Non-blocking iterations until none dispatches anything, which runs every queued method call
    // and property read.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

}  // namespace nv

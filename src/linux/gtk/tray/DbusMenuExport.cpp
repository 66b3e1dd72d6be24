#include "linux/gtk/tray/DbusMenuExport.h"

#include <libdbusmenu-glib/client.h>
#include <libdbusmenu-glib/menuitem.h>

#include "model/Utf.h"

namespace wisplets {
namespace {

constexpr char kCommandKey[] = "wisplets-command";

void DropChildren(DbusmenuMenuitem* parent) {
  GList* children = dbusmenu_menuitem_take_children(parent);
  g_list_free_full(children, g_object_unref);
}

}  // namespace

CDbusMenuExport::CDbusMenuExport(const std::string& objectPath) : objectPath_(objectPath) {
  server_ = dbusmenu_server_new(objectPath_.c_str());
  root_ = dbusmenu_menuitem_new();
  g_signal_connect(root_, DBUSMENU_MENUITEM_SIGNAL_ABOUT_TO_SHOW, G_CALLBACK(OnAboutToShow), this);
  dbusmenu_server_set_root(server_, root_);
}

CDbusMenuExport::~CDbusMenuExport() {
  g_signal_handlers_disconnect_by_data(root_, this);
  DropChildren(root_);
  g_object_unref(server_);
  g_object_unref(root_);
}

void CDbusMenuExport::SetMenu(const TrayMenu& menu) {
  DropChildren(root_);
  AppendItems(root_, menu);
}

void CDbusMenuExport::AppendItems(DbusmenuMenuitem* parent, const TrayMenu& menu) {
  for (const TrayMenuEntry& entry : menu) {
    DbusmenuMenuitem* item = dbusmenu_menuitem_new();
    switch (entry.kind) {
      case TrayMenuEntry::Kind::Separator:
        dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TYPE,
                                       DBUSMENU_CLIENT_TYPES_SEPARATOR);
        break;
      case TrayMenuEntry::Kind::Command:
        dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL,
                                       Utf16ToUtf8(entry.text).c_str());
        if (entry.check != TrayMenuEntry::Check::None) {
          dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE,
                                         DBUSMENU_MENUITEM_TOGGLE_CHECK);
          dbusmenu_menuitem_property_set_int(item, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE,
                                             entry.check == TrayMenuEntry::Check::On
                                                 ? DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED
                                                 : DBUSMENU_MENUITEM_TOGGLE_STATE_UNCHECKED);
        }
        g_object_set_data(G_OBJECT(item), kCommandKey, GINT_TO_POINTER(entry.command));
        g_signal_connect(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(OnItemActivated),
                         this);
        break;
      case TrayMenuEntry::Kind::Submenu:
        dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL,
                                       Utf16ToUtf8(entry.text).c_str());
        dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_CHILD_DISPLAY,
                                       DBUSMENU_MENUITEM_CHILD_DISPLAY_SUBMENU);
        AppendItems(item, entry.children);
        break;
    }
    dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED, entry.enabled);
    dbusmenu_menuitem_child_append(parent, item);
    g_object_unref(item);  // the parent holds it
  }
}

gboolean CDbusMenuExport::OnAboutToShow(DbusmenuMenuitem*, gpointer self) {
  auto* menu = static_cast<CDbusMenuExport*>(self);
  if (menu->onAboutToShow) menu->SetMenu(menu->onAboutToShow());
  return TRUE;
}

void CDbusMenuExport::OnItemActivated(DbusmenuMenuitem* item, guint, gpointer self) {
  auto* menu = static_cast<CDbusMenuExport*>(self);
  const int command = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), kCommandKey));
  if (command != 0 && menu->onCommand) menu->onCommand(command);
}

}  // namespace wisplets

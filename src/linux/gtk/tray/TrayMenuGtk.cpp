#include "linux/gtk/tray/TrayMenuGtk.h"

#include <utility>

#include "model/Utf.h"

namespace wisplets {
namespace {

constexpr char kCommandKey[] = "wisplets-command";

// A menu opened away from any input event (after the page answered, or for a panel's call)
// still needs one for its grab; without it GTK opens no menu at all. A pointer release at the
// current time stands in for it.
GdkEvent* StandInEvent(GdkWindow* window) {
  GdkEvent* event = gdk_event_new(GDK_BUTTON_RELEASE);
  event->button.window = GDK_WINDOW(g_object_ref(window));
  event->button.send_event = TRUE;
  event->button.time = gtk_get_current_event_time();
  event->button.button = 3;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
  if (seat) gdk_event_set_device(event, gdk_seat_get_pointer(seat));
  return event;
}

}  // namespace

CTrayMenuGtk::~CTrayMenuGtk() {
  if (deliverSource_ != 0) g_source_remove(deliverSource_);
  chosen_ = 0;
  Close();
}

void CTrayMenuGtk::Close() {
  if (!menu_) return;
  GtkMenu* menu = menu_;
  menu_ = nullptr;
  g_signal_handlers_disconnect_by_data(menu, this);
  gtk_menu_popdown(menu);
  gtk_widget_destroy(GTK_WIDGET(menu));
  g_object_unref(menu);
}

GtkWidget* CTrayMenuGtk::BuildItems(const TrayMenu& entries) {
  GtkWidget* shell = gtk_menu_new();
  for (const TrayMenuEntry& entry : entries) {
    GtkWidget* item = nullptr;
    switch (entry.kind) {
      case TrayMenuEntry::Kind::Separator:
        item = gtk_separator_menu_item_new();
        break;
      case TrayMenuEntry::Kind::Command:
        // A plain label: an underscore in a page's title is text, not a mnemonic.
        if (entry.check == TrayMenuEntry::Check::None) {
          item = gtk_menu_item_new_with_label(Utf16ToUtf8(entry.text).c_str());
        } else {
          item = gtk_check_menu_item_new_with_label(Utf16ToUtf8(entry.text).c_str());
          // Before the handler: setting the tick activates the entry.
          gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item),
                                         entry.check == TrayMenuEntry::Check::On);
        }
        g_object_set_data(G_OBJECT(item), kCommandKey, GINT_TO_POINTER(entry.command));
        g_signal_connect(item, "activate", G_CALLBACK(OnItemActivate), this);
        break;
      case TrayMenuEntry::Kind::Submenu:
        item = gtk_menu_item_new_with_label(Utf16ToUtf8(entry.text).c_str());
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), BuildItems(entry.children));
        break;
    }
    gtk_widget_set_sensitive(item, entry.enabled);
    gtk_menu_shell_append(GTK_MENU_SHELL(shell), item);
  }
  gtk_widget_show_all(shell);
  return shell;
}

void CTrayMenuGtk::Show(const TrayMenu& entries, MenuPlace place, GtkWindow* window,
                        const GdkEvent* trigger) {
  Close();
  if (deliverSource_ != 0) {
    g_source_remove(deliverSource_);
    deliverSource_ = 0;
  }
  chosen_ = 0;
  menu_ = GTK_MENU(BuildItems(entries));
  g_object_ref_sink(menu_);
  g_signal_connect(menu_, "deactivate", G_CALLBACK(OnDeactivate), this);

  GdkWindow* at = nullptr;
  GdkRectangle rect{0, 0, 1, 1};
  GdkDisplay* display = gdk_display_get_default();
  if (place == MenuPlace::Window && window && gtk_widget_get_window(GTK_WIDGET(window)) &&
      gtk_widget_get_mapped(GTK_WIDGET(window))) {
    // Near the window's top left corner, where a program's primary menu opens.
    at = gtk_widget_get_window(GTK_WIDGET(window));
    rect.x = 8;
    rect.y = 8;
    gtk_menu_attach_to_widget(menu_, GTK_WIDGET(window), nullptr);
  } else {
    at = gdk_screen_get_root_window(gdk_display_get_default_screen(display));
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer) gdk_window_get_device_position(at, pointer, &rect.x, &rect.y, nullptr);
  }
  GdkEvent* event = trigger ? gdk_event_copy(trigger) : StandInEvent(at);
  gtk_menu_popup_at_rect(menu_, at, &rect, GDK_GRAVITY_SOUTH_EAST, GDK_GRAVITY_NORTH_WEST, event);
  gdk_event_free(event);
}

void CTrayMenuGtk::OnItemActivate(GtkMenuItem* item, gpointer self) {
  static_cast<CTrayMenuGtk*>(self)->chosen_ =
      GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), kCommandKey));
}

void CTrayMenuGtk::OnDeactivate(GtkMenuShell*, gpointer self) {
  // The chosen item's "activate" comes after "deactivate"; the command goes out once both are
  // done and the menu is gone, so that it may close the window the menu belongs to.
  auto* menu = static_cast<CTrayMenuGtk*>(self);
  if (menu->deliverSource_ == 0) menu->deliverSource_ = g_idle_add(OnDeliver, menu);
}

gboolean CTrayMenuGtk::OnDeliver(gpointer self) {
  auto* menu = static_cast<CTrayMenuGtk*>(self);
  menu->deliverSource_ = 0;
  const int command = menu->chosen_;
  menu->chosen_ = 0;
  menu->Close();
  // Last, through a copy: the command may free this object.
  if (command == 0 || !menu->onCommand_) return G_SOURCE_REMOVE;
  const std::function<void(int)> deliver = menu->onCommand_;
  deliver(command);
  return G_SOURCE_REMOVE;
}

}  // namespace wisplets

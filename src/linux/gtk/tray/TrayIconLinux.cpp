#include "linux/gtk/tray/TrayIconLinux.h"

#include <atomic>
#include <string>

#include "linux/gtk/PixbufIconDecoder.h"
#include "linux/gtk/ProgramIcon.h"
#include "linux/gtk/tray/BadgeIcon.h"
#include "linux/gtk/tray/DbusMenuExport.h"
#include "linux/gtk/tray/StatusNotifierItem.h"
#include "linux/gtk/tray/XEmbedTrayIcon.h"
#include "model/Utf.h"
#include "platform/Log.h"
#include "window/UnreadBadge.h"

namespace wisplets {
namespace {

constexpr int kProgramIconSize = 32;

// Object paths that differ for every icon of the process.
std::string NewItemPath() {
  static std::atomic<unsigned> next{1};
  return "/org/wisplets/StatusNotifierItem/" + std::to_string(next++);
}

}  // namespace

CTrayIconLinux::CTrayIconLinux(ITrayIconEvents& events, std::function<GtkWindow*()> window)
    : events_(events),
      window_(std::move(window)),
      menu_([this](int command) { events_.OnMenuCommand(command); }) {}

CTrayIconLinux::~CTrayIconLinux() {
  if (postSource_ != 0) g_source_remove(postSource_);
  Remove();
  if (programIcon_) g_object_unref(programIcon_);
}

bool CTrayIconLinux::Add(const std::u16string& tooltip, const IconImage& icon) {
  if (item_ || xembed_) return true;
  const std::string path = NewItemPath();
  menuExport_ = std::make_unique<CDbusMenuExport>(path + "/Menu");
  menuExport_->onAboutToShow = [this] { return events_.OnMenuAboutToShow(ReadControlKey()); };
  menuExport_->onCommand = [this](int command) { PostCommand(command); };

  item_ = std::make_unique<CStatusNotifierItem>(path, menuExport_->objectPath());
  item_->onActivate = [this](int, int) { events_.OnTrayMouse(TrayMouse::LeftPress); };
  item_->onContextMenu = [this](int, int) { events_.OnTrayMouse(TrayMouse::RightRelease); };
  item_->onRegisteredChanged = [this](bool) { UpdateShown(); };

  xembed_ = std::make_unique<CXEmbedTrayIcon>();
  xembed_->onMouse = [this](TrayMouse message, const GdkEvent*) { events_.OnTrayMouse(message); };
  xembed_->onEmbeddedChanged = [this](bool) { UpdateShown(); };

  SetTooltip(tooltip);
  SetIcon(icon);
  UpdateShown();
  // Added even where neither is shown yet: both wait for a tray or panel to appear.
  return true;
}

bool CTrayIconLinux::SetTooltip(const std::u16string& tooltip) {
  if (!item_) return false;
  const std::string text = Utf16ToUtf8(tooltip);
  item_->SetToolTip(text);
  xembed_->SetTooltip(text);
  return true;
}

bool CTrayIconLinux::SetIcon(const IconImage& icon) {
  if (!item_) return false;
  baseIcon_ = icon;
  ShowIcon();
  return true;
}

void CTrayIconLinux::ShowIcon() {
  if (!item_) return;
  GdkPixbuf* pixbuf = PixbufOf(baseIcon_);
  if (!pixbuf) {
    if (!programIcon_) programIcon_ = LoadProgramIcon(kProgramIconSize);
    pixbuf = programIcon_;
  }
  GdkPixbuf* badged = badgeText_.empty() ? nullptr : DrawBadgeIcon(pixbuf, badgeText_);
  if (badged) pixbuf = badged;
  item_->SetPixbuf(pixbuf);
  xembed_->SetPixbuf(pixbuf);
  // Both took their own reference.
  if (badged) g_object_unref(badged);
}

void CTrayIconLinux::SetIdentity(const std::u16string& identity) {
  if (item_) item_->SetId(Utf16ToUtf8(identity));
  // The identity is the installed entry's name, which the dock knows the Wisplet by.
  launcherEntry_.SetEntryName(Utf16ToUtf8(identity));
}

void CTrayIconLinux::SetBadge(uint64_t count) {
  const std::string text = Utf16ToUtf8(BadgeText(count));
  launcherEntry_.SetCount(count);
  if (text == badgeText_) return;
  badgeText_ = text;
  ShowIcon();
}

void CTrayIconLinux::Remove() {
  // No report from here: the window is going.
  shown_ = false;
  launcherEntry_.SetCount(0);
  item_.reset();
  menuExport_.reset();
  xembed_.reset();
}

void CTrayIconLinux::UpdateShown() {
  if (!item_ || !xembed_) return;
  // Never both: a panel that takes both kinds (XFCE, Cinnamon) would show the icon twice.
  const bool panel = item_->registered();
  xembed_->SetWanted(!panel);
  const bool shown = panel || xembed_->embedded();
  if (shown == shown_) return;
  shown_ = shown;
  events_.OnShownChanged(shown);
}

ControlKey CTrayIconLinux::ReadControlKey() const {
  // The key's state now, from the display server, as GetAsyncKeyState reads it on Windows: a
  // menu asked for over D-Bus comes with no input event to read it from.
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return ControlKey::Up;
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return ControlKey::Up;
  GdkModifierType mask = static_cast<GdkModifierType>(0);
  gdk_window_get_device_position(
      gdk_screen_get_root_window(gdk_display_get_default_screen(display)), pointer, nullptr,
      nullptr, &mask);
  return (mask & GDK_CONTROL_MASK) ? ControlKey::Down : ControlKey::Up;
}

void CTrayIconLinux::ShowMenu(const TrayMenu& menu, MenuPlace place) {
  menu_.Show(menu, place, window_ ? window_() : nullptr, nullptr);
}

void CTrayIconLinux::UpdateMenu(const TrayMenu& menu) {
  if (menuExport_) menuExport_->SetMenu(menu);
}

void CTrayIconLinux::PostCommand(int command) {
  postedCommand_ = command;
  if (postSource_ == 0) postSource_ = g_idle_add(OnPostedCommand, this);
}

gboolean CTrayIconLinux::OnPostedCommand(gpointer self) {
  auto* icon = static_cast<CTrayIconLinux*>(self);
  icon->postSource_ = 0;
  const int command = icon->postedCommand_;
  icon->postedCommand_ = 0;
  // Last: the command may end the window and this icon with it.
  if (command != 0) icon->events_.OnMenuCommand(command);
  return G_SOURCE_REMOVE;
}

}  // namespace wisplets

// The seam to the notification area: one icon per site window (its image, its tooltip), the
// mouse messages it receives, and the window menu shown from it. The menu is a portable model
// that the core builds; the back end draws it (a menu of its own, or a panel's through a
// menu export) and hands the chosen command back on the window's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/IconImage.h"

namespace wisplets {

// One entry of a menu shown from the tray icon.
struct TrayMenuEntry {
  enum class Kind { Command, Separator, Submenu };
  // A command entry that is a check box, ticked or not.
  enum class Check { None, Off, On };
  Kind kind = Kind::Command;
  std::u16string text;
  int command = 0;            // Command entries only
  Check check = Check::None;  // Command entries only
  bool enabled = true;
  std::vector<TrayMenuEntry> children;  // Submenu entries only
};
using TrayMenu = std::vector<TrayMenuEntry>;

// The mouse messages of the icon, as the Windows shell reports them to its owner.
enum class TrayMouse {
  LeftPress,
  LeftDoubleClick,
  RightRelease,
  Other,
};

// Where a menu opens: at the pointer (from the icon) or at the window (from the keyboard).
enum class MenuPlace { Pointer, Window };

// Whether the Control key is held down at a given moment.
enum class ControlKey { Up, Down };

// What the back end reports to the icon's owner; every call comes on the window's thread.
class ITrayIconEvents {
 public:
  virtual ~ITrayIconEvents() = default;
  virtual void OnTrayMouse(TrayMouse message) = 0;
  // A panel that draws the icon's menu itself is about to show it: the menu as it is now.
  // The owner may follow with UpdateMenu once it knows more.
  virtual TrayMenu OnMenuAboutToShow(ControlKey control) = 0;
  // The user chose `command` in a menu of this icon.
  virtual void OnMenuCommand(int command) = 0;
  // Whether the icon is now shown anywhere (a tray or panel took it, or the last one went).
  virtual void OnShownChanged(bool shown) = 0;
};

// One icon in the notification area.
class IPlatformTrayIcon {
 public:
  virtual ~IPlatformTrayIcon() = default;
  // Adds the icon; false when it cannot be added at all. An icon that was added may still be
  // shown nowhere (no tray on this desktop yet): IsShown tells.
  virtual bool Add(const std::u16string& tooltip, const IconImage& icon) = 0;
  virtual bool SetTooltip(const std::u16string& tooltip) = 0;
  // A null icon is the program's own.
  virtual bool SetIcon(const IconImage& icon) = 0;
  // The unread count drawn onto the icon and announced to the desktop's dock or task manager
  // for the Wisplet's installed entry; 0 clears it. A back end without badges ignores it.
  virtual void SetBadge(uint64_t count) { (void)count; }
  // A name that stays the same for the same Wisplet across runs, so that a panel can keep
  // its settings for it.
  virtual void SetIdentity(const std::u16string& identity) = 0;
  virtual void Remove() = 0;
  virtual bool IsShown() const = 0;
  // The Control key at this moment.
  virtual ControlKey ReadControlKey() const = 0;
  // Opens `menu` and returns at once; a chosen command comes back through
  // ITrayIconEvents::OnMenuCommand, nothing when the user chooses nothing.
  virtual void ShowMenu(const TrayMenu& menu, MenuPlace place) = 0;
  // Replaces the menu a panel is showing after OnMenuAboutToShow.
  virtual void UpdateMenu(const TrayMenu& menu) = 0;
};

// Makes the tray icons of a user interface's site windows.
class ITrayIconFactory {
 public:
  virtual ~ITrayIconFactory() = default;
  // `events` outlives the icon.
  virtual std::unique_ptr<IPlatformTrayIcon> CreateTrayIcon(ITrayIconEvents& events) = 0;
};

}  // namespace wisplets

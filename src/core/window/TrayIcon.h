// The site window's notification-area icon and its window menu: the icon's image and tooltip,
// what the mouse on the icon does (left press and left double click show or hide the window,
// right release opens the menu), and the menu itself, made of the page's own entries and the
// program's fixed commands. The platform's icon (platform/TrayIcon.h) draws it; the commands
// go back to the window as ordinary commands.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/Variant.h"
#include "platform/SiteWindow.h"
#include "platform/TrayIcon.h"
#include "window/PageInterface.h"
#include "window/PageRunner.h"

namespace wisplets {

// The statement that asks the page whether its preferences pane may be opened now.
inline constexpr char16_t kTrayVerifyStatement[] =
    u"if (typeof SSB == 'object') window.external.verify( SSB.prefs.pane.hasPrefs() && "
    u"!SSB.prefs.pane.isOpen() )";

// The longest tooltip, in UTF-16 units.
inline constexpr size_t kTrayTooltipMax = 64;

// `text` cut to kTrayTooltipMax units, never inside a surrogate pair.
std::u16string CutTooltip(const std::u16string& text);

// The window menu for the page's `items`: the page's entries in order (separators for "-",
// greyed where disabled, commands 10000 + k), a separator after them, the "Developer" submenu
// while Control is held, then "Wisplet Preferences" (enabled only when the page's last verify
// answer was the boolean true), "Create Desktop Shortcut", "Keep <host> inside this Wisplet"
// when `keepInsideHost` is not empty, and "Exit"; then, unless `mute` is None, a separator and
// the "Mute notifications" check entry, ticked or not.
TrayMenu BuildWindowMenu(const std::vector<MenuItem>& items, const CVariant& verifyResult,
                         ControlKey control,
                         const std::u16string& keepInsideHost = std::u16string(),
                         TrayMenuEntry::Check mute = TrayMenuEntry::Check::None);

class CTrayIcon : private ITrayIconEvents {
 public:
  // `onCommand` runs a command of the window (OnCommand); the icon is not there until
  // InstallIcon.
  CTrayIcon(IWindowFrame& frame, CPageRunner& page, const CPageInterface& gate,
            std::function<void(int)> onCommand);
  ~CTrayIcon() override;
  CTrayIcon(const CTrayIcon&) = delete;
  CTrayIcon& operator=(const CTrayIcon&) = delete;

  // Adds the icon through `factory` (none: the window has no icon and no menu). installed()
  // tells whether it worked; a window whose icon could not be added still shows its menu.
  void InstallIcon(ITrayIconFactory* factory, const std::u16string& tooltip, const IconImage& icon);
  // False for an empty text and for a window without an icon.
  bool SetTooltipText(const std::u16string& text);
  // A null icon is the program's own. False for a window without an icon.
  bool SetIcon(const IconImage& icon);
  void SetIdentity(const std::u16string& identity);
  // Shows the unread count of `title` on the icon (none clears it); only a change reaches the
  // platform, so that every new title does not redraw the icon and signal the dock.
  void ShowUnreadCountOf(const std::u16string& title);
  void RemoveIcon();

  // The icon's mouse messages.
  void OnMouse(TrayMouse message);
  // Opens the window menu (the tray's right click, or the keyboard at the window).
  void OpenMenu(MenuPlace place);
  // Runs the verify statement in the page, then hands the menu as it then reads to `ready`,
  // unless the window is gone by then.
  void PrepareMenu(ControlKey control, std::function<void(const TrayMenu&)> ready);

  // The window became minimised; true when it is to hide now (its icon is shown, and the user
  // did not ask for it back while the minimise was on its way).
  bool OnWindowMinimised();

  bool installed() const { return installed_; }
  // Whether the icon is shown in a tray or panel now: only then may the window hide.
  bool shown() const { return installed_ && platform_ && platform_->IsShown(); }
  // Runs when shown() changes.
  std::function<void(bool shown)> onShownChanged;
  // The host the menu offers to keep inside the Wisplet (the last one handed to the default
  // browser), or empty; read whenever the menu is made.
  std::function<std::u16string()> keepInsideHost;
  // Whether the menu has the mute entry and its tick; read whenever the menu is made.
  std::function<TrayMenuEntry::Check()> muteCheck;

 private:
  // ITrayIconEvents
  void OnTrayMouse(TrayMouse message) override { OnMouse(message); }
  TrayMenu OnMenuAboutToShow(ControlKey control) override;
  void OnMenuCommand(int command) override;
  void OnShownChanged(bool shown) override;

  void Toggle();
  TrayMenu MakeMenu(ControlKey control) const;

  IWindowFrame& frame_;
  CPageRunner& page_;
  const CPageInterface& gate_;
  std::function<void(int)> onCommand_;
  std::unique_ptr<IPlatformTrayIcon> platform_;
  bool installed_ = false;
  uint64_t badge_ = 0;
  // A minimise asked by a click, until the window reports it: the window manager carries it
  // out a moment later, and a click meanwhile (the second press of a double click) goes by
  // what the user asked last, not by the state the window still reports.
  enum class Pending { None, Minimise, RestoreAfterMinimise };
  Pending pending_ = Pending::None;
  // The menu shown last (by the platform, or by a panel since its last about-to-show): what
  // its commands may be, and what an update after the page's answer compares with.
  TrayMenu shownMenu_;
  // Expires with the object, for the continuations of the verify statement.
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace wisplets

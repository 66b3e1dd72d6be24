#include "window/TrayIcon.h"

#include <utility>

#include "platform/Log.h"
#include "window/Commands.h"
#include "window/UnreadBadge.h"

namespace wisplets {
namespace {

TrayMenuEntry CommandEntry(std::u16string text, int command, bool enabled = true) {
  TrayMenuEntry entry;
  entry.kind = TrayMenuEntry::Kind::Command;
  entry.text = std::move(text);
  entry.command = command;
  entry.enabled = enabled;
  return entry;
}

TrayMenuEntry Separator() {
  TrayMenuEntry entry;
  entry.kind = TrayMenuEntry::Kind::Separator;
  return entry;
}

bool IsHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

bool SameEntry(const TrayMenuEntry& a, const TrayMenuEntry& b);

bool SameMenu(const TrayMenu& a, const TrayMenu& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!SameEntry(a[i], b[i])) return false;
  }
  return true;
}

bool SameEntry(const TrayMenuEntry& a, const TrayMenuEntry& b) {
  return a.kind == b.kind && a.text == b.text && a.command == b.command && a.enabled == b.enabled &&
         a.check == b.check && SameMenu(a.children, b.children);
}

// The entry of `menu` (or of its submenus) with `command`, or null.
const TrayMenuEntry* FindCommand(const TrayMenu& menu, int command) {
  for (const TrayMenuEntry& entry : menu) {
    if (entry.kind == TrayMenuEntry::Kind::Command && entry.command == command) return &entry;
    if (const TrayMenuEntry* found = FindCommand(entry.children, command)) return found;
  }
  return nullptr;
}

}  // namespace

std::u16string CutTooltip(const std::u16string& text) {
  if (text.size() <= kTrayTooltipMax) return text;
  size_t length = kTrayTooltipMax;
  // Half a character would show as a replacement mark.
  if (IsHighSurrogate(text[length - 1])) --length;
  return text.substr(0, length);
}

TrayMenu BuildWindowMenu(const std::vector<MenuItem>& items, const CVariant& verifyResult,
                         ControlKey control, const std::u16string& keepInsideHost,
                         TrayMenuEntry::Check mute) {
  TrayMenu menu;
  for (size_t k = 0; k < items.size(); ++k) {
    if (items[k].title == u"-") {
      menu.push_back(Separator());
    } else {
      menu.push_back(CommandEntry(items[k].title, kCmdFirstPageItem + static_cast<int>(k),
                                  !items[k].disabled));
    }
  }
  if (!items.empty()) menu.push_back(Separator());
  if (control == ControlKey::Down) {
    TrayMenuEntry developer;
    developer.kind = TrayMenuEntry::Kind::Submenu;
    developer.text = u"Developer";
    developer.children.push_back(
        CommandEntry(u"Clear this Wisplet's Preferences", kCmdClearPreferences));
    developer.children.push_back(CommandEntry(u"Open Debug console", kCmdOpenConsole));
    menu.push_back(std::move(developer));
  }
  // Only a real boolean true: a page whose check answers with something else (a number, a
  // text) has not said that its pane may open.
  const bool prefsReady = verifyResult.kind() == CVariant::Kind::Bool && verifyResult.boolValue();
  menu.push_back(CommandEntry(u"Wisplet Preferences", kCmdPreferences, prefsReady));
  menu.push_back(CommandEntry(u"Create Desktop Shortcut", kCmdDesktopShortcut));
  if (!keepInsideHost.empty()) {
    menu.push_back(
        CommandEntry(u"Keep " + keepInsideHost + u" inside this Wisplet", kCmdKeepInside));
  }
  menu.push_back(CommandEntry(u"Exit", kCmdExit));
  if (mute != TrayMenuEntry::Check::None) {
    // Last, so that the entries above keep their places.
    menu.push_back(Separator());
    TrayMenuEntry entry = CommandEntry(u"Mute notifications", kCmdToggleMute);
    entry.check = mute;
    menu.push_back(std::move(entry));
  }
  return menu;
}

CTrayIcon::CTrayIcon(IWindowFrame& frame, CPageRunner& page, const CPageInterface& gate,
                     std::function<void(int)> onCommand)
    : frame_(frame), page_(page), gate_(gate), onCommand_(std::move(onCommand)) {}

CTrayIcon::~CTrayIcon() {
  RemoveIcon();
}

void CTrayIcon::InstallIcon(ITrayIconFactory* factory, const std::u16string& tooltip,
                            const IconImage& icon) {
  if (platform_ || !factory) return;
  platform_ = factory->CreateTrayIcon(*this);
  if (!platform_) return;
  installed_ = platform_->Add(tooltip, icon);
  if (!installed_) {
    Log(LogLevel::Warning, "cannot add the window's notification-area icon");
    return;
  }
  // A panel that draws the menu itself announces it only for a menu that has entries, and
  // some read it without announcing it at all: it gets the menu as it reads now, and a new
  // one whenever it announces that it is about to show it.
  shownMenu_ = MakeMenu(ControlKey::Up);
  platform_->UpdateMenu(shownMenu_);
}

bool CTrayIcon::SetTooltipText(const std::u16string& text) {
  if (text.empty() || !installed_) return false;
  return platform_->SetTooltip(CutTooltip(text));
}

bool CTrayIcon::SetIcon(const IconImage& icon) {
  if (!installed_) return false;
  return platform_->SetIcon(icon);
}

void CTrayIcon::SetIdentity(const std::u16string& identity) {
  if (platform_) platform_->SetIdentity(identity);
}

void CTrayIcon::ShowUnreadCountOf(const std::u16string& title) {
  if (!installed_) return;
  const uint64_t count = UnreadCountOfTitle(title);
  if (count == badge_) return;
  badge_ = count;
  platform_->SetBadge(count);
}

void CTrayIcon::RemoveIcon() {
  if (!installed_) return;
  installed_ = false;
  platform_->Remove();
}

void CTrayIcon::OnMouse(TrayMouse message) {
  switch (message) {
    case TrayMouse::LeftPress:
    case TrayMouse::LeftDoubleClick:
      Toggle();
      return;
    case TrayMouse::RightRelease:
      OpenMenu(MenuPlace::Pointer);
      return;
    case TrayMouse::Other:
      return;
  }
}

void CTrayIcon::Toggle() {
  if (page_.stopped()) return;
  bool away = false;
  switch (pending_) {
    case Pending::Minimise:
      away = true;
      break;
    case Pending::RestoreAfterMinimise:
      away = false;
      break;
    case Pending::None:
      // A window that is hidden without being minimised (started hidden, say) comes back too.
      away = frame_.IsMinimised() || !frame_.IsVisible();
      break;
  }
  if (away) {
    Log(LogLevel::Debug, "the tray icon brings the window back");
    pending_ = pending_ == Pending::Minimise ? Pending::RestoreAfterMinimise : Pending::None;
    frame_.BringToFront();
  } else {
    Log(LogLevel::Debug, "the tray icon minimises the window");
    pending_ = Pending::Minimise;
    frame_.Show(ShowCommand::Minimize);
  }
}

bool CTrayIcon::OnWindowMinimised() {
  const bool restoreAsked = pending_ == Pending::RestoreAfterMinimise;
  pending_ = Pending::None;
  if (restoreAsked) {
    // The window manager minimised the window after the user had asked for it back; it
    // restores it next, as it was asked in that order, so the window stays.
    return false;
  }
  return shown();
}

void CTrayIcon::OpenMenu(MenuPlace place) {
  if (!platform_) return;
  // The key is read when the user asks for the menu, not once the page has answered.
  PrepareMenu(platform_->ReadControlKey(), [this, place](const TrayMenu& menu) {
    shownMenu_ = menu;
    platform_->ShowMenu(menu, place);
  });
}

void CTrayIcon::PrepareMenu(ControlKey control, std::function<void(const TrayMenu&)> ready) {
  const std::weak_ptr<char> alive = alive_;
  page_.RunThen(kTrayVerifyStatement, ScriptSource::Program,
                [this, alive, control, ready = std::move(ready)] {
                  if (alive.expired()) return;
                  ready(MakeMenu(control));
                });
}

TrayMenu CTrayIcon::OnMenuAboutToShow(ControlKey control) {
  // The panel wants the menu now; the page's answer to verify comes later and updates the one
  // entry it decides.
  shownMenu_ = MakeMenu(control);
  PrepareMenu(control, [this](const TrayMenu& menu) {
    if (SameMenu(menu, shownMenu_)) return;
    shownMenu_ = menu;
    if (platform_) platform_->UpdateMenu(menu);
  });
  return shownMenu_;
}

void CTrayIcon::OnMenuCommand(int command) {
  if (page_.stopped()) return;
  // Only what the menu offered: a panel may send any id, and a page may have changed its
  // entries while the menu was open, so that entry k is another one now.
  const TrayMenuEntry* offered = FindCommand(shownMenu_, command);
  if (!offered || !offered->enabled) {
    Log(LogLevel::Debug, "a menu command the menu did not offer was ignored");
    return;
  }
  if (command >= kCmdFirstPageItem && command <= kCmdLastPageItem) {
    const size_t k = static_cast<size_t>(command - kCmdFirstPageItem);
    const std::vector<MenuItem>& items = gate_.menuItems();
    if (k >= items.size() || items[k].title != offered->text || items[k].disabled) {
      Log(LogLevel::Debug, "the page changed its menu entries while the menu was open");
      return;
    }
  }
  onCommand_(command);
}

TrayMenu CTrayIcon::MakeMenu(ControlKey control) const {
  return BuildWindowMenu(gate_.menuItems(), gate_.verifyResult(), control,
                         keepInsideHost ? keepInsideHost() : std::u16string(),
                         muteCheck ? muteCheck() : TrayMenuEntry::Check::None);
}

void CTrayIcon::OnShownChanged(bool shown) {
  if (onShownChanged) onShownChanged(shown);
}

}  // namespace wisplets

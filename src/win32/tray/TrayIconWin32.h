// A site window's icon in the Windows notification area (Shell_NotifyIconW). The icon has a
// hidden window of its own on the thread that made it: the shell sends it the icon's mouse
// messages, the menu threads post it the chosen commands, and both reach the icon's owner
// (ITrayIconEvents) on that thread. When the shell's taskbar is made anew (Explorer restarted),
// the icon is added again.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/TrayIcon.h"
#include "win32/ui/Window.h"

namespace wisplets::win32 {

class CMenuLink;

class CTrayIconWin32 : public IPlatformTrayIcon, private CWindowBase {
 public:
  // The icon's id for the shell (one icon per window).
  static constexpr UINT kIconId = 204;

  // `owner` gives the site window a menu opens at for MenuPlace::Window (null when there is
  // none). Made on the thread that runs the site window.
  CTrayIconWin32(ITrayIconEvents& events, std::function<HWND()> owner);
  ~CTrayIconWin32() override;
  CTrayIconWin32(const CTrayIconWin32&) = delete;
  CTrayIconWin32& operator=(const CTrayIconWin32&) = delete;

  // True once the icon is wanted: when the shell has no notification area yet (a start at
  // log-on before the taskbar), the icon is shown as soon as the taskbar announces itself.
  bool Add(const std::u16string& tooltip, const IconImage& icon) override;
  bool SetTooltip(const std::u16string& tooltip) override;
  bool SetIcon(const IconImage& icon) override;
  // Nothing on Windows: the shell tells icons apart by window and id.
  void SetIdentity(const std::u16string&) override {}
  void Remove() override;
  // Whether the shell has the icon now.
  bool IsShown() const override { return shown_; }
  ControlKey ReadControlKey() const override;
  void ShowMenu(const TrayMenu& menu, MenuPlace place) override;
  // Nothing: the program draws its menus itself here.
  void UpdateMenu(const TrayMenu&) override {}

  // The window that takes the icon's messages and the menus' commands; null when it could not
  // be made (the icon cannot be added then).
  HWND messageWindow() const { return hwnd(); }
  // The message the shell sends the icon's mouse messages with.
  UINT callbackMessage() const { return callbackMessage_; }
  // The tooltip as the shell was last given it.
  std::u16string tooltip() const;
  // The longest tooltip the shell takes, in UTF-16 units without the ending NUL.
  static constexpr size_t kMaxTooltipUnits = 127;

 private:
  bool ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  void OnIconMessage(WPARAM wParam, LPARAM lParam);
  void OnTaskbarCreated();
  void OnMenuCommand(WPARAM wParam, LPARAM lParam);
  // Sends the icon's data to the shell with only `flags` taken.
  bool Notify(DWORD action, UINT flags);
  void SetTip(const std::u16string& tooltip);
  void CloseMenu();

  ITrayIconEvents& events_;
  std::function<HWND()> owner_;
  const UINT callbackMessage_;
  const UINT taskbarCreatedMessage_;
  NOTIFYICONDATAW data_;
  // The image the shell has (null: the program's own), kept while its handle is in use.
  IconImage icon_;
  // Add was called and Remove was not.
  bool added_ = false;
  // The shell took the icon (the last add succeeded).
  bool shown_ = false;
  // After Remove, late messages (a command of a menu still closing) are dropped.
  bool removed_ = false;
  // The menu opened last, while it may still be open.
  std::shared_ptr<CMenuLink> openMenu_;
};

// Makes the icons of one site window.
class CTrayIconFactoryWin32 : public ITrayIconFactory {
 public:
  explicit CTrayIconFactoryWin32(std::function<HWND()> owner) : owner_(std::move(owner)) {}
  std::unique_ptr<IPlatformTrayIcon> CreateTrayIcon(ITrayIconEvents& events) override {
    return std::make_unique<CTrayIconWin32>(events, owner_);
  }

 private:
  std::function<HWND()> owner_;
};

}  // namespace wisplets::win32

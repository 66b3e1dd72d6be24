#include "win32/tray/TrayIconWin32.h"

#include <cstddef>
#include <new>
#include <utility>

#include "platform/Log.h"
#include "win32/icons/IconDecoderWin32.h"
#include "win32/tray/PopupMenuThread.h"
#include "win32/tray/TrayMenuWin32.h"

namespace wisplets::win32 {
namespace {

constexpr wchar_t kIconWindowClass[] = L"WispletsTrayIconWindow";

// The notify data as every shell since Windows 2000 reads it: the 128-unit tooltip and the
// balloon fields, without the later GUID and balloon icon. The headers' structure may be the
// longer one; the shell reads no further than the size it is told.
constexpr DWORD kNotifyDataSize = 936;
static_assert(offsetof(NOTIFYICONDATAW, guidItem) == kNotifyDataSize,
              "the notify data's fields before guidItem must take 936 bytes");
static_assert(sizeof(NOTIFYICONDATAW) >= kNotifyDataSize, "the notify data is too short");
static_assert(sizeof(NOTIFYICONDATAW::szTip) / sizeof(wchar_t) ==
                  CTrayIconWin32::kMaxTooltipUnits + 1,
              "the tooltip holds 128 units with its NUL");

TrayMouse MouseOf(UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN:
      return TrayMouse::LeftPress;
    case WM_LBUTTONDBLCLK:
      return TrayMouse::LeftDoubleClick;
    case WM_RBUTTONUP:
      return TrayMouse::RightRelease;
    default:
      return TrayMouse::Other;
  }
}

// The handle the shell is given for `icon`: the program's own small icon for none.
HICON HandleFor(const IconImage& icon) {
  const HICON handle = IconHandleOf(icon);
  return handle ? handle : ProgramIcon(IconSize::Natural);
}

bool IsHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

}  // namespace

CTrayIconWin32::CTrayIconWin32(ITrayIconEvents& events, std::function<HWND()> owner)
    : events_(events),
      owner_(std::move(owner)),
      callbackMessage_(RegisterWindowMessageW(L"WM_TRAYICON")),
      taskbarCreatedMessage_(RegisterWindowMessageW(L"TaskbarCreated")),
      data_{} {
  // A hidden top-level window rather than a message-only one: the shell announces a new
  // taskbar to top-level windows only.
  if (!RegisterClass(kIconWindowClass) ||
      !CreateOfClass(kIconWindowClass, nullptr, L"", WS_POPUP, WS_EX_TOOLWINDOW)) {
    Log(LogLevel::Warning, "cannot make the notification-area icon's window (error %lu)",
        GetLastError());
    return;
  }
  // A program started with raised rights would not hear of the new taskbar otherwise.
  if (taskbarCreatedMessage_ != 0) {
    ChangeWindowMessageFilterEx(hwnd(), taskbarCreatedMessage_, MSGFLT_ALLOW, nullptr);
  }
  data_.cbSize = kNotifyDataSize;
  data_.hWnd = hwnd();
  data_.uID = kIconId;
  data_.uCallbackMessage = callbackMessage_;
}

CTrayIconWin32::~CTrayIconWin32() {
  Remove();
  // CWindowBase destroys the window; commands posted to it after that are lost with it.
}

bool CTrayIconWin32::Add(const std::u16string& tooltip, const IconImage& icon) {
  if (!hwnd()) return false;
  if (added_) return true;
  icon_ = icon;
  data_.hIcon = HandleFor(icon_);
  SetTip(tooltip);
  added_ = true;
  removed_ = false;
  shown_ = Notify(NIM_ADD, NIF_MESSAGE | NIF_ICON | NIF_TIP);
  if (!shown_) {
    Log(LogLevel::Info,
        "the notification area takes no icon yet; it is added when the taskbar starts");
  }
  return true;
}

bool CTrayIconWin32::SetTooltip(const std::u16string& tooltip) {
  if (!added_) return false;
  SetTip(tooltip);
  // An icon the shell does not have yet takes the text with it when it is added.
  return !shown_ || Notify(NIM_MODIFY, NIF_TIP);
}

bool CTrayIconWin32::SetIcon(const IconImage& icon) {
  if (!added_) return false;
  // The old image goes only once the shell has the new one.
  const IconImage previous = std::exchange(icon_, icon);
  data_.hIcon = HandleFor(icon_);
  return !shown_ || Notify(NIM_MODIFY, NIF_ICON);
}

void CTrayIconWin32::Remove() {
  removed_ = true;
  CloseMenu();
  if (!added_) return;
  added_ = false;
  if (shown_) Notify(NIM_DELETE, 0);
  shown_ = false;
}

ControlKey CTrayIconWin32::ReadControlKey() const {
  return (GetAsyncKeyState(VK_CONTROL) & 0x8000) ? ControlKey::Down : ControlKey::Up;
}

void CTrayIconWin32::ShowMenu(const TrayMenu& menu, MenuPlace place) {
  if (!hwnd()) return;
  // One menu at a time, as a click on the icon while a menu is open closes that one too.
  CloseMenu();
  const HMENU popup = BuildTrayMenu(menu);
  if (!popup) {
    Log(LogLevel::Warning, "cannot make the window menu (error %lu)", GetLastError());
    return;
  }

  MenuPoint point;
  const HWND owner = owner_ ? owner_() : nullptr;
  if (place == MenuPlace::Window && owner && IsWindowVisible(owner) && !IsIconic(owner)) {
    // Where a menu bar would be: the top left corner of the window's client area.
    POINT corner = {0, 0};
    if (ClientToScreen(owner, &corner)) {
      point.atPointer = false;
      point.at = corner;
    }
  }

  auto link = std::make_shared<CMenuLink>();
  auto* shown = new (std::nothrow) CPopupMenu(popup, hwnd(), point, link);
  if (!shown) {
    DestroyMenu(popup);
    return;
  }
  if (!CPopupMenu::Open(shown)) {
    Log(LogLevel::Warning, "cannot start the window menu's thread");
    return;
  }
  openMenu_ = std::move(link);
}

void CTrayIconWin32::CloseMenu() {
  if (!openMenu_) return;
  openMenu_->Close();
  openMenu_.reset();
}

bool CTrayIconWin32::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // The registered messages' numbers are known only at run time, so no table holds them.
  result = 0;
  if (message == WM_COMMAND) {
    OnMenuCommand(wParam, lParam);
    return true;
  }
  if (message == callbackMessage_ && callbackMessage_ != 0) {
    OnIconMessage(wParam, lParam);
    return true;
  }
  if (message == taskbarCreatedMessage_ && taskbarCreatedMessage_ != 0) {
    OnTaskbarCreated();
    return true;
  }
  return false;
}

void CTrayIconWin32::OnIconMessage(WPARAM wParam, LPARAM lParam) {
  if (removed_ || wParam != kIconId) return;
  // Last: the owner may end the window, and this icon with it.
  events_.OnTrayMouse(MouseOf(LOWORD(lParam)));
}

void CTrayIconWin32::OnMenuCommand(WPARAM wParam, LPARAM lParam) {
  // Menus post the bare id (notification code 0, no control); anything else is not theirs.
  if (removed_ || HIWORD(wParam) != 0 || lParam != 0) return;
  const int command = LOWORD(wParam);
  if (command == 0) return;
  // Last, as above.
  events_.OnMenuCommand(command);
}

void CTrayIconWin32::OnTaskbarCreated() {
  if (!added_) return;
  // The new taskbar knows no icons: this one goes back as it was (or comes for the first time,
  // when the program started before the taskbar).
  const bool wasShown = shown_;
  shown_ = Notify(NIM_ADD, NIF_MESSAGE | NIF_ICON | NIF_TIP);
  if (!shown_) {
    Log(LogLevel::Warning, "cannot add the notification-area icon to the new taskbar");
  }
  // Last: the owner may put a hidden window back on the taskbar, or hide it from there.
  if (shown_ != wasShown) events_.OnShownChanged(shown_);
}

bool CTrayIconWin32::Notify(DWORD action, UINT flags) {
  NOTIFYICONDATAW data = data_;
  data.uFlags = flags;
  return Shell_NotifyIconW(action, &data) != FALSE;
}

std::u16string CTrayIconWin32::tooltip() const {
  std::u16string text;
  for (size_t i = 0; i <= kMaxTooltipUnits && data_.szTip[i] != L'\0'; ++i) {
    text += static_cast<char16_t>(data_.szTip[i]);
  }
  return text;
}

void CTrayIconWin32::SetTip(const std::u16string& tooltip) {
  size_t length = 0;
  while (length < tooltip.size() && length < kMaxTooltipUnits && tooltip[length] != u'\0') {
    ++length;
  }
  // A cut through a surrogate pair would leave half a character.
  if (length == kMaxTooltipUnits && length < tooltip.size() &&
      IsHighSurrogate(tooltip[length - 1])) {
    --length;
  }
  for (size_t i = 0; i < length; ++i) data_.szTip[i] = static_cast<wchar_t>(tooltip[i]);
  data_.szTip[length] = L'\0';
}

}  // namespace wisplets::win32

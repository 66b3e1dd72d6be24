#include "win32/tray/PopupMenuThread.h"

#include <process.h>

#include <new>
#include <utility>

namespace wisplets::win32 {
namespace {

// The framework's class for the menus' windows; its name is this program's own.
constexpr wchar_t kMenuWindowClass[] = L"WispletsMenuWindow";
constexpr wchar_t kMenuWindowTitle[] = L"wisplets menu window";

// What a menu thread commits of its stack at the start. It is the initial size, not the
// limit: the stack still grows up to the program's usual reserve, because a menu's modal loop
// runs the drawing code and whatever hooks other programs have installed, and those are not
// ours to measure.
constexpr unsigned kMenuThreadStackBytes = 16384;

struct CThreadStart {
  CThread* thread;
  int argument;
};

}  // namespace

// --- CThread ---

bool CThread::Start(int argument) {
  auto* start = new (std::nothrow) CThreadStart{this, argument};
  if (!start) return false;
  const uintptr_t handle =
      _beginthreadex(nullptr, kMenuThreadStackBytes, &CThread::Entry, start, 0, nullptr);
  if (handle == 0) {
    delete start;
    return false;
  }
  // Nobody waits for the thread: it ends by itself.
  CloseHandle(reinterpret_cast<HANDLE>(handle));
  return true;
}

unsigned __stdcall CThread::Entry(void* start) {
  const CThreadStart begun = *static_cast<CThreadStart*>(start);
  delete static_cast<CThreadStart*>(start);
  begun.thread->ThreadBody(begun.argument);
  return 0;
}

// --- CMenuLink ---

void CMenuLink::Close() {
  std::lock_guard<std::mutex> hold(lock_);
  closed_ = true;
  // The window's default handling of WM_CANCELMODE ends the menu it owns; the menu's modal
  // loop hands the window its posted messages.
  if (window_) PostMessageW(window_, WM_CANCELMODE, 0, 0);
}

bool CMenuLink::Attach(HWND window) {
  std::lock_guard<std::mutex> hold(lock_);
  if (closed_) return false;
  window_ = window;
  return true;
}

void CMenuLink::Detach() {
  std::lock_guard<std::mutex> hold(lock_);
  window_ = nullptr;
}

bool CMenuLink::closed() {
  std::lock_guard<std::mutex> hold(lock_);
  return closed_;
}

// --- CPopupMenu ---

CPopupMenu::CPopupMenu(HMENU menu, HWND ownerWindow, MenuPoint place,
                       std::shared_ptr<CMenuLink> link)
    : popupHandle_(menu),
      ownerWindow_(ownerWindow),
      place_(place),
      link_(link ? std::move(link) : std::make_shared<CMenuLink>()) {}

CPopupMenu::~CPopupMenu() {
  if (popupHandle_) DestroyMenu(popupHandle_);
}

bool CPopupMenu::Open(CPopupMenu* menu) {
  if (!menu) return false;
  if (menu->Start(0)) return true;
  delete menu;
  return false;
}

CMessageMap<CPopupMenu> CPopupMenu::MessageMap() {
  static const CMessageEntry<CPopupMenu> kEntries[] = {
      OnMessage(kShowMessage, &CPopupMenu::OnShowMenu),
  };
  return MessageMapOf(kEntries);
}

void CPopupMenu::ThreadBody(int) {
  static const bool registered = RegisterClass(kMenuWindowClass);
  // Far outside every screen and of no usable size: the window exists only to own the menu
  // and to be the foreground window while the menu is open. A top-level popup, because a
  // window of child style can never be the foreground window.
  const RECT place = {10000, 10000, 10, 10};
  const HWND window = registered
                          ? CreateOfClass(kMenuWindowClass, nullptr, kMenuWindowTitle,
                                          WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                                          WS_EX_TOOLWINDOW | WS_EX_TOPMOST, &place)
                          : nullptr;
  if (window && link_->Attach(window) && PostMessageW(window, kShowMessage, 0, 0)) {
    // Until the window is gone, whoever destroys it (OnFinalMessage ends the loop).
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  // The loop also ends when GetMessageW fails; the window may still be there then, and the
  // destructor destroys it and the menu.
  link_->Detach();
  delete this;
}

LRESULT CPopupMenu::OnShowMenu(CMessage&) {
  POINT at = place_.at;
  if (place_.atPointer && !GetCursorPos(&at)) at = POINT{0, 0};
  // A menu closes when the user clicks elsewhere only while its owner is the foreground
  // window; the shell lets the program that owns a clicked icon take the foreground.
  SetForegroundWindow(hwnd());
  int command = 0;
  if (!link_->closed()) {
    command = static_cast<int>(
        TrackPopupMenu(popupHandle_, TPM_RETURNCMD, at.x, at.y, 0, hwnd(), nullptr));
  }
  if (command != 0) {
    PostMessageW(ownerWindow_, WM_COMMAND, static_cast<WPARAM>(static_cast<UINT>(command)), 0);
  }
  // A menu shown for a notification-area icon needs the thread to take one more message
  // after it closes; without it the next menu from the icon may close as soon as it opens.
  PostMessageW(hwnd(), WM_NULL, 0, 0);
  DestroyMenu(popupHandle_);
  popupHandle_ = nullptr;
  DestroyWindow(hwnd());
  return 0;
}

void CPopupMenu::OnFinalMessage() {
  link_->Detach();
  PostQuitMessage(0);
}

}  // namespace wisplets::win32

// The window menu shown from a thread of its own. A popup menu runs a modal loop of its own
// until the user chooses or looks away; on the window's thread that loop would hold up the
// page, its timers and its scripts meanwhile. So each opened menu gets a thread and a small
// window far off the screen that owns the menu, and the chosen command goes back to the
// window that asked for it as a posted WM_COMMAND: nothing else crosses between the threads.
#pragma once

#include <windows.h>

#include <memory>
#include <mutex>

#include "win32/ui/Window.h"

namespace wisplets::win32 {

// A thread with a body of its own, started on a small stack.
class CThread {
 public:
  virtual ~CThread() = default;
  // Runs ThreadBody(argument) on a new thread; false when no thread could be started.
  bool Start(int argument);

 protected:
  virtual void ThreadBody(int argument) = 0;

 private:
  static unsigned __stdcall Entry(void* start);
};

// What the thread that opened a menu keeps of it: a way to close it while it is open, and
// before it has opened. Shared by both threads.
class CMenuLink {
 public:
  // Closes the menu (now, or as soon as its window has one) and keeps it from opening.
  void Close();

 private:
  friend class CPopupMenu;
  // For the menu thread: false when the menu is closed already.
  bool Attach(HWND window);
  void Detach();
  bool closed();

  std::mutex lock_;
  HWND window_ = nullptr;
  bool closed_ = false;
};

// Where the menu opens.
struct MenuPoint {
  // The pointer's position when the menu opens, or `at` (screen coordinates).
  bool atPointer = true;
  POINT at = {0, 0};
};

// One opened menu: its window and its thread. Made with new and handed to Open, after which it
// belongs to its thread and deletes itself when the menu has closed.
class CPopupMenu : public CWindowImpl<CPopupMenu>, private CThread {
 public:
  // The message that shows the menu once the window's loop runs.
  static constexpr UINT kShowMessage = WM_APP + 0x101;

  // `menu` (owned from here on, also when Open fails) is shown at `place`; a chosen command
  // is posted to `ownerWindow` as WM_COMMAND with the command's id and lParam 0.
  CPopupMenu(HMENU menu, HWND ownerWindow, MenuPoint place, std::shared_ptr<CMenuLink> link);
  ~CPopupMenu() override;

  // Starts the menu's thread; false when it could not start (the object is deleted then too).
  static bool Open(CPopupMenu* menu);

  static CMessageMap<CPopupMenu> MessageMap();

 protected:
  void OnFinalMessage() override;

 private:
  void ThreadBody(int argument) override;
  LRESULT OnShowMenu(CMessage& message);

  HMENU popupHandle_;
  HWND ownerWindow_;
  MenuPoint place_;
  std::shared_ptr<CMenuLink> link_;
};

}  // namespace wisplets::win32

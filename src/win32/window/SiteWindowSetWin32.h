// The site windows of a process: the main window of each Wisplet it opened and the popup
// windows their pages opened. The set owns them all. A window whose last message has come is
// freed afterwards, once the message loop is back, never inside the window's own calls (the
// logic that asked for the window's end is still running when its last message comes).
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "win32/window/SiteWindowWin32.h"

namespace wisplets {
class IUserInterface;
}  // namespace wisplets

namespace wisplets::win32 {

class CSiteWindowSetWin32 {
 public:
  // `resources` and `loop` go to every window; `ui` runs the frees on the loop's thread.
  CSiteWindowSetWin32(HINSTANCE resources, CMessageLoop& loop, IUserInterface& ui);
  // Destroys the windows still open and frees them all.
  ~CSiteWindowSetWin32();
  CSiteWindowSetWin32(const CSiteWindowSetWin32&) = delete;
  CSiteWindowSetWin32& operator=(const CSiteWindowSetWin32&) = delete;

  // Makes a window of `kind` and its dialog, whose initialisation runs before this returns.
  // The window is hidden; null when it could not be made.
  CSiteWindowWin32* Create(WindowKind kind, const WindowEnvironment& environment);
  // The window's last message has come: it is freed later. When it was a main window, its
  // Wisplet's popups still open are destroyed with it, so that their browser controls are gone
  // before the process ends.
  void Release(CSiteWindowWin32* window);

  // The open main window of the Wisplet whose key name is `keyName`, else null.
  CSiteWindowWin32* FindMain(const std::u16string& keyName) const;
  // Every open main window.
  std::vector<CSiteWindowWin32*> OpenMainWindows() const;
  // Destroys every window that is still open.
  void DestroyAll();
  size_t OpenWindowCount() const;
  // The windows the set holds: the open ones and those waiting to be freed.
  size_t HeldWindowCount() const { return windows_.size(); }

 private:
  void FreeReleased();

  SiteWindowContext context_;
  IUserInterface& ui_;
  std::vector<std::unique_ptr<CSiteWindowWin32>> windows_;
  std::vector<CSiteWindowWin32*> released_;
  bool freeAsked_ = false;
  bool closing_ = false;
  // Expires with the set, so that a free asked for earlier finds it gone.
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace wisplets::win32

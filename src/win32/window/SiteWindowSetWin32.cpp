#include "win32/window/SiteWindowSetWin32.h"

#include <algorithm>
#include <utility>

#include "platform/Log.h"
#include "platform/UserInterface.h"

namespace wisplets::win32 {

CSiteWindowSetWin32::CSiteWindowSetWin32(HINSTANCE resources, CMessageLoop& loop,
                                         IUserInterface& ui)
    : ui_(ui) {
  context_.resources = resources;
  context_.loop = &loop;
  context_.windows = this;
}

CSiteWindowSetWin32::~CSiteWindowSetWin32() {
  // The windows' last messages come while the set frees them itself.
  closing_ = true;
  DestroyAll();
  windows_.clear();
}

CSiteWindowWin32* CSiteWindowSetWin32::Create(WindowKind kind,
                                              const WindowEnvironment& environment) {
  windows_.push_back(std::make_unique<CSiteWindowWin32>(kind, context_, environment));
  CSiteWindowWin32* window = windows_.back().get();
  if (window->Open()) return window;
  Log(LogLevel::Warning, "a site window could not be made (error %lu)",
      static_cast<unsigned long>(GetLastError()));
  // A dialog that got as far as its last message has been released already.
  window->Destroy();
  Release(window);
  return nullptr;
}

void CSiteWindowSetWin32::Release(CSiteWindowWin32* window) {
  if (closing_ || !window) return;
  if (std::find(released_.begin(), released_.end(), window) != released_.end()) return;
  released_.push_back(window);
  if (!freeAsked_) {
    freeAsked_ = true;
    const std::weak_ptr<char> alive = alive_;
    // Goes with the task, whether it ran or the loop dropped it: a dropped task must not keep
    // every later release from asking again.
    const std::shared_ptr<void> askAgain(nullptr, [this, alive](void*) {
      if (!alive.expired()) freeAsked_ = false;
    });
    ui_.RunLater(0, [this, alive, askAgain] {
      if (!alive.expired()) FreeReleased();
    });
  }
  if (window->dlg().kind() != WindowKind::Main) return;
  // The Wisplet ends with its main window: its popups, and their browser controls, go too.
  // They share its state; other Wisplets' windows stay.
  const WispletWindowsState* wisplet = window->dlg().environment().shared.get();
  std::vector<CSiteWindowWin32*> popups;
  for (const auto& owned : windows_) {
    if (owned->open() && owned->dlg().environment().shared.get() == wisplet) {
      popups.push_back(owned.get());
    }
  }
  for (CSiteWindowWin32* popup : popups) popup->Destroy();
}

void CSiteWindowSetWin32::FreeReleased() {
  freeAsked_ = false;
  std::vector<CSiteWindowWin32*> released;
  released.swap(released_);
  for (CSiteWindowWin32* window : released) {
    const auto found = std::find_if(windows_.begin(), windows_.end(),
                                    [window](const auto& owned) { return owned.get() == window; });
    if (found != windows_.end()) windows_.erase(found);
  }
}

CSiteWindowWin32* CSiteWindowSetWin32::FindMain(const std::u16string& keyName) const {
  for (const auto& window : windows_) {
    if (window->open() && window->dlg().kind() == WindowKind::Main &&
        window->dlg().info().keyName == keyName) {
      return window.get();
    }
  }
  return nullptr;
}

std::vector<CSiteWindowWin32*> CSiteWindowSetWin32::OpenMainWindows() const {
  std::vector<CSiteWindowWin32*> mains;
  for (const auto& window : windows_) {
    if (window->open() && window->dlg().kind() == WindowKind::Main) mains.push_back(window.get());
  }
  return mains;
}

void CSiteWindowSetWin32::DestroyAll() {
  // A copy: destroying a window runs its logic, which may open or release windows.
  std::vector<CSiteWindowWin32*> open;
  for (const auto& window : windows_) {
    if (window->open()) open.push_back(window.get());
  }
  for (CSiteWindowWin32* window : open) window->Destroy();
}

size_t CSiteWindowSetWin32::OpenWindowCount() const {
  return static_cast<size_t>(std::count_if(windows_.begin(), windows_.end(),
                                           [](const auto& window) { return window->open(); }));
}

}  // namespace wisplets::win32

#include "linux/gtk/SiteWindowSet.h"

#include <algorithm>

#include "linux/gtk/GtkSiteWindow.h"

namespace wisplets {

CSiteWindowSet::~CSiteWindowSet() {
  onMainGone = nullptr;
  closing_ = true;
  DestroyAll();
  if (freeSource_ != 0) g_source_remove(freeSource_);
  windows_.clear();
}

CGtkSiteWindow* CSiteWindowSet::Add(std::unique_ptr<CGtkSiteWindow> window) {
  windows_.push_back(std::move(window));
  return windows_.back().get();
}

void CSiteWindowSet::Release(CGtkSiteWindow* window) {
  // While the set itself goes, it frees every window at once.
  if (closing_) return;
  released_.push_back(window);
  if (freeSource_ == 0) freeSource_ = g_idle_add(OnFreeReleased, this);
  if (window->dlg().kind() != WindowKind::Main) return;
  // The Wisplet ends with its main window: its popups, and their web views, go too.
  DestroyAll();
  if (onMainGone) onMainGone();
}

gboolean CSiteWindowSet::OnFreeReleased(gpointer self) {
  auto* set = static_cast<CSiteWindowSet*>(self);
  set->freeSource_ = 0;
  std::vector<CGtkSiteWindow*> released;
  released.swap(set->released_);
  for (CGtkSiteWindow* window : released) {
    auto found = std::find_if(set->windows_.begin(), set->windows_.end(),
                              [window](const auto& owned) { return owned.get() == window; });
    if (found != set->windows_.end()) set->windows_.erase(found);
  }
  return G_SOURCE_REMOVE;
}

CGtkSiteWindow* CSiteWindowSet::FindMain() const {
  for (const auto& window : windows_) {
    if (window->dlg().kind() == WindowKind::Main && !window->destroyed()) return window.get();
  }
  return nullptr;
}

void CSiteWindowSet::DestroyAll() {
  // A copy: destroying a window runs its logic's handlers, which may open or release windows.
  std::vector<CGtkSiteWindow*> open;
  for (const auto& window : windows_) {
    if (!window->destroyed()) open.push_back(window.get());
  }
  for (CGtkSiteWindow* window : open) window->Destroy();
}

bool CSiteWindowSet::HasOpenWindows() const {
  return std::any_of(windows_.begin(), windows_.end(),
                     [](const auto& window) { return !window->destroyed(); });
}

size_t CSiteWindowSet::OpenWindowCount() const {
  return static_cast<size_t>(std::count_if(
      windows_.begin(), windows_.end(), [](const auto& window) { return !window->destroyed(); }));
}

}  // namespace wisplets

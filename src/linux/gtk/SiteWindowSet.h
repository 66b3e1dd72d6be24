// The windows of one Wisplet: its main window and the popup windows its pages opened. A process
// that hosts several Wisplets keeps one set per Wisplet, so that finding a Wisplet's main window,
// or closing all of its windows, never reaches another Wisplet's.
#pragma once

#include <glib.h>

#include <functional>
#include <memory>
#include <vector>

namespace wisplets {

class CGtkSiteWindow;

class CSiteWindowSet {
 public:
  CSiteWindowSet() = default;
  // Destroys the windows still open and frees them all.
  ~CSiteWindowSet();
  CSiteWindowSet(const CSiteWindowSet&) = delete;
  CSiteWindowSet& operator=(const CSiteWindowSet&) = delete;

  // Takes a new window of the Wisplet.
  CGtkSiteWindow* Add(std::unique_ptr<CGtkSiteWindow> window);
  // The window's GTK window is gone. The object is freed once the event that destroyed it is
  // done, outside the logic's own call that asked for this; when it was the main window, the
  // Wisplet's popups close with it and `onMainGone` runs.
  void Release(CGtkSiteWindow* window);

  // The Wisplet's main window while it is open, else null.
  CGtkSiteWindow* FindMain() const;
  // Destroys every window of the Wisplet that is still open.
  void DestroyAll();
  // Whether any window of the Wisplet is still open.
  bool HasOpenWindows() const;
  // How many windows of the Wisplet are open (the main window and its popups).
  size_t OpenWindowCount() const;

  // Runs once the main window is gone (its popups are being closed).
  std::function<void()> onMainGone;

 private:
  static gboolean OnFreeReleased(gpointer self);

  std::vector<std::unique_ptr<CGtkSiteWindow>> windows_;
  std::vector<CGtkSiteWindow*> released_;
  guint freeSource_ = 0;
  bool closing_ = false;
};

}  // namespace wisplets

// The main site window's placement: restored from the Wisplet's stored placement at start,
// saved by "Exit", and the rectangle to restore that a minimise or maximise leaves behind.
#pragma once

#include "model/Placement.h"
#include "model/WispletInfo.h"
#include "platform/SiteWindow.h"

namespace wisplets {

class CWindowPlacement {
 public:
  explicit CWindowPlacement(IWindowFrame& frame) : frame_(frame) {}
  CWindowPlacement(const CWindowPlacement&) = delete;
  CWindowPlacement& operator=(const CWindowPlacement&) = delete;

  // Applies the placement stored for `info`: its rectangle, when that lies at least partly on
  // a monitor, then its state (maximised or minimised). A rectangle on no monitor is not
  // applied at all: the window keeps the size and place it was created with, and there is no
  // rectangle to restore. Without a stored placement the window is centred.
  void Restore(const CWispletInfo& info);
  // Before the window is minimised or maximised: remembers the rectangle to restore. Only a
  // normal window's rectangle is the one to restore: minimising a maximised window, or
  // maximising it again, keeps the rectangle from before the first change.
  void RememberRestoreRect();
  // Stores the state and, for a maximised or minimised window, the rectangle to restore (the
  // window's own rectangle otherwise).
  void Save(const CWispletInfo& info) const;

  // The window rectangle before the last minimise or maximise; empty until one is known.
  const Rect& restoreRect() const { return restoreRect_; }

 private:
  IWindowFrame& frame_;
  Rect restoreRect_;
};

}  // namespace wisplets

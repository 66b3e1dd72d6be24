#include "window/WindowPlacement.h"

namespace wisplets {
namespace {

bool IsEmptyRect(const Rect& rect) {
  return rect.right <= rect.left || rect.bottom <= rect.top;
}

}  // namespace

void CWindowPlacement::Restore(const CWispletInfo& info) {
  bool maximised = false;
  bool minimised = false;
  Rect rect;
  if (!info.ReadPlacement(maximised, minimised, rect)) {
    frame_.CenterInWorkArea();
    restoreRect_ = frame_.GetRect();
    return;
  }
  // A rectangle on a monitor that is no longer there is not applied at all: the window keeps
  // the size and place it was created with.
  if (!frame_.IntersectsAnyMonitor(rect)) return;
  frame_.SetRect(rect);
  restoreRect_ = frame_.GetRect();
  if (maximised) {
    frame_.Show(ShowCommand::Maximize);
  } else if (minimised) {
    frame_.Show(ShowCommand::Minimize);
  }
}

void CWindowPlacement::RememberRestoreRect() {
  if (frame_.IsMinimised() || frame_.IsMaximised()) return;
  restoreRect_ = frame_.GetRect();
}

void CWindowPlacement::Save(const CWispletInfo& info) const {
  const bool maximised = frame_.IsMaximised();
  const bool minimised = !maximised && frame_.IsMinimised();
  Rect rect = frame_.GetRect();
  // restoreRect is unset when a stored placement was ignored and the window manager changed
  // the state itself; an empty rectangle would be ignored at the next start anyway.
  if ((maximised || minimised) && !IsEmptyRect(restoreRect_)) rect = restoreRect_;
  info.SavePlacement(maximised, minimised, rect);
}

}  // namespace wisplets

// One notification popup's logic: it loads the blank page, writes the page's content into it,
// slides up out of the work area's bottom-right corner over 750 ms, holds for its delay (and
// for as long as the pointer rests on it, looked at once a second), slides down again and
// is then spent: its window and web view are released. Its page reaches it as IAlertGate.
// The platform back end owns the real window and reports its events here; the logic drives
// it only through IAlertWindow and IAlertClock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "notify/AlertGate.h"
#include "notify/AlertRules.h"
#include "platform/AlertWindow.h"
#include "window/ScriptErrorLog.h"

namespace wisplets {

enum class AlertState {
  Loading,     // hidden at its full size, the blank page on its way
  SlidingIn,   // growing upwards from the corner
  Holding,     // fully shown, for the delay and while the pointer rests on it
  SlidingOut,  // shrinking towards the corner
  Spent,       // slid away: its window and web view have been released
  Destroyed,   // closed at once (the window's own close) before it was spent
};

class CAlertDlg : public IAlertGate {
 public:
  // `request` comes from MakeAlertRequest; the size is clamped to the work area here.
  CAlertDlg(IAlertWindow& window, IAlertClock& clock, AlertRequest request,
            std::shared_ptr<IAlertOwner> owner);
  CAlertDlg(const CAlertDlg&) = delete;
  CAlertDlg& operator=(const CAlertDlg&) = delete;

  // Gives the hidden window its full size and the colour key, and loads the blank page.
  void Initialize();

  // --- Events from the back end ---
  // The top-level document finished loading; `url` is its address. The blank page gets the
  // content and starts a slide in (again, when the page loads the blank page once more).
  void OnDocumentComplete(const std::u16string& url);
  void OnTimer(AlertTimer timer);
  // The window was asked to close (by the window manager, or the Escape key): it goes at once.
  void OnCloseRequested();
  void OnScriptError(const ScriptError& error);
  // The window is gone, whoever destroyed it; no window call follows.
  void OnDestroyed();

  // --- IAlertGate ---
  void close() override;
  void navigateWisplet(const std::u16string& url) override;
  void ensureVisible() override;

  AlertState state() const { return state_; }
  bool finished() const { return state_ == AlertState::Spent || state_ == AlertState::Destroyed; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  const Rect& finalRect() const { return finalRect_; }
  uint32_t delayMs() const { return request_.delayMs; }

 private:
  void StartSlide(SlideDirection direction);
  void OnSlideTick();
  void ShowSlideStep(float progress);
  void FinishSlide();
  void OnHoldTimeOver();
  void Release(AlertState end);

  IAlertWindow& window_;
  IAlertClock& clock_;
  AlertRequest request_;
  std::shared_ptr<IAlertOwner> owner_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  Rect finalRect_;
  AlertState state_ = AlertState::Loading;
  SlideDirection direction_ = SlideDirection::In;
  uint32_t animStart_ = 0;
  bool firstFrame_ = false;
  bool errorLogFailed_ = false;  // warned once; a page may report errors without end
};

}  // namespace wisplets

// The notification popups of one process on Windows: one popup (window, browser, logic and the
// page's `window.external`) per `notify` call, kept until it is spent or closed and then freed,
// after the window's last message and outside the popup's own calls.
//
// Every popup hosts a browser control of its own on the UI thread, so a page that calls
// `notify` in a loop could fill the process with them: at most kMaxOpenAlerts are open at
// once; further requests wait in order, at most kMaxWaitingAlerts of them (more are dropped,
// and the log says so once), and open as earlier popups go. Those of a site window that has
// gone meanwhile are dropped. A popup on the screen stays until it is spent, whether or not its
// site window is still there.
#pragma once

#include <windows.h>

#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

#include "platform/AlertWindow.h"

namespace wisplets::win32 {

class CAlertHostWin32 : public IAlertHost {
 public:
  static constexpr size_t kMaxOpenAlerts = 8;
  static constexpr size_t kMaxWaitingAlerts = 256;

  // `resources`: the module with the popup's dialog template (the program itself).
  explicit CAlertHostWin32(HINSTANCE resources);
  // Destroys the popups still open; the waiting ones are dropped.
  ~CAlertHostWin32() override;
  CAlertHostWin32(const CAlertHostWin32&) = delete;
  CAlertHostWin32& operator=(const CAlertHostWin32&) = delete;

  void OpenAlert(const AlertRequest& request, std::shared_ptr<IAlertOwner> owner) override;
  // While the user takes no notifications (a full-screen program, a presentation, quiet
  // hours, a locked screen), as the shell tells.
  bool PagePopupsSilenced() const override;

  // Popups on the screen or on their way there (not yet freed ones that are gone excluded).
  size_t openCount() const;
  size_t waitingCount() const { return waiting_.size(); }

 private:
  class CPopup;
  class CReleaseWindow;
  struct Waiting {
    AlertRequest request;
    std::shared_ptr<IAlertOwner> owner;
  };

  void Open(const AlertRequest& request, std::shared_ptr<IAlertOwner> owner);
  // A popup's window is gone: it is freed once the current message has been handled.
  void Release(CPopup* popup);
  // Frees the released popups and opens waiting requests in their place.
  void FreeReleased();

  HINSTANCE resources_;
  std::unique_ptr<CReleaseWindow> releaseWindow_;
  std::vector<std::unique_ptr<CPopup>> open_;
  std::vector<CPopup*> released_;
  std::deque<Waiting> waiting_;
  bool freePosted_ = false;
  bool droppedSaid_ = false;
  bool closing_ = false;  // the host is going: its popups' windows go with it, at once
};

}  // namespace wisplets::win32

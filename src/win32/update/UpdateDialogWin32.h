// The "Software Update" dialog on Windows (dialog 209), and the presenter that brings offers
// from the update check's thread over to the UI thread, where every window of the process
// lives. The texts and the web-address rule are the core's CUpdateDlg; this file adds the
// window, its heading band and the installer download.
#pragma once

#include <windows.h>

#include <memory>

#include "platform/UpdateDialog.h"

namespace wisplets {
class IShell;
class IUserInterface;
}  // namespace wisplets

namespace wisplets::win32 {

// Shows the dialog for `offer` modally, on the calling thread, and returns 0 once it has
// closed (-1 when it could not be made). Install with an address ending in ".exe" downloads
// the installer and starts it only when it is signed by the "update_publisher" setting's
// publisher; any other web address is opened through `shell`.
INT_PTR RunUpdateDialog(HINSTANCE resources, const UpdateOffer& offer, IShell* shell);

class CUpdateDialogPresenterWin32 : public IUpdateDialogPresenter {
 public:
  // `ui` runs the dialogs on its loop's thread (RunLater); `resources` holds dialog 209.
  CUpdateDialogPresenterWin32(IUserInterface& ui, HINSTANCE resources, IShell* shell);
  ~CUpdateDialogPresenterWin32() override;
  CUpdateDialogPresenterWin32(const CUpdateDialogPresenterWin32&) = delete;
  CUpdateDialogPresenterWin32& operator=(const CUpdateDialogPresenterWin32&) = delete;

  // Queues the offer on the UI thread and returns: the dialog opens when that thread's loop
  // next runs, and never if the presenter has gone by then.
  void Present(const UpdateOffer& offer) override;

 private:
  struct CState {
    HINSTANCE resources = nullptr;
    IShell* shell = nullptr;
  };
  IUserInterface& ui_;
  // Queued offers hold only a weak reference, so that one that runs after the presenter has
  // gone opens nothing.
  std::shared_ptr<CState> state_;
};

}  // namespace wisplets::win32

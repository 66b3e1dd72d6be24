// The "Software Update" dialog on GTK, and the presenter that brings offers from the update
// check's thread over to the UI thread, where every window of the process lives.
#pragma once

#include <functional>
#include <memory>

#include "platform/UpdateDialog.h"

namespace wisplets {

class IShell;

// Shows the dialog for `offer` and returns at once; the dialog frees itself when it closes.
// On the UI thread only, with the display open. Install opens the offer's address through
// `shell` (see CUpdateDlg::Install).
void ShowGtkUpdateDialog(const UpdateOffer& offer, IShell* shell);

class CGtkUpdateDialogPresenter : public IUpdateDialogPresenter {
 public:
  // `openDisplay` opens the display when it is not open yet (on the UI thread); false when it
  // cannot be opened, and the offer is then dropped.
  CGtkUpdateDialogPresenter(std::function<bool()> openDisplay, IShell* shell);
  ~CGtkUpdateDialogPresenter() override;
  CGtkUpdateDialogPresenter(const CGtkUpdateDialogPresenter&) = delete;
  CGtkUpdateDialogPresenter& operator=(const CGtkUpdateDialogPresenter&) = delete;

  // Queues the offer on the default main context and returns: the dialog opens when the UI
  // thread's loop next runs, and never if the presenter has gone by then.
  void Present(const UpdateOffer& offer) override;

 private:
  struct CState {
    std::function<bool()> openDisplay;
    IShell* shell = nullptr;
  };
  // Offers queued for the loop hold only a weak reference, so that one that runs after the
  // presenter has gone (while the user interface lets its last messages out) opens nothing.
  std::shared_ptr<CState> state_;
};

}  // namespace wisplets

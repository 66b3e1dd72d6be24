// The seam to the update dialog: the user interface that can show it presents it when the
// update check finds a newer version. The check runs on a background thread, the dialog's
// window belongs to the user interface's own thread, so presenting hands the offer over.
#pragma once

#include <string>

namespace wisplets {

// What the service host offered: the texts the update dialog shows and the address Install
// opens.
struct UpdateOffer {
  std::u16string message;  // the explanation, tabs already removed
  std::u16string version;  // the newer version's full text ("1.93b"), shown in the heading
  std::u16string url;      // the installer or page Install fetches or opens
};

class IUpdateDialogPresenter {
 public:
  virtual ~IUpdateDialogPresenter() = default;
  // Shows the update dialog for `offer` and returns at once; the dialog runs on by itself.
  // Called on any thread, and never calls back into its caller before it returns.
  virtual void Present(const UpdateOffer& offer) = 0;
};

}  // namespace wisplets

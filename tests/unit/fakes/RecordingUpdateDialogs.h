// A presenter of the update dialog that records each offer instead of showing a window.
#pragma once

#include <mutex>
#include <vector>

#include "platform/UpdateDialog.h"

namespace wisplets::testing {

class CRecordingUpdateDialogs : public IUpdateDialogPresenter {
 public:
  void Present(const UpdateOffer& offer) override {
    const std::lock_guard<std::mutex> lock(lock_);
    offers_.push_back(offer);
  }
  std::vector<UpdateOffer> offers() const {
    const std::lock_guard<std::mutex> lock(lock_);
    return offers_;
  }

 private:
  mutable std::mutex lock_;
  std::vector<UpdateOffer> offers_;
};

}  // namespace wisplets::testing

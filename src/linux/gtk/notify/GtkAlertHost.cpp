#include "linux/gtk/notify/GtkAlertHost.h"

#include <algorithm>
#include <utility>

#include "platform/Log.h"

namespace wisplets {

CGtkAlertHost::CGtkAlertHost(AlertWindowHost windows) : windows_(std::move(windows)) {
  windows_.released = [this](CGtkAlertWindow* window) { Release(window); };
}

CGtkAlertHost::~CGtkAlertHost() {
  if (freeSource_ != 0) g_source_remove(freeSource_);
  waiting_.clear();
  // Destroying a window reports its release; nothing may be queued for later any more.
  closing_ = true;
  open_.clear();
}

size_t CGtkAlertHost::openCount() const {
  return open_.size() - released_.size();
}

void CGtkAlertHost::OpenAlert(const AlertRequest& request, std::shared_ptr<IAlertOwner> owner) {
  if (openCount() < kMaxOpenAlerts) {
    Open(request, std::move(owner));
    return;
  }
  if (waiting_.size() >= kMaxWaitingAlerts) {
    if (!droppedSaid_) {
      Log(LogLevel::Info, "%zu notifications are waiting already; further ones are dropped",
          kMaxWaitingAlerts);
    }
    droppedSaid_ = true;
    return;
  }
  waiting_.push_back(Waiting{request, std::move(owner)});
}

void CGtkAlertHost::Open(const AlertRequest& request, std::shared_ptr<IAlertOwner> owner) {
  open_.push_back(std::make_unique<CGtkAlertWindow>(windows_, request, std::move(owner)));
  // Started once it is in the list: a popup that fails at once releases itself from there.
  open_.back()->Start();
}

void CGtkAlertHost::Release(CGtkAlertWindow* window) {
  if (closing_) return;
  // Freed outside the popup's own call that destroyed it.
  released_.push_back(window);
  if (freeSource_ == 0) freeSource_ = g_idle_add(OnFreeReleased, this);
}

gboolean CGtkAlertHost::OnFreeReleased(gpointer self) {
  auto* host = static_cast<CGtkAlertHost*>(self);
  host->freeSource_ = 0;
  std::vector<CGtkAlertWindow*> released;
  released.swap(host->released_);
  auto& open = host->open_;
  open.erase(std::remove_if(open.begin(), open.end(),
                            [&](const std::unique_ptr<CGtkAlertWindow>& window) {
                              return std::find(released.begin(), released.end(), window.get()) !=
                                     released.end();
                            }),
             open.end());
  if (host->waiting_.size() < kMaxWaitingAlerts) host->droppedSaid_ = false;
  while (!host->waiting_.empty() && host->openCount() < kMaxOpenAlerts) {
    Waiting next = std::move(host->waiting_.front());
    host->waiting_.pop_front();
    // A Wisplet that has exited meanwhile shows none of its waiting notifications.
    if (!next.owner || next.owner->gate() == nullptr) continue;
    host->Open(next.request, std::move(next.owner));
  }
  return G_SOURCE_REMOVE;
}

}  // namespace wisplets

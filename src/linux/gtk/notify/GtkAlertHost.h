// The notification popups of one web context: it opens one popup per `notify` call, keeps each
// until it is spent or closed, and then frees its window and web view.
//
// Each popup's web view has a web process of its own, so that a popup whose content loops or
// crashes takes only itself down, never the site window's page (a related view would share the
// site window's process). That costs a process per popup on the screen, so at most
// kMaxOpenAlerts are open at once; further calls wait in order, at most kMaxWaitingAlerts of
// them (more are dropped, and the log says so once), and open as earlier popups go; those of a
// site window that has gone meanwhile are dropped. A popup on the screen stays until it is
// spent, whether or not its site window is still there.
#pragma once

#include <glib.h>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "linux/gtk/notify/DesktopDoNotDisturb.h"
#include "linux/gtk/notify/GtkAlertWindow.h"
#include "platform/AlertWindow.h"

namespace wisplets {

class CGtkAlertHost : public IAlertHost {
 public:
  static constexpr size_t kMaxOpenAlerts = 8;
  static constexpr size_t kMaxWaitingAlerts = 256;

  explicit CGtkAlertHost(AlertWindowHost windows);
  // Destroys the popups still open.
  ~CGtkAlertHost() override;
  CGtkAlertHost(const CGtkAlertHost&) = delete;
  CGtkAlertHost& operator=(const CGtkAlertHost&) = delete;

  void OpenAlert(const AlertRequest& request, std::shared_ptr<IAlertOwner> owner) override;
  bool PagePopupsSilenced() const override { return doNotDisturb_.IsOn(); }

  size_t openCount() const;

 private:
  struct Waiting {
    AlertRequest request;
    std::shared_ptr<IAlertOwner> owner;
  };

  void Open(const AlertRequest& request, std::shared_ptr<IAlertOwner> owner);
  void Release(CGtkAlertWindow* window);
  static gboolean OnFreeReleased(gpointer self);

  AlertWindowHost windows_;
  CDesktopDoNotDisturb doNotDisturb_;
  std::vector<std::unique_ptr<CGtkAlertWindow>> open_;
  std::vector<CGtkAlertWindow*> released_;
  std::deque<Waiting> waiting_;
  guint freeSource_ = 0;
  bool droppedSaid_ = false;
  bool closing_ = false;  // the host is going: the popups' windows go with it, at once
};

}  // namespace wisplets

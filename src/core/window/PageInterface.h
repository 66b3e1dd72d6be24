// The site window's page interface: what its pages reach as `window.external`. It keeps what
// the pages hand to the window (the menu entries, the icon address, the last verify answer)
// and answers nothing once the window is gone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/Variant.h"
#include "model/WispletInfo.h"
#include "platform/AlertWindow.h"
#include "platform/SiteWindow.h"
#include "window/AddressPolicy.h"
#include "window/BrowserGate.h"
#include "window/PageRunner.h"

namespace wisplets {

// One page-supplied entry of the window menu.
struct MenuItem {
  std::u16string title;  // "-" is a separator
  std::u16string action;
  bool disabled = false;
};

class CPageInterface : public IBrowserGate2 {
 public:
  // `info` is the window's definition, read when the pages ask for their preferences; a
  // popup's holds no key, so popups keep no preferences.
  CPageInterface(IWindowFrame& frame, CPageRunner& page, const CWispletInfo& info)
      : frame_(frame), page_(page), info_(info) {}
  // Notification popups it opened reach it no more.
  ~CPageInterface() override;
  CPageInterface(const CPageInterface&) = delete;
  CPageInterface& operator=(const CPageInterface&) = delete;

  std::u16string version() override;
  bool visible() override;
  void setValue(int32_t isSession, const std::u16string& value) override;
  std::u16string getValue(int32_t isSession) override;
  void setIcon(const std::u16string& url) override;
  void addMenuItem(const std::u16string& title, const std::u16string& action,
                   int32_t disabled) override;
  void clearMenuItems() override;
  void notify(const std::u16string& content, int32_t width, int32_t height, double delay,
              const CVariant& transparent) override;
  void navigate(const std::u16string& url) override;
  PostBodyStatus getPostBody(const CVariant& formVars, const CVariant& fileVarNames,
                             IPostBodySink& body) override;
  void ensureVisible() override;
  void verify(const CVariant& value) override;

  // Runs when a page names a new icon address (setIcon with an address other than the last).
  void SetIconListener(std::function<void(const std::u16string&)> listener) {
    iconListener_ = std::move(listener);
  }

  // The window's dropped files, which getPostBody reads; none until the window sets them.
  void SetDroppedFiles(const std::vector<std::u16string>* files) { droppedFiles_ = files; }
  // Where getPostBody opens the dropped files; the system's unless a test gives its own.
  void SetPostBodyFiles(IPostBodyFiles* files) { postBodyFiles_ = files; }

  // Where `navigate` may send the window; web addresses only until the window says otherwise.
  void SetNavigationRule(PageNavigation rule) { navigation_ = rule; }
  PageNavigation navigationRule() const { return navigation_; }
  // Where `notify` opens its popups; none: `notify` does nothing.
  void SetAlertHost(IAlertHost* alerts) { alerts_ = alerts; }
  // Asked at each `notify`: true while the user has muted the Wisplet.
  void SetMuteCheck(std::function<bool()> muted) { muted_ = std::move(muted); }

  const CVariant& verifyResult() const { return verifyResult_; }
  const std::vector<MenuItem>& menuItems() const { return menuItems_; }
  const std::u16string& iconUrl() const { return iconUrl_; }

 private:
  bool gone() const { return page_.stopped(); }

  IWindowFrame& frame_;
  CPageRunner& page_;
  const CWispletInfo& info_;
  CVariant verifyResult_;
  std::vector<MenuItem> menuItems_;
  const std::vector<std::u16string>* droppedFiles_ = nullptr;
  IPostBodyFiles* postBodyFiles_ = nullptr;
  std::u16string iconUrl_;
  std::function<void(const std::u16string&)> iconListener_;
  PageNavigation navigation_ = PageNavigation::WebOnly;
  IAlertHost* alerts_ = nullptr;
  std::function<bool()> muted_;
  // What this window's popups hold of it; made with the first popup, cut off when the window's
  // page interface goes, since a popup may outlive its window.
  class COwnerHandle;
  std::shared_ptr<COwnerHandle> ownerHandle_;
};

}  // namespace wisplets

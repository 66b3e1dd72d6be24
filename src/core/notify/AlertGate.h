// What the page of a notification popup reaches as `window.external`. Every member is called
// on the popup's thread.
#pragma once

#include <string>

namespace wisplets {

class IAlertGate {
 public:
  virtual ~IAlertGate() = default;

  // Slides the popup away.
  virtual void close() = 0;
  // Slides the popup away, then navigates the site window that asked for it to `url` and
  // brings that window forward.
  virtual void navigateWisplet(const std::u16string& url) = 0;
  // Restores, shows and raises the site window that asked for the popup.
  virtual void ensureVisible() = 0;
};

}  // namespace wisplets

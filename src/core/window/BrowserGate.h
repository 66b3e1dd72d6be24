// The page interface: what a page of a site window reaches as `window.external`. Every member
// is called on the window's thread, with the arguments already converted from script values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/Variant.h"
#include "window/PostBody.h"

namespace wisplets {

class IBrowserGate2 {
 public:
  virtual ~IBrowserGate2() = default;

  virtual std::u16string version() = 0;  // "1.92b"
  virtual bool visible() = 0;            // false while minimised
  virtual void setValue(int32_t isSession, const std::u16string& value) = 0;
  virtual std::u16string getValue(int32_t isSession) = 0;
  virtual void setIcon(const std::u16string& url) = 0;
  virtual void addMenuItem(const std::u16string& title, const std::u16string& action,
                           int32_t disabled) = 0;
  virtual void clearMenuItems() = 0;
  virtual void notify(const std::u16string& content, int32_t width, int32_t height, double delay,
                      const CVariant& transparent) = 0;
  virtual void navigate(const std::u16string& url) = 0;
  // Writes the multipart body of the page's values and the dropped files into `body`
  // (window/PostBody.h); anything but Built fails the call in the page.
  virtual PostBodyStatus getPostBody(const CVariant& formVars, const CVariant& fileVarNames,
                                     IPostBodySink& body) = 0;
  virtual void ensureVisible() = 0;
  virtual void verify(const CVariant& value) = 0;
};

}  // namespace wisplets

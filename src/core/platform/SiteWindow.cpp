#include "platform/SiteWindow.h"

#include <optional>

#include "window/AddressPolicy.h"

namespace wisplets {

void IBrowserView::Navigate(const std::u16string& address) {
  // A web view's own loader either ignores a "javascript:" address or treats it in a way of
  // its own; either way the page would not get the code. The code is the page's (or a link's)
  // text, never the program's.
  if (const std::optional<std::u16string> code = JavascriptAddressCode(address)) {
    RunScript(*code, ScriptSource::Page);
    return;
  }
  LoadAddress(address);
}

}  // namespace wisplets

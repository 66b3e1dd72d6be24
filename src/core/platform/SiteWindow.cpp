#include "platform/SiteWindow.h"

#include <optional>

#include "model/AddressCompletion.h"
#include "window/AddressPolicy.h"

namespace wisplets {

void IBrowserView::Navigate(const std::u16string& address, const std::u16string& workingFolder) {
  // A web view's own loader either ignores a "javascript:" address or treats it in a way of
  // its own; either way the page would not get the code. The code is the page's (or a link's)
  // text, never the program's.
  if (const std::optional<std::u16string> code = JavascriptAddressCode(address)) {
    RunScript(*code, ScriptSource::Page);
    return;
  }
  // Every address the window loads passes here, so this is the one place where an address
  // without a scheme ("127.0.0.1:8080/page.html", a path) is completed: the web view loads
  // nothing for one. A relative path is read against the working folder of the start that
  // asked for the Wisplet, which the window hands in.
  LoadAddress(CompleteAddress(address, workingFolder));
}

}  // namespace wisplets

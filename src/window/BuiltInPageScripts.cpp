// The built-in page script texts. This file holds only BuiltInPageScript, so that the build
// can put the texts of src/scripts in its place.
#include "window/PageScripts.h"

namespace wisplets {

std::string_view BuiltInPageScript(size_t) {
  return {};
}

}  // namespace wisplets

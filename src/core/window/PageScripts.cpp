/*
 * Hands out views of the embedded script texts, with the index checked against the script count.
 */
#include "window/PageScripts.h"

#include "window/EmbeddedPageScripts.h"

namespace wisplets {

std::string_view BuiltInPageScript(size_t index) {
  if (index >= kPageScriptCount) return {};
  return kEmbeddedPageScripts[index];
}

std::string_view BuiltInPopupScript() {
  return kEmbeddedPopupScript;
}

}  // namespace wisplets

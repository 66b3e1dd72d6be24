// The page scripts every site page gets, in the order they are run, under the file names
// that override them from the "javascripts" folder beside the program. The order and the
// names come from src/scripts/order.txt: the generated window/PageScriptOrder.h defines
// kPageScriptCount and kPageScriptFileNames.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "window/PageScriptOrder.h"

namespace wisplets {

// The built-in text of the script at `index` (the order of kPageScriptFileNames) as bytes in
// the narrow code page; empty past the last script.
std::string_view BuiltInPageScript(size_t index);

// The popup's one-statement SSB, as bytes in the narrow code page.
std::string_view BuiltInPopupScript();

// `text` with every "__SERVICE_ADDRESS__" replaced by "http://" and the service host, or by
// the empty text when the setting is empty or not a plain host with an optional port.
std::u16string WithServiceAddress(std::u16string text);

}  // namespace wisplets
